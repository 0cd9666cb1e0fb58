#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
// Powers of ten as integers, 10^0 to 10^19: as far as decimalLength needs
// them for any 64-bit number.
constexpr auto kIntegerPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The number of decimal digits of `n`, at least one: its bit width times
// log10(2), taken as 1233 / 4096, is that number or one less.
int decimalLength(std::uint64_t n) {
  const std::uint64_t atLeastOne = n | 1;
  const int guess = (std::bit_width(atLeastOne) * 1233) >> 12;
  return guess + (atLeastOne >= kIntegerPowersOfTen[guess] ? 1 : 0);
}

constexpr std::uint64_t kDigitPairBase = 100;

// Writes the decimal digits of `n` at `text` and returns their end. The
// customer screens print several amounts and a number each, so the digits
// go by pairs from the end straight into place, rather than by to_chars,
// whose length loop and general case made up a quarter of an amount's
// instructions; a copy out of a buffer of digits just written would wait
// for those small stores.
char* writeDigits(std::uint64_t n, char* text) {
  char* const end = text + decimalLength(n);
  char* digit = end;
  while (n >= kDigitPairBase) {
    digit -= 2;
    std::memcpy(digit, kDigitPairs + 2 * (n % kDigitPairBase), 2);
    n /= kDigitPairBase;
  }
  if (n >= 10) {
    std::memcpy(digit - 2, kDigitPairs + 2 * n, 2);
  } else {
    digit[-1] = static_cast<char>('0' + n);
  }
  return end;
}

// "%.2f" by exact cents, rounded by the 2^52 offset: a float times 100 is
// still exact in double, so rounding that product to a whole number (ties
// to even, as printf) gives the printed cents. Every account amount is a
// float. Returns the end of the text, or nullptr for any other value, for
// 2^52 cents or more, for infinities and not-a-number.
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
  const auto allCents = static_cast<std::uint64_t>(static_cast<std::int64_t>(cents));
  const auto perUnit = static_cast<std::uint64_t>(kCentsPerUnit);
  const std::uint64_t units = allCents / perUnit;
  const std::uint64_t fraction = allCents - units * perUnit;
  char* at = text;
  if (std::signbit(value)) {
    *at++ = '-';
  }
  char* const unitsEnd = writeDigits(units, at);
  *unitsEnd = '.';
  std::memcpy(unitsEnd + 1, kDigitPairs + 2 * fraction, 2);
  return unitsEnd + 1 + kFixedDecimals;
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

char* formatAmount(double value, char* text) {
  if (char* end = writeCents(value, text)) {
    return end;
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
  // to_chars with a precision gives exactly what printf's "%.2f" gives in
  // the C locale.
  return std::to_chars(text, text + kLongestAmountText, value, std::chars_format::fixed,
                       kFixedDecimals)
      .ptr;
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
