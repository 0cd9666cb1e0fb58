// SPDX-License-Identifier: MIT
#include "accounts/large_storage.h"

#include "terminal/large_pages.h"

namespace konto {

namespace {

constexpr std::align_val_t kLargePageAlignment{kLargePageSize};

}  // namespace

// The advice comes before anything touches the storage: pages touched
// before it are small ones already.
void* allocateLarge(std::size_t bytes) {
  if (bytes < kLargePageSize) {
    return ::operator new(bytes);
  }
  void* const storage = ::operator new(bytes, kLargePageAlignment);
  adviseLargePages(storage, bytes);
  return storage;
}

void releaseLarge(void* storage, std::size_t bytes) noexcept {
  if (bytes < kLargePageSize) {
    ::operator delete(storage);
  } else {
    ::operator delete(storage, kLargePageAlignment);
  }
}

}  // namespace konto
