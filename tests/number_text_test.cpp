// SPDX-License-Identifier: MIT
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace konto {
namespace {

TEST(NumberText, FormatInt) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-7, "-7"},
      {2147483647, "2147483647"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    char text[kLongestIntText];
    EXPECT_EQ(std::string(text, formatInt(c.value, text)), c.text);
  }
}

// to_chars is the reference for the integer texts; formatInt writes the
// digits by pairs itself, so it must agree for every length and sign.
TEST(NumberText, FormatIntAgreesWithToChars) {
  constexpr int kDraws = 50'000;
  std::vector<std::int64_t> values = {
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::min() + 1,
  };
  // Both ends of every number of digits, with either sign.
  for (std::int64_t power = 1; power <= std::numeric_limits<std::int64_t>::max() / 10;
       power *= 10) {
    for (std::int64_t v : {power, power - 1, power + 1, 10 * power - 1, 10 * power}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937_64 random(20261225);
  std::uniform_int_distribution<std::uint64_t> anyBits;
  std::uniform_int_distribution<int> anyShift(0, 63);
  for (int i = 0; i < kDraws; ++i) {
    values.push_back(static_cast<std::int64_t>(anyBits(random) >> anyShift(random)));
    values.push_back(static_cast<std::int64_t>(anyBits(random)));
  }
  for (std::int64_t v : values) {
    char text[kLongestIntText];
    char expected[kLongestIntText];
    char* const expectedEnd = std::to_chars(expected, expected + sizeof expected, v).ptr;
    ASSERT_EQ(std::string(text, formatInt(v, text)), std::string(expected, expectedEnd)) << v;
  }
}

std::string formatAmount(double value) {
  char text[kLongestAmountText];
  return std::string(text, konto::formatAmount(value, text));
}

TEST(NumberText, FormatAmount) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {100, "100.00"},       {0.5, "0.50"},           {-100, "-100.00"},  {0.125, "0.12"},
      {1234.567, "1234.57"}, {1000000, "1000000.00"}, {kInf, "Infinity"}, {-kInf, "-Infinity"},
      {kNaN, "NaN"},         {-kNaN, "-NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatAmount(c.value), c.text);
  }
}

// printf is the reference for the amount texts; formatAmount avoids it for
// speed, so its own conversion must agree for every value.
std::string printed(double value) {
  char text[kLongestAmountText];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

TEST(NumberText, FormatAmountAgreesWithPrintf) {
  constexpr int kDraws = 50'000;
  constexpr std::int64_t kLargestCents = 10'000'000'000;
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<std::uint32_t> anyFloatBits;
  std::uniform_int_distribution<std::uint64_t> anyDoubleBits;
  std::uniform_int_distribution<std::int64_t> cents(-kLargestCents, kLargestCents);
  std::vector<double> values = {
      0.0,
      -0.0,
      0.005,
      0.015,
      0.125,
      0.375,
      -0.001,
      2.675f,
      1.005f,
      -1.005f,
      0.1f,
      999.995,
      1e15,
      9.0e13f,
      9.1e13f,
      1e-320,
      1e300,
      std::numeric_limits<float>::max(),
      std::numeric_limits<float>::denorm_min(),
      123456.5,
      1234565,
  };
  // Every number of whole digits the cents path writes, at its first and
  // last value, and the floats on both sides of its limit of 2^52 cents.
  for (double power = 1; power < 1e14; power *= 10) {
    for (double v : {power, power - 0.01, -power, 99.99 * power}) {
      values.push_back(static_cast<float>(v));
    }
  }
  const float centsLimit = 45035996273704.96f;
  values.push_back(centsLimit);
  values.push_back(std::nextafter(centsLimit, 0.0f));
  values.push_back(std::nextafter(centsLimit, 1e20f));
  for (int i = 0; i < kDraws; ++i) {
    const float f = std::bit_cast<float>(anyFloatBits(random));
    const double d = std::bit_cast<double>(anyDoubleBits(random));
    const float amount = static_cast<float>(static_cast<double>(cents(random)) / 100.0);
    for (double v : {static_cast<double>(f), d, static_cast<double>(amount)}) {
      if (std::isfinite(v)) {
        values.push_back(v);
      }
    }
  }
  for (double v : values) {
    ASSERT_EQ(formatAmount(v), printed(v)) << std::hexfloat << v;
  }
}

// A random decimal text in the form the float read collects.
std::string randomDecimal(std::mt19937_64& random) {
  constexpr int kMostDigits = 22;
  constexpr int kMostExponent = 40;
  std::uniform_int_distribution<int> pick(0, 2);
  std::uniform_int_distribution<int> digitCount(0, kMostDigits);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-kMostExponent, kMostExponent);
  std::string text;
  const char* signs[] = {"", "+", "-"};
  text += signs[pick(random)];
  const int whole = digitCount(random);
  const int fraction = pick(random) == 0 ? 0 : digitCount(random);
  for (int i = 0; i < whole; ++i) {
    text += static_cast<char>('0' + digit(random));
  }
  if (fraction > 0 || pick(random) == 0) {
    text += '.';
  }
  for (int i = 0; i < fraction; ++i) {
    text += static_cast<char>('0' + digit(random));
  }
  if (whole + fraction == 0) {
    text += '7';
  }
  if (pick(random) == 0) {
    text += 'e' + std::to_string(exponent(random));
  }
  return text;
}

// The number as the float read hands it over, from a text in the form
// "[sign]digits[.digits][e[sign]digits]"; the string's terminating '\0'
// ends its last run of digits.
DecimalNumber numberOf(const std::string& text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  DecimalNumber number;
  number.clear();
  if (isSign(*at)) {
    number.takeSign(*at++);
  }
  at = number.takeDigits(at);
  if (at != end && *at == '.') {
    number.takeDecimalPoint();
    ++at;
    at = number.takeDigits(at);
  }
  if (at != end) {
    ++at;
    char sign = '\0';
    if (isSign(*at)) {
      sign = *at++;
    }
    number.takeExponent(sign);
    number.takeExponentDigits(at, end);
  }
  return number;
}

TEST(NumberText, DecimalValueAgreesWithStrtod) {
  constexpr int kDraws = 200'000;
  std::vector<std::string> texts = {
      "0",
      "-0",
      "+0.0",
      "9007199254740992",
      "9007199254740993",
      "1e22",
      "1e23",
      "4.5e-22",
      "0.1",
      "123456789012345678901234567890",
      "1e-400",
      "2.5e+400",
      "00000000000000000000012.5",
      "1.00000005960464477539062500001",
      "9999999999999999999",
      "18446744073709551616",
      "0.000000000000000000000000000000001",
      // 19 and 20 digits around the decimal point, where the text begins.
      "1234567890.123456789",
      "1234567890.1234567891",
      "-.12345678901234567890123",
      "-00000000000000000001.5e-3",
      // The decimal point where the 19 digits held exactly are used up.
      "1234567890123456789.5",
      "1234567890123456789.",
      "0000000000000000000.5e1",
      ".1234567890123456789",
      "-123456789.0123456789e3",
      // Far exponents with few digits, and their saturation.
      "1234567890123456789e1000",
      "-1234567890123456789e-1000",
      "1e99999999999999999999",
      "-0e5000",
      "4.9406564584124654e-324",
      "2.4703282292062328e-324",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
  };
  std::mt19937_64 random(20261222);
  for (int i = 0; i < kDraws; ++i) {
    texts.push_back(randomDecimal(random));
  }
  for (const std::string& text : texts) {
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(decimalValue(numberOf(text))),
              std::bit_cast<std::uint64_t>(expected))
        << text;
  }
}

}  // namespace
}  // namespace konto
