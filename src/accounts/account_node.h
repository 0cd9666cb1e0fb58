#pragma once

#include <memory>

#include "accounts/account.h"

namespace konto {

// One link of the list. A node owns the account it holds and the node that
// follows it toward the newest end; `older` is a plain back reference.
struct AccountNode {
  AccountNode* older = nullptr;
  std::unique_ptr<AccountNode> newer;
  std::unique_ptr<Account> account;
};

}  // namespace konto
