// SPDX-License-Identifier: MIT
#include "accounts/account.h"

#include <gtest/gtest.h>

namespace konto {
namespace {

// Pins down the arithmetic of a single account: what construction stores, when a withdrawal is
// granted and what a deposit does. The credit limit matters only to withdrawals; construction and
// deposits accept values that already break it. The tests build their own accounts, so no balance
// carries over from one to another.
TEST(Account, SimpleAccountHasDefaultBalanceAndLimit) {
  const Account account("Anna", 1001);
  EXPECT_EQ(account.getName(), "Anna");
  EXPECT_EQ(account.getNumber(), 1001);
  EXPECT_EQ(account.getBalance(), 0.0f);
  EXPECT_EQ(account.getCreditLimit(), 100.0f);
}

TEST(Account, ExtendedAccountKeepsValuesUnchecked) {
  const Account account("Bert", -5, -20.0f, -50.0f);
  EXPECT_EQ(account.getBalance(), -20.0f);
  EXPECT_EQ(account.getCreditLimit(), -50.0f);
}

// In the refused rows balanceAfter equals balance, since a refusal must leave the account as it
// was.
struct WithdrawalCase {
  const char* what;
  float balance;
  float limit;
  float amount;
  bool granted;
  float balanceAfter;
};

// A withdrawal is granted if balance minus amount is not below minus the limit: with limit 100, 50
// - 150 = -100 passes and 50 - 151 = -101 does not. A limit of -30 therefore means that at least
// 30 must remain.
TEST(Account, WithdrawalIsBoundedByTheCreditLimit) {
  const WithdrawalCase cases[] = {
      {"down to exactly minus the limit", 0, 100, 100, true, -100},
      {"just past the limit", 0, 100, 100.01f, false, 0},
      {"from a positive balance", 50, 100, 150, true, -100},
      {"one euro too much", 50, 100, 151, false, 50},
      {"zero with no limit", 0, 0, 0, true, 0},
      {"anything with no limit", 0, 0, 0.01f, false, 0},
      {"negative amount raises the balance", 10, 100, -30, true, 40},
      {"negative amount still needs the limit", -200, 100, -30, false, -200},
      {"negative limit demands a reserve", 100, -30, 70, true, 30},
      {"negative limit refuses past the reserve", 100, -30, 71, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Account account("X", 1, c.balance, c.limit);
    EXPECT_EQ(account.withdraw(c.amount), c.granted);
    EXPECT_EQ(account.getBalance(), c.balanceAfter);
    EXPECT_EQ(account.getCreditLimit(), c.limit);
  }
}

TEST(Account, DepositTakesAnyAmount) {
  Account account("X", 1, 10, 100);
  account.deposit(-30);
  EXPECT_EQ(account.getBalance(), -20.0f);
  // The result, -170, is still below minus the limit and is accepted all the same, while
  // withdrawing -30 from the same values is refused.
  Account overdrawn("Y", 2, -200, 100);
  overdrawn.deposit(30);
  EXPECT_EQ(overdrawn.getBalance(), -170.0f);
}

TEST(Account, AmountsAreSinglePrecision) {
  Account account("X", 1);
  for (int i = 0; i < 10; ++i) {
    account.deposit(0.1f);
  }
  // 0.1f has no exact binary form, so ten rounded additions end close to 1 but not on it.
  EXPECT_NE(account.getBalance(), 1.0f);
  EXPECT_NEAR(account.getBalance(), 1.0f, 1e-6);
}

}  // namespace
}  // namespace konto
