// SPDX-License-Identifier: MIT
#pragma once

#include "store/account_store.h"

namespace konto {

class Console;

// What the dialogs show when the store did not make a change, each on the
// console's next line. A run in memory only comes here when its account
// file fails, so these are built apart from the menus (outside the
// optimisation across units): within it, their writes took the inlining
// that the menus' own writes need.

// A deposit or withdrawal, or a statement, not made: a change lost with
// the connection to the server is reported; a store that has stopped ends
// the console's input. False when the account is gone.
bool reportOrderNotMade(Console& console, AccountStore::Outcome outcome);

// An opening not made, the same way.
void reportNotOpened(Console& console, AccountStore::Outcome outcome);

// A closing not made, the same way; kMissing is the closing dialog's own
// failure. False when the run must stop.
bool reportNotClosed(Console& console, AccountStore::Outcome outcome);

// The customer menu's account, closed at another desk; the menu ends as
// with its choice 4.
void reportAccountGone(Console& console);

}  // namespace konto
