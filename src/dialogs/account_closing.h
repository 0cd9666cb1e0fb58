// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace konto {

class AccountStore;
class Console;

inline constexpr std::string_view kClosingHeader =
    "*******************************\n"
    "     Konto Aufloesen\n"
    "*******************************\n"
    "***********************************\n"
    " Kontonummer des Kunden\n";
inline constexpr std::string_view kClosingDone = "Loeschen erfolgreich\n";
inline constexpr std::string_view kClosingFailed = "Loeschen fehlgeschlagen!\n";

// Clears the screen, reads an account number and removes the oldest account
// with it at that moment, then waits for a key. A number that cannot be
// read removes nothing. A removal that the store cannot make (a file that
// cannot be saved, a server gone) ends the console's input before anything
// is printed.
void runAccountClosing(Console& console, AccountStore& store);

}  // namespace konto
