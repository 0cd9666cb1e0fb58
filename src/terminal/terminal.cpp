// SPDX-License-Identifier: MIT
// What the terminal layer does the same on every system: the plain
// no-terminal, the stream buffers' common parts and the rule of Windows'
// device names. terminal_posix.cpp and
// terminal_windows.cpp hold the rest of terminal.h.

#include "terminal/terminal.h"

#include <algorithm>
#include <string_view>

namespace konto {

namespace {

// The descriptors of standard input and output.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The parts of a Windows path and of a device name.
constexpr std::string_view kPathSeparators = "/\\";
constexpr char kDriveColon = ':';
// The base name is cut at the first of these, so "nul.tar.gz" and "NUL:x" both come down to "nul".
constexpr std::string_view kExtensionOrStream = ".:";
constexpr char kTrailingBlank = ' ';
constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL"};
constexpr std::string_view kNumberedDevices[] = {"COM", "LPT"};
// Two bytes each in UTF-8, so they are compared as strings and not as a range of single characters
// like the plain digits.
constexpr std::string_view kSuperscriptDigits[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
constexpr char kDeviceDigitFirst = '1';
constexpr char kDeviceDigitLast = '9';
constexpr char kCaseBit = 0x20;

// `upper` must already be in capitals, since only `text` is folded, and only its ASCII letters:
// 'a' (0x61) loses the bit 0x20 and becomes 'A' (0x41). The sizes are compared first, so that
// std::equal never reads past the end of `upper`.
bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() &&
         std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a & ~kCaseBit) : a) == b;
         });
}

}  // namespace

// Narrows the path step by step: "C:\tmp\com1 .txt" becomes "com1 .txt", then "com1 ", then
// "com1", which matches COM and the digit 1.
bool isWindowsDeviceName(std::string_view path) {
  const std::size_t separator = path.find_last_of(kPathSeparators);
  if (separator != std::string_view::npos) {
    path.remove_prefix(separator + 1);
  } else if (path.size() >= 2 && path[1] == kDriveColon) {
    path.remove_prefix(2);
  }
  std::string_view base = path.substr(0, path.find_first_of(kExtensionOrStream));
  // Runs after the cut, so blanks before an extension go as well; trailing dots went with the cut.
  while (!base.empty() && base.back() == kTrailingBlank) {
    base.remove_suffix(1);
  }
  for (const std::string_view device : kDevices) {
    if (equalsIgnoringCase(base, device)) {
      return true;
    }
  }
  for (const std::string_view device : kNumberedDevices) {
    // At least one byte must follow the prefix: "COM" alone is an ordinary name, and so is
    // "COM10", whose rest is two digits.
    if (base.size() <= device.size() ||
        !equalsIgnoringCase(base.substr(0, device.size()), device)) {
      continue;
    }
    const std::string_view digit = base.substr(device.size());
    if (digit.size() == 1 && digit[0] >= kDeviceDigitFirst && digit[0] <= kDeviceDigitLast) {
      return true;
    }
    if (std::find(std::begin(kSuperscriptDigits), std::end(kSuperscriptDigits), digit) !=
        std::end(kSuperscriptDigits)) {
      return true;
    }
  }
  return false;
}

const Terminal& Terminal::none() {
  static const Terminal plain(false, false, kLatin1Oe);
  return plain;
}

// Starts with an empty get area, so the first read goes to underflow().
DescriptorInput::DescriptorInput(int fd, std::size_t blockSize) : fd(fd), block(blockSize) {
  setg(block.data(), block.data(), block.data());
}

// A refill overwrites the block from its start, so bytes of the previous block cannot be put back.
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

// No put area is ever set, so each character written singly arrives here; eof carries no character
// and counts as success.
DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  const char byte = traits_type::to_char_type(c);
  return writeAll(&byte, 1) ? c : traits_type::eof();
}

// All or nothing: a failure reports 0 even if part of the text went out.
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
