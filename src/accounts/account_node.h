#pragma once

#include <cstdint>
#include <optional>

#include "accounts/account.h"

namespace konto {

// One link of the list, with the account it holds inside it, so that an
// account costs one slot of the list's node pool (80 bytes) instead of a
// node's and an account's allocation. Only the anchor of an empty list holds
// none. The list owns every node; `older` and `newer` lead to the
// neighbours toward the oldest and the newest end. The account comes first,
// so that its number, which the index reads on every probe, lies at the
// start of the node and in the node's first cache line.
struct AccountNode {
  // A node's place in its pool, which turns it back into the node.
  using Ref = std::uint32_t;

  std::optional<Account> account;
  Ref ref = 0;
  AccountNode* older = nullptr;
  AccountNode* newer = nullptr;
};

}  // namespace konto
