#pragma once

#include <string_view>

namespace konto {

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
// nothing.
void runAccountClosing(Console& console, AccountList& list);

}  // namespace konto
