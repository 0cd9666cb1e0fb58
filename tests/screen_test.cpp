#include "console/screen.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace konto
