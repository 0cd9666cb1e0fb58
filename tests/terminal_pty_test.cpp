// The built program in a terminal that the test owns: a pseudo-terminal
// whose controlling side the test reads byte for byte and writes the
// clerk's keys into. The program runs in a session of its own with the
// terminal as its controlling terminal, so Ctrl-C typed there reaches it as
// from a keyboard. Every wait has a deadline.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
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
const std::string kKeyPrompt = "Druecken Sie eine beliebige Taste . . . ";
const std::string kBankMenuTop = "===================== Submenue Bank";
// The keys that lead from the start to the key wait of the closing dialog.
const std::string kToTheKeyWait = "1\n2\n5\n";

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program on a fresh pseudo-terminal. `prepare` sets the terminal up
// before the program starts, `typedAhead` is in the terminal's input by
// then, and `shell` (sh commands) runs just before the program replaces
// the shell, for instance to ignore a signal as `nohup` does.
class PtyProgram {
 public:
  explicit PtyProgram(const std::function<void(termios&)>& prepare = {},
                      const std::string& typedAhead = "", const std::string& shell = "") {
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
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    // No core file from SIGQUIT in the build folder.
    pid = spawnChild({"/bin/sh", "-c", "ulimit -c 0; " + shell + " exec \"$0\"", KONTO_BINARY},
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
  EXPECT_EQ(ahead.output.find("Vertippt!"), std::string::npos);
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
// control sequence cut off after ESC [. Neither may keep the wait going
// for seconds, and neither may swallow the key typed after it.
TEST(Pty, EscapeAloneOrCutOffEndsTheWaitSoon) {
  const struct {
    const char* what;
    std::string key;
  } cases[] = {
      {"lone Escape", "\x1b"},
      {"ESC [ and nothing more", "\x1b["},
      {"ESC O and nothing more", "\x1bO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProgram program;
    ASSERT_TRUE(program.started());
    program.type(kToTheKeyWait);
    ASSERT_TRUE(program.waitFor(kKeyPrompt));
    const std::size_t promptEnd = program.output.size();
    const auto typed = steady_clock::now();
    program.type(c.key);
    ASSERT_TRUE(program.waitFor(kBankMenuTop, promptEnd));
    EXPECT_LT(steady_clock::now() - typed, milliseconds(1000));
    program.type("3\n3\n");
    const ProgramRun run = program.finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output.find("Vertippt!", promptEnd), std::string::npos);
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
  PtyProgram program({}, "", "trap '' HUP;");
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
  PtyProgram program({}, "", "trap '' HUP;");
  ASSERT_TRUE(program.started());
  program.type(kToTheKeyWait);
  ASSERT_TRUE(program.waitFor(kKeyPrompt));
  program.hangUp();
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.boundHit, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_LT(run.cpuSeconds, 0.5);
}

}  // namespace
