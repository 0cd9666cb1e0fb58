#include "console/console.h"
#include "dialogs/main_menu.h"
#include "terminal/terminal.h"

// Arguments are ignored; the exit status is 0 unless a signal ends the run.
int main() {
  konto::StandardStreams streams;
  konto::Console console(streams.in(), streams.out(), streams.terminal());
  return konto::runMainMenu(console);
}
