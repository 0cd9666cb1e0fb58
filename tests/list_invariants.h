// SPDX-License-Identifier: MIT
#pragma once

// The account list's structural rules, checked by walking its links. Used by
// the tests that drive whole sessions and by the fuzz target, which both
// need to know that no sequence of dialogs left the list broken.

#include <algorithm>
#include <string>
#include <vector>

#include "accounts/account_list.h"

namespace konto::testing {

// What is wrong with the list, or an empty text when nothing is:
// - walking `newer` from `first` and walking `older` from `last` meet the
//   same nodes in reverse order, so both ends are where the other walk ends;
// - only the single node of an empty list, its anchor, holds no account;
// - the cursor is none or one of the list's nodes.
inline std::string listFault(const AccountList& list) {
  if (list.getFirst() == nullptr || list.getLast() == nullptr) {
    return "the list has no first or no last node";
  }
  // The `newer` links run in a circle exactly when a walk at twice the pace
  // catches up with this one; otherwise the walks end at the newest node.
  for (const AccountNode *slow = list.getFirst(), *fast = slow;
       fast != nullptr && list.newer(fast) != nullptr;) {
    slow = list.newer(slow);
    fast = list.newer(list.newer(fast));
    if (slow == fast) {
      return "walking newer from first runs in a circle";
    }
  }
  std::vector<const AccountNode*> forward;
  for (const AccountNode* n = list.getFirst(); n != nullptr; n = list.newer(n)) {
    forward.push_back(n);
  }
  // Back references can; the walk stops once it is longer than the forward one.
  std::size_t position = forward.size();
  for (const AccountNode* n = list.getLast(); n != nullptr; n = list.older(n)) {
    if (position == 0) {
      return "walking older from last goes past first";
    }
    --position;
    if (forward[position] != n) {
      return "walking older from last does not meet the nodes of newer in reverse";
    }
  }
  if (position != 0) {
    return "walking older from last stops before first";
  }
  for (const AccountNode* n : forward) {
    if (!n->hasAccount() && forward.size() != 1) {
      return "a node without an account in a list of more than one node";
    }
  }
  const AccountNode* cursor = list.getCursor();
  if (cursor != nullptr && std::find(forward.begin(), forward.end(), cursor) == forward.end()) {
    return "the cursor is on no node of the list";
  }
  return {};
}

// The number of accounts, counted from the oldest end.
inline std::size_t accountCount(const AccountList& list) {
  std::size_t count = 0;
  for (const AccountNode* n = list.getFirst(); n != nullptr; n = list.newer(n)) {
    count += n->hasAccount() ? 1 : 0;
  }
  return count;
}

}  // namespace konto::testing
