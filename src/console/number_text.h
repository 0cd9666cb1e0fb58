#pragma once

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

// A decimal number as the float read takes it in: the read decides the
// syntax (an optional sign, digits with at most one decimal point, at least
// one digit, an optional exponent) and hands over each part in its order;
// decimalValue turns the parts into the value. The digits are also kept as
// text, for the numbers that only a full conversion rounds correctly.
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
    text.clear();
  }
  // '+' or '-' before the digits.
  void takeSign(char sign) {
    negative = sign == '-';
    if (negative) {
      text.push_back(sign);
    }
  }
  void takeDecimalPoint() {
    inFraction = true;
    text.push_back('.');
  }
  // A run of digits of the mantissa, before or after the decimal point.
  void takeDigits(const char* begin, const char* end);
  // The exponent's letter with its sign, '+', '-' or none ('\0').
  void takeExponent(char sign) {
    negativeExponent = sign == '-';
    text.push_back('e');
    if (isSign(sign)) {
      text.push_back(sign);
    }
  }
  // A run of the exponent's digits.
  void takeExponentDigits(const char* begin, const char* end);

 private:
  friend double decimalValue(const DecimalNumber& number);

  // The counts and the written exponent saturate here: the quick
  // conversion takes at most 19 digits and no power of ten beyond 22, so
  // past these it is not taken whatever the exact count, and the full
  // conversion reads the text.
  static constexpr int kDigitCap = 20;
  static constexpr int kExponentCap = 1000;

  bool negative = false;
  // The mantissa's digits as one integer, wrapping harmlessly when there
  // are too many of them: the quick conversion then does not take them.
  std::uint64_t mantissa = 0;
  // Leading zeros count here, which only leaves a few more numbers to the
  // full conversion. Both saturate at kDigitCap.
  int mantissaDigits = 0;
  int fractionDigits = 0;
  bool inFraction = false;
  bool negativeExponent = false;
  // Saturates at kExponentCap.
  int writtenExponent = 0;
  // The number in from_chars' form: no '+' before the digits, '.' as the
  // decimal point.
  std::string text;
};

// The double nearest to `number`, exactly as strtod gives it for its text.
double decimalValue(const DecimalNumber& number);

}  // namespace konto
