// SPDX-License-Identifier: MIT
// The server store against a throwaway PostgreSQL server: the same screens
// as in memory, values bit for bit, the set-up and the start's checks, the
// desks' rights, and several desks at once on the same accounts.

#include "store/server_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "account_file_support.h"
#include "accounts/account.h"
#include "live_program.h"
#include "program_run.h"
#include "screen_texts.h"
#include "server_support.h"
#include "session_scripts.h"

namespace konto {
namespace {

using testing::accountsOn;
using testing::accountText;
using testing::bytesOf;
using testing::LiveProgram;
using testing::occurrences;
using testing::replayFaults;
using testing::runProgram;
using testing::runWithErrors;
using testing::setUp;
using testing::TemporaryFolder;
using testing::TestDatabase;
using namespace testing::scripts;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Every script of the fuzz corpus shows the same screen on a fresh
// database as in memory, and ends the same way.
TEST(ServerStore, EveryScriptShowsWhatItShowsInMemory) {
  TestDatabase database;
  setUp(database);
  auto sql = database.sql();
  int scripts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KONTO_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    sql.run("TRUNCATE accounts, bookings");
    const std::string typed = bytesOf(entry.path());
    const auto inMemory = runProgram(typed);
    const auto onServer = runProgram(typed, {"--server", database.connection()});
    EXPECT_EQ(onServer.exitStatus, inMemory.exitStatus);
    EXPECT_TRUE(onServer.output == inMemory.output) << "the screens differ";
    ++scripts;
  }
  EXPECT_GT(scripts, 0) << "no scripts in " << KONTO_CORPUS;
}

struct RestartCase {
  const char* what;
  std::vector<std::string> runs;
  std::vector<std::string> accounts;
};

// Desks come and go: each run shows what one run in memory shows after the
// runs before it, and the database then holds exactly the expected rows.
TEST(ServerStore, EachDeskGoesOnWhereTheLastEnded) {
  const RestartCase cases[] = {
      {"equal and extreme numbers",
       {creation(simple("Anna", "7") + extended("Bert", "7", "250,5", "500") +
                 simple("Min", "-2147483648") + simple("Max", "2147483647")),
        closing("7") + customer("7", kStatement) + customer("-2147483648", deposit("10")),
        customer("7", kStatement) + closing("7") + closing("7")},
       {accountText(-2147483648, "Min", 10.0f, 100.0f),
        accountText(2147483647, "Max", 0.0f, 100.0f)}},
      {"odd names and amounts",
       {creation(simple(std::string(79, 'L'), "0") + simple("\xF6\xC3\x28\xFF", "1") +
                 extended("Reich", "5", "3.4e38", "0") + extended("Null", "6", "-0", "-0")) +
            customer("5", deposit("3.4e38") + kStatement),
        customer("1", kStatement) + customer("5", withdrawal("1")) +
            customer("6", withdrawal("0") + kStatement)},
       {accountText(0, std::string(79, 'L'), 0.0f, 100.0f),
        accountText(1, "\xF6\xC3\x28\xFF", 0.0f, 100.0f), accountText(5, "Reich", kInfinity, 0.0f),
        accountText(6, "Null", -0.0f, -0.0f)}},
  };
  using screen::kFarewell;
  using screen::kMain;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase database;
    setUp(database);
    TemporaryFolder folder;
    std::string allRuns;
    std::string memoryBefore = kMain + kFarewell;
    for (const std::string& run : c.runs) {
      allRuns += run;
      const auto inMemory = runProgram(allRuns + "3\n");
      const auto onServer = runWithErrors(folder, run + "3\n", {"--server", database.connection()});
      EXPECT_EQ(onServer.run.exitStatus, 0);
      EXPECT_EQ(onServer.errors, "");
      ASSERT_TRUE(onServer.run.output.starts_with(kMain));
      EXPECT_EQ(inMemory.output, memoryBefore.substr(0, memoryBefore.size() - kFarewell.size()) +
                                     onServer.run.output.substr(kMain.size()));
      memoryBefore = inMemory.output;
    }
    EXPECT_EQ(accountsOn(database), c.accounts);
    EXPECT_EQ(replayFaults(database), std::vector<std::string>{});
  }
}

// Through the store itself: floats and names as the server keeps them
// come back bit for bit, NaN's payload and -0 included; the server's `real`
// columns show the same values to whoever reads them with SQL.
TEST(ServerStore, EveryValueComesBackBitForBit) {
  TestDatabase database;
  setUp(database);
  const float otherNaN = std::bit_cast<float>(std::uint32_t{0xFFC00001});
  const std::vector<Account> accounts = {
      {std::string(79, 'n'), 0, 0.0f, 100.0f},
      {std::string("a\0b\r\xFF", 5), 7, -0.0f, -0.0f},
      {"", std::numeric_limits<std::int32_t>::min(), kInfinity, -kInfinity},
      {"x", std::numeric_limits<std::int32_t>::max(), std::numeric_limits<float>::quiet_NaN(),
       otherNaN},
      {"klein", -1, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()},
  };
  ServerStore store;
  ASSERT_TRUE(store.connect(database.connection())) << store.failure();
  for (const Account& a : accounts) {
    ASSERT_EQ(store.open(a, AccountKind::kExtended), ServerStore::Outcome::kDone);
  }
  ServerStore desk;
  ASSERT_TRUE(desk.connect(database.connection())) << desk.failure();
  for (const Account& a : accounts) {
    std::int64_t seq = 0;
    ASSERT_EQ(desk.findOldest(a.getNumber(), seq), ServerStore::Outcome::kDone);
    Account read("", 0);
    ASSERT_EQ(desk.read(seq, read), ServerStore::Outcome::kDone);
    EXPECT_EQ(read.getName(), a.getName());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read.getBalance()),
              std::bit_cast<std::uint32_t>(a.getBalance()));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read.getCreditLimit()),
              std::bit_cast<std::uint32_t>(a.getCreditLimit()));
  }
  EXPECT_EQ(database.sql().rows("SELECT balance::text, credit_limit::text FROM accounts"
                                " WHERE number IN (-2147483648, 2147483647, 7) ORDER BY seq"),
            (std::vector<std::vector<std::string>>{
                {"-0", "-0"}, {"Infinity", "-Infinity"}, {"NaN", "NaN"}}));
}

struct StartCase {
  const char* what;
  // Makes the database what the case needs; returns the connection text.
  std::string (*make)(TestDatabase& database);
  std::vector<std::string> arguments;
  int status;
  std::string message;
};

// The set-up makes its tables once and only in an empty database; a desk
// refuses a database that is not ours, or newer, and a login that is no
// desk. Each message names the server, and never the password.
TEST(ServerStore, SetUpAndStartRefuseWhatIsNotTheirs) {
  const auto setUpOne = [](TestDatabase& d) {
    setUp(d);
    return d.connection();
  };
  const StartCase cases[] = {
      {"a second set-up",
       setUpOne,
       {"--init"},
       1,
       "kann nicht eingerichtet werden: sie ist schon eingerichtet."},
      {"another program's tables",
       [](TestDatabase& d) {
         d.sql().run("CREATE TABLE kunden (id integer)");
         return d.connection();
       },
       {"--init"},
       1,
       "kann nicht eingerichtet werden: sie enthaelt schon Tabellen (1); eingerichtet wird nur "
       "eine leere Datenbank."},
      {"not set up",
       [](TestDatabase& d) { return d.connection(); },
       {},
       1,
       "kann nicht benutzt werden: die Datenbank ist nicht fuer die Kontoverwaltung eingerichtet "
       "(das tut kontoverwaltung --server VERBINDUNG --init)."},
      {"a newer program's database",
       [](TestDatabase& d) {
         setUp(d);
         d.sql().run("UPDATE schema_version SET version = 2");
         return d.connection();
       },
       {},
       1,
       "kann nicht benutzt werden: sie stammt von einer neueren Version des Programms (Version 2 "
       "der Datenbank, dieses Programm kennt 1)."},
      {"a login that is no desk",
       [](TestDatabase& d) {
         setUp(d);
         testing::Sql(d.server.connection("postgres"))
             .run("CREATE ROLE " + d.name + "_fremd LOGIN");
         return d.connection(d.name + "_fremd") + " password=Geheim123";
       },
       {},
       1,
       "kann nicht benutzt werden: der Benutzer \"konten_"},
      {"a server that is not there",
       [](TestDatabase& d) {
         return "host=" + d.server.folder + "/fehlt port=5 dbname=" + d.name +
                " password=Geheim123";
       },
       {},
       1,
       "kann nicht benutzt werden: keine Verbindung (libpq: connection to server on socket"},
      {"a connection text that libpq cannot read",
       [](TestDatabase&) { return std::string("host=x password=Geheim123 Geheim456"); },
       {},
       1,
       "kontoverwaltung: Der Kontoserver kann nicht benutzt werden: die Verbindungsangabe ist "
       "ungueltig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase database;
    TemporaryFolder folder;
    std::vector<std::string> arguments = {"--server", c.make(database)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = runWithErrors(folder, "1\n1\n1\nAnna\n1\n3\n3\n3\n", arguments);
    EXPECT_EQ(run.run.exitStatus, c.status);
    EXPECT_EQ(run.run.output, "");
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_TRUE(c.message.starts_with("kontoverwaltung:") ||
                run.errors.find(database.name) != std::string::npos)
        << "the message does not name the database: " << run.errors;
    EXPECT_EQ(run.errors.find("Geheim"), std::string::npos) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(".\n")) << run.errors;
  }
}

// --init says what it made; the desks' role is made once for the cluster,
// and a second database finds it.
TEST(ServerStore, SetUpSaysWhatItMade) {
  TestDatabase first;
  TestDatabase second;
  const auto one = runProgram("", {"--server", first.connection(), "--init"});
  const auto two = runProgram("", {"--server=" + second.connection(), "--init"});
  EXPECT_EQ(one.exitStatus, 0);
  EXPECT_EQ(two.exitStatus, 0);
  const std::string made = "Die Datenbank \"" + second.name + "\" auf \"" + second.server.folder +
                           "\" ist fuer die Kontoverwaltung eingerichtet:\n";
  EXPECT_TRUE(two.output.starts_with(made)) << two.output;
  EXPECT_NE(two.output.find("Rolle schalter (NOLOGIN): gab es schon.\n"), std::string::npos);
  EXPECT_NE(two.output.find("CREATE ROLE schalter3 LOGIN PASSWORD '...' IN ROLE schalter;\n"),
            std::string::npos);
  EXPECT_EQ(second.sql().value("SELECT version FROM schema_version"), "1");
  EXPECT_EQ(second.sql().value("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'schalter'"), "f");
}

// A desk's login may do what the dialogs need and no more: the bookings
// are the server's record, which no desk can change or remove.
TEST(DeskRole, CanBookButNeitherChangeNorRemoveABooking) {
  TestDatabase database;
  setUp(database);
  const std::string desk = testing::makeDesk(database, "schalter1");
  const auto run = runProgram(creation(simple("Anna", "1")) + customer("1", deposit("5")) + "3\n",
                              {"--server", database.connection(desk)});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(database.sql().value("SELECT count(*) FROM bookings"), "2");
  testing::Sql sql(database.connection(desk));
  struct Refusal {
    const char* sql;
    const char* state;
  };
  const Refusal refusals[] = {
      {"UPDATE bookings SET amount = 0", "42501"},
      {"DELETE FROM bookings", "42501"},
      {"TRUNCATE bookings", "42501"},
      {"ALTER TABLE bookings DROP COLUMN amount", "42501"},
      {"DROP TABLE bookings", "42501"},
      {"UPDATE schema_version SET version = 2", "42501"},
      {"CREATE TABLE eigene (x integer)", "42501"},
      {"SELECT count(*) FROM bookings", ""},
      {"UPDATE accounts SET name = 'x'::bytea WHERE false", ""},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(sql.failure(r.sql), r.state) << r.sql;
  }
  EXPECT_EQ(database.sql().value("SELECT count(*) FROM bookings"), "2");
}

const std::string kWithdrawn = "Der Betrag wurde ausgezahlt.";
const std::string kDeposited = "Der Auftrag wurde ausgefuehrt.";
const std::string kGone = "Das Konto wurde inzwischen an einem anderen Schalter aufgeloest!\n";

// Runs `desks` programs at once, each on its own script; returns their
// runs.
std::vector<testing::FileRun> atOnce(const TestDatabase& database,
                                     const std::vector<std::string>& scripts) {
  std::vector<testing::FileRun> runs(scripts.size());
  std::vector<std::thread> desks;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    desks.emplace_back([&, i] {
      runs[i].run = runProgram(scripts[i], {"--server", database.connection()});
    });
  }
  for (auto& d : desks) {
    d.join();
  }
  return runs;
}

// Eight desks pay out from one account at once: the credit limit holds
// across them, as each withdrawal is decided on the locked row.
TEST(ServerStoreDesks, NoOverdraftAcrossDesks) {
  constexpr int kDesks = 8;
  constexpr int kEach = 500;
  TestDatabase database;
  setUp(database);
  ASSERT_EQ(runProgram(creation(extended("Gemeinsam", "42", "0", "3000")) + "3\n",
                       {"--server", database.connection()})
                .exitStatus,
            0);
  std::string orders;
  for (int i = 0; i < kEach; ++i) {
    orders += withdrawal("1.00");
  }
  const auto runs =
      atOnce(database, std::vector<std::string>(kDesks, customer("42", orders) + "3\n"));
  std::size_t granted = 0;
  for (const auto& r : runs) {
    EXPECT_EQ(r.run.exitStatus, 0);
    granted += occurrences(r.run.output, kWithdrawn);
  }
  EXPECT_EQ(granted, 3000u);
  EXPECT_EQ(accountsOn(database), std::vector{accountText(42, "Gemeinsam", -3000.0f, 3000.0f)});
  EXPECT_EQ(database.sql().value("SELECT count(*) FROM bookings WHERE kind = 'withdrawal'"),
            "3000");
  EXPECT_EQ(replayFaults(database), std::vector<std::string>{});
}

// Desks open and close accounts of one number at once: every closing takes
// the oldest at its moment, so no account outlives an older one that was
// closed.
TEST(ServerStoreDesks, TheOldestIsClosedFirstWhileOthersOpen) {
  TestDatabase database;
  setUp(database);
  std::string first;
  for (int i = 0; i < 40; ++i) {
    first += simple("Alt " + std::to_string(i), "7");
  }
  ASSERT_EQ(runProgram(creation(first) + "3\n", {"--server", database.connection()}).exitStatus, 0);
  std::vector<std::string> scripts;
  for (int desk = 0; desk < 3; ++desk) {
    std::string closings;
    std::string openings;
    for (int i = 0; i < 15; ++i) {
      closings += "2\n7\n";
      openings += simple("Neu " + std::to_string(desk) + "-" + std::to_string(i), "7");
    }
    scripts.push_back(bank(closings) + "3\n");
    scripts.push_back(creation(openings) + "3\n");
  }
  const auto runs = atOnce(database, scripts);
  std::size_t closed = 0;
  for (const auto& r : runs) {
    EXPECT_EQ(r.run.exitStatus, 0);
    closed += occurrences(r.run.output, screen::kClosed);
  }
  EXPECT_EQ(closed, 45u);
  EXPECT_EQ(database.sql().value("SELECT count(*) FROM accounts"), "40");
  EXPECT_EQ(database.sql().value(
                "SELECT count(*) FROM bookings c JOIN accounts a ON a.seq < c.account_seq"
                " WHERE c.kind = 'close'"),
            "0")
      << "an account outlived an older one that was closed";
  EXPECT_EQ(replayFaults(database), std::vector<std::string>{});
}

// The customer menu holds its account by its identity: closed at another
// desk meanwhile, the account is reported gone, and the menu ends, even
// though a younger account has the number by then.
TEST(ServerStoreDesks, AnAccountClosedAtAnotherDeskIsReportedGone) {
  for (const std::string& order : {kStatement, deposit("5"), withdrawal("5")}) {
    SCOPED_TRACE(order);
    TestDatabase database;
    setUp(database);
    TemporaryFolder folder;
    const std::vector<std::string> server = {"--server", database.connection()};
    ASSERT_EQ(runProgram(creation(simple("Anna", "9")) + "3\n", server).exitStatus, 0);
    LiveProgram desk(folder, server);
    desk.write("2\n9\n");
    ASSERT_TRUE(desk.readUntil(
        [](const std::string& shown) { return shown.ends_with(screen::kCustomerMenu); }));
    ASSERT_EQ(runProgram(closing("9") + creation(simple("Bert", "9")) + "3\n", server).exitStatus,
              0);
    desk.write(order + "1\n4\n3\n");
    EXPECT_EQ(desk.finish(), 0);
    const std::string after = desk.shown().substr(desk.shown().rfind(screen::kCustomerMenu) +
                                                  screen::kCustomerMenu.size());
    EXPECT_NE(after.find(kGone + "Ende!" + screen::kMain), std::string::npos) << after;
    EXPECT_EQ(after.find("Bert"), std::string::npos) << after;
    EXPECT_EQ(accountsOn(database), std::vector{accountText(9, "Bert", 0.0f, 100.0f)});
  }
}

}  // namespace
}  // namespace konto
