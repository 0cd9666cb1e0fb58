#include "dialogs/customer_access.h"

#include <cstdint>

#include "accounts/account_list.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogs/customer_dialogs.h"
#include "dialogs/dialog_support.h"
#include "dialogs/menu_choice.h"

namespace konto {

namespace {

// Like the bank menu, a loop with no screen clear between its passes.
void runCustomerMenu(Console& console, Account& account, AccountFile* file) {
  char menuCharacter = '\0';
  MenuChoice choice = kNotADigit;
  do {
    console.write(kCustomerMenu);
    choice = readMenuChoice(console, menuCharacter);
    if (console.inputEnded()) {
      return;
    }
    switch (choice) {
      case 1:
        showStatement(console, account);
        break;
      case 2:
        runDeposit(console, account, file);
        break;
      case 3:
        runWithdrawal(console, account, file);
        break;
      case 4:
        console.write(kCustomerMenuEnd);
        break;
      default:
        console.write(kMistyped);
        break;
    }
  } while (choice != 4 && !console.inputEnded());
}

}  // namespace

void runCustomerAccess(Console& console, AccountList& list, AccountFile* file) {
  std::int32_t number = 0;
  if (!readAccountNumberLine(console, number)) {
    return;
  }
  Account* account = list.find(number);
  if (account == nullptr) {
    console.write(kNoSuchAccount);
    waitForKey(console);
    return;
  }
  clearScreen(console);
  runCustomerMenu(console, *account, file);
}

}  // namespace konto
