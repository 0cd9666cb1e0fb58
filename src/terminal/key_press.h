// SPDX-License-Identifier: MIT
#pragma once

namespace konto {

// Collects the bytes of one key press: a single byte, a UTF-8 character, or
// an escape sequence such as an arrow key (ESC [ A) or a function key
// (ESC O P). Free of I/O, so that the decoding is tested without a terminal;
// the terminal layer feeds it the bytes it reads, the console those it
// already holds.
class KeyPress {
 public:
  // Takes the next byte; true once the key press is complete.
  bool add(unsigned char byte);
  // No byte of the key press has come yet.
  bool isEmpty() const { return empty; }

 private:
  enum class State { kStart, kEscape, kControlSequence, kSingleShift, kUtf8 };
  State state = State::kStart;
  // Continuation bytes still due to complete a UTF-8 character.
  int utf8BytesLeft = 0;
  // Bytes a control sequence may still take before it is cut off.
  int sequenceBytesLeft = 0;
  bool empty = true;
};

}  // namespace konto
