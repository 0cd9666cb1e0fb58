// SPDX-License-Identifier: MIT
#include "dialogs/main_menu.h"

#include "accounts/account_list.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogs/bank_menu.h"
#include "dialogs/customer_access.h"
#include "dialogs/dialog_support.h"
#include "dialogs/menu_choice.h"
#include "store/account_store.h"

namespace konto {

int runMainMenu(Console& console) {
  AccountList list;
  return runMainMenu(console, list);
}

int runMainMenu(Console& console, AccountList& list, AccountFile* file) {
  AccountStore store(list, file);
  return runMainMenu(console, store);
}

// Hot and out of line, so that the menus and dialogs inlined here are
// compiled for speed, not size: some 3% of a scripted session.
[[gnu::hot, gnu::noinline]] int runMainMenu(Console& console, AccountStore& store) {
  char menuCharacter = '\0';
  MenuChoice choice = kNotADigit;
  do {
    clearScreen(console);
    console.write(kMainMenu);
    choice = readMenuChoice(console, menuCharacter);
    if (console.inputEnded()) {
      break;
    }
    switch (choice) {
      case 1:
        runBankMenu(console, store);
        break;
      case 2:
        runCustomerAccess(console, store);
        break;
      case 3:
        console.write(kFarewell);
        break;
      default:
        console.write(kMistyped);
        break;
    }
  } while (choice != 3 && !console.inputEnded());
  console.flush();
  return 0;
}

}  // namespace konto
