// SPDX-License-Identifier: MIT
#include "dialogs/store_outcomes.h"

#include "console/console.h"
#include "dialogs/account_closing.h"
#include "dialogs/account_creation.h"
#include "dialogs/customer_access.h"
#include "dialogs/customer_dialogs.h"
#include "dialogs/dialog_support.h"

namespace konto {

// Turns an outcome that is not a success into what the clerk reads and whether the caller goes on.
// A lost connection prints messages and leaves the input open, so the menus carry on. A stopped
// store prints nothing and ends the input.
bool reportOrderNotMade(Console& console, AccountStore::Outcome outcome) {
  switch (outcome) {
    case AccountStore::Outcome::kMissing:
      return false;
    case AccountStore::Outcome::kLost:
      console.write(kConnectionLost);
      console.write(kOrderNotExecuted);
      return true;
    default:
      console.endInput();
      return true;
  }
}

void reportNotOpened(Console& console, AccountStore::Outcome outcome) {
  if (outcome == AccountStore::Outcome::kLost) {
    console.write(kConnectionLost);
    console.write(kNotCreated);
  } else {
    // Every outcome but kLost lands here, kMissing included.
    console.endInput();
  }
}

bool reportNotClosed(Console& console, AccountStore::Outcome outcome) {
  if (outcome == AccountStore::Outcome::kStopped) {
    console.endInput();
    return false;
  }
  // A lost connection gets two messages, the cause and then kClosingFailed; kMissing gets only the
  // second.
  if (outcome == AccountStore::Outcome::kLost) {
    console.write(kConnectionLost);
  }
  console.write(kClosingFailed);
  return true;
}

void reportAccountGone(Console& console) {
  console.write(kAccountGone);
  console.write(kCustomerMenuEnd);
}

}  // namespace konto
