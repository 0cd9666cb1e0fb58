// SPDX-License-Identifier: MIT
// The server store of a build without libpq (the Windows program for now):
// it never connects, and the program says so before it would.

#include "store/server_store.h"

namespace konto {

namespace {

constexpr const char* kAbsent =
    "Der Kontoserver kann nicht benutzt werden: dieses Programm ist ohne die Anbindung an "
    "PostgreSQL gebaut.";

}  // namespace

bool ServerStore::available() {
  return false;
}

ServerStore::~ServerStore() = default;

bool ServerStore::connect(std::string_view) {
  reason = kAbsent;
  return false;
}

bool ServerStore::initialize(std::string_view, std::string&) {
  reason = kAbsent;
  return false;
}

ServerStore::Outcome ServerStore::open(const Account&, AccountKind) {
  return Outcome::kStopped;
}

ServerStore::Outcome ServerStore::closeOldest(std::int32_t) {
  return Outcome::kStopped;
}

ServerStore::Outcome ServerStore::findOldest(std::int32_t, std::int64_t&) {
  return Outcome::kStopped;
}

ServerStore::Outcome ServerStore::read(std::int64_t, Account&) {
  return Outcome::kStopped;
}

ServerStore::Outcome ServerStore::deposit(std::int64_t, float, Account&) {
  return Outcome::kStopped;
}

ServerStore::Outcome ServerStore::withdraw(std::int64_t, float, Account&) {
  return Outcome::kStopped;
}

}  // namespace konto
