// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "console/characters.h"
#include "console/input_window.h"
#include "console/number_lines.h"
#include "console/number_text.h"
#include "console/output_buffer.h"
#include "console/text_copy.h"
#include "terminal/key_press.h"
#include "terminal/terminal.h"

namespace konto {

// Longest line that a line read stores; the buffer holds one byte more.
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

  // For hints to whoever prepares for what later reads will bring: hands
  // each number that stands alone on a line of the input already held, as
  // kLeastDigits to ten decimal digits in the signed 32-bit range followed
  // by the line break, to `expect`. Looks at the whole lines that no
  // earlier call looked at and that end within `reach` bytes of the next
  // unread byte, or up to kLineLookReach - 1 bytes beyond; but only once
  // fewer than a quarter of those `reach` bytes have been looked at, so
  // that each look covers many lines at once. Consumes nothing, never
  // waits and ignores the failed state: what the reads take stays theirs
  // to decide.
  template <typename Expect>
  void previewNumberLines(std::size_t reach, Expect&& expect);
  // Whether previewNumberLines(reach, ...) would look now. Inline, for the
  // callers that keep the look itself out of line: most calls have nothing
  // to do.
  bool previewDue(std::size_t reach) const {
    const char* const at = previewedEnd();
    return static_cast<std::size_t>(at - window.begin()) < reach / kPreviewAgainBelow &&
           at != window.end();
  }

  // For the reads of an account number: when the next unread bytes are a
  // line that a look (previewNumberLines) found to hold a number, and no
  // read has failed or met the end of the input, consumes the line and
  // gives its number, as readInt, nextIsBlankOrEnd, resetError and
  // discardLine one after the other would with such a line. False
  // otherwise, with nothing consumed. The look has taken the line's digits
  // apart already, so such a read need not do it again. Inline up to the
  // first test, which is all that a console without looks ever does.
  bool takeNumberLineLookedAt(std::int32_t& number) {
    return lookedAtBegin != lookedAtEnd && takeLookedAtLine(number);
  }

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

  [[gnu::always_inline]] void write(std::string_view text) { output.append(text); }
  void writeInt(std::int64_t value);
  void writeAmount(float value);
  void flush() { output.flush(); }

  // Writes one text after the other, as the console's writes do, into room
  // reserved once for all of them: at most `longest` bytes, which the writer
  // must not exceed. One test for room instead of one for each text, and
  // the end of what was written kept in a register, where after each copy
  // into the buffer the compiler would load it again. For the parts of a
  // screen whose longest text is known.
  class TextRun {
   public:
    TextRun(Console& console, std::size_t longest)
        : output(console.output), at(output.room(longest)) {}
    ~TextRun() { output.commit(at); }
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;

    [[gnu::always_inline]] void write(std::string_view text) {
      copyText(at, text);
      at += text.size();
    }
    void writeInt(std::int64_t value) { at = formatInt(value, at); }
    void writeAmount(float value) { at = formatAmount(value, at); }

   private:
    OutputBuffer& output;
    char* at;
  };

  const Terminal& getTerminal() const { return terminal; }
  // The letter ö in the console's encoding.
  std::string_view letterOe() const { return terminal.letterOe(); }

 private:
  // Runs one reading rule over the input window until it has decided,
  // taking in more input whenever it asks; true when it took a value.
  template <typename Rule>
  bool read(Rule rule);
  // Where the last look at the held bytes stopped, or their start.
  const char* previewedEnd() const {
    const std::uint64_t readAt = window.position();
    return previewedTo > readAt ? window.begin() + (previewedTo - readAt) : window.begin();
  }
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
  // Where previewNumberLines() stopped, as a place in the input.
  std::uint64_t previewedTo = 0;

  // A number line that a look found and the reads have not yet passed.
  struct LookedAtLine {
    // Where its first digit lies in the input.
    std::uint64_t start;
    // With its line break.
    std::uint32_t length;
    std::int32_t number;
  };
  // Room for the number lines, of kLeastDigits + 1 bytes or more, of 1,536
  // bytes ahead of the next unread byte, more than the dialogs' looks
  // reach; a power of two.
  static constexpr std::size_t kLookedAtLines = 256;
  // A look is due once fewer than the reach divided by this of the bytes
  // ahead have been looked at.
  static constexpr std::size_t kPreviewAgainBelow = 4;
  // takeNumberLineLookedAt() once some line is recorded.
  bool takeLookedAtLine(std::int32_t& number);
  // The recorded lines, in input order: those from lookedAtBegin up to
  // lookedAtEnd, both counting on past the end of the array, which they
  // take round.
  LookedAtLine lookedAt[kLookedAtLines];
  std::size_t lookedAtBegin = 0;
  std::size_t lookedAtEnd = 0;
};

// Each look costs a little besides its stretches of bytes: its start, and
// the stretch it ends in, which the next look takes again. One look over
// three quarters of the reach costs less than one after every read, which
// would cover a few lines each: on a scripted session of a million
// accounts with scattered numbers, looks over three quarters took 0.987 of
// the time of looks over half (81 runs of each in turns), looks over seven
// eighths 0.996.
template <typename Expect>
void Console::previewNumberLines(std::size_t reach, Expect&& expect) {
  static_assert(kLineLookReach <= InputWindow::kWordReach,
                "a look at lines loads a stretch of bytes at once from any held byte");
  if (!previewDue(reach)) {
    return;
  }
  const char* at = previewedEnd();
  const std::size_t left = reach - static_cast<std::size_t>(at - window.begin());
  // The lines it tells are recorded for the reads, through locals that
  // stand for the members: the compiler could not keep the members in
  // registers across the stores into the records, and with one value fewer
  // to keep it needs to spill fewer. `recordedLimit` is where the records
  // run out of room; a held byte's place in the input is its address plus
  // `base`, in unsigned arithmetic.
  const std::uint64_t base =
      window.position() -
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window.begin()));
  const std::size_t recordedLimit = lookedAtBegin + kLookedAtLines;
  std::size_t recordedEnd = lookedAtEnd;
  LookedAtLine* const records = lookedAt;
  // Without room a line is left out: its read then takes the digits apart
  // itself.
  at = lookAtNumberLines(
      at, left, window.end(), [&](std::int32_t number, const char* line, std::size_t length) {
        if (recordedEnd < recordedLimit) {
          records[recordedEnd % kLookedAtLines] = {base + reinterpret_cast<std::uintptr_t>(line),
                                                   static_cast<std::uint32_t>(length), number};
          ++recordedEnd;
        }
        expect(number);
      });
  lookedAtEnd = recordedEnd;
  previewedTo = window.position() + static_cast<std::uint64_t>(at - window.begin());
}

}  // namespace konto
