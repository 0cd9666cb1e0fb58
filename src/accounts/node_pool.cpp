// SPDX-License-Identifier: MIT
#include "accounts/node_pool.h"

#include <cstdint>
#include <new>
#include <utility>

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

void NodePool::BlockRelease::operator()(Slot* block) const noexcept {
  releaseLarge(block, kBlockBytes);
}

NodePool::NodePool() {
  VALGRIND_CREATE_MEMPOOL(this, 0, 0);
}

NodePool::~NodePool() {
  VALGRIND_DESTROY_MEMPOOL(this);
  for (const auto& block : blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block.get(), kBlockBytes);
  }
}

void NodePool::addBlock() {
  if ((blocks.size() + 1) * kBlockSlots >= kRefLimit) {
    throw std::bad_alloc();
  }
  // Not initialized: a slot's pages are touched first when it is used. On
  // large pages where there are any: the nodes of scattered numbers are
  // read all over.
  std::unique_ptr<Slot[], BlockRelease> block(static_cast<Slot*>(allocateLarge(kBlockBytes)));
  blocks.push_back(std::move(block));
  unusedRef = static_cast<AccountNode::Ref>((blocks.size() - 1) * kBlockSlots);
  ASAN_POISON_MEMORY_REGION(blocks.back().get(), kBlockBytes);
  VALGRIND_MAKE_MEM_NOACCESS(blocks.back().get(), kBlockBytes);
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
    if (unusedRef == blocks.size() * kBlockSlots) {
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
  node->~AccountNode();
  GivenBack* const slot = new (static_cast<void*>(node)) GivenBack{givenBack, ref};
  givenBack = slot;
  VALGRIND_MEMPOOL_FREE(this, slot);
  ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
}

}  // namespace konto
