// SPDX-License-Identifier: MIT
#pragma once

// The console room: the clerk's reading and output rules over a pair of
// streams, and the screen's clear and key wait. It knows nothing of
// accounts or dialogs.
//
// What stays true, checked by debug assertions at the seams: the input
// window's held bytes end with its end mark and a word's reach of it after
// them, and a reader consumes only held bytes; the output buffer's text
// never runs past its storage, and a text run writes only within the room
// it reserved. Once a read has failed, nothing is consumed until the error
// is reset; once the input has ended, that stays so.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "console/characters.h"
#include "console/input_window.h"
#include "console/number_text.h"
#include "console/output_buffer.h"
#include "terminal/key_press.h"
#include "terminal/terminal.h"

namespace konto {

// Longest line that a line read stores; the buffer holds one byte more.
// The creation dialog reads a name so, which makes it the longest name an
// account can have: the stores refuse a longer one.
inline constexpr std::size_t kLineBufferSize = 80;
inline constexpr std::size_t kLineCapacity = kLineBufferSize - 1;

// Most characters that discardLine throws away, the line break included.
inline constexpr std::size_t kDiscardLimit = 80;

// The clerk's console: the reading and output rules over a pair of streams.
//
// Reading works on the bytes that the input stream's buffer delivers; the
// console takes them over into its input window as they arrive and must be
// the stream's only reader. A read that fails leaves the console failed:
// every later read and discard does nothing, and a line read leaves an empty
// text, until resetError(). A read that fails because the input has run out
// (nothing, or only part of a value, was left) also marks the input as
// ended; that mark is never cleared, since every later read would fail the
// same way.
//
// Output is collected in the console's output buffer and reaches the output
// stream when the buffer is full, on flush() and when the console goes away;
// pending output is flushed whenever a read is about to wait for more input,
// so every prompt is visible while the program waits.
class Console {
 public:
  // `terminal` tells what the two streams are as terminals; it outlives the
  // console. Without one (pipes, files, tests) the console uses the plain
  // forms of screen control.
  Console(std::istream& in, std::ostream& out, const Terminal& terminal = Terminal::none());
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Skips white space, then takes one byte.
  bool readChar(char& c);
  // Skips white space; optional sign, after which white space is skipped
  // again; then decimal digits. The first non-digit stays unread. A value
  // outside the signed 32-bit range fails after consuming all its digits.
  bool readInt(std::int32_t& value);
  // Skips white space; optional sign; digits with at most one decimal
  // separator ('.' or ','); an optional exponent. An exponent letter without
  // digits stays unread; without any mantissa digit everything after the
  // white space stays unread. The value is rounded correctly to double and
  // then to single precision, so a value beyond the float range becomes an
  // infinity (never produced otherwise).
  bool readFloat(float& value);
  // Reads up to the line break, which is consumed and not stored; "\r\n"
  // counts as one line break. A longer line stores kLineCapacity characters,
  // fails and leaves the rest unread. End of input with nothing read fails.
  bool readLine(std::string& line);

  // Throws away input through the next line break, at most kDiscardLimit
  // characters. Does nothing while failed; does not reset the error state.
  // After a menu choice or a field the line break is nearly always the next
  // byte: that case is taken inline, as the discard's first step.
  void discardLine() {
    if (failed) {
      return;
    }
    if (*window.begin() == kLineFeed) {
      window.consume(1);
      return;
    }
    discardLineBeyondItsStart();
  }
  // Throws away input through the next line break, however long the line.
  void discardWholeLine();
  void resetError() { failed = false; }
  // Ends the reading for good, as the end of the input does: every menu
  // and dialog returns without reading on. For a run that must stop.
  void endInput() {
    failed = true;
    ranOutOfInput = true;
  }

  // For the key wait: hands the input already read ahead, byte by byte, to
  // `key` until the key press is complete; never waits for more input and
  // ignores the failed state. False when the held bytes run out first;
  // `key` then holds the part taken so far.
  bool takeHeldKeyPress(KeyPress& key);

  bool hasFailed() const { return failed; }
  bool inputEnded() const { return ranOutOfInput; }
  // True when the next byte is white space or the input is at its end;
  // consumes nothing. Used after a number to reject "12abc". The window's
  // end mark is no blank, so a blank is found before asking whether a byte
  // is held at all: after a number one nearly always is. Inline, as the
  // reads that it follows.
  bool nextIsBlankOrEnd() {
    if (isBlank(*window.begin())) {
      return true;
    }
    if (!window.empty()) {
      return false;
    }
    return !takeMoreInput() || isBlank(*window.begin());
  }

  void write(std::string_view text) { output.append(text); }
  void writeInt(std::int64_t value);
  void writeAmount(float value);
  void flush() { output.flush(); }

  // Writes one text after the other, as the console's writes do, into room
  // reserved once for all of them: at most `longest` bytes. One test for
  // room instead of one for each text, and the end of what was written kept
  // in a register, where after each copy into the buffer the compiler would
  // load it again. For the parts of a screen whose longest text is known:
  // `longest` adds up the texts' sizes, kLongestIntText for each integer and
  // kLongestAmountText for each amount. Every write checks that it stays
  // within the room, as a debug assertion, so that a wrong sum fails at the
  // write that goes beyond it, wherever the buffer stands.
  class TextRun {
   public:
    TextRun(Console& console, std::size_t longest)
        : output(console.output), at(output.room(longest)), end(at + longest) {}
    ~TextRun() { output.commit(at); }
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;

    [[gnu::always_inline]] void write(std::string_view text) {
      assert(text.size() <= left() && "a text run writes beyond the room it reserved");
      std::memcpy(at, text.data(), text.size());
      at += text.size();
    }
    void writeInt(std::int64_t value) {
      assert(kLongestIntText <= left() && "a text run writes beyond the room it reserved");
      at = formatInt(value, at);
    }
    void writeAmount(float value) {
      assert(kLongestAmountText <= left() && "a text run writes beyond the room it reserved");
      at = formatAmount(value, at);
    }

   private:
    std::size_t left() const { return static_cast<std::size_t>(end - at); }

    OutputBuffer& output;
    char* at;
    char* const end;
  };

  const Terminal& getTerminal() const { return terminal; }
  // The letter ö in the console's encoding.
  std::string_view letterOe() const { return terminal.letterOe(); }

 private:
  // Runs one reading rule over the input window until it has decided,
  // taking in more input whenever it asks; true when it took a value.
  template <typename Rule>
  bool read(Rule rule);
  // discardLine() where the next byte is no line feed.
  void discardLineBeyondItsStart();
  // Adds input to the window, flushing the pending output first when that
  // means waiting. False at the end of the input. Once per 64 KiB of a
  // script: cold, so that the reads keep their registers for the bytes held.
  [[gnu::cold]] bool takeMoreInput();
  // A read that fails: in a script once, at its end, unless it was typed
  // wrong. Cold, as taking in more input, for the same reason.
  [[gnu::cold]] bool fail(bool becauseOfEnd);

  InputWindow window;
  OutputBuffer output;
  const Terminal& terminal;
  bool failed = false;
  // A read failed because the input had run out.
  bool ranOutOfInput = false;
  // The float read's number as it is collected, kept to reuse its storage.
  DecimalNumber decimalNumber;
};

}  // namespace konto
