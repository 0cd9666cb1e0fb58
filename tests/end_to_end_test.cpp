// SPDX-License-Identifier: MIT
// The built program driven through files, as a script would drive it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "screen_texts.h"
#include "store/server_store.h"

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
  // The farewell is missing because it belongs to choice 3, which was never read; the exit status
  // is 0 either way.
  EXPECT_EQ(run.output, kMain);
}

// A mistyped argument never starts a run that would keep nothing.
TEST(EndToEnd, AnUnknownArgumentStopsBeforeTheMenu) {
  // The script is the one that ends normally with status 0 when no argument is given, so the
  // differing status and the empty output come from the argument alone.
  const auto run = runProgram("3\n", {"-x"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.output, "");
}

// A file and a server at once, and a server in a build without the server
// store (the Windows program), stop before the menu with status 2; a
// server that is not there, with status 1.
TEST(EndToEnd, AServerThatCannotBeUsedStopsBeforeTheMenu) {
  const auto both = runProgram("3\n", {"--server", "dbname=konten", "--file", "konten.db"});
  EXPECT_EQ(both.exitStatus, 2);
  EXPECT_EQ(both.output, "");
  const auto server =
      runProgram("3\n", {"--server", "host=/nirgends/konto-kein-server dbname=konten"});
  EXPECT_EQ(server.exitStatus, konto::ServerStore::available() ? 1 : 2);
  EXPECT_EQ(server.output, "");
}

// Input and output are bytes on every system: "\r\n" reads as one line
// break, the byte 0x1A is an ordinary byte (in a name, and as a menu choice
// not offered), and every line of the output ends with "\n" alone.
TEST(EndToEnd, InputAndOutputAreBytes) {
  // The hex escape ends at the n, which is not a hex digit. A letter from a to f in that place
  // would be taken into the escape and change the byte.
  const std::string name = "An\x1Ana";
  // Only the account type, the name and the number end in "\r\n". The statement later prints the
  // name directly followed by a semicolon, so a carriage return kept in the name would break the
  // comparison.
  const std::string typed = "1\n1\n1\r\n" + name +
                            "\r\n1001\r\n3\n3\n"
                            "2\n1001\n1\n4\n"
                            "\x1A\n3\n";
  const auto run = runProgram(typed);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNumberPrompt +
                            kTypeMenu + "Ende\n" + kBankMenu + "Ende!" + kMain + kClear +
                            kCustomerMenu + "\nKontoauszug\n-----------\nName: " + name +
                            ";   Kontonummer: 1001\nKontostand:  0.00 EUR\n"
                            "Dispokredit: 100.00 EUR\n" +
                            kCustomerMenu + "Ende!" + kMain + kMistyped + kMain + kFarewell);
}

TEST(EndToEnd, OpenAndCloseAccounts) {
  // The script opens 1001 as a simple account and 1002 as an extended one with balance 250,5 and
  // limit 500. It then closes 1001 twice: the first attempt succeeds, the second finds the number
  // gone and fails.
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
  // The kKeyWait text follows both closings, yet the script has no line for it: the next line
  // typed is already the choice for the bank menu.
  EXPECT_EQ(run.output, kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNumberPrompt +
                            kTypeMenu + kExtended + kNumberPrompt + kBalancePrompt + kLimitPrompt +
                            kTypeMenu + "Ende\n" + kBankMenu + kClosing + kClosed + kKeyWait +
                            kBankMenu + kClosing + kCloseFailed + kKeyWait + kBankMenu + "Ende!" +
                            kMain + kFarewell);
}

TEST(EndToEnd, CustomerIsServedThroughTheCustomerAccess) {
  const std::string kStatement =
      "\nKontoauszug\n-----------\nName: Anna;   Kontonummer: 1001\n"
      "Kontostand:  0.00 EUR\nDispokredit: 100.00 EUR\n";
  // This differs from Anna's statement only in the name, so the output shows which holder of 1001
  // is served. The balance of 0.00 also shows that Anna's orders never reached Otto's account.
  const std::string kOttoStatement =
      "\nKontoauszug\n-----------\nName: Otto;   Kontonummer: 1001\n"
      "Kontostand:  0.00 EUR\nDispokredit: 100.00 EUR\n";
  // Closing by number removes the oldest account with it, just as the access serves the oldest.
  // That is why the same 1001 leads to Anna before the closing and to Otto after it.
  const std::string typed =
      "1\n1\n1\nAnna\n1001\n1\nOtto\n1001\n3\n3\n"  // Anna and Otto share 1001
      "2\n1001\n1\n2\n50\n3\n151\n3\n150\n4\n"      // Anna is served
      "2\n4711\n"                                   // unknown number
      "1\n2\n1001\n3\n"                             // closes Anna
      "2\n1001\n1\n4\n"                             // now Otto is served
      "3\n";
  const auto run = runProgram(typed);
  EXPECT_EQ(run.exitStatus, 0);
  const std::string create = kClear + kTypeMenu + kSimple + kNumberPrompt + kTypeMenu + kSimple +
                             kNumberPrompt + kTypeMenu + "Ende\n";
  // The unknown 4711 returns to the main menu without kClear or the customer menu, which appear
  // only once an account has been found. After the deposit of 50, 151 is refused and 150 takes
  // Anna to -100.
  EXPECT_EQ(run.output,
            kMain + kBankMenu + create + kBankMenu + "Ende!" + kMain + kClear + kCustomerMenu +
                kStatement + kCustomerMenu + kDepositAsked +
                "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 50.00 EUR.\n" +
                kCustomerMenu + kWithdrawalAsked +
                "Die Auszahlung wurde abgelehnt.\nIhr aktueller Kontostand betraegt: 50.00 EUR\n"
                "Ihr verfuegbarer Dispokredit ist : 100.00 EUR\n" +
                kCustomerMenu + kWithdrawalAsked +
                "Der Betrag wurde ausgezahlt.Das Guthaben betraegt nun -100.00 EUR\n" +
                kCustomerMenu + "Ende!" + kMain + "Kein Konto mit dieser Nummer!\n" + kKeyWait +
                kMain + kBankMenu + kClosing + kClosed + kKeyWait + kBankMenu + "Ende!" + kMain +
                kClear + kCustomerMenu + kOttoStatement + kCustomerMenu + "Ende!" + kMain +
                kFarewell);
}

TEST(EndToEnd, InputEndingInsideADialogEndsCleanly) {
  // The input stops where the number of the account to close is due, so neither a success nor a
  // failure text may follow the prompt.
  const auto run = runProgram("1\n2\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kMain + kBankMenu + kClosing);
}

}  // namespace
