// SPDX-License-Identifier: MIT
#include "console/number_lines.h"

#include <bit>
#include <climits>
#include <cstring>

#include "console/number_text.h"

namespace konto {

namespace {

constexpr int kWordDigits = 8;
constexpr std::uint64_t kTenToTheEighth = 100'000'000;

// The value of the `count` digits at `at`, 1 to 8 of them, with eight
// bytes loadable there: the digits' values are moved to the top of one
// word, with zeros as leading digits below them. Taking '0' away borrows
// only into a byte above one that is no digit, and every such byte is
// shifted out.
std::uint64_t wordDigitsValue(const char* at, int count) {
  if constexpr (std::endian::native != std::endian::little) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      value = value * 10 + digitValue(at[i]);
    }
    return value;
  }
  std::uint64_t lanes = 0;
  std::memcpy(&lanes, at, sizeof lanes);
  return eightDigitsValue((lanes - kZeroLanes) << (CHAR_BIT * (kWordDigits - count)));
}

}  // namespace

// Nine or ten digits: the one or two before the last eight are taken one
// by one and chosen without a branch, which would go wrong about every
// other time where numbers of both lengths come mixed.
std::uint64_t digitsValue(const char* at, int count) {
  if (count <= kWordDigits) {
    return wordDigitsValue(at, count);
  }
  const int high = count - kWordDigits;
  const std::uint64_t first = digitValue(at[0]);
  const std::uint64_t firstTwo = first * 10 + digitValue(at[1]);
  // All ones for ten digits: a conditional here became a branch.
  const std::uint64_t tenDigits = 0 - static_cast<std::uint64_t>(high - 1);
  const std::uint64_t front = first ^ ((first ^ firstTwo) & tenDigits);
  return front * kTenToTheEighth + wordDigitsValue(at + high, kWordDigits);
}

}  // namespace konto
