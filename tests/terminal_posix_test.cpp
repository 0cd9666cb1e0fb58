// SPDX-License-Identifier: MIT
// The POSIX terminal layer's own paths: non-blocking and failing
// descriptors, a terminal that cannot be switched to single keys, the
// decision from what the process finds, and the ö as the locale variables
// name the encoding.

#include "terminal/terminal_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "program_run.h"
#include "terminal/terminal.h"

namespace konto {
namespace {

struct DecisionCase {
  const char* what;
  bool inputTty;
  bool outputTty;
  const char* term;
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  bool clears;
  bool waits;
  bool utf8;
};

TEST(DecideTerminal, PerStreamAndFromTheFirstLocaleVariableSet) {
  const DecisionCase cases[] = {
      {"pipes", false, false, "xterm", nullptr, nullptr, "C.UTF-8", false, false, true},
      {"terminal both ways", true, true, "xterm", nullptr, nullptr, nullptr, true, true, false},
      {"output redirected", true, false, "xterm", nullptr, nullptr, nullptr, false, true, false},
      {"input redirected", false, true, nullptr, nullptr, nullptr, nullptr, true, false, false},
      {"dumb terminal cannot clear", true, true, "dumb", nullptr, nullptr, nullptr, false, true,
       false},
      {"LANG names UTF-8", true, true, "xterm", nullptr, nullptr, "de_DE.UTF-8", true, true, true},
      {"utf8 in any case", true, true, "xterm", nullptr, nullptr, "de_DE.Utf8", true, true, true},
      {"LC_ALL wins", true, true, "xterm", "C", "C.UTF-8", "C.UTF-8", true, true, false},
      {"empty LC_ALL is skipped", true, true, "xterm", "", "en_US.UTF-8", "C", true, true, true},
      {"LC_CTYPE before LANG", true, true, "xterm", nullptr, "POSIX", "C.UTF-8", true, true, false},
      {"Latin-1 locale", true, true, "xterm", nullptr, nullptr, "de_DE.ISO-8859-1", true, true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Terminal t = decideTerminal(c.inputTty, c.outputTty, c.term, c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(t.clearsScreen(), c.clears);
    EXPECT_EQ(t.waitsForKey(), c.waits);
    EXPECT_EQ(t.letterOe(), c.utf8 ? "\xC3\xB6" : "\xF6");
    EXPECT_EQ(t.showsOnTerminal(), c.outputTty);
  }
}

// A non-blocking pipe whose reader is slow: the output waits until the pipe
// takes more, loses nothing and writes nothing twice, partial writes going
// on from where they stopped.
TEST(DescriptorOutput, WaitsForANonBlockingPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  std::string expected;
  for (int i = 0; expected.size() < 1'000'000; ++i) {
    expected += std::to_string(i) + ' ';
  }
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char buffer[777];  // less than the pipe holds: the writer is woken often
    ssize_t count;
    while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(count));
    }
  });
  {
    konto::DescriptorOutput output(ends[1]);
    std::ostream out(&output);
    out << expected.substr(0, 100'000);
    out.put('!');
    out << expected.substr(100'001);
    out.flush();
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  expected[100'000] = '!';
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

// A write that fails for good is not tried again, and nothing written later
// is tried at all: the descriptor is swapped for a working file after the
// failure, and the file stays empty.
TEST(DescriptorOutput, GivesUpForGoodAfterAFailedWrite) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  konto::DescriptorOutput output(fd);
  std::ostream out(&output);
  out << "Hauptmenue" << std::flush;
  EXPECT_TRUE(out.fail());
  ASSERT_EQ(::dup2(fileno(file), fd), fd);
  out.clear();
  out << "Vertippt!" << std::flush;
  EXPECT_TRUE(out.fail());
  out.clear();
  out.put('x');
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), 0) << "written after the failure";
  ::close(fd);
  std::fclose(file);
}

#ifdef F_SETPIPE_SZ
// The size of a new pipe after widenPipe, and of one made `wider` before
// it; 0 where the system refuses `wider`.
int widenedPipeSize(int wider = 0) {
  int ends[2];
  if (::pipe(ends) != 0) {
    return -1;
  }
  int size = 0;
  if (wider == 0 || ::fcntl(ends[1], F_SETPIPE_SZ, wider) == wider) {
    DescriptorOutput output(ends[1]);
    output.widenPipe();
    size = ::fcntl(ends[0], F_GETPIPE_SZ);
  }
  ::close(ends[0]);
  ::close(ends[1]);
  return size;
}

TEST(DescriptorOutput, WidensAPipe) {
  EXPECT_EQ(widenedPipeSize(), static_cast<int>(kWidePipeSize));
}

// Only a privileged process may make a pipe wider than kWidePipeSize.
TEST(DescriptorOutput, NeverNarrowsAPipe) {
  const int wider = 2 * static_cast<int>(kWidePipeSize);
  const int size = widenedPipeSize(wider);
  if (size == 0) {
    GTEST_SKIP() << "this process may not make a pipe wider than " << kWidePipeSize << " bytes";
  }
  EXPECT_EQ(size, wider);
}
#endif

// A non-blocking pipe that is empty for now: the input waits for the writer
// instead of taking the pause for the end; only the closed pipe ends it.
TEST(DescriptorInput, WaitsForANonBlockingPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  std::thread writer([&] {
    for (const char* piece : {"1\n", "2\n", "3\n"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(::write(ends[1], piece, 2), 2);
    }
    ::close(ends[1]);
  });
  konto::DescriptorInput input(ends[0], 16);
  std::istream in(&input);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(all, "1\n2\n3\n");
}

// A console reading a descriptor takes what has come and goes on with it:
// the writer keeps the pipe open for two seconds after the first line.
TEST(DescriptorInput, AConsoleReadsWhatHasComeWithoutWaitingForMore) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "42\n", 3), 3);
  std::thread writerStays([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::close(ends[1]);
  });
  konto::DescriptorInput input(ends[0]);
  std::istream in(&input);
  std::ostringstream out;
  const auto start = std::chrono::steady_clock::now();
  std::int32_t number = 0;
  {
    Console console(in, out);
    EXPECT_TRUE(console.readInt(number));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  writerStays.join();
  ::close(ends[0]);
  EXPECT_EQ(number, 42);
  EXPECT_LT(took, std::chrono::seconds(1));
}

// Standard input was a terminal at the start but cannot be switched to
// single keys now (here it is an empty pipe for the length of the test):
// with no key held the wait returns at once instead of reading. Should it
// read, it would wait until the pipe's writer goes away after two seconds.
TEST(Screen, KeyWaitReturnsWhenTheTerminalCannotBeSwitched) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int savedInput = ::dup(STDIN_FILENO);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
  std::thread writerGoesAway([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::close(ends[1]);
  });
  const Terminal waiting = decideTerminal(true, false, nullptr, nullptr, nullptr, nullptr);
  std::istringstream in;
  std::ostringstream out;
  const auto start = std::chrono::steady_clock::now();
  {
    Console console(in, out, waiting);
    waitForKey(console);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
  writerGoesAway.join();
  ::close(ends[0]);
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(out.str(), std::string(kKeyPrompt) + "\n");
}

TEST(EndToEnd, LetterOeFollowsTheLocale) {
  const struct {
    std::vector<std::string> environment;
    std::string menuLine;
  } cases[] = {
      {{"LC_ALL=C", "LANG=C.UTF-8"}, "aufl\xF6sen"},
      {{}, "aufl\xF6sen"},
      {{"LANG=de_DE.UTF-8"}, "aufl\xC3\xB6sen"},
      {{"LC_ALL=", "LC_CTYPE=C.utf8", "LANG=C"}, "aufl\xC3\xB6sen"},
  };
  for (const auto& c : cases) {
    const auto run = testing::runProgram("1\n3\n3\n", {}, c.environment);
    SCOPED_TRACE(c.menuLine);
    EXPECT_NE(run.output.find(c.menuLine), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b"), std::string::npos) << "no terminal, no escape sequences";
  }
}

}  // namespace
}  // namespace konto
