// SPDX-License-Identifier: MIT
#include "dialogs/bank_menu.h"

#include "console/console.h"
#include "dialogs/account_closing.h"
#include "dialogs/account_creation.h"
#include "dialogs/dialog_support.h"
#include "dialogs/menu_choice.h"
#include "store/account_store.h"

namespace konto {

// Loops over the clerk's menu, handing choices 1 and 2 to dialogs that return here for the next
// pass, until choice 3 or the end of input.
void runBankMenu(Console& console, AccountStore& store) {
  char menuCharacter = '\0';
  MenuChoice choice = kNotADigit;
  do {
    console.write(kBankMenuBeforeOe);
    console.write(console.letterOe());
    console.write(kBankMenuAfterOe);
    choice = readMenuChoice(console, menuCharacter);
    // Tested before the switch, so that an ended input is not answered as a mistyped choice.
    if (console.inputEnded()) {
      return;
    }
    switch (choice) {
      case 1:
        // If input ends inside the dialog, the loop condition stops before another menu is
        // printed.
        runAccountCreation(console, store);
        break;
      case 2:
        runAccountClosing(console, store);
        break;
      case 3:
        console.write(kBankMenuEnd);
        break;
      default:
        console.write(kMistyped);
        break;
    }
  } while (choice != 3 && !console.inputEnded());
}

}  // namespace konto
