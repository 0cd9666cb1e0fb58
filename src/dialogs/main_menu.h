// SPDX-License-Identifier: MIT
#pragma once

// The dialogs room: the clerk's menus and dialogs, free functions over a
// console and the accounts' store (store/account_store.h): the list in
// memory, with the account file for a run on a file, or the server.
//
// What stays true: every menu and dialog returns, reading nothing more,
// once the console's input has ended; a change to an account is in the
// store before anything confirms it: one that the store cannot keep ends
// the input, one lost with the server's connection is reported as not
// made; an account is made only from values that were really typed.

#include <string_view>

namespace konto {

class AccountFile;
class AccountList;
class AccountStore;
class Console;

inline constexpr std::string_view kMainMenu =
    "######################## Hauptmenue ########################\n"
    "# (1) Kontoverwaltung(Bank) (2) Kontozugang Kunde (3) Ende #\n"
    "############################################################\n";
inline constexpr std::string_view kFarewell =
    "Danke fuer ihren Besuch und beehren sie uns bald wieder!";

// The program's outermost loop: makes the one account list and serves the
// clerk until choice 3 or the end of the input. Returns the exit status, 0.
int runMainMenu(Console& console);

// The same loop on a list that the caller owns, so that the list can be
// looked at after the run; with a `file`, every change is saved there.
int runMainMenu(Console& console, AccountList& list, AccountFile* file = nullptr);

// The same loop on the accounts of a store, in memory or on a server.
int runMainMenu(Console& console, AccountStore& store);

}  // namespace konto
