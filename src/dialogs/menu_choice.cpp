#include "dialogs/menu_choice.h"

#include "console/characters.h"
#include "console/console.h"

namespace konto {

MenuChoice readMenuChoice(Console& console, char& menuCharacter) {
  console.readChar(menuCharacter);
  console.resetError();
  console.discardLine();
  if (isDigit(menuCharacter)) {
    return digitValue(menuCharacter);
  }
  return kNotADigit;
}

}  // namespace konto
