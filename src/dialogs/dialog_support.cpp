// SPDX-License-Identifier: MIT
#include "dialogs/dialog_support.h"

#include <cmath>

#include "console/console.h"

namespace konto {

namespace {

// Ends a field read, except after the input has ended: nothing more is
// consumed then. A valid value leaves no error to reset.
bool finishField(Console& console, bool valid) {
  if (console.inputEnded()) {
    return false;
  }
  resetAndDropLine(console);
  return valid;
}

}  // namespace

void resetAndDropLine(Console& console) {
  console.resetError();
  console.discardLine();
}

bool readAccountNumberLine(Console& console, std::int32_t& number) {
  std::int32_t typed = 0;
  const bool valid = console.readInt(typed) && console.nextIsBlankOrEnd();
  if (valid) {
    number = typed;
  }
  return finishField(console, valid);
}

bool readAmountLine(Console& console, float& amount) {
  float typed = 0.0f;
  const bool valid = console.readFloat(typed) && console.nextIsBlankOrEnd() && std::isfinite(typed);
  if (valid) {
    amount = typed;
  }
  return finishField(console, valid);
}

}  // namespace konto
