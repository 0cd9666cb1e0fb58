#pragma once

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
// Every change is one transaction that is committed (WAL, synchronous=FULL)
// before the call returns true; a booking row goes into the same
// transaction. A change that cannot be saved returns false, and from then on
// the file takes no more changes: memory and file may disagree, so the
// program must stop. failure() then says why, in German.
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
  // is written: a file that fails is left byte for byte as it was. Holds
  // the file exclusively until the object goes away, so a second program
  // on it fails at once. Returns false with the German reason, naming the
  // file, in failure(); the list then holds part of the file and must be
  // thrown away.
  bool open(std::string_view path, AccountList& list);

  // The changes the dialogs make, each committed before it returns.
  bool recordOpened(const Account& account, AccountKind kind);
  // `account` is the oldest with its number, about to be removed.
  bool recordClosed(const Account& account);
  // `account` is the oldest with its number, its balance already changed.
  bool recordDeposit(const Account& account, float amount);
  bool recordWithdrawal(const Account& account, float amount);

  // A change failed to be saved; the program must stop.
  bool hasStopped() const { return stopped; }
  // Why the last open, load or change failed.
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

  bool check();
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
  void closeDatabase();

  sqlite3* db = nullptr;
  sqlite3_stmt* statements[kStatementCount] = {};
  std::string name;
  std::string reason;
  // The file holds no tables yet: they are made at the start.
  bool empty = false;
  // A write-ahead log lay beside the file before it was opened.
  bool foundLog = false;
  // What SQLite said when a change's statement last failed.
  int failedCode = 0;
  // The file was removed or renamed during the run.
  bool movedAway = false;
  // A change failed: no further change is accepted.
  bool stopped = false;
};

}  // namespace konto
