#include "dialogs/bank_menu.h"

#include "console/console.h"
#include "dialogs/menu_choice.h"
#include "dialogs/account_closing.h"
#include "dialogs/account_creation.h"
#include "dialogs/dialog_support.h"

namespace konto {

void runBankMenu(Console& console, AccountList& list) {
  char menuCharacter = '\0';
  MenuChoice choice = kNotADigit;
  do {
    console.write(kBankMenuTop);
    console.write(kBankMenuOptionsBeforeOe);
    console.write(console.letterOe());
    console.write(kBankMenuOptionsAfterOe);
    console.write(kBankMenuBottom);
    choice = readMenuChoice(console, menuCharacter);
    if (console.inputEnded()) {
      return;
    }
    switch (choice) {
      case 1:
        runAccountCreation(console, list);
        break;
      case 2:
        runAccountClosing(console, list);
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
