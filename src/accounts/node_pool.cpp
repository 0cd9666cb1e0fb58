// SPDX-License-Identifier: MIT
#include "accounts/node_pool.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>

#include "accounts/large_storage.h"

// The checkers' interfaces for memory that a program hands out itself. Both
// are macros that expand to nothing, or next to nothing, when the program
// does not run under the checker; a system without their headers gets the
// same empty forms.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_CREATE_MEMPOOL(pool, redZone, zeroed) ((void)(pool))
#define VALGRIND_DESTROY_MEMPOOL(pool) ((void)(pool))
#define VALGRIND_MEMPOOL_ALLOC(pool, address, size) ((void)(pool), (void)(address), (void)(size))
#define VALGRIND_MEMPOOL_FREE(pool, address) ((void)(pool), (void)(address))
#define VALGRIND_MAKE_MEM_NOACCESS(address, size) ((void)(address), (void)(size))
#define VALGRIND_MAKE_MEM_DEFINED(address, size) ((void)(address), (void)(size))
#endif

namespace konto {

static_assert(alignof(AccountNode) <= kCacheLineSize, "every block holds its slots aligned");

NodePool::NodePool(AccountNode::Ref refLimit)
    : refLimit(refLimit < kRefLimit ? refLimit : kRefLimit) {
  VALGRIND_CREATE_MEMPOOL(this, 0, 0);
}

NodePool::~NodePool() {
  VALGRIND_DESTROY_MEMPOOL(this);
  for (const Block& block : blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block.storage, block.bytes);
    releaseLarge(block.storage, block.bytes);
  }
}

// Every block but the first takes whole large pages; the second so holds a
// few slots more than it needs.
void NodePool::addBlock() {
  static_assert((std::size_t{1} << kLargeBlockBits) * sizeof(Slot) == kLargePageSize);
  const std::size_t block = blocks.size();
  const std::uint64_t begin = block == 0 ? 0 : blockEnd(block - 1);
  const std::uint64_t end = blockEnd(block);
  std::size_t bytes = static_cast<std::size_t>(end - begin) * sizeof(Slot);
  if (block > 0) {
    bytes = (bytes + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
  }
  blocks.reserve(block + 1);
  // Not initialized: a slot's pages are touched first when it is used. On
  // large pages where there are any: the nodes of scattered numbers are
  // read all over.
  auto* const storage = static_cast<Slot*>(allocateLarge(bytes));
  blocks.push_back({storage, bytes});
  const std::uintptr_t origin =
      reinterpret_cast<std::uintptr_t>(storage) - static_cast<std::uintptr_t>(begin) * sizeof(Slot);
  for (unsigned bit = highestBit(static_cast<AccountNode::Ref>(begin));
       bit < kRefBits && (std::uint64_t{1} << bit) < end; ++bit) {
    origins[bit] = origin;
  }
  unusedRef = static_cast<AccountNode::Ref>(begin);
  blocksEnd = static_cast<AccountNode::Ref>(std::min<std::uint64_t>(end, kRefLimit));
  ASAN_POISON_MEMORY_REGION(storage, bytes);
  VALGRIND_MAKE_MEM_NOACCESS(storage, bytes);
}

AccountNode* NodePool::create() {
  void* slot;
  AccountNode::Ref ref;
  if (givenBack != nullptr) {
    slot = givenBack;
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
    VALGRIND_MAKE_MEM_DEFINED(slot, sizeof(GivenBack));
    ref = givenBack->ref;
    givenBack = givenBack->next;
  } else {
    if (unusedRef == refLimit) {
      throw std::bad_alloc();
    }
    if (unusedRef == blocksEnd) {
      // The newest block is used up, or there is none yet.
      addBlock();
    }
    ref = unusedRef++;
    slot = slotOf(ref);
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
  }
  VALGRIND_MEMPOOL_ALLOC(this, slot, sizeof(Slot));
  AccountNode* const node = new (slot) AccountNode;
  node->ref = ref;
  return node;
}

void NodePool::destroy(AccountNode* node) {
  const AccountNode::Ref ref = node->ref;
  assert(at(ref) == node);
  node->~AccountNode();
  GivenBack* const slot = new (static_cast<void*>(node)) GivenBack{givenBack, ref};
  givenBack = slot;
  VALGRIND_MEMPOOL_FREE(this, slot);
  ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
}

}  // namespace konto
