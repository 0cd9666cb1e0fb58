// SPDX-License-Identifier: MIT
// The built program in a terminal that the test owns: a pseudo-terminal
// whose controlling side the test reads byte for byte and writes the
// clerk's keys into. The program runs in a session of its own with the
// terminal as its controlling terminal, so Ctrl-C typed there reaches it as
// from a keyboard. Every wait has a deadline.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "account_file_support.h"
#include "program_run.h"
#include "screen_texts.h"

namespace {

using namespace konto::screen;
using konto::testing::ProgramRun;
using konto::testing::reap;
using konto::testing::spawnChild;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr std::size_t kMostOutput = std::size_t{1} << 20;
const std::string kBankMenuTop = kBankMenu.substr(0, kBankMenu.find('\n'));
// The keys that lead from the start to the key wait of the closing dialog.
const std::string kToTheKeyWait = "1\n2\n5\n";

const std::string kRunTheProgram = "exec \"$0\"";
const std::string kWithSighupIgnored = "trap '' HUP; " + kRunTheProgram;

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program on a fresh pseudo-terminal. `prepare` sets the terminal up
// before the program starts, `typedAhead` is in the terminal's input by
// then, and sh runs `script` with the program as $0: by default the program
// replaces the shell; a script may first ignore a signal as `nohup` does.
// Standard output is the terminal too, unless `output` names a descriptor.
class PtyProgram {
 public:
  explicit PtyProgram(const std::function<void(termios&)>& prepare = {},
                      const std::string& typedAhead = "",
                      const std::string& script = kRunTheProgram, int output = -1) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    const std::string slavePath = ::ptsname(master);
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || ::tcgetattr(slave, &initial) != 0) {
      ADD_FAILURE() << "cannot open " << slavePath;
      return;
    }
    if (prepare) {
      prepare(initial);
      ::tcsetattr(slave, TCSANOW, &initial);
    }
    ::tcgetattr(slave, &initial);
    type(typedAhead);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened after setsid: the terminal becomes the controlling terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slavePath.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, output >= 0 ? output : STDIN_FILENO, STDOUT_FILENO);
    // No core file from SIGQUIT in the build folder.
    pid = spawnChild({"/bin/sh", "-c", "ulimit -c 0; " + script, KONTO_BINARY},
                     {"LC_ALL=C", "TERM=xterm"}, &actions, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_destroy(&actions);
    // The program holds the terminal from here on; with our own descriptor
    // gone, its end shows as the end of what we read.
    ::close(slave);
    if (pid < 0) {
      ADD_FAILURE() << "cannot start the program";
    }
  }
  ~PtyProgram() {
    if (pid > 0) {
      konto::testing::killAll(pid);
      ProgramRun ignored;
      reap(pid, steady_clock::now() + kDeadline, ignored);
    }
    hangUp();
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid > 0; }

  void type(std::string_view keys) {
    while (!keys.empty() && master >= 0) {
      const ssize_t count = ::write(master, keys.data(), keys.size());
      if (count <= 0) {
        ADD_FAILURE() << "cannot type into the terminal";
        return;
      }
      keys.remove_prefix(static_cast<std::size_t>(count));
    }
  }

  // Reads what the program writes until `text` has appeared after `from`
  // in all it wrote; false at the deadline or the end.
  bool waitFor(const std::string& text, std::size_t from = 0) {
    const auto end = steady_clock::now() + kDeadline;
    while (output.find(text, from) == std::string::npos) {
      if (!readSome(end)) {
        ADD_FAILURE() << "gave up waiting for \"" << text << "\"; the program wrote:\n" << output;
        return false;
      }
    }
    return true;
  }

  // Reads to the end of the output and waits for the program to end.
  ProgramRun finish() {
    const auto end = steady_clock::now() + kDeadline;
    while (readSome(end)) {
    }
    ProgramRun run;
    if (pid > 0) {
      reap(pid, end, run);
      pid = -1;
    }
    run.output = output;
    return run;
  }

  // The terminal's settings now.
  termios settings() const {
    termios now{};
    ::tcgetattr(master, &now);
    return now;
  }

  // Closes the terminal's controlling side: the program's terminal hangs up.
  void hangUp() {
    if (master >= 0) {
      ::close(master);
      master = -1;
    }
  }

  pid_t pid = -1;
  termios initial{};
  std::string output;

 private:
  // One piece of output; false at the end of the output or at `end`.
  bool readSome(steady_clock::time_point end) {
    if (master < 0) {
      return false;
    }
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd ready{master, POLLIN, 0};
      const int count = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count <= 0) {
        return false;
      }
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;  // EIO: the program's side is closed
      }
      output.append(buffer, static_cast<std::size_t>(got));
      if (output.size() > kMostOutput) {
        ADD_FAILURE() << "the program wrote more than " << kMostOutput << " bytes";
        return false;
      }
      return true;
    }
  }

  int master = -1;
};

void rawMode(termios& settings) {
  ::cfmakeraw(&settings);
}

// Output processing off, so that the test reads exactly the bytes written.
void exactOutput(termios& settings) {
  settings.c_oflag &= static_cast<tcflag_t>(~OPOST);
}

// A terminal left in raw mode by whatever ran before: the console reads
// everything typed ahead in one piece, the key press included.
TEST(Pty, KeysTypedAheadInRawModeActAsTypedOneByOne) {
  const std::string keys = "1\n2\n5\nx3\n3\n";
  PtyProgram typedAhead(rawMode, keys);
  ASSERT_TRUE(typedAhead.started());
  const ProgramRun ahead = typedAhead.finish();

  PtyProgram typedSlowly(rawMode);
  ASSERT_TRUE(typedSlowly.started());
  ASSERT_TRUE(typedSlowly.waitFor("Hauptmenue"));
  for (const char key : keys) {
    typedSlowly.type(std::string(1, key));
    std::this_thread::sleep_for(milliseconds(30));
  }
  const ProgramRun slowly = typedSlowly.finish();

  EXPECT_EQ(ahead.boundHit, "") << "the key wait missed the key it had read ahead";
  EXPECT_EQ(ahead.exitStatus, 0);
  EXPECT_EQ(slowly.exitStatus, 0);
  EXPECT_EQ(ahead.output, slowly.output);
  EXPECT_NE(ahead.output.find(kKeyPrompt + "\n" + kBankMenuTop), std::string::npos);
  EXPECT_NE(ahead.output.find(kFarewell), std::string::npos);
  EXPECT_EQ(ahead.output.find(kMistyped), std::string::npos);
}

// After the key press exactly one line feed, then the bank menu; the prompt
// itself reaches the terminal whole before the wait.
TEST(Pty, KeyPressIsFollowedByOneLineFeedAndNothingElse) {
  PtyProgram program(exactOutput);
  ASSERT_TRUE(program.started());
  program.type(kToTheKeyWait);
  ASSERT_TRUE(program.waitFor(kKeyPrompt));
  const std::size_t promptEnd = program.output.find(kKeyPrompt) + kKeyPrompt.size();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(program.output.size(), promptEnd) << "written during the wait";
  program.type("x");
  ASSERT_TRUE(program.waitFor(kBankMenuTop, promptEnd));
  EXPECT_EQ(program.output.substr(promptEnd, kBankMenuTop.size() + 1), "\n" + kBankMenuTop);
}

// A lone Escape is a key once nothing follows in a short while; so is a
// control sequence cut off after ESC [, and an Escape that the console read
// ahead as the last byte of the lines before it (a raw terminal hands them
// over in one piece). None may keep the wait going for seconds, and none
// may swallow the key typed after it.
TEST(Pty, EscapeAloneOrCutOffEndsTheWaitSoon) {
  const struct {
    const char* what;
    std::string key;
    bool readAhead;
  } cases[] = {
      {"lone Escape", "\x1b", false},
      {"ESC [ and nothing more", "\x1b[", false},
      {"ESC O and nothing more", "\x1bO", false},
      {"Escape read ahead", "\x1b", true},
      {"ESC [ read ahead", "\x1b[", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProgram program(c.readAhead ? rawMode : nullptr, c.readAhead ? kToTheKeyWait + c.key : "");
    ASSERT_TRUE(program.started());
    program.type(c.readAhead ? "" : kToTheKeyWait);
    ASSERT_TRUE(program.waitFor(kKeyPrompt));
    const std::size_t promptEnd = program.output.find(kKeyPrompt) + kKeyPrompt.size();
    const auto typed = steady_clock::now();
    program.type(c.readAhead ? "" : c.key);
    ASSERT_TRUE(program.waitFor(kBankMenuTop, promptEnd));
    EXPECT_LT(steady_clock::now() - typed, milliseconds(1000));
    program.type("3\n3\n");
    const ProgramRun run = program.finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output.find(kMistyped, promptEnd), std::string::npos);
    EXPECT_NE(run.output.find(kFarewell, promptEnd), std::string::npos);
  }
}

// Ctrl-C, Ctrl-\ typed and SIGTERM, SIGHUP sent during the key wait: the
// terminal gets its settings back and the program ends by that very signal
// (a handler that ran into itself would end it by SIGSEGV instead).
TEST(Pty, EndingSignalDuringTheWaitRestoresTheTerminalAndEndsByIt) {
  const struct {
    const char* what;
    int signal;
    std::string typed;  // or else the signal is sent
  } cases[] = {
      {"Ctrl-C", SIGINT, "\x03"},
      {"Ctrl-\\", SIGQUIT, "\x1c"},
      {"SIGTERM", SIGTERM, ""},
      {"SIGHUP", SIGHUP, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProgram program;
    ASSERT_TRUE(program.started());
    program.type(kToTheKeyWait);
    ASSERT_TRUE(program.waitFor(kKeyPrompt));
    ASSERT_FALSE(sameSettings(program.settings(), program.initial)) << "no key mode";
    if (c.typed.empty()) {
      ::kill(program.pid, c.signal);
    } else {
      program.type(c.typed);
    }
    const ProgramRun run = program.finish();
    EXPECT_EQ(run.boundHit, "");
    EXPECT_EQ(run.signal, c.signal) << "ended by signal " << run.signal;
    EXPECT_TRUE(sameSettings(program.settings(), program.initial)) << "settings not restored";
  }
}

// Started with SIGHUP ignored, as under nohup: neither during nor after the
// key wait does a SIGHUP end the run.
TEST(Pty, SignalIgnoredAtTheStartStaysIgnored) {
  PtyProgram program({}, "", kWithSighupIgnored);
  ASSERT_TRUE(program.started());
  program.type(kToTheKeyWait);
  ASSERT_TRUE(program.waitFor(kKeyPrompt));
  ::kill(program.pid, SIGHUP);
  std::this_thread::sleep_for(milliseconds(100));
  const std::size_t promptEnd = program.output.size();
  program.type("x");
  ASSERT_TRUE(program.waitFor(kBankMenuTop, promptEnd));
  ::kill(program.pid, SIGHUP);
  std::this_thread::sleep_for(milliseconds(100));
  program.type("3\n3\n");
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.output.find(kFarewell), std::string::npos);
}

// The terminal hangs up during the key wait (SIGHUP ignored, so the program
// meets the hang-up itself): it ends as at the end of the input, at once
// and without spinning.
TEST(Pty, HangUpDuringTheWaitEndsTheRunAsTheEndOfInput) {
  PtyProgram program({}, "", kWithSighupIgnored);
  ASSERT_TRUE(program.started());
  program.type(kToTheKeyWait);
  ASSERT_TRUE(program.waitFor(kKeyPrompt));
  program.hangUp();
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.boundHit, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_LT(run.cpuSeconds, 0.5);
}

// Ctrl-Z during the key wait, then `bg` in a shell with job control and
// SIGTTIN ignored: in the background the program can no longer read its
// terminal (EIO), so the wait ends with the next key and the run ends as at
// the end of the input, with status 0 and without spinning.
TEST(Pty, KeyWaitMovedToTheBackgroundEndsAsAtTheEndOfInput) {
  PtyProgram shell({}, "",
                   "set -m; trap '' TTIN TTOU; \"$0\"; echo; echo stopped $?; bg; wait %1; "
                   "echo; echo ended $?");
  ASSERT_TRUE(shell.started());
  shell.type(kToTheKeyWait);
  ASSERT_TRUE(shell.waitFor(kKeyPrompt));
  shell.type("\x1a");
  ASSERT_TRUE(shell.waitFor("stopped "));  // the shell has the terminal back
  std::this_thread::sleep_for(milliseconds(100));
  shell.type("x");
  const ProgramRun run = shell.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.output.find("\nended 0"), std::string::npos) << run.output;
  EXPECT_LT(run.cpuSeconds, 0.5);
}

// Reads the pipe into `received` until `text` has arrived, or to its end
// when `text` is empty; gives up at the deadline.
void readPipe(int fd, std::string& received, const std::string& text) {
  const auto end = steady_clock::now() + kDeadline;
  while (text.empty() || received.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "gave up reading the pipe";
      return;
    }
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) {
      return;
    }
    received.append(buffer, static_cast<std::size_t>(count));
  }
}

// The key prompt is written into a full pipe (standard input is the
// terminal), so the write waits; Ctrl-Z stops the program right then and
// the shell's `fg` lets it go on. The interrupted write is taken up again:
// the pipe receives every byte once, and the key wait still takes its key.
TEST(Pty, KeyPromptWaitingForItsOutputSurvivesCtrlZ) {
  const std::string beforePrompt = kMain + kBankMenu + kClosing + kCloseFailed;
  const std::string afterPrompt = "\n" + kBankMenu + "Ende!" + kMain + kFarewell;
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking output" : "blocking output");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // One page: what the program writes before the prompt fits, the prompt
    // does not.
    ASSERT_EQ(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
    const std::string filler(4096 - beforePrompt.size() - 20, '.');
    ASSERT_EQ(::write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    if (nonBlocking) {
      ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    }
    PtyProgram program({}, "", "set -m; \"$0\"; echo stopped >/dev/tty; fg >/dev/null", ends[1]);
    ::close(ends[1]);
    ASSERT_TRUE(program.started());
    program.type(kToTheKeyWait);
    int held = 0;
    const auto end = steady_clock::now() + kDeadline;
    while (::ioctl(ends[0], FIONREAD, &held) == 0 &&
           static_cast<std::size_t>(held) < filler.size() + beforePrompt.size() &&
           steady_clock::now() < end) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    std::this_thread::sleep_for(milliseconds(100));  // into the prompt's write
    program.type("\x1a");
    ASSERT_TRUE(program.waitFor("stopped"));
    std::string received;
    readPipe(ends[0], received, kKeyPrompt);
    program.type("x3\n3\n");
    readPipe(ends[0], received, "");
    ::close(ends[0]);
    const ProgramRun run = program.finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(received, filler + beforePrompt + kKeyPrompt + afterPrompt);
  }
}

// A name from an account file that came from elsewhere, with escape
// sequences in it, reaches the terminal in caret notation: it neither
// retitles the window nor clears the screen.
TEST(Pty, ANamesControlCharactersAreShownNotObeyed) {
  konto::testing::TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  const auto made = konto::testing::runProgram("1\n1\n1\n\x1b]0;fremd\x07\x1b[2JAnna\n1\n3\n3\n3\n",
                                               {"--file", path});
  ASSERT_EQ(made.exitStatus, 0);
  PtyProgram program(exactOutput, "2\n1\n1\n4\n3\n", kRunTheProgram + " --file '" + path + "'");
  ASSERT_TRUE(program.started());
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.output.find("Name: ^[]0;fremd^G^[[2JAnna;"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\x1b]0;"), std::string::npos);
}

}  // namespace
