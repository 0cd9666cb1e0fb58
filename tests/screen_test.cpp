// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console_session.h"
#include "screen_texts.h"
#include "terminal/terminal.h"

namespace konto {
namespace {

TEST(Screen, WithoutATerminalTheClearIsAFormFeed) {
  ConsoleSession s("");
  s.console.write("Vertippt!");
  clearScreen(s.console);
  EXPECT_EQ(s.screen(), "Vertippt!\f");
}

TEST(Screen, WithoutATerminalTheKeyWaitConsumesNothing) {
  ConsoleSession s("1\n");
  waitForKey(s.console);
  EXPECT_EQ(s.screen(), screen::kKeyWait);
  EXPECT_EQ(s.rest(), "1");
}

// Output that counts how often it is flushed.
class CountingBuffer : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return 0;
  }
};

TEST(Screen, WithoutATerminalNeitherClearNorKeyWaitFlushes) {
  CountingBuffer screen;
  std::istringstream in("1\n");
  std::ostream out(&screen);
  Console console(in, out);
  clearScreen(console);
  waitForKey(console);
  EXPECT_EQ(screen.flushes, 0);
  EXPECT_EQ(screen.str(), "");  // still held back in the console
  console.flush();
  EXPECT_EQ(screen.flushes, 1);
  EXPECT_EQ(screen.str(), "\f" + std::string(kKeyPrompt) + "\n");
}

// Where the key wait really waits, a key press that the console already
// holds ends it: its bytes are consumed and the next read starts after them.
// The keys here are all held, so the wait never reaches the test's own
// standard input.
TEST(Screen, KeyHeldByTheConsoleEndsTheWait) {
  const struct {
    const char* what;
    std::string typed;
  } cases[] = {
      {"letter", "x3\n"},
      {"arrow key", "\x1b[B3\n"},
      {"euro sign",
       "\xe2\x82\xac"
       "3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Terminal waiting(false, true, kLatin1Oe);
    std::istringstream in(c.typed);
    std::ostringstream out;
    {
      Console console(in, out, waiting);
      waitForKey(console);
      char next = 0;
      ASSERT_TRUE(console.readChar(next));
      EXPECT_EQ(next, '3');
    }
    EXPECT_EQ(out.str(), std::string(kKeyPrompt) + "\n");
  }
}

}  // namespace
}  // namespace konto
