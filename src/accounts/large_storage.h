// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <new>

namespace konto {

// The size of the large pages that the storage below asks for: the 2 MiB
// pages of x86-64 and of most 64-bit ARM systems.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// The cache line that smaller storage starts on, so that no node of the
// pool straddles two lines.
inline constexpr std::size_t kCacheLineSize = 64;

// Storage for the accounts' arrays, the node pool's blocks and the number
// table, which a session with many accounts reads all over: from a size of
// one large page on, it is aligned to large pages and advised onto them (see
// adviseLargePages), smaller storage is aligned to a cache line.
// Throws std::bad_alloc as operator new does.
void* allocateLarge(std::size_t bytes);
// Gives back storage from allocateLarge() of the same size.
void releaseLarge(void* storage, std::size_t bytes) noexcept;

// Asks the system to back the whole large pages within [start, start +
// size) with large pages when they are first touched, where it offers them
// (Linux with transparent huge pages on "madvise" or "always"). For big
// arrays that are read all over: one large page covers what would take 512
// address translations, and a read that misses the cache then seldom waits
// for a translation as well. Only a hint: what the memory holds, and
// whether an allocation succeeds, never depend on it. Elsewhere it does
// nothing. The platform part of this header, in large_storage_posix.cpp and
// large_storage_windows.cpp.
void adviseLargePages(void* start, std::size_t size);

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
