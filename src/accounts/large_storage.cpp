// SPDX-License-Identifier: MIT
#include "accounts/large_storage.h"

namespace konto {

namespace {

constexpr std::align_val_t kLargePageAlignment{kLargePageSize};
constexpr std::align_val_t kCacheLineAlignment{kCacheLineSize};

}  // namespace

// The advice comes before anything touches the storage: pages touched
// before it are small ones already.
void* allocateLarge(std::size_t bytes) {
  if (bytes < kLargePageSize) {
    return ::operator new(bytes, kCacheLineAlignment);
  }
  void* const storage = ::operator new(bytes, kLargePageAlignment);
  adviseLargePages(storage, bytes);
  return storage;
}

void releaseLarge(void* storage, std::size_t bytes) noexcept {
  ::operator delete(storage, bytes < kLargePageSize ? kCacheLineAlignment : kLargePageAlignment);
}

}  // namespace konto
