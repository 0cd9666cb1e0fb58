// SPDX-License-Identifier: MIT
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string_view>

namespace konto {

// Output held back before it goes to the output stream's buffer. Appending
// here instead of calling into the stream buffer for every text keeps the
// many small texts of a screen cheap. Nothing is delivered by itself but
// what no longer fits.
class OutputBuffer {
 public:
  // Most output held back before it goes to the sink. Into a pipe, each
  // delivery may hand the processor to the reader and back; a large buffer
  // and the wide pipe that the terminal layer asks for let the two take
  // turns seldom.
  static constexpr std::size_t kBufferSize = 256 * 1024;

  explicit OutputBuffer(std::streambuf& sink);

  // Inlined where a fixed text is written, the copy of a text of known
  // length needs no call.
  void append(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(storageEnd - textEnd)) {
      appendAfterDelivering(text);
      return;
    }
    std::memcpy(textEnd, text.data(), text.size());
    textEnd += text.size();
  }

  // Room for `size` bytes (at most the buffer's size) at the end of the held
  // text, delivering first when there is not enough; the writer then hands
  // the end of what it wrote, within that room, to commit().
  char* room(std::size_t size) {
    assert(size <= kBufferSize);
    if (size > static_cast<std::size_t>(storageEnd - textEnd)) {
      deliver();
    }
    return textEnd;
  }
  void commit(char* end) {
    assert(textEnd <= end && end <= storageEnd);
    textEnd = end;
  }

  // Hands the held text to the sink, without syncing it.
  void deliver();
  // Delivers and syncs the sink.
  void flush();

 private:
  // The append of a text that does not fit behind the held text: once in
  // 256 KiB of output. Marked cold so that it stays out of line and append
  // stays small enough for the compiler to inline at most of its calls.
  [[gnu::cold]] void appendAfterDelivering(std::string_view text);

  std::streambuf& sink;
  // Not initialized: only what is written is read.
  std::unique_ptr<char[]> storage;
  // The held text is [storage.get(), textEnd); the room after it ends at
  // storageEnd.
  char* textEnd;
  char* storageEnd;
};

}  // namespace konto
