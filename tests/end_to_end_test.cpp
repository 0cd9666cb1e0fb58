// The built program driven through files, as a script would drive it.

#include <gtest/gtest.h>

#include <string>

#include "program_run.h"
#include "screen_texts.h"

namespace {

using namespace konto::screen;
using konto::testing::runProgram;

TEST(EndToEnd, EndsWithTheFarewell) {
  const auto run = runProgram("3\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kMain + kFarewell);
}

TEST(EndToEnd, EmptyInputEndsAtOnce) {
  const auto run = runProgram("");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kMain);
}

TEST(EndToEnd, ArgumentsAreIgnored) {
  const auto run = runProgram("3\n", {"--help", "-x"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kMain + kFarewell);
}

TEST(EndToEnd, OpenAndCloseAccounts) {
  const std::string typed =
      "1\n1\n"
      "1\nAnna\n1001\n"
      "2\nBert\n1002\n250,5\n500\n"
      "3\n"
      "2\n1001\n"
      "2\n1001\n"
      "3\n3\n";
  const auto run = runProgram(typed);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output,
            kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNumberPrompt + kTypeMenu +
                kExtended + kNumberPrompt + kBalancePrompt + kLimitPrompt + kTypeMenu + "Ende\n" +
                kBankMenu + kClosing + "Loeschen erfolgreich\n" + kKeyWait + kBankMenu +
                kClosing + "Loeschen fehlgeschlagen!\n" + kKeyWait + kBankMenu + "Ende!" + kMain +
                kFarewell);
}

TEST(EndToEnd, InputEndingInsideADialogEndsCleanly) {
  const auto run = runProgram("1\n2\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kMain + kBankMenu + kClosing);
}

}  // namespace
