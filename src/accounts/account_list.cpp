// SPDX-License-Identifier: MIT
#include "accounts/account_list.h"

#include <cassert>

namespace konto {

AccountList::AccountList() : first(pool.create()), last(first), cursor(first), byNumber(pool) {}

// The pool frees its blocks without destroying what is in them; the
// accounts' names may own memory of their own.
AccountList::~AccountList() {
  while (first != nullptr) {
    AccountNode* const next = linked(first->newer);
    pool.destroy(first);
    first = next;
  }
  last = nullptr;
  cursor = nullptr;
}

AccountNode* AccountList::append(AccountNode* node) {
  assert(node->hasAccount() && last->newer == AccountNode::kNoNode);
  if (node != first) {
    node->older = last->ref;
    last->newer = node->ref;
    last = node;
  }
  byNumber.add(node);
  return node;
}

// The index holds the nodes of each number in the order of the list, so its
// oldest is the node a walk from `first` would stop at.
bool AccountList::search(std::int32_t number) {
  cursor = byNumber.oldest(number);
  return cursor != nullptr;
}

bool AccountList::remove(std::int32_t number) {
  AccountNode* const found = byNumber.takeOldest(number);
  if (found == nullptr) {
    cursor = first;
    return false;
  }
  if (found == last && found == first) {
    // The only node stays behind as the anchor of the empty list.
    found->resetAccount();
    cursor = first;
    return true;
  }
  if (found == first) {
    first = pool.at(found->newer);
    first->older = AccountNode::kNoNode;
  } else if (found == last) {
    last = pool.at(found->older);
    last->newer = AccountNode::kNoNode;
  } else {
    pool.at(found->older)->newer = found->newer;
    pool.at(found->newer)->older = found->older;
  }
  pool.destroy(found);
  assert(first->older == AccountNode::kNoNode && last->newer == AccountNode::kNoNode);
  assert(first->hasAccount() && last->hasAccount());
  cursor = first;
  return true;
}

Account* AccountList::find(std::int32_t number) {
  return search(number) ? &cursor->account() : nullptr;
}

}  // namespace konto
