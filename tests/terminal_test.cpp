#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "program_run.h"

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
// receives all of them in order. The file is the tests' own temporary one:
// under wine, with other tests running beside it, tmpfile now and then gives
// no file at all (msvcrt reports an invalid parameter).
TEST(DescriptorOutput, WritesEveryTextInOrder) {
  const konto::testing::TemporaryFile temporary("output");
  ASSERT_FALSE(temporary.path().empty());
  std::FILE* file = std::fopen(temporary.path().c_str(), "w+b");
  ASSERT_NE(file, nullptr) << temporary.path();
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

}  // namespace
