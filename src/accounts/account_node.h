// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "accounts/account.h"

namespace konto {

// One link of the list, with the account it holds inside it, so that an
// account costs one slot of the list's node pool instead of a node's and an
// account's allocation. Only the anchor of an empty list holds none. The
// list owns every node; `older` and `newer` are the pool references of the
// neighbours toward the oldest and the newest end, or kNoNode.
//
// 64 bytes, one cache line, with the account first: its number, which the
// index reads on every probe, and the fields that a customer's screens
// read, all lie in the one line that a lookup fetches. Four-byte references
// instead of pointers for the links, and the account's presence as a flag
// beside a union instead of std::optional, are what make the node fit.
struct alignas(64) AccountNode {
  // A node's place in its pool, which turns it back into the node.
  using Ref = std::uint32_t;
  static constexpr Ref kNoNode = ~Ref{0};

  AccountNode() {}
  ~AccountNode() {
    if (holds) {
      held.~Account();
    }
  }
  AccountNode(const AccountNode&) = delete;
  AccountNode& operator=(const AccountNode&) = delete;

  bool hasAccount() const { return holds; }
  // Only while hasAccount().
  Account& account() { return held; }
  const Account& account() const { return held; }
  // Makes the account from Account's constructor arguments; the node must
  // hold none.
  template <typename... Arguments>
  void emplaceAccount(Arguments&&... arguments) {
    std::construct_at(&held, std::forward<Arguments>(arguments)...);
    holds = true;
  }
  // Destroys the account that the node holds.
  void resetAccount() {
    held.~Account();
    holds = false;
  }

 private:
  // Alive exactly while `holds`.
  union {
    Account held;
  };

 public:
  Ref ref = 0;
  Ref older = kNoNode;
  Ref newer = kNoNode;

 private:
  bool holds = false;
};
static_assert(sizeof(AccountNode) == 64, "a node fills one cache line");

}  // namespace konto
