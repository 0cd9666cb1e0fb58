// SPDX-License-Identifier: MIT
#include "dialogs/account_creation.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/account_list.h"
#include "console_session.h"
#include "screen_texts.h"
#include "store/account_store.h"

namespace {

using konto::AccountList;
using konto::runAccountCreation;
using namespace konto::screen;
using Session = konto::ConsoleSession;

// One run of the creation dialog from an empty list, from the first menu until the typed text
// leaves it or runs out; `accounts` is what the list then holds, "" for none.
struct CreationCase {
  const char* what;
  std::string typed;
  std::string shown;
  std::string accounts;
};

// `inputEnds` tells the two ways out apart: false when the menu's 3 ended the dialog, true when a
// read found no more input.
void expectTranscript(const CreationCase& c, bool inputEnds) {
  SCOPED_TRACE(c.what);
  Session s(c.typed);
  AccountList list;
  konto::AccountStore store(list);
  runAccountCreation(s.console, store);
  EXPECT_EQ(s.screen(), c.shown);
  EXPECT_EQ(accountsOf(list), c.accounts);
  EXPECT_EQ(s.console.inputEnded(), inputEnds);
}

// The screen is cleared once, before the first menu; later menus follow without it. kEnd holds
// such a later menu, so leaving at once is kStart plus "Ende\n", not kStart plus kEnd.
const std::string kStart = kClear + kTypeMenu;
const std::string kEnd = kTypeMenu + "Ende\n";
const std::string kSimpleAsked = kSimple + kNumberPrompt;
// A simple account is asked for neither balance nor limit and gets 0 and 100.
const std::string kExtendedAsked = kExtended + kNumberPrompt + kBalancePrompt + kLimitPrompt;
// A name of 79 characters is kept whole. The too long one below has 280: it is refused before the
// number prompt, and its whole line is dropped, so the menu reads the 3 next.
const std::string kName79(79, 'n');

TEST(AccountCreation, Transcripts) {
  const CreationCase cases[] = {
      {"simple account", "1\nAnna\n1001\n3\n", kStart + kSimpleAsked + kEnd, "Anna|1001|0|100"},
      {"extended account", "2\nBert\n1002\n250.5\n500\n3\n", kStart + kExtendedAsked + kEnd,
       "Bert|1002|250.5|500"},
      {"negative values are taken", "2\nCarl\n1003\n-20\n0\n3\n", kStart + kExtendedAsked + kEnd,
       "Carl|1003|-20|0"},
      {"decimal comma", "2\nBert\n1002\n250,5\n0,75\n3\n", kStart + kExtendedAsked + kEnd,
       "Bert|1002|250.5|0.75"},
      {"leave at once", "3\n", kStart + "Ende\n", ""},
      {"not a digit, then a digit not offered", "x\n7\n3\n",
       kStart + "\nDas war wohl keine Zahl!\n" + kTypeMenu + kMistyped + " \n" + kEnd, ""},
      {"same number twice", "1\nAnna\n7\n1\nOtto\n7\n3\n",
       kStart + kSimpleAsked + kTypeMenu + kSimpleAsked + kEnd, "Anna|7|0|100; Otto|7|0|100"},
      {"empty name", "1\n\n5\n3\n", kStart + kSimpleAsked + kEnd, "|5|0|100"},
      {"name of 79 characters", "1\n" + kName79 + "\n5\n3\n", kStart + kSimpleAsked + kEnd,
       kName79 + "|5|0|100"},
      {"name too long", "1\n" + kName79 + "x" + std::string(200, 'y') + "\n3\n",
       kStart + kSimple + kNameTooLong + kNotCreated + kEnd, ""},
      {"words after the number", "1\nAnna\n42 und weitere Worte\n3\n", kStart + kSimpleAsked + kEnd,
       "Anna|42|0|100"},
      {"CRLF line breaks", "1\r\nAnna\r\n1001\r\n3\r\n", kStart + kSimpleAsked + kEnd,
       "Anna|1001|0|100"},
      {"balance followed by words", "2\nBert\n1\n10 Euro\n5\n3\n", kStart + kExtendedAsked + kEnd,
       "Bert|1|10|5"},
      {"an invalid number makes nothing, then a valid one", "1\nAnna\nabc\n1\nAnna\n1\n3\n",
       kStart + kSimpleAsked + kInvalidNumber + kNotCreated + kTypeMenu + kSimpleAsked + kEnd,
       "Anna|1|0|100"},
  };
  for (const auto& c : cases) {
    // Each of these inputs stops right after the menu's 3, yet the end of input is not noted, as
    // nothing is read past it.
    expectTranscript(c, /*inputEnds=*/false);
  }
}

TEST(AccountCreation, NumbersThatDoNotCount) {
  // 2147483648 is one more than a signed 32-bit integer holds, and 4294967297 would wrap to 1 in
  // 32 bits; both must be refused, not cut down.
  for (const char* number : {"abc", "10O1", "0x1f", "12abc", "2147483648", "4294967297", "+x"}) {
    SCOPED_TRACE(number);
    Session s(std::string("1\nAnna\n") + number + "\n3\n");
    AccountList list;
    konto::AccountStore store(list);
    runAccountCreation(s.console, store);
    // The screen also shows that the rest of a refused line is dropped: if the "O1" of "10O1"
    // stayed, the next menu would complain about it before reaching the 3.
    EXPECT_EQ(s.screen(), kStart + kSimpleAsked + kInvalidNumber + kNotCreated + kEnd);
    EXPECT_EQ(accountsOf(list), "");
  }
}

TEST(AccountCreation, AmountsThatDoNotCount) {
  const std::string kRefused = "Ungueltiger Betrag!\n" + kNotCreated;
  // 1e39 is beyond the range of a float, about 3.4e38. A decimal comma alone is taken, but not
  // together with a point as in "1.000,50".
  for (const char* amount : {"abc", "1e39", "-1e39", "1.000,50", "12abc", "inf"}) {
    SCOPED_TRACE(amount);
    Session asBalance(std::string("2\nDora\n1004\n") + amount + "\n3\n");
    AccountList list;
    konto::AccountStore store(list);
    runAccountCreation(asBalance.console, store);
    EXPECT_EQ(asBalance.screen(),
              kStart + kExtended + kNumberPrompt + kBalancePrompt + kRefused + kEnd);
    EXPECT_EQ(accountsOf(list), "");

    // With a valid balance of 5 the same amount now arrives as the limit, so both prompts appear
    // before the refusal. The list is still empty from the first session and must stay so.
    Session asLimit(std::string("2\nDora\n1004\n5\n") + amount + "\n3\n");
    runAccountCreation(asLimit.console, store);
    EXPECT_EQ(asLimit.screen(), kStart + kExtendedAsked + kRefused + kEnd);
    EXPECT_EQ(accountsOf(list), "");
  }
}

TEST(AccountCreation, InputEndingInTheMiddleMakesNothing) {
  // An account is made only once its last answer is in. Digits cut off by the end of input still
  // count, so 1001 creates Anna and the end shows only at the next menu; a lone "-" creates
  // nothing.
  const CreationCase cases[] = {
      {"at the menu", "", kStart, ""},
      {"before the name", "1\n", kStart + kSimple, ""},
      {"before the number", "1\nAnna\n", kStart + kSimpleAsked, ""},
      {"inside the number", "1\nAnna\n-", kStart + kSimpleAsked, ""},
      {"before the credit limit", "2\nBert\n1\n250\n", kStart + kExtendedAsked, ""},
      {"number as the last bytes", "1\nAnna\n1001", kStart + kSimpleAsked + kTypeMenu,
       "Anna|1001|0|100"},
  };
  for (const auto& c : cases) {
    expectTranscript(c, /*inputEnds=*/true);
  }
}

}  // namespace
