// SPDX-License-Identifier: MIT
#include "dialogs/account_closing.h"

#include <cstdint>

#include "console/console.h"
#include "console/screen.h"
#include "dialogs/dialog_support.h"
#include "dialogs/store_outcomes.h"
#include "store/account_store.h"

namespace konto {

// Runs one closing from header to key wait: the typed number goes to the store, and its outcome
// picks the message.
void runAccountClosing(Console& console, AccountStore& store) {
  clearScreen(console);
  console.write(kClosingHeader);
  std::int32_t number = 0;
  if (readAccountNumberLine(console, number)) {
    const AccountStore::Outcome outcome = store.closeOldest(number);
    if (outcome == AccountStore::Outcome::kDone) {
      console.write(kClosingDone);
    } else if (outcome == AccountStore::Outcome::kMissing) {
      console.write(kClosingFailed);
    } else if (!reportNotClosed(console, outcome)) {
      // When reportNotClosed returns false, no key prompt follows.
      return;
    }
  } else if (console.inputEnded()) {
    return;
  } else {
    // The store was not asked, yet the clerk reads the same failure line as for an unknown number.
    console.write(kInvalidAccountNumber);
    console.write(kClosingFailed);
  }
  waitForKey(console);
}

}  // namespace konto
