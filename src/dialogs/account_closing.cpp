#include "dialogs/account_closing.h"

#include <cstdint>

#include "accounts/account_list.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogs/dialog_support.h"

namespace konto {

void runAccountClosing(Console& console, AccountList& list) {
  clearScreen(console);
  console.write(kClosingHeader);
  std::int32_t number = 0;
  if (readAccountNumberLine(console, number)) {
    console.write(list.remove(number) ? kClosingDone : kClosingFailed);
  } else if (console.inputEnded()) {
    return;
  } else {
    console.write(kInvalidAccountNumber);
    console.write(kClosingFailed);
  }
  waitForKey(console);
}

}  // namespace konto
