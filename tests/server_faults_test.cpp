// SPDX-License-Identifier: MIT
// The server store when the connection breaks: the server stopped at
// random moments of several desks' work, a desk's backend ended by the
// server, and a connection cut right after a commit went out, with the
// server then back or gone for good.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "account_file_support.h"
#include "live_program.h"
#include "program_run.h"
#include "screen_texts.h"
#include "server_support.h"
#include "session_scripts.h"

namespace konto {
namespace {

using testing::LiveProgram;
using testing::occurrences;
using testing::OwnServer;
using testing::replayFaults;
using testing::runProgram;
using testing::setUp;
using testing::TemporaryFolder;
using testing::TestDatabase;
using namespace testing::scripts;

const std::string kDeposited = "Der Auftrag wurde ausgefuehrt.";
const std::string kWithdrawn = "Der Betrag wurde ausgezahlt.";
const std::string kLost =
    "Die Verbindung zum Kontoserver war unterbrochen.\nDer Auftrag wurde nicht ausgefuehrt.\n";
const std::string kNotice = "ist abgebrochen (";
const std::string kBack = "Die Verbindung zum Kontoserver ist wieder da.\n";
const std::string kKeyWords = "Buchungsschluessel ";

// The booking key that a desk's last message gives, or "".
std::string keyIn(const std::string& errors) {
  const std::size_t at = errors.rfind(kKeyWords);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t from = at + kKeyWords.size();
  return errors.substr(from, errors.find(' ', from) - from);
}

// Several desks book on their own accounts while the server is stopped at
// once (pg_ctl stop -m immediate) at random moments and started again.
// Every change that a desk confirmed is in the database, and nothing
// else, but the one change of a desk that stopped with its key, which is
// there exactly when the key is; the bookings give every balance.
// KONTO_SERVER_KILLS asks for more stops than the 30 here.
TEST(ServerFaults, AServerStoppedAtRandomMomentsLosesNoConfirmedChange) {
  constexpr int kDesks = 3;
  const char* wanted = std::getenv("KONTO_SERVER_KILLS");
  const int kills = wanted != nullptr ? std::atoi(wanted) : 30;
  const unsigned seed =
      static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count() & 0xFFFFFF);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pickDelay(0, 40);
  OwnServer server;
  TestDatabase database(server.address);
  setUp(database);
  TemporaryFolder folder;
  std::vector<std::unique_ptr<LiveProgram>> desks;
  for (int d = 0; d < kDesks; ++d) {
    desks.push_back(std::make_unique<LiveProgram>(
        folder, std::vector<std::string>{"--server", database.connection()},
        "desk" + std::to_string(d)));
    const std::string number = std::to_string(100 + d);
    desks.back()->write(creation(extended("Schalter " + number, number, "0", "1000000")) + "2\n" +
                        number + "\n");
  }
  for (auto& desk : desks) {
    ASSERT_TRUE(desk->readUntil([](const std::string& shown) {
      return shown.ends_with(screen::kCustomerMenu);
    })) << desk->errors();
  }
  std::string orders;
  for (int i = 0; i < 20; ++i) {
    orders += deposit("1") + withdrawal("0,25");
  }
  for (int k = 0; k < kills; ++k) {
    for (auto& desk : desks) {
      desk->write(orders);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pickDelay(random)));
    server.kill();
    server.resume();
  }
  for (auto& desk : desks) {
    desk->write(orders + "4\n3\n");
  }
  std::size_t lost = 0;
  std::size_t stoppedWithKey = 0;
  std::size_t noticed = 0;
  for (int d = 0; d < kDesks; ++d) {
    SCOPED_TRACE("desk " + std::to_string(d));
    LiveProgram& desk = *desks[static_cast<std::size_t>(d)];
    const int status = desk.finish();
    const std::string errors = desk.errors();
    const std::size_t confirmed =
        occurrences(desk.shown(), kDeposited) + occurrences(desk.shown(), kWithdrawn);
    lost += occurrences(desk.shown(), kLost);
    noticed += occurrences(errors, kBack);
    const std::size_t booked = std::stoul(
        database.sql().value("SELECT count(*) FROM bookings WHERE kind <> 'open' AND number = " +
                             std::to_string(100 + d)));
    if (status == 0) {
      EXPECT_EQ(booked, confirmed);
    } else {
      // A desk whose server stayed away too long stops, with the key of
      // the change it could not confirm, if one was under way.
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(errors.ends_with("Das Programm endet.\n")) << errors;
      const std::string key = keyIn(errors);
      bool there = false;
      if (!key.empty()) {
        ++stoppedWithKey;
        there =
            database.sql().value("SELECT count(*) FROM bookings WHERE booking_key = " + key) == "1";
      }
      EXPECT_EQ(booked, confirmed + (there ? 1 : 0));
    }
    EXPECT_GT(confirmed, 0u);
  }
  EXPECT_EQ(replayFaults(database), std::vector<std::string>{});
  std::printf(
      "server stops: %d; connections found broken and made again: %zu; changes lost "
      "with the connection and said so: %zu; desks stopped with a key: %zu\n",
      kills, noticed, lost, stoppedWithKey);
}

// A TCP proxy of the test's own in front of the server's socket, which
// cuts a connection at the Bind of one prepared statement: before passing
// it on, or right after passing the whole request on. Then it may refuse
// every new connection, as a server that is gone.
class CuttingProxy {
 public:
  explicit CuttingProxy(const testing::ServerAddress& server)
      : socketPath(server.folder + "/.s.PGSQL." + server.port) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on the loopback";
    }
    port = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
  }
  ~CuttingProxy() {
    running = false;
    worker.join();
    for (auto& pair : pairs) {
      closePair(pair);
    }
    ::close(listener);
  }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::string connection(const std::string& database) const {
    return "host=127.0.0.1 port=" + std::to_string(port) + " dbname=" + database +
           " user=postgres sslmode=disable gssencmode=disable";
  }
  // The next Bind of `statement` cuts its connection; once.
  void cutAt(const std::string& statement, bool passOn, bool thenRefuse) {
    std::lock_guard<std::mutex> lock(mutex);
    armed = statement;
    passing = passOn;
    refuseAfter = thenRefuse;
  }
  bool hasCut() const { return cut; }

 private:
  struct Pair {
    int client = -1;
    int server = -1;
    std::string fromClient;
    bool started = false;
    bool cutAfterSync = false;
  };

  static void closePair(Pair& pair) {
    if (pair.client >= 0) {
      ::close(pair.client);
    }
    if (pair.server >= 0) {
      ::close(pair.server);
    }
    pair.client = pair.server = -1;
  }

  static bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) {
        return false;
      }
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  static std::uint32_t bigEndian(const std::string& s, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
  }

  void accept() {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      return;
    }
    if (refusing) {
      ::close(client);
      return;
    }
    Pair pair;
    pair.client = client;
    pair.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(pair.server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      closePair(pair);
      return;
    }
    pairs.push_back(std::move(pair));
  }

  // Passes the client's whole messages on, cutting where armed. False when
  // the pair is to be closed.
  bool forwardFromClient(Pair& pair) {
    for (;;) {
      const std::size_t header = pair.started ? 5 : 4;
      if (pair.fromClient.size() < header) {
        return true;
      }
      const std::size_t length = bigEndian(pair.fromClient, header - 4) + (pair.started ? 1 : 0);
      if (pair.fromClient.size() < length) {
        return true;
      }
      const std::string message = pair.fromClient.substr(0, length);
      pair.fromClient.erase(0, length);
      const char type = pair.started ? message[0] : '\0';
      pair.started = true;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (type == 'B' && !armed.empty()) {
          const std::size_t portalEnd = message.find('\0', 5);
          const std::string statement =
              message.substr(portalEnd + 1, message.find('\0', portalEnd + 1) - portalEnd - 1);
          if (statement == armed) {
            armed.clear();
            if (!passing) {
              cutNow();
              return false;
            }
            pair.cutAfterSync = true;
          }
        }
      }
      if (!sendAll(pair.server, message.data(), message.size())) {
        return false;
      }
      if (type == 'S' && pair.cutAfterSync) {
        cutNow();
        return false;
      }
    }
  }

  void cutNow() {
    cut = true;
    refusing = refuseAfter;
  }

  void serve() {
    char buffer[16384];
    while (running) {
      std::vector<pollfd> ready = {{listener, POLLIN, 0}};
      for (const auto& pair : pairs) {
        ready.push_back({pair.client, POLLIN, 0});
        ready.push_back({pair.server, POLLIN, 0});
      }
      if (::poll(ready.data(), ready.size(), 50) <= 0) {
        continue;
      }
      if ((ready[0].revents & POLLIN) != 0) {
        accept();
      }
      for (std::size_t i = 0; i + 1 < ready.size() && i / 2 < pairs.size(); i += 2) {
        Pair& pair = pairs[i / 2];
        bool open = true;
        if ((ready[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          const ssize_t got = ::recv(pair.client, buffer, sizeof buffer, 0);
          open = got > 0;
          if (open) {
            pair.fromClient.append(buffer, static_cast<std::size_t>(got));
            open = forwardFromClient(pair);
          }
        }
        if (open && (ready[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          const ssize_t got = ::recv(pair.server, buffer, sizeof buffer, 0);
          open = got > 0 && sendAll(pair.client, buffer, static_cast<std::size_t>(got));
        }
        if (!open) {
          closePair(pair);
        }
      }
      std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    }
  }

  std::string socketPath;
  int listener = -1;
  int port = 0;
  std::vector<Pair> pairs;
  std::mutex mutex;
  std::string armed;
  bool passing = false;
  bool refuseAfter = false;
  std::atomic<bool> cut{false};
  std::atomic<bool> refusing{false};
  std::atomic<bool> running{true};
  std::thread worker;
};

struct CutCase {
  const char* what;
  std::string before;   // typed before the cut is armed, from the main menu
  std::string waitFor;  // what the screen then ends with
  std::string statement;
  bool passOn;
  std::string typed;  // the change that is cut, and what follows
  std::string shownAfter;
  bool lost;
  std::string bookings;  // the bookings' kinds afterwards
};

// libpq cannot tell whether a statement whose answer never came took
// effect: the desk connects again, looks the change's key up and tells
// the truth, the confirmation when it is there and a change not made when
// it is not; either way it goes on.
TEST(ServerFaults, AChangeWhoseAnswerNeverCameIsLookedUp) {
  const std::string openAnna = creation(simple("Anna", "1"));
  const std::string served = openAnna + "2\n1\n";
  const std::string& menu = screen::kCustomerMenu;
  const CutCase cases[] = {
      {"a deposit's commit passed on", served, menu, "commit", true, deposit("5") + "4\n",
       kDeposited, false, "open deposit"},
      {"a deposit's commit not passed on", served, menu, "commit", false, deposit("5") + "4\n",
       kLost, true, "open"},
      {"a withdrawal's commit passed on", served, menu, "commit", true, withdrawal("5") + "4\n",
       kWithdrawn, false, "open withdrawal"},
      {"an opening passed on", "1\n1\n", screen::kTypeMenu, "open", true,
       simple("Bert", "2") + "3\n3\n", screen::kTypeMenu + "Ende\n", false, "open"},
      {"an opening not passed on", "1\n1\n", screen::kTypeMenu, "open", false,
       simple("Bert", "2") + "3\n3\n", screen::kNotCreated + screen::kTypeMenu, true, ""},
      {"a closing passed on", openAnna + "1\n", screen::kBankMenu, "close", true, "2\n1\n3\n",
       screen::kClosed, false, "open close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase database;
    setUp(database);
    CuttingProxy proxy(database.server);
    TemporaryFolder folder;
    LiveProgram desk(folder, {"--server", proxy.connection(database.name)});
    desk.write(c.before);
    ASSERT_TRUE(desk.readUntil([&c](const std::string& shown) {
      return shown.ends_with(c.waitFor);
    })) << desk.shown();
    const std::size_t shownBefore = desk.shown().size();
    proxy.cutAt(c.statement, c.passOn, false);
    desk.write(c.typed + "3\n");
    EXPECT_EQ(desk.finish(), 0) << desk.errors();
    EXPECT_TRUE(proxy.hasCut());
    EXPECT_NE(desk.shown().find(c.shownAfter, shownBefore), std::string::npos)
        << desk.shown().substr(shownBefore);
    EXPECT_EQ(occurrences(desk.shown(), "Die Verbindung zum Kontoserver war unterbrochen.\n"),
              c.lost ? 1u : 0u);
    EXPECT_NE(desk.errors().find(kNotice), std::string::npos) << desk.errors();
    EXPECT_NE(desk.errors().find(kBack), std::string::npos) << desk.errors();
    std::string kinds;
    for (const auto& row : database.sql().rows("SELECT kind FROM bookings ORDER BY id")) {
      kinds += (kinds.empty() ? "" : " ") + row[0];
    }
    EXPECT_EQ(kinds, c.bookings);
    EXPECT_EQ(replayFaults(database), std::vector<std::string>{});
  }
}

// When the server cannot be reached again, the desk stops with status 1
// and gives the key of the change whose outcome it does not know; here
// the commit went through, and the key is in the bookings.
TEST(ServerFaults, AServerThatStaysAwayStopsTheDeskWithTheKey) {
  TestDatabase database;
  setUp(database);
  CuttingProxy proxy(database.server);
  TemporaryFolder folder;
  LiveProgram desk(folder, {"--server", proxy.connection(database.name)});
  desk.write(creation(simple("Anna", "1")) + "2\n1\n");
  ASSERT_TRUE(desk.readUntil(
      [](const std::string& shown) { return shown.ends_with(screen::kCustomerMenu); }));
  proxy.cutAt("commit", true, true);
  desk.write(deposit("5") + "4\n3\n");
  EXPECT_EQ(desk.finish(), 1);
  EXPECT_EQ(occurrences(desk.shown(), kDeposited), 0u);
  const std::string errors = desk.errors();
  EXPECT_NE(errors.find("ist nicht mehr zu erreichen. Ob die letzte Aenderung ausgefuehrt wurde, "
                        "ist unbekannt"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(errors.ends_with("Das Programm endet.\n")) << errors;
  const std::string key = keyIn(errors);
  ASSERT_FALSE(key.empty()) << errors;
  EXPECT_EQ(database.sql().value("SELECT kind FROM bookings WHERE booking_key = " + key),
            "deposit");
}

// The server ends a desk's backend (pg_terminate_backend), while the desk
// waits at its menu or while it waits for a row that another transaction
// holds: the desk connects again and books the change once.
TEST(ServerFaults, ADeskWhoseBackendIsEndedBooksOnce) {
  for (const bool whileWaiting : {false, true}) {
    SCOPED_TRACE(whileWaiting ? "while waiting for the row" : "at the menu");
    TestDatabase database;
    setUp(database);
    TemporaryFolder folder;
    LiveProgram desk(folder, {"--server", database.connection()});
    desk.write(creation(simple("Anna", "1")) + "2\n1\n");
    ASSERT_TRUE(desk.readUntil(
        [](const std::string& shown) { return shown.ends_with(screen::kCustomerMenu); }));
    testing::Sql holder(database.connection());
    const std::string desks = "FROM pg_stat_activity WHERE datname = '" + database.name +
                              "' AND application_name = 'kontoverwaltung'";
    if (whileWaiting) {
      holder.run("BEGIN");
      holder.run("SELECT * FROM accounts FOR UPDATE");
      desk.write(deposit("5"));
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (testing::Sql(database.connection())
                     .value("SELECT count(*) " + desks + " AND wait_event_type = 'Lock'") != "1" &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    EXPECT_EQ(holder.value("SELECT count(pg_terminate_backend(pid)) " + desks), "1");
    if (whileWaiting) {
      holder.run("ROLLBACK");
    } else {
      desk.write(deposit("5"));
    }
    desk.write("4\n3\n");
    EXPECT_EQ(desk.finish(), 0) << desk.errors();
    EXPECT_EQ(occurrences(desk.shown(), kDeposited), 1u);
    EXPECT_NE(desk.errors().find(kBack), std::string::npos) << desk.errors();
    EXPECT_EQ(database.sql().value("SELECT count(*) FROM bookings WHERE kind = 'deposit'"), "1");
    EXPECT_EQ(replayFaults(database), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace konto
