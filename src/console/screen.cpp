#include "console/screen.h"

#include "console/console.h"
#include "terminal/key_press.h"
#include "terminal/terminal.h"

namespace konto {

// Flushing matters only where a person watches: into a pipe or a file the
// form feed and the key prompt simply follow the earlier output, and a flush
// for each of them would cost a write per screen of a scripted session.

void clearScreen(Console& console) {
  const Terminal& terminal = console.getTerminal();
  if (!terminal.clearsScreen()) {
    console.write(kFormFeed);
    return;
  }
  console.flush();
  terminal.clearScreen();
}

void waitForKey(Console& console) {
  if (!console.getTerminal().waitsForKey()) {
    console.write(kKeyPromptLine);
    return;
  }
  console.flush();
  {
    // The prompt appears only once the terminal is ready for the key.
    KeyMode keyMode;
    console.write(kKeyPrompt);
    console.flush();
    // A key press that came in with earlier input is already held by the
    // console; it ends the wait at once, as if typed now.
    KeyPress key;
    if (!console.takeHeldKeyPress(key) && keyMode.active()) {
      keyMode.readKeyPress(key);
    }
  }
  console.write(kKeyPromptEnd);
}

}  // namespace konto
