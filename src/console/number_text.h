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

// Up to 19 decimal digits always fit into 64 bits.
inline constexpr int kLongestExactMantissa = 19;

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
    mantissaDigits = 0;
    fractionDigits = 0;
    inFraction = false;
    negativeExponent = false;
    writtenExponent = 0;
    spelledOut = false;
    text.clear();
  }
  // '+' or '-' before the digits.
  void takeSign(char sign) { negative = sign == '-'; }
  void takeDecimalPoint() {
    inFraction = true;
    if (spelledOut) {
      text.push_back('.');
    }
  }
  // The run of digits of the mantissa that starts at `begin`, before or
  // after the decimal point: up to the first byte that is no digit, or to
  // `end`. Returns the end of the run. The digits are gathered as they are
  // found, in the one pass over them.
  const char* takeDigits(const char* begin, const char* end) {
    // Gathered apart from the member, which the digits' bytes could alias;
    // the member keeps the digits before the run for spellDigits.
    std::uint64_t value = mantissa;
    const char* at = begin;
    for (; at != end && isDigit(*at); ++at) {
      value = value * 10 + static_cast<std::uint64_t>(digitValue(*at));
    }
    const std::ptrdiff_t count = at - begin;
    if (spelledOut || count > kLongestExactMantissa - mantissaDigits) {
      spellDigits(begin, at);
    }
    mantissa = value;
    const auto counted = static_cast<int>(std::min<std::ptrdiff_t>(count, kDigitCap));
    mantissaDigits = std::min(mantissaDigits + counted, kDigitCap);
    if (inFraction) {
      fractionDigits = std::min(fractionDigits + counted, kDigitCap);
    }
    return at;
  }
  // The exponent's letter with its sign, '+', '-' or none ('\0').
  void takeExponent(char sign) {
    negativeExponent = sign == '-';
    if (spelledOut) {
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

  // Adds a run of digits to the text, first starting it with what the
  // integers hold when the run is more than they keep exactly.
  void spellDigits(const char* begin, const char* end);

  // The counts and the written exponent saturate here: the quick
  // conversion takes at most 19 digits and no power of ten beyond 22, so
  // past these it is not taken whatever the exact count, and the full
  // conversion reads the text. Up to 19 digits the counts are exact, and an
  // exponent saturated at 1000 still gives the same infinity or zero.
  static constexpr int kDigitCap = kLongestExactMantissa + 1;
  static constexpr int kExponentCap = 1000;

  bool negative = false;
  // The mantissa's digits as one integer, wrapping harmlessly when there
  // are too many of them: the text then holds them.
  std::uint64_t mantissa = 0;
  // Leading zeros count here, which only leaves a few more numbers to the
  // full conversion. Both saturate at kDigitCap.
  int mantissaDigits = 0;
  int fractionDigits = 0;
  bool inFraction = false;
  bool negativeExponent = false;
  // Saturates at kExponentCap.
  int writtenExponent = 0;
  // More than 19 digits came, and `text` holds the number.
  bool spelledOut = false;
  // The number in from_chars' form: no '+' before the digits, '.' as the
  // decimal point.
  std::string text;
};

// The double nearest to `number`, exactly as strtod gives it for its text.
double decimalValue(const DecimalNumber& number);

}  // namespace konto
