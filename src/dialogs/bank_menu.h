// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace konto {

class AccountStore;
class Console;

// The middle line carries the letter ö, written in the console's encoding
// between the two halves of the menu; each half is one text, so that the
// menu costs three appends.
inline constexpr std::string_view kBankMenuBeforeOe =
    "===================== Submenue Bank ========================\n"
    " (1)Konto erstellen       (2) Konto aufl";
inline constexpr std::string_view kBankMenuAfterOe =
    "sen      (3) Ende  \n"
    "============================================================\n";
inline constexpr std::string_view kBankMenuEnd = "Ende!";

// The clerk's menu: open accounts, close them, or go back (choice 3). It
// never clears the screen, so each pass follows the previous output.
void runBankMenu(Console& console, AccountStore& store);

}  // namespace konto
