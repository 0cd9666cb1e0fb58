// SPDX-License-Identifier: MIT
#pragma once

// What the tests of the server store share: the throwaway PostgreSQL
// server of the test run (started by the ctest fixture with
// tests/pg_server.sh), or one of a test's own; a fresh database for each
// test; and SQL through libpq itself, apart from the program's own code.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"

namespace konto::testing {

// Where a server listens: the folder of its socket and the socket's port.
struct ServerAddress {
  std::string folder;
  std::string port;

  std::string connection(const std::string& database, const std::string& user = "postgres") const {
    return "host=" + folder + " port=" + port + " dbname=" + database + " user=" + user;
  }
};

inline ServerAddress addressIn(const std::string& stateFile) {
  ServerAddress address;
  std::ifstream state(stateFile);
  state >> address.folder >> address.port;
  return address;
}

// The server of the test run.
inline const ServerAddress& sharedServer() {
  static const ServerAddress address = addressIn(KONTO_PG_STATE);
  return address;
}

// The environment for the scripts and tools the tests start.
inline std::vector<std::string> toolEnvironment() {
  const char* path = std::getenv("PATH");
  return {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"), "LC_ALL=C"};
}

// A server of a test's own, for what would disturb the other tests: it is
// stopped and started again. Removed with everything in it when this
// object goes away, and by the script's watcher if the test dies.
class OwnServer {
 public:
  OwnServer() : state(makeTemporaryFile("pg-state", "")) {
    run("start", {std::to_string(::getpid())});
    address = addressIn(state);
    if (address.folder.empty()) {
      ADD_FAILURE() << "the test's own server did not start";
    }
  }
  ~OwnServer() {
    if (!address.folder.empty()) {
      run("stop");
    }
    std::remove(state.c_str());
  }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  // Stops the server at once, as a crash would, and starts it again.
  void kill() { run("kill"); }
  void resume() { run("resume"); }

  ServerAddress address;

 private:
  void run(const std::string& what, std::vector<std::string> more = {}) {
    std::vector<std::string> command = {"bash", KONTO_PG_SCRIPT, what, state};
    command.insert(command.end(), more.begin(), more.end());
    const ProgramRun done =
        runCaptured(command, toolEnvironment(), Limits{std::chrono::seconds(90)});
    EXPECT_EQ(done.exitStatus, 0) << "pg_server.sh " << what;
  }

  std::string state;
};

// A libpq connection of the test's own.
class Sql {
 public:
  explicit Sql(const std::string& connection) : conn(PQconnectdb(connection.c_str())) {
    if (PQstatus(conn) != CONNECTION_OK) {
      ADD_FAILURE() << "cannot connect: " << PQerrorMessage(conn);
    }
  }
  ~Sql() { PQfinish(conn); }
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  // The rows of `sql` as texts; a failure fails the test.
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> all;
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
    } else {
      for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result); ++c) {
          row.emplace_back(PQgetvalue(result, r, c),
                           static_cast<std::size_t>(PQgetlength(result, r, c)));
        }
        all.push_back(std::move(row));
      }
    }
    PQclear(result);
    return all;
  }
  void run(const std::string& sql) { rows(sql); }
  // The one value of `sql`.
  std::string value(const std::string& sql) {
    const auto all = rows(sql);
    return all.size() == 1 && all[0].size() == 1 ? all[0][0] : "(no single value)";
  }
  // The SQLSTATE with which `sql` fails, or "" when it succeeds.
  std::string failure(const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    std::string failed = state != nullptr ? state : "";
    PQclear(result);
    return failed;
  }

 private:
  PGconn* conn;
};

// A fresh database on a server, dropped (its desks thrown out) when this
// object goes away.
class TestDatabase {
 public:
  explicit TestDatabase(const ServerAddress& server = sharedServer()) : server(server) {
    static int made = 0;
    name = "konten_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    Sql(server.connection("postgres")).run("CREATE DATABASE " + name);
  }
  ~TestDatabase() {
    Sql(server.connection("postgres")).run("DROP DATABASE " + name + " WITH (FORCE)");
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  std::string connection(const std::string& user = "postgres") const {
    return server.connection(name, user);
  }
  Sql sql() const { return Sql(connection()); }

  ServerAddress server;
  std::string name;
};

// The program's --init on the database; fails the test when it fails.
inline void setUp(const TestDatabase& database) {
  const ProgramRun run = runProgram("", {"--server", database.connection(), "--init"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
}

// A login for a desk, as an administrator makes one: a member of the
// desks' role, with no rights of its own. Roles belong to the cluster, so
// each database's desks have names of their own.
inline std::string makeDesk(const TestDatabase& database, const std::string& desk) {
  const std::string user = database.name + "_" + desk;
  Sql(database.server.connection("postgres"))
      .run("CREATE ROLE " + user + " LOGIN IN ROLE schalter");
  return user;
}

// The accounts in the order of opening, as "number|name|balance bits|limit
// bits".
inline std::vector<std::string> accountsOn(const TestDatabase& database) {
  std::vector<std::string> accounts;
  for (const auto& row :
       database.sql().rows("SELECT number, encode(name, 'hex'), balance_bits, credit_limit_bits"
                           " FROM accounts ORDER BY seq")) {
    std::string name;
    for (std::size_t i = 0; i + 1 < row[1].size(); i += 2) {
      name += static_cast<char>(std::stoi(row[1].substr(i, 2), nullptr, 16));
    }
    accounts.push_back(row[0] + "|" + name + "|" + row[2] + "|" + row[3]);
  }
  return accounts;
}

inline std::string accountText(std::int32_t number, const std::string& name, float balance,
                               float creditLimit) {
  return std::to_string(number) + "|" + name + "|" +
         std::to_string(std::bit_cast<std::uint32_t>(balance)) + "|" +
         std::to_string(std::bit_cast<std::uint32_t>(creditLimit));
}

// Replays every account's bookings in order as floats, with the program's
// rules: each booking's balance must follow from the one before, a closing
// must take the balance the account had, and an open account's balance
// must be what its bookings come to, bit for bit. Returns the faults found.
inline std::vector<std::string> replayFaults(const TestDatabase& database) {
  std::vector<std::string> faults;
  std::map<std::string, float> balances;
  std::map<std::string, bool> open;
  for (const auto& row : database.sql().rows(
           "SELECT account_seq, kind, amount_bits, balance_after_bits FROM bookings ORDER BY id")) {
    const std::string& seq = row[0];
    const std::string& kind = row[1];
    const float amount = std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(row[2])));
    const std::uint32_t after = static_cast<std::uint32_t>(std::stoul(row[3]));
    float expected = 0.0f;
    if (kind == "open") {
      if (open.count(seq) != 0) {
        faults.push_back("account " + seq + " opened twice");
      }
      open[seq] = true;
      expected = amount;
    } else if (open.count(seq) == 0 || !open[seq]) {
      faults.push_back("a " + kind + " of account " + seq + ", which is not open");
      continue;
    } else if (kind == "deposit") {
      expected = balances[seq] + amount;
    } else if (kind == "withdrawal") {
      expected = balances[seq] - amount;
    } else if (kind == "close") {
      if (std::bit_cast<std::uint32_t>(amount) != std::bit_cast<std::uint32_t>(balances[seq])) {
        faults.push_back("account " + seq + " closed with another balance");
      }
      open[seq] = false;
      expected = 0.0f;
    }
    if (std::bit_cast<std::uint32_t>(expected) != after) {
      faults.push_back("a " + kind + " of account " + seq + " gives another balance");
    }
    balances[seq] = expected;
  }
  for (const auto& row : database.sql().rows("SELECT seq, balance_bits FROM accounts")) {
    if (open.count(row[0]) == 0 || !open[row[0]] ||
        std::bit_cast<std::uint32_t>(balances[row[0]]) != std::stoul(row[1])) {
      faults.push_back("account " + row[0] + " has a balance its bookings do not give");
    }
  }
  for (const auto& [seq, isOpen] : open) {
    if (isOpen && database.sql().value("SELECT count(*) FROM accounts WHERE seq = " + seq) != "1") {
      faults.push_back("account " + seq + " is gone without a closing");
    }
  }
  return faults;
}

}  // namespace konto::testing
