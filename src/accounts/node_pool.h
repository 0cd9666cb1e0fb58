// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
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
// The first block holds kFirstBlockSlots slots, so that a run that opens a
// few accounts costs a few kilobytes; the next one reaches up to the
// reference 2^kLargeBlockBits, a large page's worth, and each further one
// holds as many slots as all before it, so that a long run allocates seldom
// and its nodes lie on large pages. Every block after the first thus begins
// at a reference that is a power of two, and the block of a reference
// follows from its highest bit.
//
// Under AddressSanitizer and valgrind every slot counts as a block of its
// own: a slot not handed out, or given back, must not be touched, and giving
// one back twice is reported as a double free would be.
class NodePool {
 public:
  // Every reference lies below this: a reference plus one still fits into
  // 31 bits, which the number table's slots rely on.
  static constexpr AccountNode::Ref kRefLimit = (AccountNode::Ref{1} << 31) - 1;

  // A pool that hands out references below `refLimit`, at most kRefLimit;
  // a smaller one lets a test reach the pool's end.
  explicit NodePool(AccountNode::Ref refLimit = kRefLimit);
  // Frees the blocks. Nodes still in them are not destroyed: their owner
  // destroys them first.
  ~NodePool();
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  // A new node without an account, its `ref` set. Throws std::bad_alloc
  // when memory, or the references, run out; the pool is then as before.
  AccountNode* create();
  // Destroys a node that create() returned and takes its slot back.
  void destroy(AccountNode* node);

  // The node that create() returned with this reference.
  AccountNode* at(AccountNode::Ref ref) const {
    assert(ref < unusedRef && "a reference that the pool never handed out");
    return std::launder(reinterpret_cast<AccountNode*>(slotOf(ref)));
  }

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

  // 64 slots of 64 bytes, 4 KiB.
  static constexpr unsigned kFirstBlockBits = 6;
  static constexpr AccountNode::Ref kFirstBlockSlots = AccountNode::Ref{1} << kFirstBlockBits;
  // 2^15 slots of 64 bytes fill one large page of 2 MiB (addBlock checks it).
  static constexpr unsigned kLargeBlockBits = 15;
  static constexpr unsigned kRefBits = 31;

  // The first reference after block `block`.
  static std::uint64_t blockEnd(std::size_t block) {
    return block == 0 ? kFirstBlockSlots : std::uint64_t{1} << (kLargeBlockBits + block - 1);
  }

  // Allocates the next block; throws std::bad_alloc, leaving the pool as it
  // was, when it cannot.
  void addBlock();
  // The highest bit of `ref`, those below kFirstBlockSlots counting as if it
  // were bit kFirstBlockBits - 1: each block holds the references of whole
  // bits, so that `origins` can be indexed by it.
  static unsigned highestBit(AccountNode::Ref ref) {
    return static_cast<unsigned>(std::bit_width(ref | (kFirstBlockSlots - 1))) - 1;
  }
  Slot* slotOf(AccountNode::Ref ref) const {
    return reinterpret_cast<Slot*>(origins[highestBit(ref)] + std::uintptr_t{ref} * sizeof(Slot));
  }

  struct Block {
    Slot* storage;
    std::size_t bytes;
  };
  AccountNode::Ref refLimit;
  // The blocks in the order of their references, each from the large storage.
  std::vector<Block> blocks;
  // For the references of each highest bit, the address that the slot of
  // reference 0 would have in their block: a slot's address is its origin
  // plus its reference times a slot's size, one load and an addition, as
  // with blocks of a single size.
  std::array<std::uintptr_t, kRefBits> origins{};
  // Slots of the newest block that were never handed out: from the one with
  // the reference `unusedRef` to the block's end.
  AccountNode::Ref unusedRef = 0;
  // Where the references of the blocks allocated so far end.
  AccountNode::Ref blocksEnd = 0;
  GivenBack* givenBack = nullptr;
};

}  // namespace konto
