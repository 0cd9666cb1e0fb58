// What the terminal layer does the same on every system: the plain
// no-terminal and the stream buffers' common parts. terminal_posix.cpp and
// terminal_windows.cpp hold the rest of terminal.h.

#include "terminal/terminal.h"
namespace konto {

namespace {

// The descriptors of standard input and output.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

}  // namespace

const Terminal& Terminal::none() {
  static const Terminal plain(false, false, kLatin1Oe);
  return plain;
}

DescriptorInput::DescriptorInput(int fd, std::size_t blockSize) : fd(fd), block(blockSize) {
  setg(block.data(), block.data(), block.data());
}

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  const std::size_t count = readSome(block.data(), block.size());
  if (count == 0) {
    return traits_type::eof();
  }
  setg(block.data(), block.data(), block.data() + count);
  return traits_type::to_int_type(*gptr());
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  const char byte = traits_type::to_char_type(c);
  return writeAll(&byte, 1) ? c : traits_type::eof();
}

std::streamsize DescriptorOutput::xsputn(const char* s, std::streamsize n) {
  return writeAll(s, static_cast<std::size_t>(n)) ? n : 0;
}

StandardStreams::StandardStreams()
    : inputBuffer(kStandardInput),
      outputBuffer(kStandardOutput),
      input(&inputBuffer),
      output(&outputBuffer),
      standardTerminal(Terminal::ofThisProcess()) {
  outputBuffer.widenPipe();
}

}  // namespace konto
