#include "console/screen.h"

#include "console/console.h"

namespace konto {

void clearScreen(Console& console) {
  console.flush();
  console.write(kFormFeed);
}

void waitForKey(Console& console) {
  console.write(kKeyPrompt);
  console.write(kKeyPromptEnd);
  console.flush();
}

}  // namespace konto
