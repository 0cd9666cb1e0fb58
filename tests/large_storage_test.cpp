// SPDX-License-Identifier: MIT
#include "accounts/large_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace konto {
namespace {

// Checks where allocateLarge places storage on either side of kLargePageSize, directly and through
// a vector using LargeStorageAllocator. On Linux, it also looks up the mapping of a big block in
// the kernel's own listing to see the huge page advice. Each block taken directly goes back to
// releaseLarge with the size it was requested with.
bool onLargePageBoundary(const void* storage) {
  return reinterpret_cast<std::uintptr_t>(storage) % kLargePageSize == 0;
}

TEST(LargeStorage, BigStorageStartsOnALargePageAndSmallStorageOnACacheLine) {
  const std::size_t sizes[] = {1, 4096, kLargePageSize - 1, kLargePageSize,
                               5 * kLargePageSize + 123};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    auto* const storage = static_cast<unsigned char*>(allocateLarge(size));
    ASSERT_NE(storage, nullptr);
    // The equality tests both directions: one byte below kLargePageSize must miss the boundary,
    // exactly kLargePageSize must meet it.
    EXPECT_EQ(onLargePageBoundary(storage), size >= kLargePageSize);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(storage) % kCacheLineSize, 0u);
    // Writing all bytes and reading the last shows that the full size is usable, also when it is
    // no whole number of large pages.
    std::memset(storage, 0xA5, size);
    EXPECT_EQ(storage[size - 1], 0xA5);
    releaseLarge(storage, size);
  }
  std::vector<int, LargeStorageAllocator<int>> slots(kLargePageSize / sizeof(int), 7);
  EXPECT_TRUE(onLargePageBoundary(slots.data()));
  EXPECT_EQ(slots.back(), 7);
}

#ifdef __linux__
// The flags that /proc/self/smaps gives for the mapping holding `address`.
std::string mappingFlags(const void* address) {
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream range(line);
    // Only a mapping's header line starts with two hex numbers joined by a dash. Other lines leave
    // `inside` as the last header set it, so the flags found belong to that mapping; its end
    // address is exclusive.
    if (range >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= wanted && wanted < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line;
    }
  }
  return "";
}

// Where the kernel has transparent huge pages, the whole large pages of big
// storage are advised onto them ("hg"), while the pages touched first would
// already be small ones.
TEST(LargeStorage, BigStorageIsAdvisedOntoHugePagesWhereTheKernelHasThem) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
    GTEST_SKIP() << "this kernel has no transparent huge pages";
  }
  const std::size_t size = 3 * kLargePageSize;
  void* const storage = allocateLarge(size);
  // Looks at the second of the three large pages, and before the release, since afterwards the
  // address need not be mapped.
  const std::string flags = mappingFlags(static_cast<char*>(storage) + kLargePageSize);
  releaseLarge(storage, size);
  // An address found in no mapping gives empty flags, which fails here too.
  EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}
#endif

}  // namespace
}  // namespace konto
