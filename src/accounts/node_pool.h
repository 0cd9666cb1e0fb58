#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "accounts/account_node.h"

namespace konto {

// The storage of the account list's nodes: slots of a node's size, cut from
// blocks that the pool allocates as the list grows and frees only when it
// goes away. A node so costs no allocator's header, and taking or giving
// back a slot costs a few instructions instead of a call into the
// allocator. Slots given back are taken again, the last one first.
//
// Under AddressSanitizer and valgrind every slot counts as a block of its
// own: a slot not handed out, or given back, must not be touched, and giving
// one back twice is reported as a double free would be.
class NodePool {
 public:
  NodePool();
  // Frees the blocks. Nodes still in them are not destroyed: their owner
  // destroys them first.
  ~NodePool();
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  // A new node without an account.
  AccountNode* create();
  // Destroys a node that create() returned and takes its slot back.
  void destroy(AccountNode* node);

 private:
  struct alignas(AccountNode) Slot {
    std::byte bytes[sizeof(AccountNode)];
  };
  // What a slot given back holds: the slot given back before it.
  struct GivenBack {
    GivenBack* next;
  };
  static_assert(sizeof(GivenBack) <= sizeof(Slot) && alignof(GivenBack) <= alignof(Slot));

  // Starts a new block, twice as large as the last up to a limit, so that a
  // short run stays small and a long one needs few blocks.
  void addBlock();

  std::vector<std::unique_ptr<Slot[]>> blocks;
  std::vector<std::size_t> blockSizes;
  // Slots of the newest block that were never handed out: [unused, unusedEnd).
  Slot* unused = nullptr;
  Slot* unusedEnd = nullptr;
  GivenBack* givenBack = nullptr;
};

}  // namespace konto
