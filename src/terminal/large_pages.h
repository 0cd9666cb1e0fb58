// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace konto {

// The size of the large pages that adviseLargePages() asks for: the 2 MiB
// pages of x86-64 and of most 64-bit ARM systems.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// Asks the system to back the whole large pages within [start, start +
// size) with large pages when they are first touched, where it offers them
// (Linux with transparent huge pages on "madvise" or "always"). For big
// arrays that are read all over: one large page covers what would take 512
// address translations, and a read that misses the cache then seldom waits
// for a translation as well. Only a hint: what the memory holds, and
// whether an allocation succeeds, never depend on it. Elsewhere it does
// nothing.
void adviseLargePages(void* start, std::size_t size);

}  // namespace konto
