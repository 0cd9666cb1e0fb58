// SPDX-License-Identifier: MIT
#include "console/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace konto {

namespace {

// A sign, 19 digits, 'e' and an exponent of at most 1019 in magnitude.
constexpr int kLongestCompactNumber = 32;
constexpr int kFixedDecimals = 2;
constexpr double kCentsPerUnit = 100.0;
constexpr double kRoundingOffset = 4503599627370496.0;  // 2^52

// "00" to "99", two characters each, for writing numbers a digit pair at a
// time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Numbers are written in groups of up to four digits: each group's
// divisions by 100 and 10000 take a multiplication and a shift in 32 bits,
// and its digit count follows from two comparisons, so that no digit count
// of the whole number and no loop over its digits is needed.
constexpr std::uint32_t kDigitPairBase = 100;
constexpr std::uint32_t kSingleDigitBase = 10;
constexpr std::uint32_t kThreeDigitBase = 1000;
constexpr std::uint32_t kGroupBase = 10'000;
constexpr std::uint32_t kTwoGroupBase = 100'000'000;
constexpr int kGroupDigits = 4;
constexpr int kTwoGroupDigits = 2 * kGroupDigits;

void writePair(std::uint32_t pair, char* text) {
  std::memcpy(text, kDigitPairs + 2 * pair, 2);
}

// `n` below 10000 as exactly four digits, leading zeros included.
void writeGroup(std::uint32_t n, char* text) {
  writePair(n / kDigitPairBase, text);
  writePair(n % kDigitPairBase, text + 2);
}

// `n` below 10^8 as exactly eight digits.
void writeTwoGroups(std::uint32_t n, char* text) {
  writeGroup(n / kGroupBase, text);
  writeGroup(n % kGroupBase, text + kGroupDigits);
}

// `n` below 10000 without leading zeros; returns the end. Marked inline,
// so that the compiler copies it into each of its few callers, the
// amount's units among them, rather than calling it.
inline char* writeLeadingGroup(std::uint32_t n, char* text) {
  if (n < kDigitPairBase) {
    if (n < kSingleDigitBase) {
      *text = static_cast<char>('0' + n);
      return text + 1;
    }
    writePair(n, text);
    return text + 2;
  }
  if (n < kThreeDigitBase) {
    *text = static_cast<char>('0' + n / kDigitPairBase);
    writePair(n % kDigitPairBase, text + 1);
    return text + 3;
  }
  writeGroup(n, text);
  return text + kGroupDigits;
}

// `n` below 10^8 without leading zeros; returns the end.
char* writeLeadingTwoGroups(std::uint32_t n, char* text) {
  if (n < kGroupBase) {
    return writeLeadingGroup(n, text);
  }
  char* const end = writeLeadingGroup(n / kGroupBase, text);
  writeGroup(n % kGroupBase, end);
  return end + kGroupDigits;
}

// Writes the decimal digits of `n` at `text` and returns their end. The
// customer screens print several amounts and a number each, so the digits
// go by pairs straight into place, rather than by to_chars, whose length
// loop and general case made up a quarter of an amount's instructions; a
// copy out of a buffer of digits just written would wait for those small
// stores. Account numbers have up to ten digits, the units of an amount
// mostly up to four.
char* writeDigits(std::uint64_t n, char* text) {
  if (n < kTwoGroupBase) {
    return writeLeadingTwoGroups(static_cast<std::uint32_t>(n), text);
  }
  const std::uint64_t high = n / kTwoGroupBase;
  const auto low = static_cast<std::uint32_t>(n % kTwoGroupBase);
  char* end = nullptr;
  if (high < kTwoGroupBase) {
    end = writeLeadingTwoGroups(static_cast<std::uint32_t>(high), text);
  } else {
    // 2^64 has 20 digits: at most four before the last sixteen.
    end = writeLeadingGroup(static_cast<std::uint32_t>(high / kTwoGroupBase), text);
    writeTwoGroups(static_cast<std::uint32_t>(high % kTwoGroupBase), end);
    end += kTwoGroupDigits;
  }
  writeTwoGroups(low, end);
  return end + kTwoGroupDigits;
}

// "%.2f" by exact cents, rounded by the 2^52 offset: a float times 100 is
// still exact in double, so rounding that product to a whole number (ties
// to even, as printf) gives the printed cents. Every account amount is a
// float. Returns the end of the text, or nullptr for 2^52 cents or more,
// for infinities and not-a-number.
char* writeCents(float amount, char* text) {
  const double exactCents = std::fabs(static_cast<double>(amount)) * kCentsPerUnit;
  if (!(exactCents < kRoundingOffset)) {
    return nullptr;
  }
  // Adding 2^52 leaves no bits below the units, so the sum is rounded to a
  // whole number, ties to even, and taking 2^52 away again is exact.
  const double cents = (exactCents + kRoundingOffset) - kRoundingOffset;
  const auto allCents = static_cast<std::uint64_t>(static_cast<std::int64_t>(cents));
  char* at = text;
  if (std::signbit(amount)) {
    *at++ = '-';
  }
  std::uint64_t units = 0;
  std::uint32_t fraction = 0;
  // The usual amount's cents fit into 32 bits, whose division takes fewer
  // steps.
  if (allCents <= std::numeric_limits<std::uint32_t>::max()) {
    const auto smallCents = static_cast<std::uint32_t>(allCents);
    units = smallCents / kDigitPairBase;
    fraction = smallCents % kDigitPairBase;
  } else {
    units = allCents / kDigitPairBase;
    fraction = static_cast<std::uint32_t>(allCents % kDigitPairBase);
  }
  char* const unitsEnd = writeDigits(units, at);
  *unitsEnd = '.';
  writePair(fraction, unitsEnd + 1);
  return unitsEnd + 1 + kFixedDecimals;
}

// The amounts that the cents do not take: infinities, not-a-number, and
// the values too large or, as doubles, too fine for them.
[[gnu::cold]] char* writeOtherAmount(double value, char* text) {
  std::string_view special;
  if (std::isinf(value)) {
    special = value < 0 ? "-Infinity" : "Infinity";
  } else if (std::isnan(value)) {
    special = std::signbit(value) ? "-NaN" : "NaN";
  }
  if (!special.empty()) {
    return text + special.copy(text, special.size());
  }
  // to_chars with a precision gives exactly what printf's "%.2f" gives in
  // the C locale.
  return std::to_chars(text, text + kLongestAmountText, value, std::chars_format::fixed,
                       kFixedDecimals)
      .ptr;
}

}  // namespace

char* formatInt(std::int64_t value, char* text) {
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *text++ = '-';
    magnitude = 0 - magnitude;  // also for the most negative value
  }
  return writeDigits(magnitude, text);
}

char* formatAmount(float value, char* text) {
  if (char* end = writeCents(value, text)) {
    return end;
  }
  return writeOtherAmount(value, text);
}

char* formatAmount(double value, char* text) {
  const auto single = static_cast<float>(value);
  if (static_cast<double>(single) == value) {
    return formatAmount(single, text);
  }
  return writeOtherAmount(value, text);
}

void DecimalNumber::spellDigits(const char* begin, const char* end) {
  if (!spelledOut()) {
    const int mantissaDigits = kLongestExactMantissa - exactDigitsLeft;
    const int fraction = fractionDigits();
    exactDigitsLeft = kSpelledOut;
    if (negative) {
      text.push_back('-');
    }
    // The digits so far, leading zeros included, are exactly `mantissa`.
    char digits[kLongestExactMantissa];
    std::uint64_t rest = mantissa;
    for (int i = mantissaDigits; i > 0; --i) {
      digits[i - 1] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    const int wholeDigits = mantissaDigits - fraction;
    text.append(digits, static_cast<std::size_t>(wholeDigits));
    if (inFraction) {
      text.push_back('.');
    }
    text.append(digits + wholeDigits, static_cast<std::size_t>(fraction));
  }
  text.append(begin, static_cast<std::size_t>(end - begin));
}

void DecimalNumber::takeExponentDigits(const char* begin, const char* end) {
  for (const char* at = begin; at != end && writtenExponent < kExponentCap; ++at) {
    writtenExponent =
        std::min(writtenExponent * 10 + static_cast<int>(digitValue(*at)), kExponentCap);
  }
  if (spelledOut()) {
    text.append(begin, static_cast<std::size_t>(end - begin));
  }
}

double fullDecimalValue(const DecimalNumber& number, int exponent) {
  double value = 0.0;
  // Up to 19 digits, the integers as "digits e exponent" name the same
  // value as what was typed.
  char compact[kLongestCompactNumber + 1];
  const char* begin = compact;
  const char* end = nullptr;
  if (number.spelledOut()) {
    begin = number.text.c_str();
    end = begin + number.text.size();
  } else {
    char* at = compact;
    if (number.negative) {
      *at++ = '-';
    }
    char* const limit = compact + kLongestCompactNumber;
    at = std::to_chars(at, limit, number.mantissa).ptr;
    *at++ = 'e';
    at = std::to_chars(at, limit, exponent).ptr;
    *at = '\0';
    end = at;
  }
  // from_chars is correctly rounded, as strtod.
  const auto result = std::from_chars(begin, end, value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone beyond the double range; strtod
    // gives the infinity or the zero it rounds to.
    return std::strtod(begin, nullptr);
  }
  return value;
}

}  // namespace konto
