#include "dialogs/main_menu.h"

#include "accounts/account_list.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogs/bank_menu.h"
#include "dialogs/customer_access.h"
#include "dialogs/dialog_support.h"
#include "dialogs/menu_choice.h"

namespace konto {

int runMainMenu(Console& console) {
  AccountList list;
  return runMainMenu(console, list);
}

int runMainMenu(Console& console, AccountList& list, AccountFile* file) {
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
        runBankMenu(console, list, file);
        break;
      case 2:
        runCustomerAccess(console, list, file);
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
