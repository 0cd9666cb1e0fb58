#pragma once

#include <string_view>

namespace konto {

class AccountFile;
class AccountList;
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
// with it, then waits for a key. A number that cannot be read removes
// nothing. With a `file` the removal is saved there first; a removal that
// cannot be saved ends the console's input before anything is printed.
void runAccountClosing(Console& console, AccountList& list, AccountFile* file = nullptr);

}  // namespace konto
