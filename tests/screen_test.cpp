#include "console/screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console_session.h"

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
  EXPECT_EQ(s.screen(), "Druecken Sie eine beliebige Taste . . . \n");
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

}  // namespace
}  // namespace konto
