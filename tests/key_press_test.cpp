// SPDX-License-Identifier: MIT
#include "terminal/key_press.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using konto::KeyPress;

// How many bytes of `bytes` make up the first key press, or 0 when the key
// is still incomplete after all of them.
std::size_t keyLength(const std::string& bytes) {
  // A fresh KeyPress for each call, so no bytes of an earlier case count towards this key.
  KeyPress key;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, the cast turns bytes from 0x80 up into 128 to 255 instead of negative
    // values. "\x1b[A1" completes at i = 2 and gives 3, leaving the "1" unread.
    if (key.add(static_cast<unsigned char>(bytes[i]))) {
      return i + 1;
    }
  }
  return 0;
}

TEST(KeyPress, CollectsAllBytesOfOneKey) {
  // A trailing "1" belongs to the next key, so reading too far shows as a larger length. Some
  // literals are split because a hex escape swallows every hex digit after it: "\xb61" would be
  // one escape.
  const struct {
    const char* what;
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"letter", "x1", 1},
      {"Enter", "\r", 1},
      {"Ctrl-D", "\x04", 1},
      {"arrow up", "\x1b[A1", 3},
      {"Ctrl-arrow", "\x1b[1;5C1", 6},
      {"page down", "\x1b[6~1", 4},
      {"F1", "\x1bOP1", 3},
      {"Alt-x", "\x1bx1", 2},
      {"bytes beyond the final range go on",
       "\x1b[\x7f\xc3"
       "A1",
       5},
      {"o umlaut in UTF-8",
       "\xc3\xb6"
       "1",
       2},
      {"euro sign",
       "\xe2\x82\xac"
       "1",
       3},
      {"emoji, four bytes",
       "\xf0\x9f\x98\x80"
       "1",
       4},
      {"broken UTF-8 ends at the foreign byte", "\xc3x", 2},
      {"byte that cannot start UTF-8",
       "\xf6"
       "1",
       1},
      {"lone Escape waits for more", "\x1b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keyLength(c.bytes), c.length);
  }
}

TEST(KeyPress, RunawayControlSequenceEnds) {
  EXPECT_NE(keyLength("\x1b[" + std::string(100, '1')), 0u);
}

}  // namespace
