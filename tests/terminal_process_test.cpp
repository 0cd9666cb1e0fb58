// SPDX-License-Identifier: MIT
// The terminal layer's descriptors in the built program: non-blocking pipes,
// input that fails, output that fails, and the reader of the output going
// away. Each run is bounded; a program that spins instead of giving up runs
// into the bound and fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "screen_texts.h"
#include "terminal/terminal.h"

namespace {

using namespace konto::screen;
using konto::testing::collect;
using konto::testing::Limits;
using konto::testing::ProgramRun;
using konto::testing::reap;
using konto::testing::runProgram;
using konto::testing::spawnChild;
using konto::testing::TemporaryFile;
using std::chrono::milliseconds;

const std::vector<std::string> kEnvironment = {"LC_ALL=C"};
// Far more than a pipe holds, even one widened to kWidePipeSize, so that a
// writer must wait for its reader.
constexpr int kManyAccounts = 5000;
// Long enough to meet a program that gave up at once, short enough to
// catch one that retries a failed write at full speed.
constexpr Limits kQuickRun{milliseconds(5'000), std::size_t{64} << 20};
constexpr double kMostCpuSeconds = 1.0;

// A session that opens `count` accounts, shows each one's statement and
// closes the program.
std::string sessionOf(int count) {
  std::string script = "1\n1\n";
  for (int i = 0; i < count; ++i) {
    script += "2\nKunde " + std::to_string(i) + "\n" + std::to_string(i) + "\n12,5\n500\n";
  }
  script += "3\n3\n";
  for (int i = 0; i < count; ++i) {
    script += "2\n" + std::to_string(i) + "\n1\n4\n";
  }
  return script + "3\n";
}

// SIGPIPE ignored in the test while it lives, so that input written to a
// program that has already ended fails with EPIPE instead of ending the test.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous);
  }
  ~SigpipeIgnored() { ::sigaction(SIGPIPE, &previous, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction previous {};
};

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Starts the program with pipes on both sides, non-blocking on its side as
// asked. The test then waits before it writes any input and waits longer
// before it reads any output, writes the input in small pieces and reads
// the output as it comes.
ProgramRun runThroughPipes(const std::string& input, bool inputNonBlocking,
                           bool outputNonBlocking) {
  ProgramRun run;
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipes";
    return run;
  }
  if (inputNonBlocking) {
    setNonBlocking(in[0]);
  }
  if (outputNonBlocking) {
    setNonBlocking(out[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const pid_t pid = spawnChild({KONTO_BINARY}, kEnvironment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    ADD_FAILURE() << "cannot start the program";
    return run;
  }
  setNonBlocking(in[1]);
  const SigpipeIgnored sigpipeIgnored;
  constexpr std::size_t kPiece = 1000;
  const auto start = std::chrono::steady_clock::now();
  const auto writeFrom = start + milliseconds(200);
  const auto readFrom = start + milliseconds(600);
  const auto deadline = start + milliseconds(30'000);
  std::size_t written = 0;
  char buffer[16 * 1024];
  int writer = in[1];
  int reader = out[0];
  while (reader >= 0 && std::chrono::steady_clock::now() < deadline) {
    const auto now = std::chrono::steady_clock::now();
    if (writer >= 0 && written == input.size()) {
      ::close(writer);
      writer = -1;
    }
    pollfd ready[2] = {{now >= writeFrom ? writer : -1, POLLOUT, 0},
                       {now >= readFrom ? reader : -1, POLLIN, 0}};
    ::poll(ready, 2, 10);
    if ((ready[0].revents & (POLLOUT | POLLERR)) != 0) {
      const ssize_t count =
          ::write(writer, input.data() + written, std::min(kPiece, input.size() - written));
      if (count > 0) {
        written += static_cast<std::size_t>(count);
      } else if (errno != EAGAIN && errno != EINTR) {
        ::close(writer);
        writer = -1;
      }
    }
    if ((ready[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t count = ::read(reader, buffer, sizeof buffer);
      if (count > 0) {
        run.output.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ::close(reader);
        reader = -1;
      }
    }
  }
  if (writer >= 0) {
    ::close(writer);
  }
  if (reader >= 0) {
    ::close(reader);
    run.boundHit = "time";
    konto::testing::killAll(pid);
  }
  reap(pid, deadline, run);
  return run;
}

TEST(Descriptors, NonBlockingPipesLoseNothingAndEndNothingEarly) {
  const std::string input = sessionOf(kManyAccounts);
  const ProgramRun expected = runProgram(input);
  ASSERT_EQ(expected.exitStatus, 0);
  ASSERT_GT(expected.output.size(), std::size_t{1} << 20);
  const struct {
    const char* what;
    bool input;
    bool output;
  } cases[] = {
      {"non-blocking input", true, false},
      {"non-blocking output", false, true},
      {"both", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = runThroughPipes(input, c.input, c.output);
    EXPECT_EQ(run.boundHit, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output.size(), expected.output.size());
    EXPECT_TRUE(run.output == expected.output) << "the output differs";
  }
}

// The program with its standard input from a file and standard output as
// `prepare` sets it up, run in `shell` when that is not empty.
ProgramRun runWithOutput(const std::string& input,
                         void (*prepare)(posix_spawn_file_actions_t&, int pipeWriteEnd),
                         const std::string& shell) {
  ProgramRun run;
  const TemporaryFile in("in", input);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.path().c_str(), O_RDONLY, 0);
  prepare(actions, out[1]);
  ::close(out[0]);  // nobody reads the pipe: a program writing there meets EPIPE
  std::vector<std::string> command = {KONTO_BINARY};
  if (!shell.empty()) {
    command = {"/bin/sh", "-c", shell + " exec \"$0\"", KONTO_BINARY};
  }
  const pid_t pid = spawnChild(command, kEnvironment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start the program";
    return run;
  }
  collect(pid, -1, kQuickRun, run);
  return run;
}

TEST(Descriptors, FailedOutputIsDroppedWithoutSpinning) {
  const struct {
    const char* what;
    void (*prepare)(posix_spawn_file_actions_t&, int);
    const char* shell;
  } cases[] = {
      {"standard output closed",
       [](posix_spawn_file_actions_t& a, int) { posix_spawn_file_actions_addclose(&a, 1); }, ""},
      {"a full device",
       [](posix_spawn_file_actions_t& a, int) {
         posix_spawn_file_actions_addopen(&a, 1, "/dev/full", O_WRONLY, 0);
       },
       ""},
      {"the reader gone, SIGPIPE ignored",
       [](posix_spawn_file_actions_t& a, int pipeEnd) {
         posix_spawn_file_actions_adddup2(&a, pipeEnd, 1);
       },
       "trap '' PIPE;"},
  };
  const std::string input = sessionOf(kManyAccounts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = runWithOutput(input, c.prepare, c.shell);
    EXPECT_EQ(run.boundHit, "") << "the program did not end by itself";
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_LT(run.took, std::chrono::seconds(1));
    EXPECT_LT(run.cpuSeconds, kMostCpuSeconds);
  }
}

TEST(Descriptors, FailedInputEndsTheRunAsTheEndOfInputDoes) {
  const struct {
    const char* what;
    void (*prepare)(posix_spawn_file_actions_t&);
  } cases[] = {
      {"standard input closed",
       [](posix_spawn_file_actions_t& a) { posix_spawn_file_actions_addclose(&a, 0); }},
      {"a directory",
       [](posix_spawn_file_actions_t& a) {
         posix_spawn_file_actions_addopen(&a, 0, "/", O_RDONLY | O_DIRECTORY, 0);
       }},
      {"a write-only descriptor",
       [](posix_spawn_file_actions_t& a) {
         posix_spawn_file_actions_addopen(&a, 0, "/dev/null", O_WRONLY, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run;
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    c.prepare(actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const pid_t pid = spawnChild({KONTO_BINARY}, kEnvironment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    collect(pid, out[0], kQuickRun, run);
    EXPECT_EQ(run.boundHit, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kMain);
  }
}

// The program with standard input from `in` and standard output into the
// pipe `out`, whose writing end is closed here: only the child holds it.
pid_t spawnReadingFile(const TemporaryFile& in, const int (&out)[2]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.path().c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const pid_t pid = spawnChild({KONTO_BINARY}, kEnvironment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  return pid;
}

#ifdef F_SETPIPE_SZ
// The program widens the pipe of its standard output, as the test sees from
// the pipe's other end once the program has ended.
TEST(Descriptors, StandardOutputPipeIsWidened) {
  const TemporaryFile in("in", "3\n");
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const int kept = ::fcntl(out[0], F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(kept, 0);
  const pid_t pid = spawnReadingFile(in, out);
  ProgramRun run;
  if (pid > 0) {
    collect(pid, out[0], kQuickRun, run);
  } else {
    ::close(out[0]);
  }
  const int size = ::fcntl(kept, F_GETPIPE_SZ);
  ::close(kept);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kMain + kFarewell);
  EXPECT_GE(size, static_cast<int>(konto::kWidePipeSize));
}
#endif

// `kontoverwaltung < script | head -c 100`: once the reader has gone, the
// program ends by SIGPIPE, as every filter does.
TEST(Descriptors, ReaderGoingAwayEndsTheProgramBySigpipe) {
  const TemporaryFile in("in", sessionOf(kManyAccounts));
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = spawnReadingFile(in, out);
  ASSERT_GT(pid, 0);
  std::string head;
  char buffer[100];
  const auto deadline = std::chrono::steady_clock::now() + kQuickRun.time;
  while (head.size() < sizeof buffer && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0) {
      const ssize_t count = ::read(out[0], buffer, sizeof buffer - head.size());
      if (count <= 0) {
        break;
      }
      head.append(buffer, static_cast<std::size_t>(count));
    }
  }
  ::close(out[0]);
  ProgramRun run;
  reap(pid, deadline, run);
  EXPECT_EQ(head, kMain.substr(0, 100));
  EXPECT_EQ(run.boundHit, "");
  EXPECT_EQ(run.signal, SIGPIPE);
  EXPECT_EQ(run.exitStatus, -1);
}

}  // namespace
