#include "console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace konto {

namespace {

constexpr int kSignificantDigits = 6;
constexpr int kFixedDecimals = 2;
constexpr double kCentsPerUnit = 100.0;
constexpr double kRoundingOffset = 4503599627370496.0;  // 2^52

// "%.2f" by exact cents, rounded by the 2^52 offset: a float times 100 is
// still exact in double, so rounding that product to a whole number (ties
// to even, as printf) gives the printed cents. Every account amount is a
// float. Returns the end of the text, or nullptr for any other value, for
// 2^52 cents or more, for infinities and not-a-number. The customer screens
// print several amounts each: with to_chars alone the benchmark's sessions
// take about a third longer.
char* writeCents(double value, char* text) {
  if (static_cast<double>(static_cast<float>(value)) != value) {
    return nullptr;
  }
  const double exactCents = std::fabs(value) * kCentsPerUnit;
  if (!(exactCents < kRoundingOffset)) {
    return nullptr;
  }
  // Adding 2^52 leaves no bits below the units, so the sum is rounded to a
  // whole number, ties to even, and taking 2^52 away again is exact.
  const double cents = (exactCents + kRoundingOffset) - kRoundingOffset;
  const auto whole = static_cast<std::uint64_t>(cents);
  const auto perUnit = static_cast<std::uint64_t>(kCentsPerUnit);
  char* at = text;
  if (std::signbit(value)) {
    *at++ = '-';
  }
  at = std::to_chars(at, text + kLongestAmountText, whole / perUnit).ptr;
  *at++ = '.';
  *at++ = static_cast<char>('0' + whole % perUnit / 10);
  *at++ = static_cast<char>('0' + whole % 10);
  return at;
}

}  // namespace

char* formatAmount(double value, Notation notation, char* text) {
  if (notation == Notation::kFixedTwoDecimals) {
    if (char* end = writeCents(value, text)) {
      return end;
    }
  }
  std::string_view special;
  if (std::isinf(value)) {
    special = value < 0 ? "-Infinity" : "Infinity";
  } else if (std::isnan(value)) {
    special = std::signbit(value) ? "-NaN" : "NaN";
  }
  if (!special.empty()) {
    return text + special.copy(text, special.size());
  }
  // to_chars with a precision gives exactly what printf's "%.6g" and "%.2f"
  // give in the C locale.
  char* const end = text + kLongestAmountText;
  return notation == Notation::kDefault
             ? std::to_chars(text, end, value, std::chars_format::general, kSignificantDigits).ptr
             : std::to_chars(text, end, value, std::chars_format::fixed, kFixedDecimals).ptr;
}

double decimalValue(std::string_view text) {
  // from_chars is correctly rounded, as strtod, but takes no '+' sign.
  const std::string_view withoutPlus = text[0] == '+' ? text.substr(1) : text;
  double value = 0.0;
  const auto result =
      std::from_chars(withoutPlus.data(), withoutPlus.data() + withoutPlus.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone beyond the double range; strtod
    // gives the infinity or the zero it rounds to.
    return std::strtod(std::string(text).c_str(), nullptr);
  }
  return value;
}

}  // namespace konto
