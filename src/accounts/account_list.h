// SPDX-License-Identifier: MIT
#pragma once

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

  // Whether telling the list ahead which numbers will be looked up soon pays
  // (see NumberTable::hintsPay), and the telling: hints, which change no
  // result of any operation.
  bool hintsPay() const { return byNumber.hintsPay(); }
  void expect(std::int32_t number) const { byNumber.expect(number); }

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
