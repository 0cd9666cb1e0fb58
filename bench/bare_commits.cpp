// SPDX-License-Identifier: MIT
// The bare figure for the account file: SQLite alone making the commits
// that the program makes when it opens accounts, on the same disk, with the
// same settings (WAL, synchronous=FULL, exclusive locking) and the same two
// rows in each transaction, from statements prepared once.
//   bare_commits FILE COUNT     prints the seconds the commits took

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the statements in sql one after another and stops at the first that fails. SQLite allocates
// the message, so it has to be released with sqlite3_free, which accepts null.
bool exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error != nullptr ? error : "");
    sqlite3_free(error);
    return false;
  }
  return true;
}

// None of the statements run through here returns a row, so SQLITE_DONE is the only success. The
// reset lets the same prepared statement run again in the next round and leaves its bound values
// in place.
bool step(sqlite3_stmt* statement) {
  const bool done = sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE COUNT\n", argv[0]);
    return 2;
  }
  const int count = std::atoi(argv[2]);
  sqlite3* db = nullptr;
  // Exclusive locking is set before WAL is first used, so SQLite keeps the WAL index in its own
  // memory instead of a shared-memory file. The tables are created without IF NOT EXISTS: a FILE
  // that already holds them ends the run with 1.
  if (sqlite3_open(argv[1], &db) != SQLITE_OK ||
      !exec(db,
            "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = WAL;"
            " PRAGMA synchronous = FULL;"
            "CREATE TABLE accounts (seq INTEGER PRIMARY KEY, number INTEGER NOT NULL,"
            " name BLOB NOT NULL, kind TEXT NOT NULL, balance REAL, credit_limit REAL,"
            " balance_bits INTEGER NOT NULL, credit_limit_bits INTEGER NOT NULL);"
            "CREATE INDEX accounts_by_number ON accounts (number, seq);"
            "CREATE TABLE bookings (id INTEGER PRIMARY KEY, time TEXT NOT NULL DEFAULT"
            " (strftime('%Y-%m-%d %H:%M:%f', 'now')), number INTEGER NOT NULL,"
            " kind TEXT NOT NULL, amount REAL, balance_after REAL,"
            " amount_bits INTEGER NOT NULL, balance_after_bits INTEGER NOT NULL);")) {
    return 1;
  }
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* account = nullptr;
  sqlite3_stmt* booking = nullptr;
  // The statements are prepared only after the tables exist, because preparing an INSERT looks up
  // its table and columns.
  sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  // 1120403456 is 0x42C80000, the single-precision bit pattern of the credit limit 100 in the same
  // row.
  sqlite3_prepare_v2(db,
                     "INSERT INTO accounts (number, name, kind, balance, credit_limit,"
                     " balance_bits, credit_limit_bits) VALUES (?1, ?2, 'simple', 0, 100, 0,"
                     " 1120403456)",
                     -1, &account, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO bookings (number, kind, amount, balance_after, amount_bits,"
                     " balance_after_bits) VALUES (?1, 'open', 0, 0, 0, 0)",
                     -1, &booking, nullptr);
  // The clock starts here, so opening, creating the tables and preparing do not count.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const std::string name = "Kunde " + std::to_string(i);
    sqlite3_bind_int(account, 1, i);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since name is gone at the end of this round
    // while the binding lasts until the next one.
    sqlite3_bind_blob(account, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(booking, 1, i);
    if (!step(begin) || !step(account) || !step(booking) || !step(commit)) {
      std::fprintf(stderr, "commit %d failed: %s\n", i, sqlite3_errmsg(db));
      return 1;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
  // sqlite3_close refuses with SQLITE_BUSY while a statement is still open, so all four are
  // finalized first.
  for (sqlite3_stmt* s : {begin, commit, account, booking}) {
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return 0;
}
