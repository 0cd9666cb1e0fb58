// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/characters.h"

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
// The same for a float, as every account's amount is, without finding out
// first whether the value is one.
char* formatAmount(float value, char* text);

// Up to 19 decimal digits always fit into 64 bits.
inline constexpr int kLongestExactMantissa = 19;

// The powers of ten that are exact doubles, and the largest integer below
// which every integer is one: the quick conversion's limits.
inline constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;
inline constexpr int kLargestExactPowerOfTen = 22;
inline constexpr double kExactPowersOfTen[kLargestExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// A decimal number as the float read takes it in: the read decides the
// syntax (an optional sign, digits with at most one decimal point, at least
// one digit, an optional exponent) and hands over each part in its order
// (a run of the mantissa's digits by where it starts); decimalValue turns
// the parts into the value. Up to 19 digits the number is kept as integers
// only; from the 20th on it is also spelled out as text, for the full
// conversion.
class DecimalNumber {
 public:
  // Empty again, keeping the text's storage.
  void clear() {
    negative = false;
    mantissa = 0;
    exactDigitsLeft = kLongestExactMantissa;
    inFraction = false;
    negativeExponent = false;
    writtenExponent = 0;
    text.clear();
  }
  // '+' or '-' before the digits.
  void takeSign(char sign) { negative = sign == '-'; }
  void takeDecimalPoint() {
    inFraction = true;
    exactDigitsAtPoint = exactDigitsLeft;
    if (spelledOut()) {
      text.push_back('.');
    }
  }
  // The run of digits of the mantissa that starts at `begin`, before or
  // after the decimal point: up to the first byte that is no digit, which
  // must come, as the input window's end mark or a string's terminating
  // '\0' does; the loop then needs no test for the end. Returns the end of
  // the run. The digits are gathered as they are found, in the one pass
  // over them.
  const char* takeDigits(const char* begin) {
    // Gathered apart from the member, which the digits' bytes could alias;
    // the member keeps the digits before the run for spellDigits.
    std::uint64_t value = mantissa;
    const char* at = begin;
    for (; isDigit(*at); ++at) {
      value = value * 10 + static_cast<std::uint64_t>(digitValue(*at));
    }
    const std::ptrdiff_t count = at - begin;
    if (count > exactDigitsLeft) [[unlikely]] {
      spellDigits(begin, at);
    } else {
      exactDigitsLeft -= static_cast<int>(count);
    }
    mantissa = value;
    return at;
  }
  // The exponent's letter with its sign, '+', '-' or none ('\0').
  void takeExponent(char sign) {
    negativeExponent = sign == '-';
    if (spelledOut()) {
      text.push_back('e');
      if (isSign(sign)) {
        text.push_back(sign);
      }
    }
  }
  // A run of the exponent's digits.
  void takeExponentDigits(const char* begin, const char* end);

 private:
  friend double decimalValue(const DecimalNumber& number);
  friend double fullDecimalValue(const DecimalNumber& number, int exponent);

  // Clinger's fast path (W. D. Clinger, How to read floating point numbers
  // accurately, 1990): when the digits, as an integer, and the power of ten
  // are both exact doubles, one correctly rounded multiplication or
  // division gives the correctly rounded value. False when the number is
  // not such a number. Amounts as a clerk types them always are, and the
  // full conversion costs several times as much. Inline, so that an
  // amount's read does not pay for a call and the full conversion's
  // registers.
  bool quickValue(int exponent, double& value) const {
    if (spelledOut() || mantissa > kLargestExactInteger || exponent < -kLargestExactPowerOfTen ||
        exponent > kLargestExactPowerOfTen) {
      return false;
    }
    const auto magnitude = static_cast<double>(mantissa);
    const double scaled = exponent < 0 ? magnitude / kExactPowersOfTen[-exponent]
                                       : magnitude * kExactPowersOfTen[exponent];
    value = negative ? -scaled : scaled;
    return true;
  }

  // More than 19 digits came, and `text` holds the number.
  bool spelledOut() const { return exactDigitsLeft < 0; }
  // Of use only while the number is not spelled out.
  int fractionDigits() const { return inFraction ? exactDigitsAtPoint - exactDigitsLeft : 0; }
  // Adds a run of digits to the text, first starting it with what the
  // integers hold when the run is more than they keep exactly.
  void spellDigits(const char* begin, const char* end);

  // The written exponent saturates here: the quick conversion takes no
  // power of ten beyond 22, and an exponent saturated at 1000 still gives
  // the full conversion the same infinity or zero.
  static constexpr int kExponentCap = 1000;
  // exactDigitsLeft once the number is spelled out: below any run's
  // length, so that every later run goes to the text as well.
  static constexpr int kSpelledOut = -1;

  bool negative = false;
  // The mantissa's digits as one integer, wrapping harmlessly when there
  // are too many of them: the text then holds them.
  std::uint64_t mantissa = 0;
  // How many more digits `mantissa` takes exactly, or kSpelledOut. Leading
  // zeros count, which only leaves a few more numbers to the full
  // conversion. One comparison with a run's length thus decides whether
  // the run goes to the text.
  int exactDigitsLeft = kLongestExactMantissa;
  // exactDigitsLeft at the decimal point, once it came: the digits after
  // it are the difference, so that a run need not count them apart.
  int exactDigitsAtPoint = 0;
  bool inFraction = false;
  bool negativeExponent = false;
  // Saturates at kExponentCap.
  int writtenExponent = 0;
  // The number in from_chars' form: no '+' before the digits, '.' as the
  // decimal point.
  std::string text;
};

// decimalValue for the numbers that the quick conversion does not take,
// with the power of ten that the number's digits are scaled by.
[[gnu::cold]] double fullDecimalValue(const DecimalNumber& number, int exponent);

// The double nearest to `number`, exactly as strtod gives it for its text.
inline double decimalValue(const DecimalNumber& number) {
  const int exponent =
      (number.negativeExponent ? -number.writtenExponent : number.writtenExponent) -
      number.fractionDigits();
  double value = 0.0;
  if (number.quickValue(exponent, value)) {
    return value;
  }
  return fullDecimalValue(number, exponent);
}

}  // namespace konto
