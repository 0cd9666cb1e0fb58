// SPDX-License-Identifier: MIT
#pragma once

// The accounts room: the accounts of a run, in the list that owns them, and
// how they are found by their numbers. It knows nothing of input or output.
//
// What stays true between any two calls, checked by debug assertions where
// a call changes it:
// - the list always has a node: an empty list is one anchor node without
//   an account, and no other node is ever without one;
// - walking `newer` from the first node and `older` from the last meet the
//   same nodes in reverse order, the ends' outer links being kNoNode;
// - every node that holds an account is in the index under its account's
//   number, and the index hands out the oldest node of a number first;
// - each probe run of the number table keeps Robin Hood order, and a free
//   slot is always left;
// - every node is one slot of the pool, handed out once until it is given
//   back, and every reference lies below the pool's limit.

#include <cstdint>
#include <utility>

#include "accounts/account.h"
#include "accounts/account_index.h"
#include "accounts/account_node.h"
#include "accounts/node_pool.h"

namespace konto {

// All accounts in order of creation. There is always at least one node: an
// empty list is a single anchor node without an account. Duplicate numbers
// are allowed; lookups by number find the oldest account with it, through an
// index, in constant time on average however long the list is.
class AccountList {
 public:
  AccountList();
  ~AccountList();
  AccountList(const AccountList&) = delete;
  AccountList& operator=(const AccountList&) = delete;

  // Appends an account made in its node from `arguments`, as Account's
  // constructors take them, an account to move included, and returns the
  // node that now holds it. The cursor is not moved.
  template <typename... Arguments>
  AccountNode* insert(Arguments&&... arguments) {
    AccountNode* const node = first->hasAccount() ? pool.create() : first;
    node->emplaceAccount(std::forward<Arguments>(arguments)...);
    return append(node);
  }

  // Removes and releases the oldest account with `number`. The cursor ends at
  // `first` either way.
  bool remove(std::int32_t number);

  // The oldest account with `number`, still owned by the list, or nullptr.
  // The cursor stays on the match, or is nullptr without one.
  Account* find(std::int32_t number);

  const AccountNode* getFirst() const { return first; }
  const AccountNode* getLast() const { return last; }
  const AccountNode* getCursor() const { return cursor; }
  // The neighbours of one of the list's nodes toward the newest and the
  // oldest end, or nullptr at that end.
  const AccountNode* newer(const AccountNode* node) const { return linked(node->newer); }
  const AccountNode* older(const AccountNode* node) const { return linked(node->older); }

 private:
  // Links a node that holds its account in as the newest, unless it is the
  // anchor of the empty list, and adds it to the index.
  AccountNode* append(AccountNode* node);
  // Leaves the cursor on the oldest node holding `number`, or nullptr.
  bool search(std::int32_t number);
  AccountNode* linked(AccountNode::Ref ref) const {
    return ref == AccountNode::kNoNode ? nullptr : pool.at(ref);
  }

  // Holds the nodes, so it goes away after them.
  NodePool pool;
  AccountNode* first;
  AccountNode* last;
  AccountNode* cursor;
  // Every node that holds an account, by its account's number.
  AccountIndex byNumber;
};

}  // namespace konto
