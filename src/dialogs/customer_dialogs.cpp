#include "dialogs/customer_dialogs.h"

#include "accounts/account.h"
#include "console/console.h"
#include "dialogs/dialog_support.h"
#include "store/account_file.h"

namespace konto {

namespace {

// Reads the order's amount after its header; tells the clerk when it does
// not count, unless the input has ended. The callers write the header: a
// text of known length, copied where it is written without a call.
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

}  // namespace

void showStatement(Console& console, const Account& account) {
  console.write(kStatementTitleAndName);
  console.write(account.getName());
  console.write(kStatementNumber);
  console.writeInt(account.getNumber());
  console.write(kStatementBalance);
  console.writeAmount(account.getBalance());
  console.write(kStatementCreditLimit);
  console.writeAmount(account.getCreditLimit());
  console.write(kEuroLine);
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
  console.write(kDepositDone);
  console.writeAmount(account.getBalance());
  console.write(kDepositDoneEnd);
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
    console.write(kWithdrawalDone);
    console.writeAmount(account.getBalance());
    console.write(kEuroLine);
  } else {
    console.write(kWithdrawalRefused);
    console.writeAmount(account.getBalance());
    console.write(kWithdrawalRefusedLimit);
    console.writeAmount(account.getCreditLimit());
    console.write(kEuroLine);
  }
}

}  // namespace konto
