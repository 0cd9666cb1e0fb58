// SPDX-License-Identifier: MIT
#pragma once

// The terminal room: the edge of the program, the only code that touches
// file descriptors, termios, the Windows console and the environment; it
// includes nothing of the other rooms.
//
// What stays true: a terminal's settings are restored on every way out of
// the key mode, signals included; a stream buffer over a descriptor loses
// no byte, whether the descriptor blocks or not, and ends the input or the
// output for good on an error it cannot wait out.

#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_press.h"

namespace konto {

// Cursor home, clear the screen, clear the scrollback: after it nothing
// printed before is left, not even above the window.
inline constexpr std::string_view kClearSequence = "\x1b[H\x1b[2J\x1b[3J";

// The bank menu's ö as ISO 8859-1 (and Windows code page 1252) and as UTF-8.
inline constexpr std::string_view kLatin1Oe = "\xF6";
inline constexpr std::string_view kUtf8Oe = "\xC3\xB6";

// The edge of the program: the only code that touches file descriptors,
// termios, the Windows console and the environment. What the console needs
// to know about the standard streams is decided once, at start, and kept in
// this object. The platform files (terminal_posix.cpp, terminal_windows.cpp)
// make the decision and implement the rest of this header.
class Terminal {
 public:
  Terminal(bool outputClears, bool inputIsTerminal, std::string_view letterOe,
           bool outputIsTerminal = false)
      : outputClears(outputClears),
        inputIsTerminal(inputIsTerminal),
        outputIsTerminal(outputIsTerminal),
        oe(letterOe) {}

  // Neither stream is a terminal (pipes, files, string streams): plain
  // screen control, the ö as 0xF6.
  static const Terminal& none();
  // The decision for this process's standard input and output: on POSIX
  // systems decideTerminal (terminal_posix.h) over what the process finds;
  // on Windows a handle is a console when it has a console mode, and the ö
  // follows the console's output code page, or the ANSI code page where
  // standard output is no console.
  static Terminal ofThisProcess();

  // Standard output is a terminal that can clear its screen.
  bool clearsScreen() const { return outputClears; }
  // Standard input is a terminal that can deliver a single key press.
  bool waitsForKey() const { return inputIsTerminal; }
  // Standard output is a terminal (a console on Windows), of any kind: a
  // control character written to it may do more than show itself.
  bool showsOnTerminal() const { return outputIsTerminal; }
  // The letter ö in the console's encoding.
  std::string_view letterOe() const { return oe; }

  // Empties the screen of standard output, scroll-back included, and puts
  // the cursor at the top left, writing to standard output itself; only
  // where clearsScreen(). The caller has flushed everything written before,
  // so that it really disappears.
  void clearScreen() const;

 private:
  bool outputClears;
  bool inputIsTerminal;
  bool outputIsTerminal;
  std::string oe;
};

// Standard input switched to single keys without echo for as long as this
// object lives. Changes are undone on every way out: the destructor, and the
// signals that end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT restore the
// terminal and then take their default action); Ctrl-Z suspends with the
// terminal restored and the key mode comes back after `fg`.
class KeyMode {
 public:
  KeyMode();
  ~KeyMode();
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

  // Whether the terminal could be switched at all.
  bool active() const { return switched; }
  // Completes `key` straight from the terminal and consumes all of its
  // bytes: waits as long as it takes for the first byte when `key` has none
  // yet, and for each further byte only the short gap within which an
  // escape sequence arrives (a lone Escape key is complete after it).
  // Returns at once at the end of the input or when the terminal hangs up.
  void readKeyPress(KeyPress& key);

 private:
  bool switched = false;
};

// A stream buffer over a readable file descriptor. Each refill takes what
// one read(2) delivers, up to a large block, so a pipe is read in big pieces
// while a terminal still hands over each line as soon as it is typed. A
// non-blocking descriptor is waited on until it is readable; only a read of
// zero bytes or an error other than EINTR and EAGAIN ends the input.
class DescriptorInput : public std::streambuf {
 public:
  explicit DescriptorInput(int fd, std::size_t blockSize = 64 * 1024);

 protected:
  int_type underflow() override;

 private:
  // One read of the descriptor into `to`, as described above, which waits
  // only while nothing has come; 0 at the end of the input or on an error.
  // The system's part.
  std::size_t readSome(char* to, std::size_t most);

  int fd;
  std::vector<char> block;
};

// What DescriptorOutput::widenPipe asks for: 1 MiB, the most that Linux
// grants a process without privileges by default.
inline constexpr std::size_t kWidePipeSize = std::size_t{1} << 20;

// A stream buffer over a writable file descriptor, without a buffer of its
// own: the console collects the output and hands it over in blocks, so each
// text that arrives here goes out at once, in one write as far as the
// descriptor takes it. A non-blocking descriptor is waited on until it is
// writable, so nothing is lost; partial writes go on from where they ended.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd) : fd(fd) {}

  // Where the descriptor is a pipe and the system lets a pipe be widened
  // (Linux), asks for kWidePipeSize bytes, or keeps the pipe as it is when
  // that is refused. A writer and a reader of a wide pipe take turns less
  // often, which counts most when they share one processor. Nothing else.
  void widenPipe();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool writeAll(const char* data, std::size_t size);

  int fd;
  // A write that failed for good (closed, full, the reader gone) makes all
  // later output a no-op: nobody is left to read it, and the program still
  // reads its input to the end.
  bool broken = false;
};

// The program's arguments after its name. On Windows they are taken from the
// UTF-16 command line, whatever the ANSI code page holds, and given as UTF-8;
// elsewhere they are the bytes of `argv` as they are.
std::vector<std::string> programArguments(int argc, char** argv);

// Whether the last part of `path` names a device that the system keeps in
// every folder, so that it is no file whatever folder it stands in: on
// Windows isWindowsDeviceName, elsewhere none.
bool namesSystemDevice(std::string_view path);

// The names that Windows reserves for its devices in every folder: CON,
// PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (and COM and LPT with a
// superscript 1, 2 or 3, in UTF-8), in any case, with any extension and
// with trailing dots or blanks, as the last part of `path` (after the last
// '/' or '\\', or a drive's colon). For every system, so that the rule is
// tested everywhere.
bool isWindowsDeviceName(std::string_view path);

// Account names as the stores keep them and as the console shows them.
// Stored, a name is UTF-8 wherever the console gives characters: on
// Windows a typed name is in the code page of standard input (the
// console's, or the ANSI code page for a pipe or a file) and is converted
// to UTF-8; a stored name is converted to the code page of standard output
// (likewise), a character that it cannot show becoming '?'. Bytes that are
// no text of the code page they come in (no UTF-8, for a stored name) are
// kept as they are either way, as are names in ASCII. Elsewhere the bytes
// are kept as typed.
std::string storedName(std::string_view typed);
std::string shownName(std::string_view stored);

// Writes `text` to standard error, all of it unless the stream fails. On
// Windows the text is UTF-8 and appears in the console's code page (the
// ANSI code page where standard error is no console).
void writeStandardError(std::string_view text);

// The process's standard input and output as streams, and what is known
// about them as terminals.
class StandardStreams {
 public:
  StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  std::istream& in() { return input; }
  std::ostream& out() { return output; }
  const Terminal& terminal() const { return standardTerminal; }

 private:
  DescriptorInput inputBuffer;
  DescriptorOutput outputBuffer;
  std::istream input;
  std::ostream output;
  // What is decided about the two streams as terminals.
  Terminal standardTerminal;
};

}  // namespace konto
