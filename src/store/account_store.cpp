// SPDX-License-Identifier: MIT
#include "store/account_store.h"

namespace konto {

AccountStore::Outcome AccountStore::openOnServer(std::string_view name, std::int32_t number,
                                                 float balance, float creditLimit,
                                                 AccountKind kind) {
  // Overwrites the account that an earlier read, deposit or withdrawal handed out, so such a
  // pointer must not be used after this call.
  scratch = Account(name, number, balance, creditLimit);
  return server->open(scratch, kind);
}

AccountStore::Outcome AccountStore::closeOnServer(std::int32_t number) {
  return server->closeOldest(number);
}

AccountStore::Outcome AccountStore::findOnServer(std::int32_t number, Served& served) {
  // Sets the identity alone; served.account is left as it was, and the server calls here do not
  // use it.
  return server->findOldest(number, served.seq);
}

const Account* AccountStore::readOnServer(const Served& served, Outcome& outcome) {
  outcome = server->read(served.seq, scratch);
  return outcome == Outcome::kDone ? &scratch : nullptr;
}

AccountStore::Outcome AccountStore::depositOnServer(const Served& served, float amount,
                                                    const Account*& after) {
  // Set before the outcome is known: on kMissing, scratch can still hold an earlier account, so
  // the outcome decides whether it may be read.
  after = &scratch;
  return server->deposit(served.seq, amount, scratch);
}

AccountStore::Outcome AccountStore::withdrawOnServer(const Served& served, float amount,
                                                     const Account*& after) {
  after = &scratch;
  // On kRefused, scratch holds the account as read from the locked row.
  return server->withdraw(served.seq, amount, scratch);
}

}  // namespace konto
