#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace konto {

class KeyPress;
class Terminal;

// How amounts are printed: "%g" with six significant digits, or fixed with
// two decimals once a customer's screen has been prepared.
enum class Notation { kDefault, kFixedTwoDecimals };

// Longest line that a line read stores; the buffer holds one byte more.
inline constexpr std::size_t kLineBufferSize = 80;
inline constexpr std::size_t kLineCapacity = kLineBufferSize - 1;

// Most characters that discardLine throws away, the line break included.
inline constexpr std::size_t kDiscardLimit = 80;

// The clerk's console: reading and output rules over a pair of streams.
//
// Reading works byte by byte on what the input stream's buffer delivers; the
// console takes those bytes over as they arrive and must be the stream's
// only reader. A read that fails leaves the console failed: every later read
// and discard does nothing, and a line read leaves an empty text, until
// resetError(). A read that fails because the input has run out (nothing, or
// only part of a value, was left) also marks the input as ended; that mark
// is never cleared, since every later read would fail the same way.
//
// Output is buffered in the console itself and reaches the output stream
// when the buffer is full, on flush() and when the console goes away;
// pending output is flushed whenever a read is about to wait for more input,
// so every prompt is visible while the program waits.
class Console {
 public:
  // `terminal` is null when neither stream is a terminal (pipes, files,
  // tests); the console then uses the plain forms of screen control.
  Console(std::istream& in, std::ostream& out, Terminal* terminal = nullptr);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Skips white space, then takes one byte.
  bool readChar(char& c) {
    if (!failed && pushedCount == 0 && next != limit && !isBlank(*next)) {
      c = *next++;
      return true;
    }
    return readCharSlowly(c);
  }
  // Skips white space; optional sign, after which white space is skipped
  // again; then decimal digits. The first non-digit stays unread. A value
  // outside the signed 32-bit range fails after consuming all its digits.
  bool readInt(std::int32_t& value);
  // Skips white space; optional sign; digits with at most one decimal
  // separator ('.' or ','); an optional exponent. An exponent letter without
  // digits is put back; without any mantissa digit everything after the
  // white space is put back. The value is rounded correctly to double and
  // then to single precision, so a value beyond the float range becomes an
  // infinity (never produced otherwise).
  bool readFloat(float& value);
  // Reads up to the line break, which is consumed and not stored; "\r\n"
  // counts as one line break. A longer line stores kLineCapacity characters,
  // fails and leaves the rest unread. End of input with nothing read fails.
  bool readLine(std::string& line);

  // Throws away input through the next line break, at most kDiscardLimit
  // characters. Does nothing while failed; does not reset the error state.
  void discardLine() {
    if (!failed && pushedCount == 0 && next != limit && *next == kLineFeed) {
      ++next;
      return;
    }
    discard(kDiscardLimit);
  }
  // Throws away input through the next line break, however long the line.
  void discardWholeLine();
  void resetError() { failed = false; }
  // The standard input's sync: it discards nothing and changes no state.
  void sync() {}

  // For the key wait: hands the input already read ahead, byte by byte, to
  // `key` until the key press is complete; never waits for more input and
  // ignores the failed state. False when the held bytes run out first;
  // `key` then holds the part taken so far.
  bool takeHeldKeyPress(KeyPress& key);

  bool hasFailed() const { return failed; }
  bool inputEnded() const { return ended; }
  // True when the next byte is white space or the input is at its end;
  // consumes nothing. Used after a number to reject "12abc".
  bool nextIsBlankOrEnd() {
    const int c = peekByte();
    return c == kEnd || isBlank(c);
  }

  void write(std::string_view text) {
    if (text.size() <= static_cast<std::size_t>(pendingEnd - pendingNext)) {
      std::memcpy(pendingNext, text.data(), text.size());
      pendingNext += text.size();
    } else {
      writeSlowly(text);
    }
  }
  void writeInt(std::int64_t value);
  void writeAmount(double value);
  void setNotation(Notation n) { notation = n; }
  void flush();

  Terminal* getTerminal() const { return terminal; }
  // The letter ö in the console's encoding.
  std::string_view letterOe() const;

 private:
  static constexpr int kEnd = -1;
  static constexpr char kLineFeed = '\n';

  // ' ' and '\t', '\n', '\v', '\f', '\r', which follow one another.
  static bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  // Most bytes taken over from the input stream's buffer at a time.
  static constexpr std::size_t kWindowSize = 64 * 1024;
  // Most output held back before it goes to the output stream.
  static constexpr std::size_t kPendingSize = 64 * 1024;

  // The next byte, or kEnd; the common case is a single comparison.
  int peekByte() {
    return pushedCount == 0 && next != limit ? static_cast<unsigned char>(*next) : peekSlowly();
  }
  int takeByte() {
    return pushedCount == 0 && next != limit ? static_cast<unsigned char>(*next++) : takeSlowly();
  }
  int peekSlowly();
  int takeSlowly();
  // Takes over the bytes that the input buffer holds, first waiting for
  // some (pending output flushed) when it holds none. False at the end.
  bool refill();
  // Takes the digits at the front of the window at once, scanning them
  // without going through takeByte; empty while put-back bytes come first.
  std::string_view takeDigitRun();
  void putBack(int byte);
  // Skips white space; returns the first other byte (unread) or kEnd.
  int skipBlanks();
  bool fail(bool becauseOfEnd);
  bool readCharSlowly(char& c);
  void discard(std::size_t most);
  bool readIntSlowly(int c, std::int32_t& value);
  bool readFloatSlowly(int c, float& value);
  // Hands the pending output to the output stream, without syncing it.
  void deliver();
  // The rest of write(), for a text that does not fit into the room left.
  void writeSlowly(std::string_view text);

  std::streambuf* input;
  std::streambuf* output;
  Terminal* terminal;
  Notation notation = Notation::kDefault;
  bool failed = false;
  bool ended = false;
  // Once the input buffer has reported its end it is not asked again: a
  // terminal would otherwise block for more after Ctrl-D.
  bool endSeen = false;
  // Bytes put back by a float read; the last one is read first. They come
  // before the window.
  int pushed[4] = {};
  std::size_t pushedCount = 0;
  // Input taken over from the stream's buffer and not yet read: [next,
  // limit) within `window`. Reading from here instead of calling into the
  // stream buffer for every byte keeps the reader cheap; the console is the
  // input stream's only reader, so nobody misses these bytes.
  std::vector<char> window;
  const char* next = nullptr;
  const char* limit = nullptr;
  // Output not yet handed to the output stream: [pending, pendingNext).
  // Writing here instead of calling into the stream buffer for every text
  // keeps the many small texts of a screen cheap.
  std::vector<char> pending;
  char* pendingNext = nullptr;
  char* pendingEnd = nullptr;
};

// Room for any amount's text: a fixed double has up to 309 integer digits.
inline constexpr std::size_t kAmountTextSize = 400;
using AmountText = std::array<char, kAmountTextSize>;

// An amount as the console prints it: "%g" with six significant digits or
// "%.2f"; infinities and not-a-number as "Infinity" and "NaN", signed.
// Writes the text into `text` and returns its length.
std::size_t formatAmount(double value, Notation notation, AmountText& text);
std::string formatAmount(double value, Notation notation);

// The double nearest to a decimal number in the form the float read
// collects: an optional sign, digits with at most one '.', and an optional
// exponent ('e' or 'E', optional sign, digits). Correctly rounded, exactly
// as strtod does it.
double decimalToDouble(const std::string& text);

}  // namespace konto
