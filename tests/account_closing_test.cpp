// SPDX-License-Identifier: MIT
#include "dialogs/account_closing.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/account_list.h"
#include "console_session.h"
#include "screen_texts.h"
#include "store/account_store.h"

namespace {

using konto::Account;
using konto::AccountList;
using namespace konto::screen;
using Session = konto::ConsoleSession;

// One run of the dialog on a freshly filled list: `shown` must match the whole screen, and
// `accountsAfter` the accounts left, each as name|number|balance|limit in list order.
struct ClosingCase {
  const char* what;
  std::string typed;
  std::string shown;
  std::string accountsAfter;
};

const std::string kDone = kClosed + kKeyWait;
const std::string kFailed = kCloseFailed + kKeyWait;
// Text that is no number gets its own message before the failure; a well-formed number that no
// account has, such as 99, gets kFailed alone.
const std::string kInvalid = kInvalidNumber + kCloseFailed + kKeyWait;

// Anna 1, Bert 7, Carl 7: two accounts share a number.
void fill(AccountList& list) {
  list.insert(Account("Anna", 1));
  // Bert must go in before Carl: closing 7 is expected to remove the one inserted first and leave
  // Carl.
  list.insert(Account("Bert", 7));
  list.insert(Account("Carl", 7));
}

TEST(AccountClosing, Transcripts) {
  const ClosingCase cases[] = {
      {"existing number", "1\nnext", kClosing + kDone, "Bert|7|0|100; Carl|7|0|100"},
      {"oldest of a shared number", "7\n", kClosing + kDone, "Anna|1|0|100; Carl|7|0|100"},
      {"unknown number", "99\n", kClosing + kFailed, "Anna|1|0|100; Bert|7|0|100; Carl|7|0|100"},
      {"words after the number", "1 und weitere Worte\nnext", kClosing + kDone,
       "Bert|7|0|100; Carl|7|0|100"},
      {"letters", "abc\nnext", kClosing + kInvalid, "Anna|1|0|100; Bert|7|0|100; Carl|7|0|100"},
      {"two to the 32 plus one is not 1", "4294967297\nnext", kClosing + kInvalid,
       "Anna|1|0|100; Bert|7|0|100; Carl|7|0|100"},
      {"letter right after digits", "1O\nnext", kClosing + kInvalid,
       "Anna|1|0|100; Bert|7|0|100; Carl|7|0|100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(c.typed);
    AccountList list;
    fill(list);
    konto::AccountStore store(list);
    konto::runAccountClosing(s.console, store);
    EXPECT_EQ(s.screen(), c.shown);
    EXPECT_EQ(accountsOf(list), c.accountsAfter);
    EXPECT_FALSE(s.console.hasFailed());
    // The dialog must use up the whole line of the number, trailing words included, and nothing
    // after it, so an unread "next" is still there for whoever reads on.
    EXPECT_EQ(s.rest(), c.typed.ends_with("next") ? "next" : "");
  }
}

TEST(AccountClosing, EmptyListFails) {
  Session s("1\n");
  AccountList list;
  konto::AccountStore store(list);
  konto::runAccountClosing(s.console, store);
  EXPECT_EQ(s.screen(), kClosing + kFailed);
}

TEST(AccountClosing, InputEndingRemovesNothingAndPrintsNoMore) {
  // No input, a blank line and a lone sign all end before a digit comes. That is not an invalid
  // number, so neither a failure message nor the key wait follows the prompt.
  for (const char* typed : {"", "  \n", "-"}) {
    SCOPED_TRACE(typed);
    Session s(typed);
    AccountList list;
    fill(list);
    konto::AccountStore store(list);
    konto::runAccountClosing(s.console, store);
    EXPECT_EQ(s.screen(), kClosing);
    EXPECT_EQ(accountsOf(list), "Anna|1|0|100; Bert|7|0|100; Carl|7|0|100");
    EXPECT_TRUE(s.console.inputEnded());
  }
}

}  // namespace
