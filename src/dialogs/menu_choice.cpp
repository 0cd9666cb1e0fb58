// SPDX-License-Identifier: MIT
#include "dialogs/menu_choice.h"

#include "console/characters.h"
#include "console/console.h"
#include "dialogs/dialog_support.h"

namespace konto {

// Resets the console before it judges the character, so both returns leave it in the same state:
// "2abc" gives 2, "x" gives kNotADigit.
MenuChoice readMenuChoice(Console& console, char& menuCharacter) {
  console.readChar(menuCharacter);
  resetAndDropLine(console);
  if (isDigit(menuCharacter)) {
    return static_cast<MenuChoice>(digitValue(menuCharacter));
  }
  return kNotADigit;
}

}  // namespace konto
