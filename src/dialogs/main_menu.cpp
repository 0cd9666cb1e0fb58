// SPDX-License-Identifier: MIT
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
  AccountStore store(list, file);
  return runMainMenu(console, store);
}

// Every menu and dialog of a run is inlined here, and the compiler takes a
// function that is called once for one to keep small: it copied the longer
// texts of the deposit and the withdrawal byte by byte (rep movsb), at some
// 1% of a scripted session's time. Marked hot, it is compiled for speed;
// kept out of line, since inlined into the run that calls it once it would
// lose the mark, and three texts were copied so again.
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
