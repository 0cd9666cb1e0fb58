// SPDX-License-Identifier: MIT
#pragma once

// The store room: the account file here, the only code that includes
// SQLite; the server store beside it (server_store.h), the only code that
// includes libpq's header; and the facade through which the dialogs reach
// either (account_store.h).
// What stays true of the file: every change that the program confirmed is
// in it, committed before it was confirmed; a file that cannot be checked
// or loaded is left as it was; after a change that could not be saved, the
// file takes no more.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/account_kind.h"

struct sqlite3;
struct sqlite3_stmt;

namespace konto {

class Account;
class AccountList;

// The account file: an SQLite database that keeps every account of the run,
// so that the next start finds them all again in the order they were
// opened. A row is addressed as "the oldest account with number N", the same
// account that the list's find and remove take, so the list needs no row id.
//
// Invariants:
// - A file is used only when its schema is exactly the one this program
//   makes (the two tables and their index, compared as SQLite keeps them),
//   so no trigger, view or other object of someone else's runs inside the
//   program's transactions; SQLite's own defences are on besides.
// - A file that is refused, at the start or by the check, is left byte for
//   byte as it was, its log (F-wal) included; a file that did not exist is
//   not left behind.
// - Every change is one transaction that is committed (WAL, synchronous=FULL)
//   before the call returns true; a booking row goes into the same
//   transaction. A change that cannot be saved returns false, and from then
//   on the file takes no more changes: memory and file may disagree, so the
//   program must stop. failure() then says why, in German.
// - The run ends with close(), which reports an end that leaves the file
//   complete only together with its log.
// - Names are kept as storedName() makes them (UTF-8 where the console gives
//   characters) and loaded as shownName() shows them; see terminal.h.
class AccountFile {
 public:
  AccountFile() = default;
  ~AccountFile();
  AccountFile(const AccountFile&) = delete;
  AccountFile& operator=(const AccountFile&) = delete;

  // Opens the file at `path` (UTF-8 on Windows, bytes elsewhere), creating
  // it when it does not exist; its folder must. Appends every account of
  // the file to `list`, oldest first. Everything that decides whether the
  // file is ours and sound, the loading included, happens before anything
  // is written: a file that fails is left byte for byte as it was. The
  // start checks the accounts table and its index with SQLite's quick check
  // (the bookings, which only grow, are left to verify()). Holds the file
  // exclusively until the object goes away, so a second program on it fails
  // at once. Returns false with the German reason, naming the file, in
  // failure(); the list then holds part of the file and must be thrown away.
  bool open(std::string_view path, AccountList& list);

  // The supervisor's check of the file at `path`, which is not changed in
  // any way: SQLite's check of every page, the schema, every row's values,
  // and the bookings against the balances (each open account's opening
  // amount plus its deposits minus its withdrawals, summed as floats in
  // booking order, is its balance bit for bit). Writes a German report to
  // `report` and returns whether the file is sound. A file that cannot be
  // checked at all (missing, in use, not an account file) returns false
  // with an empty report and the reason in failure().
  bool verify(std::string_view path, std::string& report);

  // The changes the dialogs make, each committed before it returns.
  bool recordOpened(const Account& account, AccountKind kind);
  // `account` is the oldest with its number, about to be removed.
  bool recordClosed(const Account& account);
  // `account` is the oldest with its number, its balance already changed.
  bool recordDeposit(const Account& account, float amount);
  bool recordWithdrawal(const Account& account, float amount);

  // Ends the run on an open file: moves the log into the file and closes
  // it. False, with the reason in failure(), when that did not succeed; the
  // file is then complete only together with its log, which the next start
  // takes up. Does nothing more after a change failed, or when nothing is
  // open.
  bool close();

  // A change failed to be saved; the program must stop.
  bool hasStopped() const { return stopped; }
  // Why the last open, load, change or close failed.
  const std::string& failure() const { return reason; }

  // The SQLite library's version, for the program's version text.
  static std::string_view libraryVersion();

 private:
  enum class Booking { kOpen, kClose, kDeposit, kWithdrawal };
  enum Statement {
    kBegin,
    kCommit,
    kRollback,
    kInsertAccount,
    kDeleteOldest,
    kUpdateBalance,
    kInsertBooking,
    kStatementCount
  };
  // How a file is opened: for the run, or for the check, which writes
  // nothing.
  enum class Use { kRun, kCheck };

  bool openDatabase(std::string_view path, Use use);
  bool checkHeader(Use use);
  bool checkSchema();
  // SQLite's quick check as `pragma` asks for it; false with a refusal.
  bool passesQuickCheck(const char* pragma);
  bool load(AccountList& list);
  bool start();
  bool prepareChanges();
  bool run(Statement statement);
  bool begin();
  bool book(Booking kind, std::int32_t number, float amount, float balanceAfter);
  // A deposit or a withdrawal already booked on `account`: its new balance
  // and the booking of `amount`, in one transaction.
  bool recordBalance(const Account& account, float amount, Booking kind);
  bool saved(bool ok);
  bool failOpen(std::string_view why);
  void closeUnchanged();
  void closeDatabase();

  sqlite3* db = nullptr;
  sqlite3_stmt* statements[kStatementCount] = {};
  std::string name;
  // The name of the file's write-ahead log, beside it.
  std::string logName;
  std::string reason;
  // What failOpen calls the file's trouble: used or checked.
  std::string_view refusal;
  // The file holds no tables yet: they are made at the start.
  bool empty = false;
  // The file did not exist before it was opened.
  bool created = false;
  // A write-ahead log lay beside the file before it was opened.
  bool foundLog = false;
  // What SQLite said when a change's statement last failed, or
  // kAccountMissing.
  int failedCode = 0;
  // The file was removed or renamed during the run.
  bool movedAway = false;
  // A change failed: no further change is accepted.
  bool stopped = false;
};

}  // namespace konto
