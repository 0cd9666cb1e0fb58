#include "console/console.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/terminal.h"

namespace konto {

namespace {

constexpr char kCarriageReturn = '\r';
// The bank menu's ö: ISO 8859-1, or UTF-8 where the terminal says so.
constexpr std::string_view kLatin1Oe = "\xF6";
constexpr std::string_view kUtf8Oe = "\xC3\xB6";

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

bool isSign(int c) {
  return c == '+' || c == '-';
}

bool isDecimalSeparator(int c) {
  return c == '.' || c == ',';
}

bool isExponentLetter(int c) {
  return c == 'e' || c == 'E';
}

constexpr int kDefaultDigits = 6;
constexpr int kFixedDecimals = 2;
constexpr double kCentsPerUnit = 100.0;
constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;
constexpr double kRoundingOffset = 4503599627370496.0;  // 2^52
// Up to 19 decimal digits always fit into 64 bits.
constexpr int kMaxMantissaDigits = 19;
constexpr int kMaxExactPowerOfTen = 22;
// Texts whose exponent, written or from fraction digits, goes beyond this
// are left to strtod at once; this also keeps the counts from overflowing.
constexpr int kLongestFastExponent = 99;
constexpr double kPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// What writeCents writes at most: a sign, the digits of 2^52 / 100, the
// point and two decimals.
constexpr std::ptrdiff_t kLongestCentsText = 24;

// "%.2f" of an amount that is exactly a float, which every account amount
// is: a float times 100 is still exact in double, so rounding that product
// to a whole number (ties to even, as printf) gives the printed cents.
// Returns the end of the text, or nullptr when the value is not such an
// amount or has 2^52 cents or more.
char* writeCents(double value, char* begin, char* end) {
  if (static_cast<double>(static_cast<float>(value)) != value) {
    return nullptr;
  }
  const double exactCents = std::fabs(value) * kCentsPerUnit;
  if (!(exactCents < kRoundingOffset)) {
    return nullptr;
  }
  // Adding 2^52 leaves no bits below the units, so the sum is rounded to a
  // whole number, ties to even, and taking 2^52 away again is exact. This
  // is what nearbyint does, without a library call.
  const double cents = (exactCents + kRoundingOffset) - kRoundingOffset;
  const auto whole = static_cast<std::uint64_t>(cents);
  const auto perUnit = static_cast<std::uint64_t>(kCentsPerUnit);
  char* at = begin;
  if (std::signbit(value)) {
    *at++ = '-';
  }
  at = std::to_chars(at, end, whole / perUnit).ptr;
  *at++ = '.';
  *at++ = static_cast<char>('0' + whole % perUnit / 10);
  *at++ = static_cast<char>('0' + whole % 10);
  return at;
}

// Clinger's fast path: when the mantissa and the power of ten are both exact
// doubles, one correctly rounded multiplication or division gives the
// correctly rounded value of mantissa * 10^exponent. False otherwise.
bool exactDecimal(bool negative, std::uint64_t mantissa, int exponent, double& value) {
  if (mantissa > kLargestExactInteger || exponent < -kMaxExactPowerOfTen ||
      exponent > kMaxExactPowerOfTen) {
    return false;
  }
  double magnitude = static_cast<double>(mantissa);
  magnitude =
      exponent < 0 ? magnitude / kPowersOfTen[-exponent] : magnitude * kPowersOfTen[exponent];
  value = negative ? -magnitude : magnitude;
  return true;
}

// A signed 32-bit value from its sign and magnitude; false when it is out
// of range.
bool setInt(bool negative, std::uint64_t magnitude, std::int32_t& value) {
  const std::uint64_t most = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > most) {
    return false;
  }
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
  return true;
}

// Eight bytes of text, the first in the lowest byte, taken as one word so
// that up to eight digits are checked and added up at once.
constexpr int kDigitGroupSize = 8;
// Sign, seven digits, separator, seven digits and the byte after them.
constexpr std::ptrdiff_t kLongestPlainDecimal = 2 * kDigitGroupSize + 2;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighNibbles = 0xF0 * kEveryByte;
constexpr std::uint64_t kLowNibbles = 0x0F * kEveryByte;

std::uint64_t loadDigitGroup(const char* text) {
  std::uint64_t group = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&group, text, sizeof group);
  } else {
    for (int i = 0; i < kDigitGroupSize; ++i) {
      group |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    }
  }
  return group;
}

// How many of the group's bytes, from the first, are digits: a digit has
// the high nibble 3 and a low nibble that stays below 16 when 6 is added.
int leadingDigitCount(std::uint64_t group) {
  const std::uint64_t notDigit = ((group & kHighNibbles) ^ ('0' * kEveryByte)) |
                                 (((group & kLowNibbles) + 6 * kEveryByte) & kHighNibbles);
  return notDigit == 0 ? kDigitGroupSize : std::countr_zero(notDigit) / 8;
}

// The value of the group's first `count` (1 to 8) bytes, all digits. They
// are moved to the top, the first digit being the most significant, and
// pairs, quadruples and then the two halves are combined.
std::uint64_t valueOfLeadingDigits(std::uint64_t group, int count) {
  std::uint64_t digits = (group & kLowNibbles) << (8 * (kDigitGroupSize - count));
  digits = (digits * (10 * 0x100 + 1)) >> 8;
  digits = ((digits & 0x00FF00FF00FF00FFull) * (100 * 0x10000 + 1)) >> 16;
  return ((digits & 0x0000FFFF0000FFFFull) * (10000 * 0x100000000ull + 1)) >> 32;
}

// The float read's common case, done in one pass over [begin, end): an
// optional sign, up to seven digits, and optionally a decimal separator with
// up to seven more digits, then a byte that is no exponent letter; at least
// one digit. Returns where the number ends, or nullptr when the text is
// anything else or lies too close to the end; the general read then deals
// with it.
const char* readPlainDecimal(const char* begin, const char* end, double& value) {
  constexpr std::uint64_t kScale[kDigitGroupSize] = {1,     10,     100,     1000,
                                                     10000, 100000, 1000000, 10000000};
  if (end - begin < kLongestPlainDecimal) {
    return nullptr;
  }
  const char* at = begin;
  const bool negative = *at == '-';
  if (isSign(*at)) {
    ++at;
  }
  std::uint64_t group = loadDigitGroup(at);
  const int wholeDigits = leadingDigitCount(group);
  if (wholeDigits == kDigitGroupSize) {
    return nullptr;
  }
  std::uint64_t mantissa = wholeDigits == 0 ? 0 : valueOfLeadingDigits(group, wholeDigits);
  at += wholeDigits;
  int fractionDigits = 0;
  if (isDecimalSeparator(*at)) {
    ++at;
    group = loadDigitGroup(at);
    fractionDigits = leadingDigitCount(group);
    if (fractionDigits == kDigitGroupSize) {
      return nullptr;
    }
    if (fractionDigits > 0) {
      mantissa = mantissa * kScale[fractionDigits] + valueOfLeadingDigits(group, fractionDigits);
      at += fractionDigits;
    }
  }
  if (wholeDigits + fractionDigits == 0 || isExponentLetter(*at)) {
    return nullptr;
  }
  // At most fourteen digits and seven decimals: exactDecimal always takes
  // them, correctly rounded.
  exactDecimal(negative, mantissa, -fractionDigits, value);
  return at;
}

// Up to ten digits are read by the quick path; the magnitude then stays far
// below 2^64.
constexpr std::ptrdiff_t kMaxQuickIntDigits = 10;

}  // namespace

Console::Console(std::istream& in, std::ostream& out, Terminal* terminal)
    : input(in.rdbuf()),
      output(out.rdbuf()),
      terminal(terminal),
      window(kWindowSize),
      pending(kPendingSize),
      pendingNext(pending.data()),
      pendingEnd(pending.data() + pending.size()) {}

Console::~Console() {
  flush();
}

int Console::peekSlowly() {
  if (pushedCount > 0) {
    return pushed[pushedCount - 1];
  }
  return refill() ? static_cast<unsigned char>(*next) : kEnd;
}

int Console::takeSlowly() {
  if (pushedCount > 0) {
    return pushed[--pushedCount];
  }
  return refill() ? static_cast<unsigned char>(*next++) : kEnd;
}

bool Console::refill() {
  if (endSeen) {
    return false;
  }
  std::streamsize available = input->in_avail();
  if (available <= 0) {
    flush();  // about to wait for the clerk
    if (input->sgetc() == std::streambuf::traits_type::eof()) {
      endSeen = true;
      return false;
    }
    available = input->in_avail();
  }
  // Only what the buffer already holds: taking more could wait for input
  // that the clerk has not typed yet.
  const auto wanted = std::min(available, static_cast<std::streamsize>(window.size()));
  const std::streamsize count = input->sgetn(window.data(), wanted);
  if (count <= 0) {
    endSeen = true;
    return false;
  }
  next = window.data();
  limit = next + count;
  return true;
}

bool Console::takeHeldKeyPress(KeyPress& key) {
  while (pushedCount > 0 || next != limit || (!endSeen && input->in_avail() > 0 && refill())) {
    if (key.add(static_cast<unsigned char>(takeByte()))) {
      return true;
    }
  }
  return false;
}

void Console::putBack(int byte) {
  pushed[pushedCount++] = byte;
}

std::string_view Console::takeDigitRun() {
  if (pushedCount > 0) {
    return {};
  }
  const char* const begin = next;
  const char* end = begin;
  while (end != limit && isDigit(*end)) {
    ++end;
  }
  next = end;
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

int Console::skipBlanks() {
  if (pushedCount == 0) {
    while (next != limit && isBlank(*next)) {
      ++next;
    }
    if (next != limit) {
      return static_cast<unsigned char>(*next);
    }
  }
  int c = peekByte();
  while (isBlank(c)) {
    takeByte();
    c = peekByte();
  }
  return c;
}

bool Console::fail(bool becauseOfEnd) {
  failed = true;
  if (becauseOfEnd) {
    ended = true;
  }
  return false;
}

bool Console::readCharSlowly(char& c) {
  if (failed) {
    return false;
  }
  if (skipBlanks() == kEnd) {
    return fail(true);
  }
  c = static_cast<char>(takeByte());
  return true;
}

bool Console::readInt(std::int32_t& value) {
  if (failed) {
    return false;
  }
  const int c = skipBlanks();
  if (pushedCount == 0 && next != limit) {
    // The common case: the whole number, and the byte after it, lie in the
    // window, so it is read without going through takeByte.
    const char* at = next;
    bool negative = false;
    if (isSign(*at)) {
      negative = *at++ == '-';
      while (at != limit && isBlank(*at)) {
        ++at;
      }
    }
    const char* const digits = at;
    std::uint64_t magnitude = 0;
    if (limit - at >= kDigitGroupSize) {
      const std::uint64_t group = loadDigitGroup(at);
      const int count = leadingDigitCount(group);
      if (count > 0) {
        magnitude = valueOfLeadingDigits(group, count);
        at += count;
      }
    }
    while (at != limit && isDigit(*at) && at - digits < kMaxQuickIntDigits) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(*at++ - '0');
    }
    if (at != digits && at != limit && !isDigit(*at)) {
      next = at;
      return setInt(negative, magnitude, value) || fail(false);
    }
  }
  return readIntSlowly(c, value);
}

bool Console::readIntSlowly(int c, std::int32_t& value) {
  bool negative = false;
  if (isSign(c)) {
    negative = takeByte() == '-';
    c = skipBlanks();
  }
  if (!isDigit(c)) {
    return fail(c == kEnd);
  }
  // Saturates just past the range, so any number of digits is consumed.
  constexpr std::uint64_t kBeyondRange = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  auto addDigit = [&magnitude](int digit) {
    if (magnitude < kBeyondRange) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
    }
  };
  while (isDigit(c)) {
    const std::string_view run = takeDigitRun();
    if (run.empty()) {
      addDigit(takeByte());
    }
    for (const char digit : run) {
      addDigit(digit);
    }
    c = peekByte();
  }
  return setInt(negative, magnitude, value) || fail(false);
}

bool Console::readFloat(float& value) {
  if (failed) {
    return false;
  }
  const int c = skipBlanks();
  if (pushedCount == 0 && next != limit) {
    double quick = 0.0;
    if (const char* end = readPlainDecimal(next, limit, quick)) {
      next = end;
      value = static_cast<float>(quick);
      return true;
    }
  }
  return readFloatSlowly(c, value);
}

bool Console::readFloatSlowly(int c, float& value) {
  // The number in the form decimalToDouble takes: '.' as the separator.
  std::string text;
  int consumed[2] = {};
  std::size_t consumedCount = 0;
  if (isSign(c)) {
    text.push_back(static_cast<char>(takeByte()));
    consumed[consumedCount++] = c;
    c = peekByte();
  }
  bool haveDigit = false;
  bool haveSeparator = false;
  while (isDigit(c) || (isDecimalSeparator(c) && !haveSeparator)) {
    if (isDigit(c)) {
      haveDigit = true;
      const std::string_view run = takeDigitRun();
      if (run.empty()) {
        text.push_back(static_cast<char>(takeByte()));
      }
      text.append(run);
    } else {
      haveSeparator = true;
      text.push_back('.');
      if (!haveDigit) {
        consumed[consumedCount++] = c;
      }
      takeByte();
    }
    c = peekByte();
  }
  if (!haveDigit) {
    while (consumedCount > 0) {
      putBack(consumed[--consumedCount]);
    }
    return fail(c == kEnd);
  }
  if (isExponentLetter(c)) {
    const int letter = takeByte();
    int sign = 0;
    c = peekByte();
    if (isSign(c)) {
      sign = takeByte();
      c = peekByte();
    }
    if (isDigit(c)) {
      text.push_back('e');
      if (sign != 0) {
        text.push_back(static_cast<char>(sign));
      }
      while (isDigit(c)) {
        text.push_back(static_cast<char>(takeByte()));
        c = peekByte();
      }
    } else {
      if (sign != 0) {
        putBack(sign);
      }
      putBack(letter);
    }
  }
  value = static_cast<float>(decimalToDouble(text));
  return true;
}

bool Console::readLine(std::string& line) {
  line.clear();
  if (failed) {
    return false;
  }
  for (;;) {
    if (pushedCount == 0) {
      // The plain characters that the window holds, all at once.
      const auto room =
          std::min(kLineCapacity - line.size(), static_cast<std::size_t>(limit - next));
      const char* plainEnd = next;
      while (plainEnd != next + room && *plainEnd != kLineFeed && *plainEnd != kCarriageReturn) {
        ++plainEnd;
      }
      line.append(next, plainEnd);
      next = plainEnd;
    }
    int c = peekByte();
    if (c == kEnd) {
      return line.empty() ? fail(true) : true;
    }
    if (c == kLineFeed) {
      takeByte();
      return true;
    }
    if (c == kCarriageReturn) {
      takeByte();
      if (peekByte() == kLineFeed) {
        takeByte();
        return true;
      }
      putBack(kCarriageReturn);
    }
    if (line.size() == kLineCapacity) {
      return fail(false);
    }
    line.push_back(static_cast<char>(takeByte()));
  }
}

void Console::discard(std::size_t most) {
  if (failed) {
    return;
  }
  if (pushedCount == 0 && next != limit) {
    // The common case: the line break lies in the window, within reach,
    // most often right at its front. A "\r\n" ends the line at its '\n'
    // as well.
    if (*next == kLineFeed) {
      ++next;
      return;
    }
    const auto reach = std::min(most, static_cast<std::size_t>(limit - next));
    if (const void* lineFeed = std::memchr(next, kLineFeed, reach)) {
      next = static_cast<const char*>(lineFeed) + 1;
      return;
    }
  }
  for (std::size_t count = 0; count < most; ++count) {
    const int c = takeByte();
    if (c == kEnd || c == kLineFeed) {
      return;
    }
    if (c == kCarriageReturn && peekByte() == kLineFeed) {
      takeByte();
      return;
    }
  }
}

void Console::discardWholeLine() {
  discard(static_cast<std::size_t>(-1));
}

void Console::writeInt(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void Console::writeAmount(double value) {
  // The customer dialogs' common case goes straight into the buffer.
  if (notation == Notation::kFixedTwoDecimals && pendingEnd - pendingNext >= kLongestCentsText) {
    if (char* done = writeCents(value, pendingNext, pendingEnd)) {
      pendingNext = done;
      return;
    }
  }
  AmountText text;
  write(std::string_view(text.data(), formatAmount(value, notation, text)));
}

void Console::deliver() {
  const auto size = static_cast<std::streamsize>(pendingNext - pending.data());
  if (size > 0) {
    output->sputn(pending.data(), size);
  }
  pendingNext = pending.data();
}

void Console::writeSlowly(std::string_view text) {
  deliver();
  if (text.size() >= pending.size()) {
    output->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  std::memcpy(pendingNext, text.data(), text.size());
  pendingNext += text.size();
}

void Console::flush() {
  deliver();
  output->pubsync();
}

std::string_view Console::letterOe() const {
  return terminal != nullptr && terminal->writesUtf8() ? kUtf8Oe : kLatin1Oe;
}

std::size_t formatAmount(double value, Notation notation, AmountText& text) {
  char* const begin = text.data();
  char* const end = begin + text.size();
  std::string_view special;
  if (std::isinf(value)) {
    special = value < 0 ? "-Infinity" : "Infinity";
  } else if (std::isnan(value)) {
    special = std::signbit(value) ? "-NaN" : "NaN";
  }
  if (!special.empty()) {
    special.copy(begin, special.size());
    return special.size();
  }
  if (notation == Notation::kFixedTwoDecimals) {
    if (char* done = writeCents(value, begin, end)) {
      return static_cast<std::size_t>(done - begin);
    }
  }
  // to_chars with a precision gives exactly what printf's "%.6g" and "%.2f"
  // give in the C locale, correctly rounded, without printf's cost.
  const auto result =
      notation == Notation::kDefault
          ? std::to_chars(begin, end, value, std::chars_format::general, kDefaultDigits)
          : std::to_chars(begin, end, value, std::chars_format::fixed, kFixedDecimals);
  return static_cast<std::size_t>(result.ptr - begin);
}

std::string formatAmount(double value, Notation notation) {
  AmountText text;
  return std::string(text.data(), formatAmount(value, notation, text));
}

double decimalToDouble(const std::string& text) {
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && isSign(text[at])) {
    ++at;
  }
  std::uint64_t mantissa = 0;
  int significantDigits = 0;
  int exponent = 0;
  bool afterPoint = false;
  for (; at < text.size() && (isDigit(text[at]) || text[at] == '.'); ++at) {
    if (text[at] == '.') {
      afterPoint = true;
      continue;
    }
    if (mantissa != 0 || text[at] != '0') {
      ++significantDigits;
    }
    if (significantDigits > kMaxMantissaDigits || exponent < -kLongestFastExponent) {
      return std::strtod(text.c_str(), nullptr);
    }
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (afterPoint) {
      --exponent;
    }
  }
  if (at < text.size() && isExponentLetter(text[at])) {
    ++at;
    const bool negativeExponent = at < text.size() && text[at] == '-';
    if (at < text.size() && isSign(text[at])) {
      ++at;
    }
    int written = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
      written = written * 10 + (text[at] - '0');
      if (written > kLongestFastExponent) {
        return std::strtod(text.c_str(), nullptr);
      }
    }
    exponent += negativeExponent ? -written : written;
  }
  double value = 0.0;
  return exactDecimal(negative, mantissa, exponent, value) ? value
                                                           : std::strtod(text.c_str(), nullptr);
}

}  // namespace konto
