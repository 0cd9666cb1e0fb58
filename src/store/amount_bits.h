// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstdint>

namespace konto {

// How both stores keep an amount for the program to read back: the
// float's 32-bit pattern in a 64-bit integer column, so that every value
// (a NaN's payload, -0) comes back bit for bit.
inline std::int64_t bitsOf(float value) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(value));
}

// The amount of a stored pattern into `value`; false, leaving it as it was,
// for a number outside 0 to 2^32 - 1, which is no pattern.
inline bool amountFromBits(std::int64_t bits, float& value) {
  if (bits < 0 || bits > static_cast<std::int64_t>(UINT32_MAX)) {
    return false;
  }
  value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
  return true;
}

}  // namespace konto
