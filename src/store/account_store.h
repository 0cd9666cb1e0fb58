// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "accounts/account.h"
#include "accounts/account_list.h"
#include "store/account_file.h"
#include "store/account_kind.h"
#include "store/server_store.h"

namespace konto {

// The accounts as the dialogs reach them, whichever store holds them: the
// list in memory (with the account file when there is one), or the server
// store. One concrete class that tells the two apart by `server`; the
// operations of the list run inline, as fast as the list's own, while those
// of the server are calls kept out of line, so that the code of a run in
// memory stays as small as it was without a server.
//
// - In memory the list is the truth; the file, when given, saves each
//   change before the call returns, and a change it cannot save stops the
//   run (kStopped).
// - With the server nothing of the accounts is kept between calls: an
//   account that the customer menu serves is held by its identity (`seq`),
//   and every call reads the server's current state.
class AccountStore {
 public:
  using Outcome = ServerStore::Outcome;

  // An account that the customer menu serves: in memory the list's own,
  // on the server its identity.
  struct Served {
    Account* account = nullptr;
    std::int64_t seq = 0;
  };

  explicit AccountStore(AccountList& list, AccountFile* file = nullptr) : list(&list), file(file) {}
  explicit AccountStore(ServerStore& server) : server(&server) {}
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Opens a new account: kDone, kLost or kStopped.
  Outcome open(std::string_view name, std::int32_t number, float balance, float creditLimit,
               AccountKind kind) {
    if (server != nullptr) {
      return openOnServer(name, number, balance, creditLimit, kind);
    }
    AccountNode* const node = list->insert(name, number, balance, creditLimit);
    if (file != nullptr && !file->recordOpened(node->account(), kind)) {
      return Outcome::kStopped;
    }
    return Outcome::kDone;
  }

  // Closes the oldest account with `number`: kDone, kMissing when none has
  // it, kLost or kStopped.
  Outcome closeOldest(std::int32_t number) {
    if (server != nullptr) {
      return closeOnServer(number);
    }
    if (file != nullptr) {
      const Account* const closing = list->find(number);
      if (closing != nullptr && !file->recordClosed(*closing)) {
        return Outcome::kStopped;
      }
    }
    return list->remove(number) ? Outcome::kDone : Outcome::kMissing;
  }

  // The oldest account with `number`: kDone, kMissing or kStopped.
  Outcome findOldest(std::int32_t number, Served& served) {
    if (server != nullptr) {
      return findOnServer(number, served);
    }
    served.account = list->find(number);
    return served.account != nullptr ? Outcome::kDone : Outcome::kMissing;
  }

  // The served account as it is now, or nullptr with kMissing (closed at
  // another desk) or kStopped in `outcome`. Valid until the next call.
  const Account* current(const Served& served, Outcome& outcome) {
    if (server != nullptr) {
      return readOnServer(served, outcome);
    }
    outcome = Outcome::kDone;
    return served.account;
  }

  // Books `amount` on the served account. `after` is then the account as
  // the change left it (kDone), or as it is (kRefused, withdrawals only);
  // valid until the next call. Otherwise kMissing, kLost or kStopped.
  Outcome deposit(const Served& served, float amount, const Account*& after) {
    if (server != nullptr) {
      return depositOnServer(served, amount, after);
    }
    served.account->deposit(amount);
    after = served.account;
    if (file != nullptr && !file->recordDeposit(*served.account, amount)) {
      return Outcome::kStopped;
    }
    return Outcome::kDone;
  }
  Outcome withdraw(const Served& served, float amount, const Account*& after) {
    if (server != nullptr) {
      return withdrawOnServer(served, amount, after);
    }
    after = served.account;
    if (!served.account->withdraw(amount)) {
      return Outcome::kRefused;
    }
    if (file != nullptr && !file->recordWithdrawal(*served.account, amount)) {
      return Outcome::kStopped;
    }
    return Outcome::kDone;
  }

 private:
  [[gnu::noinline]] Outcome openOnServer(std::string_view name, std::int32_t number, float balance,
                                         float creditLimit, AccountKind kind);
  [[gnu::noinline]] Outcome closeOnServer(std::int32_t number);
  [[gnu::noinline]] Outcome findOnServer(std::int32_t number, Served& served);
  [[gnu::noinline]] const Account* readOnServer(const Served& served, Outcome& outcome);
  [[gnu::noinline]] Outcome depositOnServer(const Served& served, float amount,
                                            const Account*& after);
  [[gnu::noinline]] Outcome withdrawOnServer(const Served& served, float amount,
                                             const Account*& after);

  AccountList* list = nullptr;
  AccountFile* file = nullptr;
  ServerStore* server = nullptr;
  // The server's account of the last call.
  Account scratch{"", 0};
};

}  // namespace konto
