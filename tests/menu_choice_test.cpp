// SPDX-License-Identifier: MIT
#include "dialogs/menu_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "console_session.h"

namespace konto {
namespace {

struct ChoiceCase {
  std::string input;
  MenuChoice choice;
  std::string rest;
};

TEST(ReadMenuChoice, FirstNonBlankCharacterOfTheLineDecides) {
  const ChoiceCase cases[] = {
      {"   2   \nnext", 2, "next"},
      {"abc\nnext", kNotADigit, "next"},
      {"5x\nnext", 5, "next"},
      {"12\nnext", 1, "next"},
      {"\n\n  \n3\nnext", 3, "next"},
      {"0\n", 0, ""},
      {"9\n", 9, ""},
      {"\xF6\n", kNotADigit, ""},
      {"\xB2\n", kNotADigit, ""},  // superscript two in Latin-1
      // The bytes right before '0' and after '9', and the lowest of all.
      {"/\n", kNotADigit, ""},
      {":\n", kNotADigit, ""},
      {std::string("\0\n", 2), kNotADigit, ""},
      {"1" + std::string(80, 'x') + "next\n", 1, "next"},
      {"1" + std::string(79, 'x') + "\nnext", 1, "next"},
      {"4\r\nnext", 4, "next"},
      // The 80th byte thrown away is a "\r": its "\n" goes with it.
      {"1" + std::string(79, 'x') + "\r\nnext", 1, "next"},
      // A lone "\r" is one of the 80.
      {"1\r" + std::string(79, 'x') + "next\n", 1, "next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ConsoleSession s(c.input);
    char menuCharacter = '\0';
    EXPECT_EQ(readMenuChoice(s.console, menuCharacter), c.choice);
    EXPECT_FALSE(s.console.hasFailed());
    EXPECT_EQ(s.rest(), c.rest);
  }
}

TEST(ReadMenuChoice, FailedConsoleRepeatsThePreviousChoiceAndDropsTheLine) {
  ConsoleSession s("2\nabc\n1\n");
  char menuCharacter = '\0';
  EXPECT_EQ(readMenuChoice(s.console, menuCharacter), 2);
  std::int32_t n = 0;
  EXPECT_FALSE(s.console.readInt(n));  // a dialog leaves the console failed
  EXPECT_EQ(readMenuChoice(s.console, menuCharacter), 2);
  EXPECT_EQ(readMenuChoice(s.console, menuCharacter), 1);
}

TEST(ReadMenuChoice, EndOfInputIsReported) {
  ConsoleSession s(" \n");
  char menuCharacter = '\0';
  EXPECT_EQ(readMenuChoice(s.console, menuCharacter), kNotADigit);
  EXPECT_TRUE(s.console.inputEnded());
}

}  // namespace
}  // namespace konto
