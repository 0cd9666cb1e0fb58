// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include "console/console.h"
#include "terminal/key_press.h"
#include "terminal/terminal.h"

namespace konto {

// Flushing matters only where a person watches: into a pipe or a file the
// form feed and the key prompt simply follow the earlier output, and a flush
// for each of them would cost a write per screen of a scripted session.

// The parts for a terminal stay out of line, so that the plain forms, three
// screen clears and a key prompt an account in a scripted session, are
// inlined where they are called; on a terminal the time goes to the
// terminal and to the person at it.

namespace {

[[gnu::noinline]] void clearTerminalScreen(Console& console) {
  console.flush();
  console.getTerminal().clearScreen();
}

[[gnu::noinline]] void waitForTerminalKey(Console& console) {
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

}  // namespace

void clearScreen(Console& console) {
  if (!console.getTerminal().clearsScreen()) {
    console.write(kFormFeed);
    return;
  }
  clearTerminalScreen(console);
}

void waitForKey(Console& console) {
  if (!console.getTerminal().waitsForKey()) {
    console.write(kKeyPromptLine);
    return;
  }
  waitForTerminalKey(console);
}

}  // namespace konto
