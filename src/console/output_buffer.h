// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <streambuf>
#include <string_view>
#include <vector>

#include "console/text_copy.h"

namespace konto {

// Output held back before it goes to the output stream's buffer. Appending
// here instead of calling into the stream buffer for every text keeps the
// many small texts of a screen cheap. Nothing is delivered by itself but
// what no longer fits.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::streambuf& sink);

  // Inlined where a fixed text is written, the copy of a text of known
  // length needs no call. Always: left to the compiler, the menus' writes
  // became calls once the program grew (the server store), at some 5% of a
  // scripted session's instructions.
  [[gnu::always_inline]] void append(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(storageEnd - textEnd)) {
      appendAfterDelivering(text);
      return;
    }
    copyText(textEnd, text);
    textEnd += text.size();
  }

  // Room for `size` bytes (at most the buffer's size) at the end of the held
  // text, delivering first when there is not enough; the writer then hands
  // the end of what it wrote to commit().
  char* room(std::size_t size) {
    if (size > static_cast<std::size_t>(storageEnd - textEnd)) {
      deliver();
    }
    return textEnd;
  }
  void commit(char* end) { textEnd = end; }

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
  std::vector<char> storage;
  // The held text is [storage.data(), textEnd); the room after it ends at
  // storageEnd.
  char* textEnd;
  char* storageEnd;
};

}  // namespace konto
