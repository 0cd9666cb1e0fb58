#include "console/screen.h"

#include "console/console.h"
#include "console/terminal.h"

namespace konto {

void clearScreen(Console& console) {
  console.flush();
  const Terminal* terminal = console.getTerminal();
  if (terminal == nullptr || !terminal->clearsScreen()) {
    console.write(kFormFeed);
    return;
  }
  console.write(kCursorHome);
  console.write(kEraseScreen);
  console.write(kEraseScrollback);
}

void waitForKey(Console& console) {
  console.flush();
  const Terminal* terminal = console.getTerminal();
  if (terminal == nullptr || !terminal->waitsForKey()) {
    console.write(kKeyPrompt);
    console.write(kKeyPromptEnd);
    return;
  }
  {
    // The prompt appears only once the terminal is ready for the key.
    KeyMode keyMode;
    console.write(kKeyPrompt);
    console.flush();
    if (keyMode.active()) {
      keyMode.readKeyPress();
    }
  }
  console.write(kKeyPromptEnd);
}

}  // namespace konto
