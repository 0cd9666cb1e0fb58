// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/account_kind.h"

struct pg_conn;

namespace konto {

class Account;

// The server store: the accounts of a branch in a PostgreSQL database that
// all its desks share. It keeps nothing of the accounts between calls;
// every call reads or changes the database as it is at that moment.
//
// Contracts that every call keeps:
// - A change is one transaction, committed before the call returns kDone,
//   with its booking row, which carries a random 63-bit key of the change's
//   own in a UNIQUE column.
// - No transaction is open when a call returns.
// - New balances are computed here, by Account's rules on the row as it is
//   locked, never by the server's arithmetic.
// - Amounts travel in libpq's binary format and are kept as `real` and as
//   their 32-bit pattern, from which they are read; names as `bytea`.
// - Every statement is prepared once per connection, its values bound.
// - When the connection breaks during a change, the store connects again
//   and looks the key up, so that the outcome is known: kDone or kLost.
//   When the server stays away, or refuses a change, the store stops
//   (kStopped, hasStopped()) and failure() says why, with the key of a
//   change whose outcome is unknown. Messages name the server's host and
//   database, never the password.
//
// This unit is the only code that includes libpq's header. The program
// does not link libpq: it is loaded when a store first connects.
class ServerStore {
 public:
  enum class Outcome {
    // Done and committed; for a withdrawal: granted and booked.
    kDone,
    // A withdrawal that the credit limit refuses; nothing was changed.
    kRefused,
    // No account with the number, or the account is gone (closed at
    // another desk).
    kMissing,
    // The connection broke during the change, and it did not happen.
    kLost,
    // The store has stopped; the program must end (see failure()).
    kStopped,
  };

  // Whether this build has the server store (the Windows one has not).
  static bool available();

  ServerStore() = default;
  ~ServerStore();
  ServerStore(const ServerStore&) = delete;
  ServerStore& operator=(const ServerStore&) = delete;

  // Connects with `connection`, a libpq connection string or URI (empty:
  // libpq's defaults and environment), and checks that the database holds
  // this program's tables in a version it knows. False with the German
  // reason in failure().
  bool connect(std::string_view connection);

  // Sets an empty database up, as its owner: the tables with their index
  // and the schema version, the group role `schalter` when the cluster
  // lacks it, and that role's rights. All or nothing, in one transaction.
  // True with the German report of what was made in `report`; false with
  // the reason in failure() (a database with tables of any kind is
  // refused).
  bool initialize(std::string_view connection, std::string& report);

  // Opens `account` (name, number, balance, credit limit) as a new account.
  Outcome open(const Account& account, AccountKind kind);
  // Closes the oldest account with `number` at this moment: kDone or
  // kMissing.
  Outcome closeOldest(std::int32_t number);
  // The identity (`seq`) of the oldest account with `number` at this
  // moment: kDone or kMissing.
  Outcome findOldest(std::int32_t number, std::int64_t& seq);
  // The account `seq` as it is now, into `account`: kDone or kMissing.
  Outcome read(std::int64_t seq, Account& account);
  // Books `amount` on the account `seq`; `account` is then the account as
  // the change left it (kDone), or as it is (kRefused). kMissing when it
  // is gone.
  Outcome deposit(std::int64_t seq, float amount, Account& account);
  Outcome withdraw(std::int64_t seq, float amount, Account& account);

  bool hasStopped() const { return stopped; }
  // Why connect or initialize failed, or why the store stopped: one
  // German sentence or more, without the program's name or a line break.
  const std::string& failure() const { return reason; }

  // How long the store tries to reach the server again after the
  // connection broke, before it stops. For tests.
  void setReconnectTime(std::chrono::milliseconds time) { reconnectTime = time; }

 private:
  struct Change;
  enum class Transaction;
  using Deadline = std::chrono::steady_clock::time_point;

  bool begin(std::string_view connection);
  bool connectOnce();
  bool prepareStatements();
  bool checkSchema();
  bool createSchema(std::string& report);
  void disconnect();
  std::string server() const;
  bool failStart(std::string why);
  bool failInit(std::string why);
  Outcome run(Change& change);
  Transaction attempt(Change& change);
  Transaction attemptBalance(Change& change);
  int lookUp(Change& change, bool& found);
  bool reconnect(Deadline deadline, const std::string& why);
  template <typename Ask, typename Reply>
  bool askAgainIfBroken(Ask&& ask, Reply& reply);
  Outcome stop(const std::string& why);

  pg_conn* conn = nullptr;
  // As given, to connect again; it may hold a password, so it appears in
  // no message.
  std::string connectionText;
  // The host and database of the last connection, for messages.
  std::string host;
  std::string database;
  std::string reason;
  std::chrono::milliseconds reconnectTime{10'000};
  bool stopped = false;
};

}  // namespace konto
