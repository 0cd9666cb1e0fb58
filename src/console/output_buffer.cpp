#include "console/output_buffer.h"

namespace konto {

namespace {

// Most output held back before it goes to the sink.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

OutputBuffer::OutputBuffer(std::streambuf& sink)
    : sink(sink),
      storage(kBufferSize),
      textEnd(storage.data()),
      storageEnd(storage.data() + storage.size()) {}

void OutputBuffer::deliver() {
  const auto size = static_cast<std::streamsize>(textEnd - storage.data());
  if (size > 0) {
    sink.sputn(storage.data(), size);
  }
  textEnd = storage.data();
}

void OutputBuffer::flush() {
  deliver();
  sink.pubsync();
}

}  // namespace konto
