// SPDX-License-Identifier: MIT
#include "dialogs/customer_access.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/account_list.h"
#include "console_session.h"
#include "screen_texts.h"
#include "store/account_store.h"

namespace {

using konto::Account;
using namespace konto::screen;
using Session = konto::ConsoleSession;

// Screen text once a typed number has matched an account. A number that cannot be read or is
// unknown never gets this far.
const std::string kServe = kClear + kCustomerMenu;
// The menu is shown a last time before choice 4 ends it, so a transcript adds kCustomerMenu only
// between two choices, not before the end.
const std::string kLeave = kCustomerMenu + "Ende!";

// accountsAfter lists name|number|balance|credit limit in list order, so Account("Otto", 1001, 5,
// 10) reads "Otto|1001|5|10".
struct AccessCase {
  const char* what;
  std::string typed;
  std::string shown;
  std::string accountsAfter;
};

TEST(CustomerAccess, Transcripts) {
  // With 50 deposited and a limit of 100, withdrawing 151 would give -101 and is refused, while
  // 150 lands exactly on -100 and is granted. In "5 1" the 1 must go with its line, or the menu
  // would take it as a request for a statement.
  const AccessCase cases[] = {
      {"number that does not count", "abc\nnext", "", "Anna|1001|0|100; Otto|1001|5|10"},
      {"out of range", "4294967297\nnext", "", "Anna|1001|0|100; Otto|1001|5|10"},
      {"letter after digits", "1001x\nnext", "", "Anna|1001|0|100; Otto|1001|5|10"},
      {"unknown number", "99\nnext", "Kein Konto mit dieser Nummer!\n" + kKeyWait,
       "Anna|1001|0|100; Otto|1001|5|10"},
      {"statement of the oldest with the number", "1001\n1\n4\nnext",
       kServe +
           "\nKontoauszug\n-----------\nName: Anna;   Kontonummer: 1001\n"
           "Kontostand:  0.00 EUR\nDispokredit: 100.00 EUR\n" +
           kLeave,
       "Anna|1001|0|100; Otto|1001|5|10"},
      {"deposit, refused and granted withdrawals", "1001\n2\n50\n3\n151\n3\n150\n4\nnext",
       kServe + kDepositAsked +
           "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 50.00 EUR.\n" + kCustomerMenu +
           kWithdrawalAsked +
           "Die Auszahlung wurde abgelehnt.\nIhr aktueller Kontostand betraegt: 50.00 EUR\n"
           "Ihr verfuegbarer Dispokredit ist : 100.00 EUR\n" +
           kCustomerMenu + kWithdrawalAsked +
           "Der Betrag wurde ausgezahlt.Das Guthaben betraegt nun -100.00 EUR\n" + kLeave,
       "Anna|1001|-100|100; Otto|1001|5|10"},
      {"choices not offered", "1001\n0\nx\n4\nnext",
       kServe + kMistyped + kCustomerMenu + kMistyped + kLeave, "Anna|1001|0|100; Otto|1001|5|10"},
      {"stray words after an amount are not a choice", "1001\n2\n5 1\n4\nnext",
       kServe + kDepositAsked +
           "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 5.00 EUR.\n" + kLeave,
       "Anna|1001|5|100; Otto|1001|5|10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(c.typed);
    konto::AccountList list;
    // Both accounts share 1001, and the one inserted first must be served. Otto's unchanged entry
    // shows that orders touch no other account.
    list.insert(Account("Anna", 1001));
    list.insert(Account("Otto", 1001, 5, 10));
    konto::AccountStore store(list);
    konto::runCustomerAccess(s.console, store);
    EXPECT_EQ(s.screen(), c.shown);
    EXPECT_EQ(accountsOf(list), c.accountsAfter);
    // Must come before rest(), which clears the failed state.
    EXPECT_FALSE(s.console.hasFailed());
    EXPECT_EQ(s.rest(), "next");
  }
}

// The typing stops after choice 2, so the deposit prompt stays the last text: no refusal, no
// further menu and no "Ende!".
TEST(CustomerAccess, InputEndingInTheCustomerMenu) {
  Session s("1001\n2\n");
  konto::AccountList list;
  list.insert(Account("Anna", 1001));
  konto::AccountStore store(list);
  konto::runCustomerAccess(s.console, store);
  EXPECT_EQ(s.screen(), kServe + kDepositAsked);
  EXPECT_TRUE(s.console.inputEnded());
}

}  // namespace
