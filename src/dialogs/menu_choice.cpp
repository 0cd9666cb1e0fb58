#include "dialogs/menu_choice.h"

#include "console/console.h"

namespace konto {

MenuChoice readMenuChoice(Console& console, char& menuCharacter) {
  console.readChar(menuCharacter);
  console.resetError();
  console.discardLine();
  if (menuCharacter >= '0' && menuCharacter <= '9') {
    return menuCharacter - '0';
  }
  return kNotADigit;
}

}  // namespace konto
