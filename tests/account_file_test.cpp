// The account file: values that come back bit for bit, runs that go on
// where the last one ended with the same texts as a run in memory, files
// that are refused and left as they were, and one program per file.

#include "store/account_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <filesystem>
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
    if (n->hasAccount()) {
      const Account& a = n->account();
      accounts.push_back(stored(a.getNumber(), a.getName(), a.getBalance(), a.getCreditLimit()));
    }
  }
  return accounts;
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(AccountFile, EveryValueComesBackBitForBit) {
  const float quietNaN = std::numeric_limits<float>::quiet_NaN();
  const float otherNaN = std::bit_cast<float>(std::uint32_t{0xFFC00001});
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
  EXPECT_EQ(contentsOf(path).integrity, "ok");
}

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
    ASSERT_TRUE(file.recordDeposit(changed, 10.0f));
    ASSERT_TRUE(file.recordClosed(changed));
    ASSERT_TRUE(file.recordWithdrawal(Account("neu", 5, -3.0f, 100.0f), 5.0f));
    // Nothing left with this number: the change is refused and stops the file.
    EXPECT_FALSE(file.recordClosed(Account("weg", 6)));
    EXPECT_TRUE(file.hasStopped());
    EXPECT_FALSE(file.recordOpened(Account("spaet", 8), AccountKind::kSimple));
  }
  const auto contents = contentsOf(path);
  EXPECT_EQ(contents.accounts, std::vector{stored(5, "neu", -3.0f, 100.0f)});
  EXPECT_EQ(contents.bookings,
            (std::vector<std::string>{"open", "open", "deposit", "close", "withdrawal"}));
}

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
       {stored(0, longName, 0.0f, 100.0f), stored(2, "\xC3\x28\xFF", 0.0f, 100.0f),
        stored(3, "", 0.0f, 100.0f), stored(4, "  Leer  zeichen ", 0.0f, 100.0f)},
       {"open", "open", "open", "open", "open", "close"}},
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
    std::string memoryBefore = kMain + kFarewell;
    for (const std::string& run : c.runs) {
      allRuns += run;
      const auto inMemory = runProgram(allRuns + "3\n");
      const auto onFile = runWithErrors(folder, run + "3\n", {"--file", path});
      EXPECT_EQ(onFile.run.exitStatus, 0);
      EXPECT_EQ(onFile.errors, "");
      ASSERT_TRUE(memoryBefore.ends_with(kFarewell) && onFile.run.output.starts_with(kMain));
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

void execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A file of the program with a few accounts, made by the program itself.
void makeAccountFile(const TemporaryFolder& folder, const std::string& path, int accounts) {
  std::string opens;
  for (int i = 0; i < accounts; ++i) {
    opens += simple("Kunde mit einem langen Namen Nummer " + std::to_string(i), std::to_string(i));
  }
  const auto run = runWithErrors(folder, creation(opens) + "3\n", {"-f", path});
  ASSERT_EQ(run.run.exitStatus, 0) << run.errors;
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct BadFileCase {
  const char* what;
  // Makes the file in the folder and returns the name to open.
  std::string (*make)(const TemporaryFolder& folder);
  std::string reason;
};

TEST(AccountFile, AFileThatIsNotSoundIsRefusedAndLeftAsItWas) {
  const BadFileCase cases[] = {
      {"a text file",
       [](const TemporaryFolder& f) {
         std::ofstream(f.file("k.db"), std::ios::binary) << "Konten: Anna 1001\n";
         return f.file("k.db");
       },
       "das ist keine SQLite-Datenbank"},
      {"another program's database",
       [](const TemporaryFolder& f) {
         execute(f.file("k.db"), "CREATE TABLE accounts (x); CREATE TABLE bookings (y)");
         return f.file("k.db");
       },
       "das ist keine Kontodatei dieses Programms"},
      {"a newer program's file",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 2);
         execute(f.file("k.db"), "PRAGMA user_version = 2");
         return f.file("k.db");
       },
       "sie stammt von einer neueren Version des Programms (Version 2 der Kontodatei, dieses "
       "Programm kennt 1)"},
      {"ours without its tables",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 1);
         execute(f.file("k.db"), "DROP TABLE bookings");
         return f.file("k.db");
       },
       "sie ist beschaedigt (ihre Tabellen fehlen)"},
      {"an account that cannot be",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 1);
         execute(f.file("k.db"), "UPDATE accounts SET name = 'zwei\nZeilen'");
         return f.file("k.db");
       },
       "sie ist beschaedigt (ein Konto mit ungueltigen Werten)"},
      {"damaged pages",
       [](const TemporaryFolder& f) {
         makeAccountFile(f, f.file("k.db"), 300);
         // The header of the accounts table's first page.
         std::fstream file(f.file("k.db"), std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(4096);
         file << std::string(16, '\x5A');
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    const std::string path = c.make(folder);
    const auto entries = entriesOf(folder.path());
    const std::string bytes = path.empty() ? "" : bytesOf(path);
    const auto run = runWithErrors(folder, "1\n1\n1\nAnna\n1\n3\n3\n3\n", {"--file=" + path});
    EXPECT_EQ(run.run.exitStatus, 1);
    EXPECT_EQ(run.run.output, "");
    EXPECT_TRUE(run.errors.starts_with(refusalOf(path, c.reason))) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(".\n")) << run.errors;
    if (!path.empty()) {
      EXPECT_TRUE(bytesOf(path) == bytes) << "the file was changed";
    }
    EXPECT_EQ(entriesOf(folder.path()), entries);
  }
}

// The program cannot get at a file that someone holds; the one who holds it
// goes on unharmed.
TEST(AccountFile, ASecondUserIsTurnedAwayAtOnce) {
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  AccountFile holder;
  AccountList list;
  ASSERT_TRUE(holder.open(path, list)) << holder.failure();
  ASSERT_TRUE(holder.recordOpened(Account("Anna", 1), AccountKind::kSimple));
  const auto second = runWithErrors(folder, "1\n1\n1\nBert\n2\n3\n3\n3\n", {"-f", path});
  EXPECT_EQ(second.run.exitStatus, 1);
  EXPECT_EQ(second.run.output, "");
  EXPECT_EQ(second.errors, refusalOf(path, kInUse));
  EXPECT_LT(second.run.took.count(), 5.0);
  EXPECT_TRUE(holder.recordOpened(Account("Cora", 3), AccountKind::kSimple));
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// On Windows the name reaches SQLite through the UTF-16 command line, so
// that letters beyond the ANSI code page work too.
TEST(AccountFile, AFolderWithUmlautsInItsName) {
  TemporaryFolder folder;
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
  const auto second =
      runWithErrors(folder, customer("1", kStatement) + "3\n", {"--file=" + utf8(file)});
  EXPECT_EQ(second.run.exitStatus, 0);
  EXPECT_NE(second.run.output.find("Name: Anna;"), std::string::npos);
  EXPECT_EQ(contentsOf(utf8(file)).accounts, std::vector{stored(1, "Anna", 0.0f, 100.0f)});
}

TEST(AccountFile, HelpAndVersionTouchNoFile) {
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  const auto help = runWithErrors(folder, "", {"-f", path, "--help"});
  EXPECT_EQ(help.run.exitStatus, 0);
  EXPECT_TRUE(help.run.output.starts_with("Aufruf: kontoverwaltung [-f DATEI"));
  const auto version = runWithErrors(folder, "", {"--version"});
  EXPECT_EQ(version.run.exitStatus, 0);
  EXPECT_EQ(version.run.output,
            versionLine(kBuildVersion, kBuildCommit, kBuildChanged, sqlite3_libversion()));
  const auto wrong = runWithErrors(folder, "3\n", {"-f", path, "-x"});
  EXPECT_EQ(wrong.run.exitStatus, 2);
  EXPECT_EQ(wrong.run.output, "");
  EXPECT_EQ(wrong.errors,
            "kontoverwaltung: unbekannte Option \"-x\"\nMehr dazu mit: kontoverwaltung --help\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace konto
