// SPDX-License-Identifier: MIT
// The account file: values that come back bit for bit, runs that go on
// where the last one ended with the same texts as a run in memory, files
// that are refused and left as they were, and one program per file.

#include "store/account_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "account_file_support.h"
#include "accounts/account.h"
#include "accounts/account_list.h"
#include "program/build_version.h"
#include "program/version.h"
#include "program_run.h"
#include "screen_texts.h"
#include "session_scripts.h"

namespace konto {
namespace {

using testing::bytesOf;
using testing::contentsOf;
using testing::kInUse;
using testing::refusalOf;
using testing::runProgram;
using testing::runWithErrors;
using testing::stored;
using testing::StoredAccount;
using testing::TemporaryFolder;
using namespace testing::scripts;

std::vector<StoredAccount> accountsIn(const AccountList& list) {
  std::vector<StoredAccount> accounts;
  for (const AccountNode* n = list.getFirst(); n != nullptr; n = list.newer(n)) {
    // A node may hold no account; account() is asked for only where there is one.
    if (n->hasAccount()) {
      const Account& a = n->account();
      accounts.push_back(stored(a.getNumber(), a.getName(), a.getBalance(), a.getCreditLimit()));
    }
  }
  return accounts;
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Writes the values through one AccountFile and reads them back through another. The braces
// matter: the first object must be gone before the second opens the same path, since a file in use
// is refused, and the second list starts empty, so what it holds came from the file.
TEST(AccountFile, EveryValueComesBackBitForBit) {
  const float quietNaN = std::numeric_limits<float>::quiet_NaN();
  // A NaN with the sign bit set and an extra low bit in its fraction. A file that kept just "not a
  // number" would give back some other pattern, and the comparison of bits would show it.
  const float otherNaN = std::bit_cast<float>(std::uint32_t{0xFFC00001});
  // The edges of what an account can hold: 79 bytes of name, the longest taken; bytes that are no
  // UTF-8; a zero byte inside a name, for which the length 4 is given because the literal alone
  // would end after "a"; an empty name; the ends of the number range; both zeros, infinities and
  // the smallest denormal. Number 7 stands twice, so order counts too.
  const std::vector<Account> accounts = {
      {std::string(79, 'n'), 0, 0.0f, 100.0f},
      {"\xF6", 7, -0.0f, -0.0f},
      {"\xC3\x28\xFF\xFE", 7, kInfinity, -kInfinity},
      {std::string("a\0b\r", 4), std::numeric_limits<std::int32_t>::min(), quietNaN, otherNaN},
      {"", std::numeric_limits<std::int32_t>::max(), std::numeric_limits<float>::denorm_min(),
       std::numeric_limits<float>::max()},
      {"  Blanks  ", -1, -std::numeric_limits<float>::max(), 0.1f},
  };
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  std::vector<StoredAccount> expected;
  {
    AccountFile file;
    AccountList list;
    ASSERT_TRUE(file.open(path, list)) << file.failure();
    for (const Account& a : accounts) {
      // The kind does not come back in a StoredAccount, so one kind does for these accounts. The
      // expected row is added right after its opening, which keeps both in the same order.
      ASSERT_TRUE(file.recordOpened(a, AccountKind::kExtended)) << file.failure();
      expected.push_back(stored(a.getNumber(), a.getName(), a.getBalance(), a.getCreditLimit()));
    }
  }
  {
    AccountFile file;
    AccountList list;
    ASSERT_TRUE(file.open(path, list)) << file.failure();
    EXPECT_EQ(accountsIn(list), expected);
  }
  // Read with SQLite directly, after the block above has let go of the file.
  EXPECT_EQ(contentsOf(path).integrity, "ok");
}

// Two accounts share number 5, and the changes name an account by its number alone. "alt" goes
// from 1 to 11 by the deposit of 10 and is closed; from then on "neu" is the oldest with that
// number, and the withdrawal takes it from 2 to -3.
TEST(AccountFile, AChangeTakesTheOldestAccountOfItsNumber) {
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  {
    AccountFile file;
    AccountList list;
    ASSERT_TRUE(file.open(path, list));
    const Account older("alt", 5, 1.0f, 100.0f);
    const Account newer("neu", 5, 2.0f, 100.0f);
    ASSERT_TRUE(file.recordOpened(older, AccountKind::kExtended));
    ASSERT_TRUE(file.recordOpened(newer, AccountKind::kExtended));
    const Account changed("alt", 5, 11.0f, 100.0f);
    // The account is passed as it stands after the booking, 1 + 10 = 11, with the amount beside
    // it.
    ASSERT_TRUE(file.recordDeposit(changed, 10.0f));
    ASSERT_TRUE(file.recordClosed(changed));
    ASSERT_TRUE(file.recordWithdrawal(Account("neu", 5, -3.0f, 100.0f), 5.0f));
    // Nothing left with this number: the change is refused and stops the file.
    EXPECT_FALSE(file.recordClosed(Account("weg", 6)));
    EXPECT_TRUE(file.hasStopped());
    EXPECT_EQ(file.failure(), "Die Aenderung konnte nicht in der Kontodatei \"" + path +
                                  "\" gespeichert werden: sie ist beschaedigt (das Konto fehlt in "
                                  "der Datei). Das Programm endet.");
    // After a failed change the file stays stopped: even an opening that would be valid by itself
    // is refused.
    EXPECT_FALSE(file.recordOpened(Account("spaet", 8), AccountKind::kSimple));
  }
  const auto contents = contentsOf(path);
  // One row and five bookings are left: neither the refused closing nor the refused opening left a
  // trace.
  EXPECT_EQ(contents.accounts, std::vector{stored(5, "neu", -3.0f, 100.0f)});
  EXPECT_EQ(contents.bookings,
            (std::vector<std::string>{"open", "open", "deposit", "close", "withdrawal"}));
}

// A name that is no UTF-8, as the file keeps it: on Windows, typed
// through a pipe, it is text of the ANSI code page 1252, kept in UTF-8.
#ifdef _WIN32
const std::string kOddNameInFile = "\xC3\x83\x28\xC3\xBF";
#else
// Here the bytes are kept just as they are typed. 0xC3 would begin a letter of two bytes, but 0x28
// cannot continue it, and 0xFF does not occur in UTF-8 at all.
const std::string kOddNameInFile = "\xC3\x28\xFF";
#endif

// One file's story over several program runs. A run must begin and end at the main menu and leave
// out the final "3", which the test appends: the runs are also strung together into one session in
// memory, where a "3" in between would end it early. The rows are those expected after the last
// run.
struct RestartCase {
  const char* what;
  std::vector<std::string> runs;
  std::vector<StoredAccount> accounts;
  std::vector<std::string> bookings;
};

// Each run on the file shows what one run in memory shows after the runs
// before it: its output is the memory run's, less what the earlier runs
// printed. The file then holds exactly the expected rows.
TEST(AccountFile, EachRunGoesOnWhereTheLastEnded) {
  const std::string longName(79, 'L');
  // The expected bookings show which inputs count as a change. In the first case the third run
  // closes number 7 twice: the first closing takes Bert, the second finds nobody and leaves no
  // booking, so seven remain. In the last case 3.4e38 + 3.4e38 is beyond a float and becomes
  // Infinity; taking 1 from it is still booked, while the withdrawal of 1000 from "Klein" is
  // beyond its limit and is not.
  const RestartCase cases[] = {
      {"equal and extreme numbers",
       {creation(simple("Anna", "7") + extended("Bert", "7", "250,5", "500") +
                 simple("Min", "-2147483648") + simple("Max", "2147483647")),
        closing("7") + customer("7", kStatement) + customer("-2147483648", deposit("10")),
        customer("7", kStatement) + customer("-2147483648", kStatement) +
            customer("2147483647", kStatement) + closing("7") + closing("7")},
       {stored(-2147483648, "Min", 10.0f, 100.0f), stored(2147483647, "Max", 0.0f, 100.0f)},
       {"open", "open", "open", "open", "close", "deposit", "close"}},
      {"long and odd names",
       {creation(simple(longName, "0") + simple("\xF6", "1") + simple("\xC3\x28\xFF", "2") +
                 simple("", "3") + simple("  Leer  zeichen ", "4")),
        customer("0", kStatement) + customer("1", kStatement) + customer("2", kStatement) +
            customer("3", kStatement) + customer("4", kStatement) + closing("1")},
       {stored(0, longName, 0.0f, 100.0f), stored(2, kOddNameInFile, 0.0f, 100.0f),
        stored(3, "", 0.0f, 100.0f), stored(4, "  Leer  zeichen ", 0.0f, 100.0f)},
       {"open", "open", "open", "open", "open", "close"}},
      {"every account closed, then a start on the empty list",
       {creation(simple("Anna", "1") + simple("Bert", "2")) + closing("1") + closing("2"),
        creation(simple("Cora", "1")), customer("1", kStatement)},
       {stored(1, "Cora", 0.0f, 100.0f)},
       {"open", "open", "close", "close", "open"}},
      {"odd amounts, Infinity among them",
       {creation(extended("Reich", "5", "3.4e38", "0") + extended("Null", "6", "-0", "-0") +
                 extended("Klein", "8", "1e-45", "0,1")) +
            customer("5", deposit("3.4e38") + kStatement),
        customer("5", kStatement + withdrawal("1")) + customer("6", withdrawal("0")) +
            customer("8", deposit("0.1") + withdrawal("1000")),
        customer("5", kStatement) + customer("6", kStatement) + customer("8", kStatement)},
       {stored(5, "Reich", kInfinity, 0.0f), stored(6, "Null", -0.0f, -0.0f),
        stored(8, "Klein", 1e-45f + 0.1f, 0.1f)},
       {"open", "open", "open", "deposit", "withdrawal", "withdrawal", "deposit"}},
  };
  using screen::kFarewell;
  using screen::kMain;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    const std::string path = folder.file("konten.db");
    std::string allRuns;
    // What a run in memory prints when it is ended at once: the main menu and the farewell. With
    // it the first run needs no special case below.
    std::string memoryBefore = kMain + kFarewell;
    for (const std::string& run : c.runs) {
      allRuns += run;
      // The memory run starts from nothing, so it replays the earlier runs as well as this one.
      const auto inMemory = runProgram(allRuns + "3\n");
      const auto onFile = runWithErrors(folder, run + "3\n", {"--file", path});
      EXPECT_EQ(onFile.run.exitStatus, 0);
      EXPECT_EQ(onFile.errors, "");
      // The cuts below depend on this: if the farewell or the first menu were not where it is
      // expected, substr would cut at the wrong place or throw, so the test stops here instead.
      ASSERT_TRUE(memoryBefore.ends_with(kFarewell) && onFile.run.output.starts_with(kMain));
      // With runs A and B, the memory output of A and B is that of A without its farewell, then
      // the file output of B without its first menu. That menu is dropped because in memory it was
      // already shown when A came back to it.
      EXPECT_EQ(inMemory.output, memoryBefore.substr(0, memoryBefore.size() - kFarewell.size()) +
                                     onFile.run.output.substr(kMain.size()));
      memoryBefore = inMemory.output;
    }
    const auto contents = contentsOf(path);
    EXPECT_EQ(contents.integrity, "ok");
    EXPECT_EQ(contents.accounts, c.accounts);
    EXPECT_EQ(contents.bookings, c.bookings);
    // The program's own log is checkpointed and gone when it ends.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  }
}

// Changes a file behind the program's back, through a connection of its own. SQLite makes the file
// if there is none, which some cases rely on. When this is the last connection to close, SQLite
// moves a log into the file and removes it; executeKeepingLog() is there for the cases that need
// the log to stay.
void execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // EXPECT rather than ASSERT, so that after a failing statement the message is still freed and
  // the connection closed.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A file of the program with a few accounts, made by the program itself.
void makeAccountFile(const TemporaryFolder& folder, const std::string& path, int accounts) {
  // The accounts get the numbers 0 to accounts - 1, with the number in the name too. The long
  // names make the table grow: 300 of them take over 11,000 bytes, more than two pages of 4096.
  std::string opens;
  for (int i = 0; i < accounts; ++i) {
    opens += simple("Kunde mit einem langen Namen Nummer " + std::to_string(i), std::to_string(i));
  }
  const auto run = runWithErrors(folder, creation(opens) + "3\n", {"-f", path});
  // ASSERT leaves just this helper; the calling test goes on, with the failure recorded.
  ASSERT_EQ(run.run.exitStatus, 0) << run.errors;
}

// Sorted, because a directory iterator gives its entries in no fixed order and two listings of an
// unchanged folder must compare equal.
std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `sql` on the file and leaves what it did in the file's log, as a
// program that ends without a checkpoint would.
void executeKeepingLog(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Without this setting the close below would move the log into the file and delete it, and the
  // case would be the same as one made with execute().
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  char* error = nullptr;
  // The locking mode has to come before the first access to the database: SQLite then keeps the
  // index of the log in its own memory and makes no "-shm" file beside it.
  EXPECT_EQ(sqlite3_exec(db, ("PRAGMA locking_mode = EXCLUSIVE; " + sql).c_str(), nullptr, nullptr,
                         &error),
            SQLITE_OK)
      << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  // Guards the cases built on this: with no log left, they would test the file alone and might
  // still pass.
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
}

// The program's file with two accounts, then `sql` run on it.
std::string accountFileWith(const TemporaryFolder& folder, const std::string& sql) {
  // The two accounts have the numbers 0 and 1 and stand in the rows 1 and 2, which the statements
  // of the cases refer to.
  const std::string path = folder.file("k.db");
  makeAccountFile(folder, path, 2);
  execute(path, sql);
  return path;
}

// Overwrites 16 bytes at the start of the first page of table `table`.
void damageFirstPageOf(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* row = nullptr;
  // SQLite itself is asked where the table begins, as the page number depends on the order in
  // which the tables and the index were made.
  sqlite3_prepare_v2(db,
                     ("SELECT rootpage FROM sqlite_schema WHERE name = '" + table + "'").c_str(),
                     -1, &row, nullptr);
  ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
  const int page = sqlite3_column_int(row, 0);
  sqlite3_finalize(row);
  // Closed before the file is written directly, so that no open connection still holds the page.
  sqlite3_close(db);
  // Opened for reading and writing together, which keeps the contents; for writing alone the
  // stream would empty the file.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  // SQLite counts pages from 1, so page 3 begins at (3 - 1) * 4096 = 8192. The 16 bytes written
  // there cover the page's header, whose first byte gives the kind of page; 0x5A is no kind that
  // SQLite knows.
  file.seekp(static_cast<std::streamoff>(page - 1) * 4096);
  file << std::string(16, '\x5A');
}

// Shared by the cases whose schema differs from the program's own. It has no full stop, so that it
// serves as the beginning of a message here and inside a longer text in the check's cases.
const std::string kForeign =
    "sie enthaelt Tabellen oder Regeln, die nicht zu einer Kontodatei gehoeren";

// `make` is a plain function pointer, so the lambdas can capture nothing and work from the folder
// they are given.
struct BadFileCase {
  const char* what;
  // Makes the file in the folder and returns the name to open.
  std::string (*make)(const TemporaryFolder& folder);
  // The beginning of the reason is enough: what SQLite adds in its own words is not compared.
  std::string reason;
};

// Whatever is wrong with a file, the program says why, shows nothing and
// leaves the file, its log and its folder byte for byte as they were.
TEST(AccountFile, AFileThatIsNotSoundIsRefusedAndLeftAsItWas) {
  // The cases run from files that are no database at all, through foreign or altered schemas and
  // impossible values, to damaged pages and paths that cannot be used. The name too long for its
  // log is measured closely: 251 + 3 = 254 bytes still fit the usual limit of 255 for a file name,
  // but with "-wal" they come to 258.
  const BadFileCase cases[] = {
      {"a text file",
       [](const TemporaryFolder& f) {
         // The stream is a temporary, so it is closed and its text written by the end of this
         // statement, before the program looks at the file.
         std::ofstream(f.file("k.db"), std::ios::binary) << "Konten: Anna 1001\n";
         return f.file("k.db");
       },
       "das ist keine SQLite-Datenbank"},
      {"another program's database",
       [](const TemporaryFolder& f) {
         // The tables have the names of the program's own, so the names alone must not make it an
         // account file.
         execute(f.file("k.db"), "CREATE TABLE accounts (x); CREATE TABLE bookings (y)");
         return f.file("k.db");
       },
       "das ist keine Kontodatei dieses Programms"},
      {"a newer program's file",
       [](const TemporaryFolder& f) { return accountFileWith(f, "PRAGMA user_version = 2"); },
       "sie stammt von einer neueren Version des Programms (Version 2 der Kontodatei, dieses "
       "Programm kennt 1)"},
      {"a newer program's file, the change in its log",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 2);
         // The version in the file itself is still the one this program knows; the newer one is
         // seen by reading the log along with it.
         executeKeepingLog(f.file("k.db"), "PRAGMA user_version = 2");
         return f.file("k.db");
       },
       "sie stammt von einer neueren Version des Programms"},
      {"ours with no version",
       [](const TemporaryFolder& f) { return accountFileWith(f, "PRAGMA user_version = 0"); },
       "sie ist beschaedigt (ihre Tabellen fehlen)"},
      {"ours without its tables",
       [](const TemporaryFolder& f) { return accountFileWith(f, "DROP TABLE bookings"); },
       "sie ist beschaedigt (ihre Tabellen fehlen)"},
      {"ours without its index",
       [](const TemporaryFolder& f) { return accountFileWith(f, "DROP INDEX accounts_by_number"); },
       "sie ist beschaedigt (ihre Tabellen fehlen)"},
      {"a trigger that empties the accounts",
       [](const TemporaryFolder& f) {
         // With this trigger the next booking would wipe out the accounts, so it has to be found
         // before anything is written.
         return accountFileWith(f,
                                "CREATE TRIGGER t AFTER INSERT ON bookings BEGIN DELETE FROM "
                                "accounts; END");
       },
       kForeign},
      {"a trigger that changes a balance",
       [](const TemporaryFolder& f) {
         return accountFileWith(f,
                                "CREATE TRIGGER t AFTER UPDATE ON accounts BEGIN UPDATE accounts "
                                "SET balance_bits = 1203982336 WHERE seq = new.seq; END");
       },
       kForeign},
      {"a trigger that opens an account of its own",
       [](const TemporaryFolder& f) {
         // The condition leaves out the row that the trigger itself inserts.
         return accountFileWith(f,
                                "CREATE TRIGGER t AFTER INSERT ON accounts WHEN new.number <> 666 "
                                "BEGIN INSERT INTO accounts (number, name, kind, balance_bits, "
                                "credit_limit_bits) VALUES (666, 'x', 'simple', 0, 0); END");
       },
       kForeign},
      {"a trigger in the log alone",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 2);
         // The trigger does nothing, and the schema in the file itself is still the right one. It
         // is refused all the same: what counts is that it is there, not what it does.
         executeKeepingLog(f.file("k.db"),
                           "CREATE TRIGGER t BEFORE DELETE ON accounts BEGIN SELECT 1; END");
         return f.file("k.db");
       },
       kForeign},
      {"a view",
       [](const TemporaryFolder& f) {
         return accountFileWith(f, "CREATE VIEW rich AS SELECT * FROM accounts");
       },
       kForeign},
      {"another index",
       [](const TemporaryFolder& f) {
         return accountFileWith(f, "CREATE INDEX by_kind ON bookings (kind)");
       },
       kForeign},
      {"a unique index",
       [](const TemporaryFolder& f) {
         // It can be made here because the numbers 0 and 1 differ, but it would later turn away a
         // second account of the same number, which the program allows.
         return accountFileWith(f, "CREATE UNIQUE INDEX one_each ON accounts (number)");
       },
       kForeign},
      {"another table",
       [](const TemporaryFolder& f) { return accountFileWith(f, "CREATE TABLE notes (x)"); },
       kForeign},
      {"a column less",
       [](const TemporaryFolder& f) {
         // The bit patterns from which the values are loaded stay whole; the readable value beside
         // them is enough to make the schema a different one.
         return accountFileWith(f, "ALTER TABLE accounts DROP COLUMN credit_limit");
       },
       kForeign},
      {"a column more",
       [](const TemporaryFolder& f) {
         return accountFileWith(f, "ALTER TABLE bookings ADD COLUMN note TEXT");
       },
       kForeign},
      {"a check added to a column",
       [](const TemporaryFolder& f) {
         // SQLite cannot add a CHECK to a column that exists, so the table is built anew, filled
         // and renamed. The index is made again because it goes with the dropped table. Names,
         // columns and index then match the program's, and the check is the one difference. The
         // two balances are 0, so their pattern 0 passes it while copying.
         return accountFileWith(
             f,
             "CREATE TABLE a2 (seq INTEGER PRIMARY KEY, number INTEGER NOT NULL, name BLOB NOT "
             "NULL, kind TEXT NOT NULL, balance REAL, credit_limit REAL, balance_bits INTEGER NOT "
             "NULL CHECK (balance_bits < 1000), credit_limit_bits INTEGER NOT NULL);"
             "INSERT INTO a2 SELECT * FROM accounts; DROP TABLE accounts;"
             "ALTER TABLE a2 RENAME TO accounts;"
             "CREATE INDEX accounts_by_number ON accounts (number, seq)");
       },
       kForeign},
      {"an account that cannot be",
       [](const TemporaryFolder& f) {
         return accountFileWith(f, "UPDATE accounts SET name = 'zwei\nZeilen'");
       },
       "sie ist beschaedigt (ein Konto mit ungueltigen Werten)"},
      {"a balance's pattern below 0",
       [](const TemporaryFolder& f) {
         // A pattern must lie between 0 and 4294967295. Put into 32 bits without a look at the
         // range, -1 would quietly become 4294967295.
         return accountFileWith(f, "UPDATE accounts SET balance_bits = -1 WHERE seq = 2");
       },
       "sie ist beschaedigt (ein Konto mit ungueltigen Werten)"},
      {"a limit's pattern beyond 32 bits",
       [](const TemporaryFolder& f) {
         // This is 2 to the power of 32, the first value too large. Cut to 32 bits it would be 0,
         // a valid limit, so the range has to be checked on the whole number.
         return accountFileWith(f, "UPDATE accounts SET credit_limit_bits = 4294967296");
       },
       "sie ist beschaedigt (ein Konto mit ungueltigen Werten)"},
      {"a name of 80 characters",
       [](const TemporaryFolder& f) {
         // One character more than the longest name. The CAST keeps it a BLOB, the type of the
         // column, so that the length is what is wrong with it.
         return accountFileWith(f, "UPDATE accounts SET name = CAST(printf('%.80c', 'n') AS BLOB)");
       },
       "sie ist beschaedigt (ein Konto mit ungueltigen Werten)"},
      // Taken for one to set up, but its header would be rewritten first.
      {"a database without tables, its first page damaged",
       [](const TemporaryFolder& f) {
         // Making and dropping a table leaves a real database file with no tables in it, unlike an
         // empty file.
         execute(f.file("k.db"), "CREATE TABLE t (x); DROP TABLE t");
         std::fstream file(f.file("k.db"), std::ios::binary | std::ios::in | std::ios::out);
         // Page 1 starts with the file's header of 100 bytes; the count is byte 7 of the page
         // header behind it, so 100 + 7 = 107.
         file.seekp(107);  // the page's count of fragmented bytes
         file << '\x01';
         return f.file("k.db");
       },
       "sie ist beschaedigt (SQLite: "},
      {"damaged pages",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 300);
         damageFirstPageOf(f.file("k.db"), "accounts");
         return f.file("k.db");
       },
       "sie ist beschaedigt"},
      {"damaged pages, the log beside them",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 300);
         executeKeepingLog(f.file("k.db"), "UPDATE bookings SET time = 'x' WHERE id = 1");
         damageFirstPageOf(f.file("k.db"), "accounts");
         return f.file("k.db");
       },
       "sie ist beschaedigt"},
      {"a folder", [](const TemporaryFolder& f) { return f.path().string(); },
       "das ist ein Ordner"},
      {"a folder that does not exist",
       [](const TemporaryFolder& f) { return (f.path() / "fehlt" / "k.db").string(); },
       "ihr Ordner existiert nicht"},
      {"an empty name", [](const TemporaryFolder&) { return std::string(); },
       "es ist kein Dateiname angegeben"},
#ifndef _WIN32
      {"a device", [](const TemporaryFolder&) { return std::string("/dev/null"); },
       "das ist keine gewoehnliche Datei"},
      // The file could be made, but not its log beside it.
      {"a name too long for its log",
       [](const TemporaryFolder& f) { return f.file(std::string(251, 'k') + ".db"); },
       "sie laesst sich nicht oeffnen"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    const std::string path = c.make(folder);
    // Listed after the file is made and before the program runs. runWithErrors() removes its own
    // stderr.txt, so whatever differs afterwards comes from the program.
    const auto entries = entriesOf(folder.path());
    // With an empty name there is nothing to compare, and adding "-wal" to it would name a file in
    // the working directory. For a path with no regular file bytesOf() gives "(missing)", before
    // and after alike, so the comparison also shows that none was made.
    const std::string bytes = path.empty() ? "" : bytesOf(path);
    const std::string log = path.empty() ? "" : bytesOf(path + "-wal");
    // The input would open an account, deposit 10 and leave, so a file wrongly accepted would be
    // changed and the comparisons below would fail. The option and the path are one argument,
    // which lets the empty name be passed as "--file=".
    const auto run =
        runWithErrors(folder, "1\n1\n1\nAnna\n1\n3\n3\n2\n1\n2\n10\n4\n3\n", {"--file=" + path});
    EXPECT_EQ(run.run.exitStatus, 1);
    EXPECT_EQ(run.run.output, "");
    EXPECT_TRUE(run.errors.starts_with(refusalOf(path, c.reason))) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(".\n")) << run.errors;
    if (!path.empty()) {
      EXPECT_TRUE(bytesOf(path) == bytes) << "the file was changed";
      EXPECT_TRUE(bytesOf(path + "-wal") == log) << "the log was changed";
    }
    // Shows that no log, journal or other helper file was left behind either.
    EXPECT_EQ(entriesOf(folder.path()), entries);
  }
}

// `found` is looked for anywhere in the text, so a case may give just the part of a line that
// matters to it.
struct CheckCase {
  const char* what;
  // Makes the file in the folder and returns the name to check.
  std::string (*make)(const TemporaryFolder& folder);
  int status;
  // A line of the report, or the message on standard error.
  std::string found;
};

// A session of every kind of change, on a fresh file `path`.
void makeBookedFile(const TemporaryFolder& folder, const std::string& path) {
  // The cases below name these bookings by id. 1 to 3 open Anna, Bert and Cora; 4 and 5 take Anna
  // to 10.25 and then about 10.15; 6 takes Bert from 250.5 to -449.5, within his limit of 500; 7
  // closes Anna, the older account 1; 8 and 9 go to Cora, whose balance becomes Infinity, as 6e38
  // is beyond a float. Bert and Cora remain, in the rows 2 and 3. A change here shifts the ids and
  // texts expected there.
  const auto run = runWithErrors(
      folder,
      creation(simple("Anna", "1") + extended("Bert", "2", "250,5", "500") + simple("Cora", "1")) +
          customer("1", deposit("10,25") + withdrawal("0,1")) + customer("2", withdrawal("700")) +
          closing("1") + customer("1", deposit("3e38") + deposit("3e38")) + "3\n",
      {"-f", path});
  ASSERT_EQ(run.run.exitStatus, 0) << run.errors;
}

std::string bookedFileWith(const TemporaryFolder& folder, const std::string& sql) {
  const std::string path = folder.file("k.db");
  makeBookedFile(folder, path);
  // An empty statement stands for the sound file.
  if (!sql.empty()) {
    execute(path, sql);
  }
  return path;
}

// The check reads everything and writes nothing, and its report says what
// it found.
TEST(AccountFile, TheCheckFindsWhatIsWrongAndChangesNothing) {
  const CheckCase cases[] = {
      {"a sound file", [](const TemporaryFolder& f) { return bookedFileWith(f, ""); }, 0,
       "  Buchungen: 9, sie ergeben genau die Kontostaende\n"},
      {"a sound file and its log",
       [](const TemporaryFolder& f) {
         const std::string path = bookedFileWith(f, "");
         // The time has no part in the balances, so the bookings still add up and the status is 0,
         // while the log holds something for the next start to bring in.
         executeKeepingLog(path, "UPDATE bookings SET time = '2026-12-24 12:00:00' WHERE id = 2");
         return path;
       },
       0, "-wal\" liegt bei und gehoert dazu; der naechste Start fuehrt beide zusammen.\n"},
      {"a damaged page of the bookings, which the start does not read",
       [](const TemporaryFolder& f) {
         const std::string path = bookedFileWith(f, "");
         damageFirstPageOf(path, "bookings");
         return path;
       },
       1, "  SQLite-Pruefung aller Seiten: "},
      {"a balance changed by hand",
       [](const TemporaryFolder& f) {
         // The value and its pattern are changed together and agree, so the row is valid in
         // itself. It is the sum of the bookings, -449.5 for Bert, that gives it away.
         return bookedFileWith(f,
                               "UPDATE accounts SET balance = 1000, balance_bits = 1148846080 "
                               "WHERE number = 2");
       },
       1, "  Buchungen: 9, sie ergeben einen anderen Kontostand fuer das Konto 2\n"},
      {"a booking taken away",
       [](const TemporaryFolder& f) {
         // Booking 4 is Anna's deposit of 10.25. Without it the withdrawal of 0.1 leads to -0.1,
         // but booking 5 still states about 10.15, so the fault is reported there, at the first
         // booking that no longer fits.
         return bookedFileWith(f, "DELETE FROM bookings WHERE id = 4");
       },
       1, "nach der Buchung 5 stimmt der genannte Kontostand des Kontos 1 nicht\n"},
      {"an opening taken away",
       [](const TemporaryFolder& f) {
         // Bert's opening. The fault shows at his withdrawal, booking 6, which finds no account 2
         // to draw on.
         return bookedFileWith(f, "DELETE FROM bookings WHERE id = 2");
       },
       1, "betrifft das Konto 2, das es da nicht gibt\n"},
      {"a shell's value beside its pattern changed",
       [](const TemporaryFolder& f) {
         // The pattern still says 500. A row whose readable value and pattern disagree counts as
         // invalid, even though the program loads the pattern.
         return bookedFileWith(f, "UPDATE accounts SET credit_limit = 7 WHERE number = 2");
       },
       1,
       "  Konten: 2, davon 1 mit ungueltigen Werten; das Konto in Zeile 2 hat ungueltige Werte\n"},
      {"a booking's pattern beyond 32 bits",
       [](const TemporaryFolder& f) {
         // Cut to 32 bits this would be 0, the pattern of Cora's opening balance, and the fault
         // would go unseen.
         return bookedFileWith(f, "UPDATE bookings SET amount_bits = 4294967296 WHERE id = 3");
       },
       1, "  Buchungen: die Buchung 3 hat ungueltige Werte\n"},
      {"an opening of another balance",
       [](const TemporaryFolder& f) {
         // 1065353216 is the pattern of 1.0, so value and pattern agree. What is wrong is the
         // relation: Anna was opened with 0, and an opening must state the same balance as its
         // amount.
         return bookedFileWith(
             f,
             "UPDATE bookings SET balance_after = 1, balance_after_bits = 1065353216 WHERE id = 1");
       },
       1, "  Buchungen: die Eroeffnung 1 nennt einen anderen Kontostand als ihren Betrag\n"},
      {"a closing of another balance",
       [](const TemporaryFolder& f) {
         // The amount of a closing is the balance the account had at that moment, about 10.15 for
         // Anna, not 1.
         return bookedFileWith(
             f, "UPDATE bookings SET amount = 1, amount_bits = 1065353216 WHERE kind = 'close'");
       },
       1, "  Buchungen: die Aufloesung 7 nennt nicht den Kontostand des Kontos 1\n"},
      {"an account taken away",
       [](const TemporaryFolder& f) {
         return bookedFileWith(f, "DELETE FROM accounts WHERE number = 2");
       },
       1, "sie ergeben andere Konten als die Tabelle der Konten (zuerst beim Konto 2)\n"},
      {"an account without its opening",
       [](const TemporaryFolder& f) {
         // A valid row, with 1120403456 as the pattern of 100. It is found because the check
         // compares both ways: accounts that the bookings do not lead to are reported as well.
         return bookedFileWith(f,
                               "INSERT INTO accounts (number, name, kind, balance, credit_limit, "
                               "balance_bits, credit_limit_bits) VALUES (9, 'Neu', 'simple', 0, "
                               "100, 0, 1120403456)");
       },
       1, "es gibt Konten ohne ihre Eroeffnung (zuerst das Konto 9)\n"},
      {"a booking of no kind",
       [](const TemporaryFolder& f) {
         return bookedFileWith(f, "UPDATE bookings SET kind = 'gift' WHERE id = 5");
       },
       1, "  Buchungen: die Buchung 5 hat eine unbekannte Art\n"},
      {"a trigger",
       [](const TemporaryFolder& f) {
         // With a schema that is not its own the program makes no report: the message goes to
         // standard error, as for a file that does not exist.
         return bookedFileWith(f, "CREATE TRIGGER t AFTER INSERT ON bookings BEGIN SELECT 1; END");
       },
       1, "kann nicht geprueft werden: " + kForeign + ".\n"},
      {"no file", [](const TemporaryFolder& f) { return f.file("k.db"); }, 1,
       "kann nicht geprueft werden: es gibt sie nicht.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    const std::string path = c.make(folder);
    const auto entries = entriesOf(folder.path());
    const std::string bytes = bytesOf(path);
    const std::string log = bytesOf(path + "-wal");
    const auto check = runWithErrors(folder, "", {"--check", "--file", path});
    EXPECT_EQ(check.run.exitStatus, c.status);
    // A report goes to standard output; where none can be made, the reason stands on standard
    // error.
    const std::string& said = check.run.output.empty() ? check.errors : check.run.output;
    EXPECT_NE(said.find(c.found), std::string::npos) << said;
    // Faults found in the file belong to the report, so standard error stays empty even when the
    // status is 1.
    if (!check.run.output.empty()) {
      EXPECT_EQ(check.errors, "");
      EXPECT_TRUE(check.run.output.starts_with("Pruefung der Kontodatei \"" + path + "\":\n"));
      EXPECT_TRUE(check.run.output.ends_with(c.status == 0
                                                 ? "Die Kontodatei ist in Ordnung.\n"
                                                 : "Die Kontodatei ist NICHT in Ordnung.\n"));
    }
    // Holds for the sound file with a log too: the check announces that the next start will merge
    // the two, but does not do so itself.
    EXPECT_TRUE(bytesOf(path) == bytes) << "the file was changed";
    EXPECT_TRUE(bytesOf(path + "-wal") == log) << "the log was changed";
    EXPECT_EQ(entriesOf(folder.path()), entries);
  }
}

// The report of a sound file, whole.
TEST(AccountFile, TheCheckReportsEachPart) {
  TemporaryFolder folder;
  const std::string path = bookedFileWith(folder, "");
  const auto check = runWithErrors(folder, "", {"--check", "-f", path});
  EXPECT_EQ(check.run.exitStatus, 0);
  EXPECT_EQ(check.run.output, "Pruefung der Kontodatei \"" + path +
                                  "\":\n"
                                  "  SQLite-Pruefung aller Seiten: in Ordnung\n"
                                  "  Tabellen und Index: wie dieses Programm sie anlegt\n"
                                  "  Konten: 2, alle mit gueltigen Werten\n"
                                  "  Buchungen: 9, sie ergeben genau die Kontostaende\n"
                                  "Die Kontodatei ist in Ordnung.\n");
  // A file in use is not checked.
  AccountFile holder;
  AccountList list;
  // The holder lives until the end of the test and so keeps the file in use while the second check
  // runs in a process of its own.
  ASSERT_TRUE(holder.open(path, list)) << holder.failure();
  const auto busy = runWithErrors(folder, "", {"--check", "-f", path});
  EXPECT_EQ(busy.run.exitStatus, 1);
  EXPECT_EQ(busy.errors, "kontoverwaltung: Die Kontodatei \"" + path +
                             "\" kann nicht geprueft werden: " + kInUse);
}

// A name of 79 characters with umlauts, as the Windows program keeps it
// in UTF-8, is longer than 79 bytes; it is a name all the same, and it is
// shown as the system shows it.
TEST(AccountFile, ANameOf79CharactersInUtf8IsTaken) {
  TemporaryFolder folder;
  // SQLite makes 79 times "x" and replaces each by a letter of two bytes, which gives 158 bytes. A
  // limit counted in bytes would refuse this name, so it has to be counted in characters.
  const std::string path = accountFileWith(
      folder,
      "UPDATE accounts SET name = CAST(replace(printf('%.79c', 'x'), 'x', '\xC3\xBC') AS BLOB) "
      "WHERE number = 1");
#ifdef _WIN32
  const std::string shown(79, '\xFC');  // the ANSI code page 1252, through a pipe
#else
  // Here the bytes are shown as they are kept, all 158 of them.
  std::string shown;
  for (int i = 0; i < 79; ++i) {
    shown += "\xC3\xBC";
  }
#endif
  const auto run = runWithErrors(folder, customer("1", kStatement) + "3\n", {"-f", path});
  EXPECT_EQ(run.run.exitStatus, 0);
  EXPECT_EQ(run.errors, "");
  // The text before the name and the semicolon after it are part of the search, so a name cut
  // short or run on would not be found.
  EXPECT_NE(run.run.output.find("Name: " + shown + ";"), std::string::npos);
}

// The program cannot get at a file that someone holds; the one who holds it
// goes on unharmed.
TEST(AccountFile, ASecondUserIsTurnedAwayAtOnce) {
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  AccountFile holder;
  AccountList list;
  ASSERT_TRUE(holder.open(path, list)) << holder.failure();
  // The holder has already written, so what the second program meets is a file in the middle of
  // its use.
  ASSERT_TRUE(holder.recordOpened(Account("Anna", 1), AccountKind::kSimple));
  const auto second = runWithErrors(folder, "1\n1\n1\nBert\n2\n3\n3\n3\n", {"-f", path});
  EXPECT_EQ(second.run.exitStatus, 1);
  EXPECT_EQ(second.run.output, "");
  EXPECT_EQ(second.errors, refusalOf(path, kInUse));
  // The refusal has to come without a long wait for the lock.
  EXPECT_LT(second.run.took.count(), 5.0);
  // A change after the refused attempt shows that the holder kept its lock and its connection.
  EXPECT_TRUE(holder.recordOpened(Account("Cora", 3), AccountKind::kSimple));
}

// path.string() would use the ANSI code page on Windows and could not carry the letters beyond it;
// u8string() gives UTF-8 on each system. Its char8_t are copied one by one, as a std::string takes
// no char8_t text directly.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// On Windows the name reaches SQLite through the UTF-16 command line, so
// that letters beyond the ANSI code page work too.
TEST(AccountFile, AFolderWithUmlautsInItsName) {
  TemporaryFolder folder;
  // The second name begins with a letter that the code page 1252 does not have, so a path that
  // passed through that code page could not reach this folder.
  const std::filesystem::path inner =
      folder.path() / std::filesystem::path(u8"J\u00FCrgen \u0141ukasz");
  ASSERT_TRUE(std::filesystem::create_directory(inner));
  const std::filesystem::path file =
      inner / std::filesystem::path(u8"Gr\u00FC\u00DFe an \u00D6mer.db");
  const auto first =
      runWithErrors(folder, creation(simple("Anna", "1")) + "3\n", {"-f", utf8(file)});
  EXPECT_EQ(first.run.exitStatus, 0);
  EXPECT_EQ(first.errors, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  // The second run uses the long form of the option and must find the account of the first, so
  // both forms lead to the same file.
  const auto second =
      runWithErrors(folder, customer("1", kStatement) + "3\n", {"--file=" + utf8(file)});
  EXPECT_EQ(second.run.exitStatus, 0);
  EXPECT_NE(second.run.output.find("Name: Anna;"), std::string::npos);
  // SQLite takes its file names in UTF-8, so contentsOf() gets the path in that form as well.
  EXPECT_EQ(contentsOf(utf8(file)).accounts, std::vector{stored(1, "Anna", 0.0f, 100.0f)});
}

#ifdef _WIN32
// Windows keeps these names for its devices in every folder: opening one
// waited for ever, or failed as an I/O error.
TEST(AccountFile, WindowsDeviceNamesAreRefusedAtOnce) {
  TemporaryFolder folder;
  const std::string inFolder = folder.path().string() + "\\";
  // Upper and lower case, with and without a folder, with one or two extensions, and with a dot or
  // a blank behind the device's name, also before the extension: a plain comparison of the name
  // would miss most of these.
  for (const std::string& name :
       {std::string("COM1"), std::string("com1.db"), inFolder + "com1.db", inFolder + "aux.db",
        std::string("NUL"), std::string("lpt9.konten.db"), std::string("CON."), std::string("Prn "),
        inFolder + "Aux .db"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    AccountFile file;
    AccountList list;
    EXPECT_FALSE(file.open(name, list));
    EXPECT_EQ(file.failure(),
              "Die Kontodatei \"" + name +
                  "\" kann nicht benutzt werden: das ist keine gewoehnliche Datei.");
    std::string report;
    // The check opens files on its own account and has to refuse the same names; the time limit
    // below covers both calls.
    EXPECT_FALSE(file.verify(name, report));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // Once more through the command line, which the calls above do not touch.
  const auto run = runWithErrors(folder, "3\n", {"--file", "COM1"});
  EXPECT_EQ(run.run.exitStatus, 1);
  EXPECT_EQ(run.errors, refusalOf("COM1", "das ist keine gewoehnliche Datei.\n"));
}
#endif

TEST(AccountFile, HelpAndVersionTouchNoFile) {
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  // The file is named along with --help, and still must not be made; the last line of the test
  // looks for it.
  const auto help = runWithErrors(folder, "", {"-f", path, "--help"});
  EXPECT_EQ(help.run.exitStatus, 0);
  EXPECT_TRUE(help.run.output.starts_with("Aufruf: kontoverwaltung [-f DATEI"));
  const auto version = runWithErrors(folder, "", {"--version"});
  EXPECT_EQ(version.run.exitStatus, 0);
  EXPECT_EQ(version.run.output,
            versionLine(kBuildVersion, kBuildCommit, kBuildChanged, sqlite3_libversion()));
  // The wrong option stands after a valid -f, so the whole command line has to be read before the
  // file is touched. Status 2 sets a wrong call apart from a refused file, which gives 1.
  const auto wrong = runWithErrors(folder, "3\n", {"-f", path, "-x"});
  EXPECT_EQ(wrong.run.exitStatus, 2);
  EXPECT_EQ(wrong.run.output, "");
  EXPECT_EQ(wrong.errors,
            "kontoverwaltung: unbekannte Option \"-x\"\nMehr dazu mit: kontoverwaltung --help\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace konto
