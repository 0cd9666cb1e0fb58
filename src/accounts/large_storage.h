// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <new>

namespace konto {

// Storage for the accounts' big arrays, the node pool's blocks and the number
// table, which a session with many accounts reads all over: from a size of
// one large page on, it is aligned to large pages and advised onto them (see
// adviseLargePages), smaller storage comes from the allocator as usual.
// Throws std::bad_alloc as operator new does.
void* allocateLarge(std::size_t bytes);
// Gives back storage from allocateLarge() of the same size.
void releaseLarge(void* storage, std::size_t bytes) noexcept;

// The same for a standard container.
template <typename T>
class LargeStorageAllocator {
 public:
  using value_type = T;

  LargeStorageAllocator() = default;
  template <typename U>
  LargeStorageAllocator(const LargeStorageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocateLarge(count * sizeof(T))); }
  void deallocate(T* storage, std::size_t count) noexcept {
    releaseLarge(storage, count * sizeof(T));
  }

  template <typename U>
  bool operator==(const LargeStorageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace konto
