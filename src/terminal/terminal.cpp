// What the terminal layer does the same on every system: the POSIX
// decision, a pure function of what the process finds, the key-press
// decoder, and the stream buffers' common parts. terminal_posix.cpp and
// terminal_windows.cpp hold the rest of terminal.h.

#include "terminal/terminal.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace konto {

namespace {

// The descriptors of standard input and output.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

constexpr unsigned char kEscape = 0x1b;
// A control sequence longer than this is not a key; stop collecting.
constexpr int kLongestControlSequence = 32;

bool namesUtf8(std::string_view locale) {
  std::string lower;
  for (const char c : locale) {
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool isSetAndNotEmpty(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

Terminal Terminal::decide(bool inputIsTerminal, bool outputIsTerminal, const char* term,
                          const char* lcAll, const char* lcCtype, const char* lang) {
  bool utf8 = false;
  for (const char* locale : {lcAll, lcCtype, lang}) {
    if (isSetAndNotEmpty(locale)) {
      utf8 = namesUtf8(locale);
      break;
    }
  }
  return Terminal(outputIsTerminal && !(term != nullptr && std::strcmp(term, "dumb") == 0),
                  inputIsTerminal, utf8 ? kUtf8Oe : kLatin1Oe);
}

bool KeyPress::add(unsigned char byte) {
  empty = false;
  switch (state) {
    case State::kStart:
      if (byte == kEscape) {
        state = State::kEscape;
        return false;
      }
      if (byte >= 0xC2 && byte <= 0xF4) {
        utf8BytesLeft = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        state = State::kUtf8;
        return false;
      }
      return true;
    case State::kEscape:
      if (byte == '[') {
        state = State::kControlSequence;
        sequenceBytesLeft = kLongestControlSequence;
        return false;
      }
      if (byte == 'O') {
        state = State::kSingleShift;
        return false;
      }
      return true;  // Alt with a key, or Escape twice
    case State::kControlSequence:
      // Parameter and intermediate bytes go on; a final byte ends it.
      return (byte >= 0x40 && byte <= 0x7E) || --sequenceBytesLeft == 0;
    case State::kSingleShift:
      return true;
    case State::kUtf8:
      return (byte & 0xC0) != 0x80 || --utf8BytesLeft == 0;
  }
  return true;
}

DescriptorInput::DescriptorInput(int fd, std::size_t blockSize) : fd(fd), block(blockSize) {
  setg(block.data(), block.data(), block.data());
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
