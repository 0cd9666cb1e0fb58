// SPDX-License-Identifier: MIT
#include "dialogs/customer_access.h"

#include <cstdint>

#include "console/console.h"
#include "console/screen.h"
#include "dialogs/customer_dialogs.h"
#include "dialogs/dialog_support.h"
#include "dialogs/menu_choice.h"
#include "dialogs/store_outcomes.h"
#include "store/account_store.h"

namespace konto {

namespace {

// Like the bank menu, a loop with no screen clear between its passes.
// An account closed at another desk meanwhile ends it as choice 4 does.
void runCustomerMenu(Console& console, AccountStore& store, const AccountStore::Served& served) {
  char menuCharacter = '\0';
  MenuChoice choice = kNotADigit;
  do {
    console.write(kCustomerMenu);
    choice = readMenuChoice(console, menuCharacter);
    if (console.inputEnded()) {
      return;
    }
    // Only the three orders can clear this. An amount that does not count still leaves it true,
    // since runDeposit and runWithdrawal return true then, so the menu comes up again.
    bool stays = true;
    switch (choice) {
      case 1:
        stays = showCurrentStatement(console, store, served);
        break;
      case 2:
        stays = runDeposit(console, store, served);
        break;
      case 3:
        stays = runWithdrawal(console, store, served);
        break;
      case 4:
        console.write(kCustomerMenuEnd);
        break;
      default:
        console.write(kMistyped);
        break;
    }
    if (!stays) {
      reportAccountGone(console);
      return;
    }
  } while (choice != 4 && !console.inputEnded());
}

}  // namespace

void runCustomerAccess(Console& console, AccountStore& store) {
  std::int32_t number = 0;
  if (!readAccountNumberLine(console, number)) {
    return;
  }
  // Filled once by findOldest and handed back to the store with each order. Looking the number up
  // again instead could reach a different account, as several may share one number.
  AccountStore::Served served;
  const AccountStore::Outcome outcome = store.findOldest(number, served);
  if (outcome == AccountStore::Outcome::kDone) {
    // Cleared only once the account is found, so the message for an unknown number follows the
    // earlier output on the screen.
    clearScreen(console);
    runCustomerMenu(console, store, served);
  } else if (outcome == AccountStore::Outcome::kMissing) {
    console.write(kNoSuchAccount);
    waitForKey(console);
  } else {
    // Any other outcome prints nothing and ends the input, the condition on which the menu loops
    // stop.
    console.endInput();
  }
}

}  // namespace konto
