// SPDX-License-Identifier: MIT
// The large-page advice on POSIX systems.

#include <sys/mman.h>

#include <cstdint>

#include "accounts/large_storage.h"

namespace konto {

void adviseLargePages(void* start, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Only whole large pages can be backed by one; the advice covers just
  // them, so that it never reaches memory on either side that belongs to
  // somebody else.
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t begin = (first + kLargePageSize - 1) & ~(kLargePageSize - 1);
  const std::uintptr_t end = (first + size) & ~(kLargePageSize - 1);
  if (begin < end) {
    // A refusal (a kernel without transparent huge pages) leaves the small
    // pages, which serve as well, only slower.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)start;
  (void)size;
#endif
}

}  // namespace konto
