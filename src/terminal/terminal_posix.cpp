// SPDX-License-Identifier: MIT
// The terminal layer on POSIX systems: descriptors, termios and signals.

#include "terminal/terminal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace konto {

namespace {

// How long the rest of an escape sequence may take to arrive after its
// first byte; a lone Escape key is complete when nothing follows in time.
constexpr int kSequenceGapMilliseconds = 100;
constexpr int kWaitForever = -1;
// What the signal handlers need while the key mode is on. Plain globals,
// since a handler may touch nothing else; `keyModeOn` tells them whether
// the terminal is changed at all.
termios savedSettings;
termios keySettings;
volatile std::sig_atomic_t keyModeOn = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction previousEnding[kEndingSignalCount];
struct sigaction previousStop;

void setDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Only async-signal-safe calls: tcsetattr, sigaction, sigprocmask, raise.
extern "C" void restoreAndEnd(int signal) {
  if (keyModeOn != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    keyModeOn = 0;
  }
  setDefaultAction(signal);
  unblock(signal);
  raise(signal);
}

extern "C" void restoreAndSuspend(int signal);

void installSuspendHandler() {
  struct sigaction action {};
  action.sa_handler = restoreAndSuspend;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl-Z: hand the terminal back as it was, stop, and on `fg` switch to
// single keys again so that the wait goes on.
extern "C" void restoreAndSuspend(int signal) {
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  setDefaultAction(signal);
  unblock(signal);
  raise(signal);
  installSuspendHandler();
  if (keyModeOn != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &keySettings);
  }
  errno = savedErrno;
}

// Installs `handler` for `signal` unless the process was started with the
// signal ignored; that choice of whoever started us is kept.
void installUnlessIgnored(int signal, void (*handler)(int), struct sigaction& previous) {
  sigaction(signal, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void installHandlers() {
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    installUnlessIgnored(kEndingSignals[i], restoreAndEnd, previousEnding[i]);
  }
  installUnlessIgnored(SIGTSTP, restoreAndSuspend, previousStop);
}

void restoreHandlers() {
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
  }
  sigaction(SIGTSTP, &previousStop, nullptr);
}

// A descriptor left non-blocking by whoever started us answers "not now"
// instead of waiting; that is no error.
bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Waits until `fd` is ready for `events` (or reports an error or a hang-up,
// which the next read or write then meets). False only when poll itself
// fails.
bool waitUntilReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  for (;;) {
    const int count = ::poll(&ready, 1, kWaitForever);
    if (count > 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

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

// One byte from the terminal, waiting at most `timeoutMilliseconds`.
// False on a timeout, at the end of the input, or on an error.
bool readTerminalByte(unsigned char& byte, int timeoutMilliseconds) {
  for (;;) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int count = ::poll(&ready, 1, timeoutMilliseconds);
    if (count < 0 && errno == EINTR) {
      continue;  // a suspend and `fg` in between: keep waiting
    }
    if (count <= 0) {
      return false;
    }
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) {
      return true;
    }
    if (got < 0 && (errno == EINTR || wouldBlock(errno))) {
      continue;
    }
    return false;
  }
}

}  // namespace

Terminal decideTerminal(bool inputIsTerminal, bool outputIsTerminal, const char* term,
                        const char* lcAll, const char* lcCtype, const char* lang) {
  bool utf8 = false;
  for (const char* locale : {lcAll, lcCtype, lang}) {
    if (isSetAndNotEmpty(locale)) {
      utf8 = namesUtf8(locale);
      break;
    }
  }
  return Terminal(outputIsTerminal && !(term != nullptr && std::strcmp(term, "dumb") == 0),
                  inputIsTerminal, utf8 ? kUtf8Oe : kLatin1Oe, outputIsTerminal);
}

Terminal Terminal::ofThisProcess() {
  return decideTerminal(::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1,
                        std::getenv("TERM"), std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                        std::getenv("LANG"));
}

// Through a stream buffer of its own over the descriptor, which has no
// buffer to flush: the sequence goes out at once, after whatever the
// console flushed before.
void Terminal::clearScreen() const {
  DescriptorOutput screen(STDOUT_FILENO);
  screen.sputn(kClearSequence.data(), static_cast<std::streamsize>(kClearSequence.size()));
}

KeyMode::KeyMode() {
  termios current;
  if (::tcgetattr(STDIN_FILENO, &current) != 0) {
    return;
  }
  savedSettings = current;
  keySettings = current;
  // No line editing and no echo: a single key is delivered at once and
  // leaves no trace on the screen. ISIG stays, so Ctrl-C and Ctrl-Z work as
  // anywhere else; output processing stays, so "\n" still returns the
  // carriage.
  keySettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keySettings.c_cc[VMIN] = 1;
  keySettings.c_cc[VTIME] = 0;
  installHandlers();
  keyModeOn = 1;
  // TCSANOW rather than TCSAFLUSH: a key typed before the prompt appeared
  // must not be thrown away; it ends the wait.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &keySettings) != 0) {
    keyModeOn = 0;
    restoreHandlers();
    return;
  }
  switched = true;
}

KeyMode::~KeyMode() {
  if (!switched) {
    return;
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  keyModeOn = 0;
  restoreHandlers();
}

void KeyMode::readKeyPress(KeyPress& key) {
  unsigned char byte = 0;
  if (key.isEmpty()) {
    if (!readTerminalByte(byte, kWaitForever) || key.add(byte)) {
      return;
    }
  }
  do {
    if (!readTerminalByte(byte, kSequenceGapMilliseconds)) {
      return;
    }
  } while (!key.add(byte));
}

std::size_t DescriptorInput::readSome(char* to, std::size_t most) {
  for (;;) {
    const ssize_t count = ::read(fd, to, most);
    if (count > 0) {
      return static_cast<std::size_t>(count);
    }
    if (count < 0 && (errno == EINTR || (wouldBlock(errno) && waitUntilReady(fd, POLLIN)))) {
      continue;
    }
    // Zero bytes are the end of the input; any other error (a closed
    // descriptor, a directory, a hung-up terminal) ends it just the same.
    return 0;
  }
}

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
  }
  return arguments;
}

void writeStandardError(std::string_view text) {
  DescriptorOutput error(STDERR_FILENO);
  error.sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

// A POSIX system keeps its devices in folders of their own, which the
// account file tells by the file's type.
bool namesSystemDevice(std::string_view) {
  return false;
}

// The bytes as typed: a UTF-8 terminal gives UTF-8, and a name in another
// encoding is the clerk's to choose.
std::string storedName(std::string_view typed) {
  return std::string(typed);
}

std::string shownName(std::string_view stored) {
  return std::string(stored);
}

void DescriptorOutput::widenPipe() {
#ifdef F_SETPIPE_SZ
  // Both fail, changing nothing, on anything but a pipe; the second also
  // beyond the system's limits. A pipe made wider already stays so.
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && static_cast<std::size_t>(size) < kWidePipeSize) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kWidePipeSize));
  }
#endif
}

bool DescriptorOutput::writeAll(const char* data, std::size_t size) {
  while (size > 0 && !broken) {
    const ssize_t count = ::write(fd, data, size);
    if (count > 0) {
      data += count;
      size -= static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && (errno == EINTR || (wouldBlock(errno) && waitUntilReady(fd, POLLOUT)))) {
      continue;
    }
    // Failed for good (closed, full, the reader gone with SIGPIPE ignored),
    // or a write that takes nothing: retrying could only spin.
    broken = true;
  }
  return !broken;
}

}  // namespace konto
