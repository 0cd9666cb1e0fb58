#pragma once

#include <string_view>

namespace konto {

class AccountFile;
class AccountList;
class Console;

inline constexpr std::string_view kNoSuchAccount = "Kein Konto mit dieser Nummer!\n";
inline constexpr std::string_view kCustomerMenu =
    "======================= Kundenmenue ========================\n"
    " (1) Kontoauszug  (2) Einzahlung  (3) Auszahlung  (4) Ende  \n"
    "============================================================\n";
inline constexpr std::string_view kCustomerMenuEnd = "Ende!";

// Main-menu choice 2: reads an account number line with no prompt. A number
// that does not count shows nothing; an unknown one is reported. For a
// known number (the oldest account with it) the screen is cleared and the
// customer menu serves that account until its choice 4.
// With a `file`, deposits and withdrawals are saved there.
void runCustomerAccess(Console& console, AccountList& list, AccountFile* file = nullptr);

}  // namespace konto
