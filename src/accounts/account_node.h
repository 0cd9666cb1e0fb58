#pragma once

#include <memory>
#include <optional>

#include "accounts/account.h"

namespace konto {

// One link of the list, with the account it holds inside it, so that an
// account costs one allocation (80 bytes with the allocator's overhead)
// instead of a node's and an account's. Only the anchor of an empty list
// holds none. A node owns the node that follows it toward the newest end;
// `older` is a plain back reference. The account comes first, so that its
// number, which the index reads on every probe, lies at the start of the
// node and in the node's first cache line.
struct AccountNode {
  std::optional<Account> account;
  AccountNode* older = nullptr;
  std::unique_ptr<AccountNode> newer;
};

}  // namespace konto
