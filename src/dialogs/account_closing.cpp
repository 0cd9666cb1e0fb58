#include "dialogs/account_closing.h"

#include <cstdint>

#include "console/console.h"
#include "console/screen.h"
#include "dialogs/dialog_support.h"
#include "store/account_store.h"

namespace konto {

void runAccountClosing(Console& console, AccountStore& store) {
  clearScreen(console);
  console.write(kClosingHeader);
  std::int32_t number = 0;
  if (readAccountNumberLine(console, number)) {
    expectNumbersAhead(console, store);
    switch (store.closeOldest(number)) {
      case AccountStore::Outcome::kDone:
        console.write(kClosingDone);
        break;
      case AccountStore::Outcome::kStopped:
        console.endInput();
        return;
      case AccountStore::Outcome::kLost:
        console.write(kConnectionLost);
        console.write(kClosingFailed);
        break;
      default:
        console.write(kClosingFailed);
        break;
    }
  } else if (console.inputEnded()) {
    return;
  } else {
    console.write(kInvalidAccountNumber);
    console.write(kClosingFailed);
  }
  waitForKey(console);
}

}  // namespace konto
