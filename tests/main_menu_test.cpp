// SPDX-License-Identifier: MIT
#include "dialogs/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "console_session.h"
#include "screen_texts.h"

namespace {

using namespace konto::screen;
using Session = konto::ConsoleSession;

// Plays whole typed sessions through runMainMenu and compares the complete screen with texts
// joined from the shared screen constants. Each case has its own Session, so neither input nor
// output carries over. The return value must be 0 both after choice 3 and when the input runs out,
// but only choice 3 brings the farewell.
struct ProgramCase {
  const char* what;
  std::string typed;
  std::string shown;
};

TEST(MainMenu, Transcripts) {
  // In "12\n3\n3\n" the 1 opens the bank menu and the 2 is dropped with its line; the first 3
  // leaves that menu, the second ends the program. 4294967297 is 2^32 + 1, which would pass as 1
  // if cut to 32 bits.
  const ProgramCase cases[] = {
      {"end at once", "3\n", kMain + kFarewell},
      {"empty input", "", kMain},
      {"only empty lines", "\n\n\n", kMain},
      {"blanks before the choice", "  3\n", kMain + kFarewell},
      {"the rest after the end is not read", "3\n1\n", kMain + kFarewell},
      {"choices not offered", "0\n9\nx\n3\n",
       kMain + kMistyped + kMain + kMistyped + kMain + kMistyped + kMain + kFarewell},
      {"12 chooses the bank", "12\n3\n3\n", kMain + kBankMenu + "Ende!" + kMain + kFarewell},
      {"customer access takes one line", "2\nabc\n3\n", kMain + kMain + kFarewell},
      {"customer access rejects an out-of-range number", "2\n4294967297\n3\n",
       kMain + kMain + kFarewell},
      {"input ends in the bank menu", "1\n", kMain + kBankMenu},
      {"input ends after a name", "1\n1\n1\nAnna",
       kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNumberPrompt},
      {"input ends in the customer access", "2\n", kMain},
      {"last line without a break", "3", kMain + kFarewell},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(c.typed);
    EXPECT_EQ(konto::runMainMenu(s.console), 0);
    EXPECT_EQ(s.screen(), c.shown);
  }
}

}  // namespace
