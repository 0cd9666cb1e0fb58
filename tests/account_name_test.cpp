// SPDX-License-Identifier: MIT
#include "store/account_name.h"

#include <gtest/gtest.h>

#include <string>

namespace konto {
namespace {

// Checks which texts isAccountName takes as a name, building the long rows from repeated pieces so
// that they land exactly on or just past the limit of 79.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// The limit counts characters, not bytes, and a byte that forms no valid sequence counts as one:
// 40 times \xC3 plus a makes 80 and is refused. That literal is split after \xC3 because the hex
// escape would otherwise take in the a as a further digit.
TEST(AccountName, OneLineOfAtMost79Characters) {
  const struct {
    const char* what;
    std::string name;
    bool taken;
  } cases[] = {
      {"empty", "", true},
      {"79 bytes", repeated("a", 79), true},
      {"80 bytes", repeated("a", 80), false},
      {"a line feed", "Anna\nBert", false},
      {"79 umlauts in UTF-8, 158 bytes", repeated("\xC3\xBC", 79), true},
      {"80 umlauts in UTF-8", repeated("\xC3\xBC", 80), false},
      {"a four-byte sequence counts once", repeated("a", 78) + "\xF0\x9F\x98\x80", true},
      {"bytes that are not UTF-8 count one each", repeated("\xFC", 79), true},
      {"80 bytes that are not UTF-8", repeated("\xFC", 80), false},
      {"a lead byte cut off at the end counts as one", repeated("a", 78) + "\xC3", true},
      {"a lead byte without its follower counts as one",
       repeated("\xC3"
                "a",
                40),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAccountName(c.name), c.taken) << c.what;
  }
}

}  // namespace
}  // namespace konto
