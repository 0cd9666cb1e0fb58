#include "accounts/account_list.h"

#include <memory>
#include <utility>
#include <vector>

namespace konto {

namespace {

// Nodes carved out of slabs of many, where a released node goes back to be
// handed out by the next insert. The allocator would add its own bookkeeping
// to every node, a quarter more than the node itself; the pool's slabs stay
// for the rest of the process. One pool serves every list, as the program
// has one thread. Under AddressSanitizer every node is an allocation of its
// own, so that a use of a released node is still caught.
class NodePool {
 public:
  void* take() {
    if (released != nullptr) {
      Cell* const cell = released;
      released = cell->nextReleased;
      return cell;
    }
    if (unused == unusedEnd) {
      slabs.push_back(std::make_unique<Cell[]>(kCellsPerSlab));
      unused = slabs.back().get();
      unusedEnd = unused + kCellsPerSlab;
    }
    return unused++;
  }

  void give(void* node) {
    Cell* const cell = static_cast<Cell*>(node);
    cell->nextReleased = released;
    released = cell;
  }

 private:
  union Cell {
    Cell* nextReleased;
    alignas(AccountNode) unsigned char node[sizeof(AccountNode)];
  };
  static constexpr std::size_t kCellsPerSlab = 4096;

  std::vector<std::unique_ptr<Cell[]>> slabs;
  Cell* unused = nullptr;
  Cell* unusedEnd = nullptr;
  Cell* released = nullptr;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledNodes = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooledNodes = false;
#else
constexpr bool kPooledNodes = true;
#endif
#else
constexpr bool kPooledNodes = true;
#endif

// Never destroyed: a list that outlives the others at the end of the
// process still releases its nodes into it.
NodePool& nodePool() {
  static NodePool* const pool = new NodePool;
  return *pool;
}

}  // namespace

void* AccountNode::operator new(std::size_t size) {
  return kPooledNodes && size == sizeof(AccountNode) ? nodePool().take() : ::operator new(size);
}

void AccountNode::operator delete(void* node, std::size_t size) {
  if (kPooledNodes && size == sizeof(AccountNode)) {
    nodePool().give(node);
  } else {
    ::operator delete(node);
  }
}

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

AccountNode* AccountList::insert(std::unique_ptr<Account> account) {
  const std::int32_t number = account->getNumber();
  if (!first->account) {
    first->account = std::move(account);
    byNumber.add(number, first.get());
    return first.get();
  }
  auto node = std::make_unique<AccountNode>();
  node->account = std::move(account);
  node->older = last;
  last->newer = std::move(node);
  last = last->newer.get();
  byNumber.add(number, last);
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
  return search(number) ? cursor->account.get() : nullptr;
}

}  // namespace konto
