#include "dialogs/customer_dialogs.h"

#include "accounts/account.h"
#include "console/console.h"
#include "dialogs/dialog_support.h"
#include "store/account_file.h"

namespace konto {

namespace {

// Reads the order's amount after its header, which the caller writes; tells
// the clerk when it does not count, unless the input has ended.
bool readOrderAmount(Console& console, float& amount) {
  console.resetError();
  if (readAmountLine(console, amount) && !(amount < 0.0f)) {
    return true;
  }
  if (!console.inputEnded()) {
    console.write(kInvalidAmount);
    console.write(kOrderNotExecuted);
  }
  return false;
}

// A confirmation: the balance between two texts, in one run of writes.
void writeBalanceBetween(Console& console, std::string_view before, float balance,
                         std::string_view after) {
  Console::TextRun run(console, before.size() + kLongestAmountText + after.size());
  run.write(before);
  run.writeAmount(balance);
  run.write(after);
}

}  // namespace

void showStatement(Console& console, const Account& account) {
  console.write(kStatementTitleAndName);
  // The account does not bound its name, so the run starts after it.
  console.write(account.getName());
  constexpr std::size_t kLongestRest =
      kStatementNumber.size() + kLongestIntText + kStatementBalance.size() + kLongestAmountText +
      kStatementCreditLimit.size() + kLongestAmountText + kEuroLine.size();
  Console::TextRun rest(console, kLongestRest);
  rest.write(kStatementNumber);
  rest.writeInt(account.getNumber());
  rest.write(kStatementBalance);
  rest.writeAmount(account.getBalance());
  rest.write(kStatementCreditLimit);
  rest.writeAmount(account.getCreditLimit());
  rest.write(kEuroLine);
}

void runDeposit(Console& console, Account& account, AccountFile* file) {
  console.write(kDepositHeader);
  float amount = 0.0f;
  if (!readOrderAmount(console, amount)) {
    return;
  }
  account.deposit(amount);
  if (file != nullptr && !file->recordDeposit(account, amount)) {
    console.endInput();
    return;
  }
  writeBalanceBetween(console, kDepositDone, account.getBalance(), kDepositDoneEnd);
}

void runWithdrawal(Console& console, Account& account, AccountFile* file) {
  console.write(kWithdrawalHeader);
  float amount = 0.0f;
  if (!readOrderAmount(console, amount)) {
    return;
  }
  if (account.withdraw(amount)) {
    if (file != nullptr && !file->recordWithdrawal(account, amount)) {
      console.endInput();
      return;
    }
    writeBalanceBetween(console, kWithdrawalDone, account.getBalance(), kEuroLine);
  } else {
    constexpr std::size_t kLongestRefusal = kWithdrawalRefused.size() + kLongestAmountText +
                                            kWithdrawalRefusedLimit.size() + kLongestAmountText +
                                            kEuroLine.size();
    Console::TextRun refusal(console, kLongestRefusal);
    refusal.write(kWithdrawalRefused);
    refusal.writeAmount(account.getBalance());
    refusal.write(kWithdrawalRefusedLimit);
    refusal.writeAmount(account.getCreditLimit());
    refusal.write(kEuroLine);
  }
}

}  // namespace konto
