// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/characters.h"
#include "terminal/key_press.h"

namespace konto {

namespace {

// The held bytes end with the input window's end mark, which is no blank,
// so the loop stops at their end without a test of its own.
const char* skipBlanks(const char* at) {
  while (isBlank(*at)) {
    ++at;
  }
  return at;
}

// A signed 32-bit value from its sign and magnitude; false when it lies
// outside that range.
bool narrowToInt32(bool negative, std::uint64_t magnitude, std::int32_t& value) {
  const std::uint64_t most = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > most) {
    return false;
  }
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
  return true;
}

constexpr std::ptrdiff_t kEightDigits = 8;
static_assert(kEightDigits <= static_cast<std::ptrdiff_t>(InputWindow::kWordReach),
              "the integer read loads eight bytes from any held byte");

// '0' in each byte of a word: taken away from eight digits' bytes, it leaves
// their values.
constexpr std::uint64_t kZeroLanes = 0x3030303030303030;

// The value of eight decimal digits from their values, 0 to 9, one in each
// byte of `lanes`, the first digit in the lowest: pairs, fours and then the
// eight combined in lanes twice as wide each time, in three
// multiplications instead of eight. The two fours come from their lanes
// without a third mask, which would hold a register more in every integer
// read.
std::uint64_t eightDigitsValue(std::uint64_t lanes) {
  lanes = (lanes * (10 * 0x100 + 1)) >> 8;
  lanes = ((lanes & 0x00FF00FF00FF00FF) * (100 * 0x10000 + 1)) >> 16;
  constexpr unsigned kFourLane = 32;
  return (lanes & 0xFFFF) * 10000 + ((lanes >> kFourLane) & 0xFFFF);
}

// When the eight bytes at `at` are all digits, their value as a decimal
// number, in three multiplications instead of eight.
bool takeEightDigits(const char* at, std::uint64_t& value) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;  // the byte lanes below are in little-endian order
  }
  std::uint64_t lanes = 0;
  std::memcpy(&lanes, at, sizeof lanes);
  // A byte below '0' sets its high bit when '0' is taken away, one above
  // '9' when 0x46 is added ('9' + 0x46 is 0x7F), and one with the high
  // bit set in one of the two. The lowest byte that is no digit is always
  // caught: only a byte that is caught itself can carry or borrow into
  // its neighbour.
  constexpr std::uint64_t kAboveNine = 0x4646464646464646;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t values = lanes - kZeroLanes;
  if (((lanes + kAboveNine) | values) & kHighBits) {
    return false;
  }
  value = eightDigitsValue(values);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading rules
//
// Each rule is written once, as a scanner over the bytes that the input
// window holds. The console hands it those bytes; the scanner consumes what
// it has decided on and either ends with a verdict or asks for more, and is
// then handed the bytes it left together with the new ones, and goes on in
// the stage where it stopped. `atEnd` tells it that no more will come, so it
// must decide on what it has. A scanner leaves unconsumed whatever may still
// turn out not to belong to its value (a sign before a missing digit, an
// exponent letter), so nothing is ever put back. The byte at the end of
// what it is handed is the window's end mark, neither a blank nor a digit:
// a loop over blanks or digits may run into it, and a scanner then tells
// the end from a real byte by its place.

namespace {

enum class Verdict {
  kNeedMore,  // undecided: the held bytes end within the value
  kTaken,     // the value is read
  kRefused,   // the input is no such value
  kRanOut,    // the input ended before the value began, or within it
};

struct Step {
  const char* consumedTo;
  Verdict verdict;
};

Step undecided(const char* at, bool atEnd, Verdict atTheEnd) {
  return {at, atEnd ? atTheEnd : Verdict::kNeedMore};
}

// White space, then one byte.
class CharRule {
 public:
  explicit CharRule(char& target) : target(target) {}

  Step scan(const char* at, const char* end, bool atEnd) {
    at = skipBlanks(at);
    if (at == end) {
      return undecided(at, atEnd, Verdict::kRanOut);
    }
    target = *at;
    return {at + 1, Verdict::kTaken};
  }

 private:
  char& target;
};

// White space; an optional sign and white space after it; decimal digits,
// taken up to the first non-digit however many there are.
class IntRule {
 public:
  explicit IntRule(std::int32_t& target) : target(target) {}

  Step scan(const char* at, const char* end, bool atEnd) {
    switch (stage) {
      case Stage::kBlanks:
        at = skipBlanks(at);
        if (!isSign(*at)) {
          return firstDigit(at, end, atEnd);
        }
        negative = *at++ == '-';
        stage = Stage::kBlanksAfterSign;
        [[fallthrough]];
      case Stage::kBlanksAfterSign:
        return firstDigit(skipBlanks(at), end, atEnd);
      case Stage::kDigits:
        break;
    }
    return digits(at, end, atEnd);
  }

 private:
  enum class Stage { kBlanks, kBlanksAfterSign, kDigits };
  // The magnitude saturates just past the range, so that any number of
  // digits is consumed; below it, even eight more digits fit into 64 bits.
  static constexpr std::uint64_t kBeyondRange = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kTenToTheEighth = 100'000'000;

  // The end mark is neither a sign nor a digit: the held bytes' end is
  // told apart only from a byte that does not begin the number.
  Step firstDigit(const char* at, const char* end, bool atEnd) {
    if (!isDigit(*at)) {
      return at == end ? undecided(at, atEnd, Verdict::kRanOut) : Step{at, Verdict::kRefused};
    }
    stage = Stage::kDigits;
    return digits(at, end, atEnd);
  }

  // Eight digits at a time, as in an account number, then one at a time.
  // Both loops stop at the window's end mark, which is no digit: eight
  // bytes that reach it are not eight digits, and the window lets them be
  // loaded.
  Step digits(const char* at, const char* end, bool atEnd) {
    std::uint64_t eight = 0;
    while (takeEightDigits(at, eight)) {
      magnitude = std::min(magnitude * kTenToTheEighth + eight, kBeyondRange);
      at += kEightDigits;
    }
    for (; isDigit(*at); ++at) {
      magnitude =
          std::min(magnitude * 10 + static_cast<std::uint64_t>(digitValue(*at)), kBeyondRange);
    }
    if (at == end && !atEnd) {
      return {at, Verdict::kNeedMore};
    }
    return {at, narrowToInt32(negative, magnitude, target) ? Verdict::kTaken : Verdict::kRefused};
  }

  std::int32_t& target;
  Stage stage = Stage::kBlanks;
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// White space; an optional sign; digits with at most one decimal separator,
// at least one digit; an optional exponent: a letter, an optional sign and
// digits. Each part is handed to `number` as it is taken.
class FloatRule {
 public:
  FloatRule(float& target, DecimalNumber& number) : target(target), number(number) {
    number.clear();
  }

  // Nearly every number lies whole in the bytes held, so the first stage
  // is tested first, on its own.
  Step scan(const char* at, const char* end, bool atEnd) {
    if (stage == Stage::kBlanks) [[likely]] {
      at = skipBlanks(at);
      if (at == end) {
        return undecided(at, atEnd, Verdict::kRanOut);
      }
      stage = Stage::kStart;
    }
    switch (stage) {
      case Stage::kBlanks:  // not after the test above
      case Stage::kStart:
        return start(at, end, atEnd);
      case Stage::kWhole:
      case Stage::kFraction:
        return mantissa(at, end, atEnd);
      case Stage::kExponent:
        break;
    }
    return exponent(at, end, atEnd);
  }

 private:
  enum class Stage { kBlanks, kStart, kWhole, kFraction, kExponent };
  static constexpr char kNoSign = '\0';

  // A sign and a separator count only once a digit follows them. The end
  // mark is neither of the three: the held bytes' end is told apart only
  // where no digit came.
  Step start(const char* at, const char* end, bool atEnd) {
    const char* digit = at;
    if (isSign(*digit)) {
      ++digit;
    }
    const bool separator = isDecimalSeparator(*digit);
    if (separator) {
      ++digit;
    }
    if (!isDigit(*digit)) {
      return digit == end ? undecided(at, atEnd, Verdict::kRanOut) : Step{at, Verdict::kRefused};
    }
    if (isSign(*at)) {
      number.takeSign(*at);
    }
    if (separator) {
      number.takeDecimalPoint();
    }
    stage = separator ? Stage::kFraction : Stage::kWhole;
    return mantissa(digit, end, atEnd);
  }

  // Digits with the separator among them once; then perhaps an exponent,
  // which counts only once a digit follows its letter. The end mark is no
  // separator, letter, sign or digit: the held bytes' end is told apart
  // only where the number may go on. Always inline: out of line, the rule
  // and the number go through memory for every part of an amount.
  [[gnu::always_inline]] Step mantissa(const char* at, const char* end, bool atEnd) {
    at = takeDigits(at);
    if (stage == Stage::kWhole && isDecimalSeparator(*at)) {
      number.takeDecimalPoint();
      stage = Stage::kFraction;
      at = takeDigits(at + 1);
    }
    if (!isExponentLetter(*at)) {
      return at == end && !atEnd ? Step{at, Verdict::kNeedMore} : taken(at);
    }
    const char* digit = at + 1;
    if (isSign(*digit)) {
      ++digit;
    }
    if (!isDigit(*digit)) {
      return digit == end && !atEnd ? Step{at, Verdict::kNeedMore} : taken(at);
    }
    number.takeExponent(isSign(at[1]) ? at[1] : kNoSign);
    stage = Stage::kExponent;
    return exponent(digit, end, atEnd);
  }

  // Always inline, as the mantissa's scan, for the same reason.
  [[gnu::always_inline]] Step exponent(const char* at, const char* end, bool atEnd) {
    const char* const digits = at;
    at = skipDigits(at);
    number.takeExponentDigits(digits, at);
    if (at == end && !atEnd) {
      return {at, Verdict::kNeedMore};
    }
    return taken(at);
  }

  // Up to the first byte that is no digit, the end mark at the latest.
  static const char* skipDigits(const char* at) {
    while (isDigit(*at)) {
      ++at;
    }
    return at;
  }

  // The window's end mark stops the run at the end of the held bytes.
  const char* takeDigits(const char* at) { return number.takeDigits(at); }

  Step taken(const char* at) {
    target = static_cast<float>(decimalValue(number));
    return {at, Verdict::kTaken};
  }

  float& target;
  DecimalNumber& number;
  Stage stage = Stage::kBlanks;
};

// The first line feed in [at, limit), or `limit`; `limit` lies within the
// held bytes or at their end.
const char* findLineFeed(const char* at, const char* limit) {
  const void* const lineFeed = std::memchr(at, kLineFeed, static_cast<std::size_t>(limit - at));
  return lineFeed != nullptr ? static_cast<const char*>(lineFeed) : limit;
}

// Everything up to the line break, at most kLineCapacity characters; "\r\n"
// is one line break, a lone '\r' a character of the line.
class LineRule {
 public:
  explicit LineRule(std::string& line) : line(line) {}

  Step scan(const char* at, const char* end, bool atEnd) {
    const std::size_t room = kLineCapacity - line.size();
    const auto held = static_cast<std::size_t>(end - at);
    // The line break may follow the last character that fits, and the
    // '\n' of a "\r\n" one byte later still.
    const char* const searched = at + std::min(held, room + 2);
    const char* const lineFeed = findLineFeed(at, searched);
    if (lineFeed != searched) {
      const bool crlf = lineFeed != at && lineFeed[-1] == kCarriageReturn;
      const auto length = static_cast<std::size_t>(lineFeed - at) - (crlf ? 1 : 0);
      if (length <= room) {
        line.append(at, length);
        return {lineFeed + 1, Verdict::kTaken};
      }
    } else if (held <= room) {
      // All of it belongs to the line, except a '\r' that may yet turn out
      // to begin a "\r\n".
      const bool crMayBeginBreak = !atEnd && held != 0 && end[-1] == kCarriageReturn;
      const char* const textEnd = crMayBeginBreak ? end - 1 : end;
      line.append(at, static_cast<std::size_t>(textEnd - at));
      return undecided(textEnd, atEnd, line.empty() ? Verdict::kRanOut : Verdict::kTaken);
    } else if (held == room + 1 && at[room] == kCarriageReturn && !atEnd) {
      line.append(at, room);
      return {at + room, Verdict::kNeedMore};
    }
    line.append(at, room);
    return {at + room, Verdict::kRefused};  // longer than the line
  }

 private:
  std::string& line;
};

// Input through the next line break, at most `most` bytes. A '\r' is a
// byte like any other, except as the last byte within the limit: a '\n'
// right after it is taken too, so that "\r\n" is never split.
class DiscardRule {
 public:
  explicit DiscardRule(std::size_t most) : left(most) {}

  Step scan(const char* at, const char* end, bool atEnd) {
    // The line feed is tested first: after a menu choice or a field it is
    // nearly always the first byte held. It is also the '\n' of a "\r\n"
    // whose '\r' used up the limit. The end mark is no line feed, so the
    // held bytes' end is asked for only after it.
    for (;; ++at) {
      if (*at == kLineFeed) {
        return {at + 1, Verdict::kTaken};
      }
      if (at == end) {
        return undecided(at, atEnd, Verdict::kTaken);
      }
      if (left == 0) {
        return {at, Verdict::kTaken};  // a '\r' used up the limit
      }
      if (--left == 0 && *at != kCarriageReturn) {
        return {at + 1, Verdict::kTaken};
      }
    }
  }

 private:
  // Bytes still to be thrown away; none once a '\r' has used up the limit,
  // which is the only way the limit ends without a verdict.
  std::size_t left;
};

}  // namespace

// Marked inline, so that the compiler inlines the discard after every menu
// choice and field, which it keeps out of line as too big otherwise.
template <typename Rule>
inline bool Console::read(Rule rule) {
  bool atEnd = false;
  for (;;) {
    const Step step = rule.scan(window.begin(), window.end(), atEnd);
    window.consumeTo(step.consumedTo);
    switch (step.verdict) {
      case Verdict::kNeedMore:
        atEnd = !takeMoreInput();
        break;
      case Verdict::kTaken:
        return true;
      case Verdict::kRefused:
        return fail(false);
      case Verdict::kRanOut:
        return fail(true);
    }
  }
}

bool Console::takeMoreInput() {
  if (!window.canFillAtOnce()) {
    flush();  // about to wait for the clerk
  }
  return window.fill();
}

bool Console::takeHeldKeyPress(KeyPress& key) {
  while (!window.empty() || (window.canFillAtOnce() && window.fill())) {
    const auto byte = static_cast<unsigned char>(*window.begin());
    window.consume(1);
    if (key.add(byte)) {
      return true;
    }
  }
  return false;
}

bool Console::fail(bool becauseOfEnd) {
  failed = true;
  if (becauseOfEnd) {
    ranOutOfInput = true;
  }
  return false;
}

// A failed console is the rare case: the read itself is laid out where
// the test falls through, and runs on into the discard or the test that
// follows it, without a jump back.
bool Console::readChar(char& c) {
  if (failed) [[unlikely]] {
    return false;
  }
  return read(CharRule(c));
}

bool Console::readInt(std::int32_t& value) {
  if (failed) [[unlikely]] {
    return false;
  }
  return read(IntRule(value));
}

bool Console::readFloat(float& value) {
  return !failed && read(FloatRule(value, decimalNumber));
}

bool Console::readLine(std::string& line) {
  line.clear();
  return !failed && read(LineRule(line));
}

void Console::discardLineBeyondItsStart() {
  read(DiscardRule(kDiscardLimit));
}

void Console::discardWholeLine() {
  if (!failed) {
    read(DiscardRule(static_cast<std::size_t>(-1)));
  }
}

// ---------------------------------------------------------------------------
// Output rules

Console::Console(std::istream& in, std::ostream& out, const Terminal& terminal)
    : window(*in.rdbuf()), output(*out.rdbuf()), terminal(terminal) {}

Console::~Console() {
  flush();
}

void Console::writeInt(std::int64_t value) {
  char* const text = output.room(kLongestIntText);
  output.commit(formatInt(value, text));
}

void Console::writeAmount(float value) {
  output.commit(formatAmount(value, output.room(kLongestAmountText)));
}

}  // namespace konto
