// SPDX-License-Identifier: MIT
#include "console/output_buffer.h"

namespace konto {

// Passes held text to the sink in order and empties the block by moving textEnd back to its start,
// keeping the storage for reuse.
OutputBuffer::OutputBuffer(std::streambuf& sink)
    : sink(sink),
      storage(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      textEnd(storage.get()),
      storageEnd(storage.get() + kBufferSize) {}

void OutputBuffer::deliver() {
  const auto size = static_cast<std::streamsize>(textEnd - storage.get());
  if (size > 0) {
    sink.sputn(storage.get(), size);
  }
  textEnd = storage.get();
}

void OutputBuffer::appendAfterDelivering(std::string_view text) {
  deliver();
  // A text of exactly 262144 bytes also goes straight through, so the append below always fits and
  // never calls back here.
  if (text.size() >= kBufferSize) {
    sink.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  append(text);  // fits now
}

void OutputBuffer::flush() {
  deliver();
  sink.pubsync();
}

}  // namespace konto
