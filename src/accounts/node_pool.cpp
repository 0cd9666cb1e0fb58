#include "accounts/node_pool.h"

#include <algorithm>
#include <new>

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

namespace {

constexpr std::size_t kFirstBlockSlots = 64;
// 16,384 slots of 72 bytes: a block of about 1.2 MB, which the allocator
// maps on its own, so that its pages cost memory only once they are used.
constexpr std::size_t kLargestBlockSlots = 16'384;

}  // namespace

NodePool::NodePool() {
  VALGRIND_CREATE_MEMPOOL(this, 0, 0);
}

NodePool::~NodePool() {
  VALGRIND_DESTROY_MEMPOOL(this);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASAN_UNPOISON_MEMORY_REGION(blocks[i].get(), blockSizes[i] * sizeof(Slot));
  }
}

void NodePool::addBlock() {
  const std::size_t size =
      blockSizes.empty() ? kFirstBlockSlots : std::min(blockSizes.back() * 2, kLargestBlockSlots);
  // Not value-initialized: a slot's pages are touched first when it is used.
  blocks.emplace_back(new Slot[size]);
  blockSizes.push_back(size);
  unused = blocks.back().get();
  unusedEnd = unused + size;
  ASAN_POISON_MEMORY_REGION(unused, size * sizeof(Slot));
  VALGRIND_MAKE_MEM_NOACCESS(unused, size * sizeof(Slot));
}

AccountNode* NodePool::create() {
  void* slot;
  if (givenBack != nullptr) {
    slot = givenBack;
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
    VALGRIND_MAKE_MEM_DEFINED(slot, sizeof(GivenBack));
    givenBack = givenBack->next;
  } else {
    if (unused == unusedEnd) {
      addBlock();
    }
    slot = unused++;
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
  }
  VALGRIND_MEMPOOL_ALLOC(this, slot, sizeof(Slot));
  return new (slot) AccountNode();
}

void NodePool::destroy(AccountNode* node) {
  node->~AccountNode();
  GivenBack* const slot = new (static_cast<void*>(node)) GivenBack{givenBack};
  givenBack = slot;
  VALGRIND_MEMPOOL_FREE(this, slot);
  ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
}

}  // namespace konto
