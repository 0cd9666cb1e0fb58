// SPDX-License-Identifier: MIT
#include "dialogs/bank_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/account_list.h"
#include "console_session.h"
#include "screen_texts.h"
#include "store/account_store.h"

namespace {

using konto::AccountList;
using namespace konto::screen;
using Session = konto::ConsoleSession;

// Runs the bank menu on scripted input and compares the complete screen output and the accounts
// left in the list. The typed lines of a row feed a console session, while shown is pieced
// together from the shared screen texts in the order they must appear. Each row gets a fresh
// session, list and store, so no account carries over to the next.
struct BankCase {
  const char* what;
  std::string typed;
  std::string shown;
  std::string accounts;
};

const std::string kCreateAnna = kClear + kTypeMenu + kSimple + kNumberPrompt + kTypeMenu + "Ende\n";

// The wait for a key appears in shown, but no typed line answers it. Closing 1001 a second time
// fails because the first closing removed the account. Where the input ends early, the menu must
// return by itself, without Ende!
TEST(BankMenu, Transcripts) {
  const BankCase cases[] = {
      {"leave", "3\n", kBankMenu + "Ende!", ""},
      {"choices not offered", "x\n0\n9\n3\n",
       kBankMenu + kMistyped + kBankMenu + kMistyped + kBankMenu + kMistyped + kBankMenu + "Ende!",
       ""},
      {"open, close, close again", "1\n1\nAnna\n1001\n3\n2\n1001\n2\n1001\n3\n",
       kBankMenu + kCreateAnna + kBankMenu + kClosing + kClosed + kKeyWait + kBankMenu + kClosing +
           kCloseFailed + kKeyWait + kBankMenu + "Ende!",
       ""},
      {"a refused closing number does not repeat the dialog", "1\n1\nAnna\n1001\n3\n2\nabc\n3\n",
       kBankMenu + kCreateAnna + kBankMenu + kClosing + kInvalidNumber + kCloseFailed + kKeyWait +
           kBankMenu + "Ende!",
       "Anna|1001|0|100"},
      {"input ends in the menu", "", kBankMenu, ""},
      {"input ends in the closing dialog", "2\n", kBankMenu + kClosing, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(c.typed);
    AccountList list;
    konto::AccountStore store(list);
    konto::runBankMenu(s.console, store);
    EXPECT_EQ(s.screen(), c.shown);
    EXPECT_EQ(accountsOf(list), c.accounts);
  }
}

}  // namespace
