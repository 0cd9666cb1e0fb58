// SPDX-License-Identifier: MIT
#include "store/account_name.h"

#include <cstddef>

#include "console/characters.h"
#include "console/console.h"

namespace konto {

namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 where none
// begins there.
std::size_t utf8SequenceAt(std::string_view text) {
  // The text must not be empty, as its first byte is read unchecked. C0, C1 and F5 to FF begin no
  // valid UTF-8 sequence and give 0.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 0;
  // Checked before the loop, which would otherwise read past the end of a sequence cut short.
  if (length == 0 || text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

}  // namespace

bool isAccountName(std::string_view name) {
  if (name.find(kLineFeed) != std::string_view::npos) {
    return false;
  }
  std::size_t characters = 0;
  // Stops at the first character over the limit: with a capacity of 79, the count ends at 80.
  while (!name.empty() && characters <= kLineCapacity) {
    const std::size_t sequence = utf8SequenceAt(name);
    // A stray byte still removes one, so the loop ends.
    name.remove_prefix(sequence != 0 ? sequence : 1);
    ++characters;
  }
  return characters <= kLineCapacity;
}

}  // namespace konto
