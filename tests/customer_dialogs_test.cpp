// SPDX-License-Identifier: MIT
#include "dialogs/customer_dialogs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "accounts/account.h"
#include "accounts/account_list.h"
#include "console_session.h"
#include "screen_texts.h"
#include "store/account_store.h"
#include "terminal/terminal.h"

namespace {

using namespace konto::screen;
using konto::Account;
using Session = konto::ConsoleSession;

// Shown for an amount that is unreadable, negative or too large. A withdrawal past the credit
// limit is a valid amount and gets its own text instead.
const std::string kOrderRefused = kInvalidAmount + kNotExecuted;

// Amounts are padded to two decimals, 250.5 to 250.50, and a negative account number keeps its
// sign.
TEST(CustomerDialogs, Statement) {
  Session s("");
  showStatement(s.console, Account("Bert", -7, 250.5f, 0.5f));
  EXPECT_EQ(s.screen(),
            "\nKontoauszug\n"
            "-----------\n"
            "Name: Bert;   Kontonummer: -7\n"
            "Kontostand:  250.50 EUR\n"
            "Dispokredit: 0.50 EUR\n");
}

// A name's control characters reach a terminal in caret notation, so that
// a name from an account file cannot retitle the window, write to the
// clipboard or hide text; pipes and files get the bytes as they are.
TEST(CustomerDialogs, StatementShowsANamesControlsOnATerminalOnly) {
  constexpr char kName[] = "\x1b]52;c;cGF5\x07\x1b[2J\r\x7f\x01\x1f\t\0!J\xC3\xBC\x80";
  // The name holds a zero byte, so its length comes from the array size less the terminator;
  // building the string from the pointer alone would cut it off before "!J".
  const std::string name(kName, sizeof kName - 1);
  // Caret notation shows a control byte as '^' and the character whose code differs in bit 0x40:
  // 0x1b becomes ^[, 0x00 becomes ^@ and 0x7f becomes ^?. Tab and carriage return get no
  // exception. The bytes from 0x80 up pass unchanged, even the stray 0x80 at the end.
  const struct {
    const char* what;
    konto::Terminal terminal;
    std::string shown;
  } cases[] = {
      {"a terminal", konto::Terminal(true, true, "\xF6", true),
       "^[]52;c;cGF5^G^[[2J^M^?^A^_^I^@!J\xC3\xBC\x80"},
      {"a dumb terminal", konto::Terminal(false, true, "\xF6", true),
       "^[]52;c;cGF5^G^[[2J^M^?^A^_^I^@!J\xC3\xBC\x80"},
      {"a pipe", konto::Terminal::none(), name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in;
    std::ostringstream out;
    {
      // The console is not flushed here; its pending output has to reach the stream by the end of
      // this block, before out is read.
      konto::Console console(in, out, c.terminal);
      showStatement(console, Account(name, 1, 0.0f, 100.0f));
    }
    EXPECT_EQ(out.str(),
              "\nKontoauszug\n-----------\nName: " + c.shown +
                  ";   Kontonummer: 1\nKontostand:  0.00 EUR\nDispokredit: 100.00 EUR\n");
  }
}

// shown leaves out the prompt, which expectOrder puts in front. typed must end in the unread line
// "next", and a refused order has balanceAfter equal to balance.
struct OrderCase {
  const char* what;
  float balance;
  std::string typed;
  std::string shown;
  float balanceAfter;
};

using Served = konto::AccountStore::Served;

// Runs one order dialog on an account of Anna with a credit limit of 100.
void expectOrder(const OrderCase& c,
                 bool (*dialog)(konto::Console&, konto::AccountStore&, const Served&),
                 const std::string& asked) {
  SCOPED_TRACE(c.what);
  Session s(c.typed);
  konto::AccountList list;
  konto::AccountStore store(list);
  // Points at the account inside the list, not at a copy, so the balance checked below is the one
  // the dialog changed.
  Served served{&list.insert("Anna", 1001, c.balance, 100.0f)->account()};
  // The dialog returns true for a refused order too; the refusal shows only in the text and the
  // unchanged balance.
  EXPECT_TRUE(dialog(s.console, store, served));
  EXPECT_EQ(s.screen(), asked + c.shown);
  EXPECT_EQ(served.account->getBalance(), c.balanceAfter);
  // Checked ahead of rest(), since that call resets the console and would hide a failure left by
  // the dialog.
  EXPECT_FALSE(s.console.hasFailed());
  EXPECT_EQ(s.rest(), "next");
}

TEST(CustomerDialogs, Deposit) {
  // What follows the amount decides: "5 Euro bitte" has a blank after the 5 and books 5, while
  // "12abc" is refused whole instead of booking 12. "1.000,50" reads as 1 with ",50" left over, so
  // it is refused too. "1e39" reads as infinity in a float. Zero counts as a valid deposit.
  const OrderCase cases[] = {
      {"fifty", 0, "50\nnext",
       "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 50.00 EUR.\n", 50},
      {"a tenth", 0, "0.1\nnext",
       "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 0.10 EUR.\n", 0.1f},
      {"decimal comma", 0, "12,50\nnext",
       "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 12.50 EUR.\n", 12.5f},
      {"words after the amount", 10, "5 Euro bitte\nnext",
       "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 15.00 EUR.\n", 15},
      {"zero", 10, "0\nnext", "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt 10.00 EUR.\n",
       10},
      {"negative", 10, "-30\nnext", kOrderRefused, 10},
      {"letters", 10, "abc\nnext", kOrderRefused, 10},
      {"letters after digits", 10, "12abc\nnext", kOrderRefused, 10},
      {"thousands point", 10, "1.000,50\nnext", kOrderRefused, 10},
      {"beyond single precision", 10, "1e39\nnext", kOrderRefused, 10},
  };
  for (const auto& c : cases) {
    expectOrder(c, konto::runDeposit, kDepositAsked);
  }
}

TEST(CustomerDialogs, Withdrawal) {
  const std::string kRefusedAt50 =
      "Die Auszahlung wurde abgelehnt.\n"
      "Ihr aktueller Kontostand betraegt: 50.00 EUR\n"
      "Ihr verfuegbarer Dispokredit ist : 100.00 EUR\n";
  // The limit itself can be reached: 50 - 150 = -100 is paid out, 50 - 151 = -101 is not. A
  // negative amount is refused as invalid, so a withdrawal cannot raise the balance.
  const OrderCase cases[] = {
      {"down to the limit", 50, "150\nnext",
       "Der Betrag wurde ausgezahlt.Das Guthaben betraegt nun -100.00 EUR\n", -100},
      {"past the limit", 50, "151\nnext", kRefusedAt50, 50},
      {"decimal comma", 50, "0,5\nnext",
       "Der Betrag wurde ausgezahlt.Das Guthaben betraegt nun 49.50 EUR\n", 49.5f},
      {"negative", 50, "-30\nnext", kOrderRefused, 50},
      {"letters", 50, "abc\nnext", kOrderRefused, 50},
  };
  for (const auto& c : cases) {
    expectOrder(c, konto::runWithdrawal, kWithdrawalAsked);
  }
}

TEST(CustomerDialogs, OrderRecoversFromAFailedConsoleAndStopsAtTheEnd) {
  Session failed("abc\n20\n");
  std::int32_t n = 0;
  // Fails at "abc" and leaves it unread, so the deposit below meets both the failed state and the
  // stale text.
  failed.console.readInt(n);
  failed.console.discardLine();  // does nothing: the console is failed
  konto::AccountList list;
  konto::AccountStore store(list);
  const Served served{&list.insert("Anna", 1)->account()};
  runDeposit(failed.console, store, served);
  // The deposit clears the failure, takes "abc" as its amount and refuses it once; it does not go
  // on to the 20 in the next line.
  EXPECT_EQ(failed.screen(), kDepositAsked + kOrderRefused);

  Session ended("");
  runWithdrawal(ended.console, store, served);
  // At the end of the input the prompt stands alone, without the refusal that an unreadable amount
  // would get.
  EXPECT_EQ(ended.screen(), kWithdrawalAsked);
  EXPECT_TRUE(ended.console.inputEnded());
  // Covers both orders, as they share the account: neither the 20 nor anything else was booked.
  EXPECT_EQ(served.account->getBalance(), 0.0f);
}

}  // namespace
