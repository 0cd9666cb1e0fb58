// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace konto {

class AccountStore;
class Console;

inline constexpr std::string_view kNoSuchAccount = "Kein Konto mit dieser Nummer!\n";
inline constexpr std::string_view kCustomerMenu =
    "======================= Kundenmenue ========================\n"
    " (1) Kontoauszug  (2) Einzahlung  (3) Auszahlung  (4) Ende  \n"
    "============================================================\n";
inline constexpr std::string_view kCustomerMenuEnd = "Ende!";
inline constexpr std::string_view kAccountGone =
    "Das Konto wurde inzwischen an einem anderen Schalter aufgeloest!\n";

// Main-menu choice 2: reads an account number line with no prompt. A number
// that does not count shows nothing; an unknown one is reported. For a
// known number (the oldest account with it at that moment) the screen is
// cleared and the customer menu serves that account, by its identity,
// until its choice 4, or until it turns out to be closed at another desk.
void runCustomerAccess(Console& console, AccountStore& store);

}  // namespace konto
