#include "accounts/account_list.h"

#include <memory>
#include <utility>

namespace konto {

AccountList::AccountList()
    : first(std::make_unique<AccountNode>()), last(first.get()), cursor(first.get()) {}

// Releases node by node from the oldest end. Letting the chain of owning
// `newer` pointers unwind by itself would recurse once per account.
AccountList::~AccountList() {
  while (first) {
    std::unique_ptr<AccountNode> next = std::move(first->newer);
    first = std::move(next);
  }
  last = nullptr;
  cursor = nullptr;
}

AccountNode* AccountList::insert(Account account) {
  if (!first->account) {
    first->account.emplace(std::move(account));
    byNumber.add(first.get());
    return first.get();
  }
  auto node = std::make_unique<AccountNode>();
  node->account.emplace(std::move(account));
  node->older = last;
  last->newer = std::move(node);
  last = last->newer.get();
  byNumber.add(last);
  return last;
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
    cursor = first.get();
    return false;
  }
  if (found == last && found == first.get()) {
    // The only node stays behind as the anchor of the empty list.
    found->account.reset();
    found->older = nullptr;
    found->newer.reset();
  } else if (found == first.get()) {
    std::unique_ptr<AccountNode> released = std::move(first);
    first = std::move(released->newer);
    first->older = nullptr;
  } else if (found == last) {
    last = found->older;
    last->newer.reset();
  } else {
    AccountNode* olderNeighbour = found->older;
    std::unique_ptr<AccountNode> released = std::move(olderNeighbour->newer);
    released->newer->older = olderNeighbour;
    olderNeighbour->newer = std::move(released->newer);
  }
  cursor = first.get();
  return true;
}

Account* AccountList::find(std::int32_t number) {
  return search(number) ? &*cursor->account : nullptr;
}

}  // namespace konto
