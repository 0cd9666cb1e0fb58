#pragma once

#include <cstddef>
#include <string_view>

namespace konto {

// How amounts are printed: "%g" with six significant digits, or fixed with
// two decimals once a customer's screen has been prepared.
enum class Notation { kDefault, kFixedTwoDecimals };

// Room that formatAmount may fill: a fixed double has up to 309 integer
// digits.
inline constexpr std::size_t kLongestAmountText = 400;

// Writes an amount as the console prints it into `text`, which has room for
// kLongestAmountText bytes, and returns the end of what it wrote: "%g" with
// six significant digits or "%.2f" (exact ties to even, as printf), and
// infinities and not-a-number as "Infinity" and "NaN", signed.
char* formatAmount(double value, Notation notation, char* text);

// The double nearest to a decimal text, exactly as strtod gives it: an
// optional sign, digits with at most one '.' (at least one digit), and an
// optional exponent ('e' or 'E', optional sign, digits).
double decimalValue(std::string_view text);

}  // namespace konto
