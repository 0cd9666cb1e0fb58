#include "console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

namespace {

using konto::KeyPress;
using konto::Terminal;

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

TEST(Terminal, DecidesPerStreamAndFromTheFirstLocaleVariableSet) {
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
    const Terminal t =
        Terminal::decide(c.inputTty, c.outputTty, c.term, c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(t.clearsScreen(), c.clears);
    EXPECT_EQ(t.waitsForKey(), c.waits);
    EXPECT_EQ(t.letterOe(), c.utf8 ? "\xC3\xB6" : "\xF6");
  }
}

// How many bytes of `bytes` make up the first key press, or 0 when the key
// is still incomplete after all of them.
std::size_t keyLength(const std::string& bytes) {
  KeyPress key;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (key.add(static_cast<unsigned char>(bytes[i]))) {
      return i + 1;
    }
  }
  return 0;
}

TEST(KeyPress, CollectsAllBytesOfOneKey) {
  const struct {
    const char* what;
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"letter", "x1", 1},
      {"Enter", "\r", 1},
      {"Ctrl-D", "\x04", 1},
      {"arrow up", "\x1b[A1", 3},
      {"Ctrl-arrow", "\x1b[1;5C1", 6},
      {"page down", "\x1b[6~1", 4},
      {"F1", "\x1bOP1", 3},
      {"Alt-x", "\x1bx1", 2},
      {"bytes beyond the final range go on",
       "\x1b[\x7f\xc3"
       "A1",
       5},
      {"o umlaut in UTF-8",
       "\xc3\xb6"
       "1",
       2},
      {"euro sign",
       "\xe2\x82\xac"
       "1",
       3},
      {"emoji, four bytes",
       "\xf0\x9f\x98\x80"
       "1",
       4},
      {"broken UTF-8 ends at the foreign byte", "\xc3x", 2},
      {"byte that cannot start UTF-8",
       "\xf6"
       "1",
       1},
      {"lone Escape waits for more", "\x1b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keyLength(c.bytes), c.length);
  }
}

TEST(KeyPress, RunawayControlSequenceEnds) {
  EXPECT_NE(keyLength("\x1b[" + std::string(100, '1')), 0u);
}

// Texts of every size, and a flush between them, into a file: the file
// receives all of them in order.
TEST(DescriptorOutput, WritesEveryTextInOrder) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::size_t sizes[] = {3, 10, 40, 5000, 1, 5000, 4096, 4095, 70000, 0, 2, 16, 17};
  std::string expected;
  {
    konto::DescriptorOutput output(fileno(file));
    std::ostream out(&output);
    char letter = 'a';
    for (const std::size_t size : sizes) {
      const std::string text(size, letter++);
      out << text;
      expected += text;
    }
    out.flush();
    out << "end";
    expected += "end";
  }
  std::rewind(file);
  std::string written;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    written += static_cast<char>(c);
  }
  std::fclose(file);
  EXPECT_TRUE(written == expected) << written.size() << " bytes instead of " << expected.size();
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

}  // namespace
