#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace konto {

// Room that formatInt may fill: any 64-bit integer's text.
inline constexpr std::size_t kLongestIntText = 24;

// Writes `value` in decimal into `text`, which has room for kLongestIntText
// bytes, and returns the end of what it wrote.
char* formatInt(std::int64_t value, char* text);

// Room that formatAmount may fill: a fixed double has up to 309 integer
// digits.
inline constexpr std::size_t kLongestAmountText = 400;

// Writes an amount as the console prints it into `text`, which has room for
// kLongestAmountText bytes, and returns the end of what it wrote: "%.2f"
// (exact ties to even, as printf), and infinities and not-a-number as
// "Infinity" and "NaN", signed. Amounts appear only on a customer's screens,
// all of them in this form.
char* formatAmount(double value, char* text);

// The double nearest to a decimal text, exactly as strtod gives it: an
// optional sign, digits with at most one '.' (at least one digit), and an
// optional exponent ('e' or 'E', optional sign, digits).
double decimalValue(std::string_view text);

}  // namespace konto
