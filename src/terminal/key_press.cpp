// SPDX-License-Identifier: MIT
#include "terminal/key_press.h"

namespace konto {

namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kControlSequenceIntroducer = '[';
constexpr unsigned char kSingleShiftThree = 'O';
// A control sequence ends with its final byte, one of these.
constexpr unsigned char kFirstFinalByte = 0x40;
constexpr unsigned char kLastFinalByte = 0x7E;
// A control sequence longer than this is not a key; stop collecting.
constexpr int kLongestControlSequence = 32;
// The bytes that begin a UTF-8 character of two, three or four bytes.
constexpr unsigned char kFirstUtf8Lead = 0xC2;
constexpr unsigned char kFirstThreeByteLead = 0xE0;
constexpr unsigned char kFirstFourByteLead = 0xF0;
constexpr unsigned char kLastUtf8Lead = 0xF4;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;

}  // namespace

bool KeyPress::add(unsigned char byte) {
  empty = false;
  switch (state) {
    case State::kStart:
      if (byte == kEscape) {
        state = State::kEscape;
        return false;
      }
      if (byte >= kFirstUtf8Lead && byte <= kLastUtf8Lead) {
        utf8BytesLeft = byte >= kFirstFourByteLead ? 3 : byte >= kFirstThreeByteLead ? 2 : 1;
        state = State::kUtf8;
        return false;
      }
      return true;
    case State::kEscape:
      if (byte == kControlSequenceIntroducer) {
        state = State::kControlSequence;
        sequenceBytesLeft = kLongestControlSequence;
        return false;
      }
      if (byte == kSingleShiftThree) {
        state = State::kSingleShift;
        return false;
      }
      return true;  // Alt with a key, or Escape twice
    case State::kControlSequence:
      // Parameter and intermediate bytes go on; a final byte ends it.
      return (byte >= kFirstFinalByte && byte <= kLastFinalByte) || --sequenceBytesLeft == 0;
    case State::kSingleShift:
      return true;
    case State::kUtf8:
      return (byte & kContinuationMask) != kContinuationBits || --utf8BytesLeft == 0;
  }
  return true;
}

}  // namespace konto
