#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/terminal.h"

namespace konto {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
// The bank menu's ö: ISO 8859-1, or UTF-8 where the terminal says so.
constexpr std::string_view kLatin1Oe = "\xF6";
constexpr std::string_view kUtf8Oe = "\xC3\xB6";

bool isBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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

}  // namespace

Console::Console(std::istream& in, std::ostream& out, Terminal* terminal)
    : input(in.rdbuf()), output(out.rdbuf()), terminal(terminal), window(kWindowSize) {}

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

void Console::putBack(int byte) {
  pushed[pushedCount++] = byte;
}

int Console::skipBlanks() {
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

bool Console::readChar(char& c) {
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
  int c = skipBlanks();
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
  while (isDigit(c)) {
    takeByte();
    if (magnitude < kBeyondRange) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    c = peekByte();
  }
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) {
    return fail(false);
  }
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
  return true;
}

bool Console::readFloat(float& value) {
  if (failed) {
    return false;
  }
  int c = skipBlanks();
  // The number in the form strtod takes: '.' as the separator.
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
      text.push_back(static_cast<char>(c));
    } else {
      haveSeparator = true;
      text.push_back('.');
      if (!haveDigit) {
        consumed[consumedCount++] = c;
      }
    }
    takeByte();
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
  value = static_cast<float>(std::strtod(text.c_str(), nullptr));
  return true;
}

bool Console::readLine(std::string& line) {
  line.clear();
  if (failed) {
    return false;
  }
  for (;;) {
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

void Console::discard(std::size_t limit) {
  if (failed) {
    return;
  }
  for (std::size_t count = 0; count < limit; ++count) {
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

void Console::discardLine() {
  discard(kDiscardLimit);
}

void Console::discardWholeLine() {
  discard(static_cast<std::size_t>(-1));
}

bool Console::nextIsBlankOrEnd() {
  const int c = peekByte();
  return c == kEnd || isBlank(c);
}

void Console::write(std::string_view text) {
  output->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void Console::writeInt(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void Console::writeAmount(double value) {
  write(formatAmount(value, notation));
}

void Console::flush() {
  output->pubsync();
}

std::string_view Console::letterOe() const {
  return terminal != nullptr && terminal->writesUtf8() ? kUtf8Oe : kLatin1Oe;
}

std::string formatAmount(double value, Notation notation) {
  if (std::isinf(value)) {
    return value < 0 ? "-Infinity" : "Infinity";
  }
  if (std::isnan(value)) {
    return std::signbit(value) ? "-NaN" : "NaN";
  }
  // The widest fixed text of a double has 309 integer digits.
  char text[400];
  const char* format = notation == Notation::kDefault ? "%g" : "%.2f";
  const int length = std::snprintf(text, sizeof text, format, value);
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace konto
