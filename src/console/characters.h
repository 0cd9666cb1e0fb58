// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace konto {

// The character classes of the reading rules, the number texts and the
// menus; all of them ASCII, whatever the locale.

// The line break, and the byte before it that a "\r\n" line break adds.
inline constexpr char kLineFeed = '\n';
inline constexpr char kCarriageReturn = '\r';

// ' ' and '\t', '\n', '\v', '\f', '\r'. Tested as a bit of one word, so
// that the usual byte, above ' ', is told apart by one comparison.
inline bool isBlank(char c) {
  constexpr std::uint64_t kBlanks = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' |
                                    std::uint64_t{1} << '\n' | std::uint64_t{1} << '\v' |
                                    std::uint64_t{1} << '\f' | std::uint64_t{1} << '\r';
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && ((kBlanks >> byte) & 1) != 0;
}

// The value of a digit; any other byte gives a value above 9. Unsigned,
// so that the digit loops widen it to 64 bits for free.
inline unsigned digitValue(char c) {
  return static_cast<unsigned char>(c) - unsigned{'0'};
}

inline bool isDigit(char c) {
  return digitValue(c) <= 9;
}

inline bool isSign(char c) {
  return c == '+' || c == '-';
}

inline bool isDecimalSeparator(char c) {
  return c == '.' || c == ',';
}

inline bool isExponentLetter(char c) {
  return c == 'e' || c == 'E';
}

}  // namespace konto
