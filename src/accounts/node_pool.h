// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "accounts/account_node.h"

namespace konto {

// The storage of the account list's nodes: slots of a node's size, cut from
// blocks that the pool allocates as the list grows and frees only when it
// goes away. A node so costs no allocator's header, and taking or giving
// back a slot costs a few instructions instead of a call into the
// allocator. Slots given back are taken again, the last one first. Each
// slot has a reference of four bytes, which the node keeps and the pool
// turns back into the node, for tables that would hold twice as much with
// eight-byte addresses.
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

  // A new node without an account, its `ref` set. Throws std::bad_alloc
  // when memory, or the references, run out.
  AccountNode* create();
  // Destroys a node that create() returned and takes its slot back.
  void destroy(AccountNode* node);

  // The node that create() returned with this reference.
  AccountNode* at(AccountNode::Ref ref) const {
    return std::launder(reinterpret_cast<AccountNode*>(slotOf(ref)));
  }

  // Every reference lies below this.
  static constexpr AccountNode::Ref kRefLimit = AccountNode::Ref{1} << 31;

 private:
  struct alignas(AccountNode) Slot {
    std::byte bytes[sizeof(AccountNode)];
  };
  // What a slot given back holds: the slot given back before it, and its
  // own reference.
  struct GivenBack {
    GivenBack* next;
    AccountNode::Ref ref;
  };
  static_assert(sizeof(GivenBack) <= sizeof(Slot) && alignof(GivenBack) <= alignof(Slot));

  // 131,072 slots of 64 bytes: a block of 8 MiB, four large pages, whose
  // pages cost memory only once they are used, so that even a short run can
  // have one. Aligned to large pages, as large storage of that size is, so
  // that every slot is one cache line. All blocks have one size, so that a
  // reference is its block's number and the slot's place in it.
  static constexpr unsigned kBlockBits = 17;
  static constexpr std::size_t kBlockSlots = std::size_t{1} << kBlockBits;
  static constexpr AccountNode::Ref kBlockMask = kBlockSlots - 1;
  static constexpr std::size_t kBlockBytes = kBlockSlots * sizeof(Slot);

  // Gives a block back to the large storage it came from.
  struct BlockRelease {
    void operator()(Slot* block) const noexcept;
  };

  void addBlock();
  Slot* slotOf(AccountNode::Ref ref) const {
    return blocks[ref >> kBlockBits].get() + (ref & kBlockMask);
  }

  std::vector<std::unique_ptr<Slot[], BlockRelease>> blocks;
  // Slots of the newest block that were never handed out: from the one with
  // the reference `unusedRef` to the block's end.
  AccountNode::Ref unusedRef = 0;
  GivenBack* givenBack = nullptr;
};

}  // namespace konto
