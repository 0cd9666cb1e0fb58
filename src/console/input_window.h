// SPDX-License-Identifier: MIT
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string_view>

namespace konto {

// The bytes that the console has taken over from its input stream's buffer
// and not yet consumed. Reading from here instead of calling into the stream
// buffer for every byte keeps the readers cheap; whoever owns the window
// must be the stream's only reader, so nobody misses these bytes.
//
// A reader looks at held(), consumes what it has decided on, and calls
// fill() when it needs to see more: the bytes still held stay in front of
// the new ones.
class InputWindow {
 public:
  explicit InputWindow(std::streambuf& source);

  // The byte right after the held bytes, always there: no digit, so that
  // a scan for digits stops at the end without a test of its own.
  static constexpr char kEndMark = '\0';
  // So many bytes may be loaded at once from any held byte or the end
  // mark: the storage reaches that far. Only the bytes up to the end mark
  // are input; a reader that takes a word must stop at the mark within it.
  static constexpr std::size_t kWordReach = 8;

  // The held bytes, in input order.
  const char* begin() const { return unreadBegin; }
  const char* end() const { return unreadEnd; }
  std::string_view held() const {
    return {unreadBegin, static_cast<std::size_t>(unreadEnd - unreadBegin)};
  }
  bool empty() const { return unreadBegin == unreadEnd; }

  // Consumes the held bytes up to `to`, which lies within held().
  void consumeTo(const char* to) {
    assert(unreadBegin <= to && to <= unreadEnd);
    unreadBegin = to;
  }
  void consume(std::size_t count) { consumeTo(unreadBegin + count); }

  // True when fill() would not wait: the source holds bytes, or it has
  // reported its end.
  bool canFillAtOnce() const;
  // Adds what the source's buffer holds behind the held bytes, first waiting
  // for some when it holds none. False at the end of the input, which is
  // then remembered: a terminal would otherwise block for more after Ctrl-D.
  bool fill();

 private:
  // Up to `most` bytes of the source into `to`, as many as its buffer
  // holds, after waiting for some when it holds none; 0 at its end.
  std::size_t takeBuffered(char* to, std::size_t most);
  // The end mark at `end`, and the rest of a word's reach filled with it, so
  // that a word loaded at the mark holds no byte left undefined.
  static void markEnd(char* end) { std::memset(end, kEndMark, kWordReach); }

  std::streambuf& source;
  // Once the source has reported its end it is not asked again.
  bool sourceAtEnd = false;
  // Room for `room` held bytes, then the end mark and the rest of a word's
  // reach beyond it; not initialized beyond the held bytes and that word.
  std::unique_ptr<char[]> storage;
  std::size_t room;
  // The held bytes: [unreadBegin, unreadEnd) within `storage`.
  const char* unreadBegin = nullptr;
  const char* unreadEnd = nullptr;
};

}  // namespace konto
