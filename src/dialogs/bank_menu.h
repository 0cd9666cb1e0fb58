#pragma once

#include <string_view>

namespace konto {

class AccountFile;
class AccountList;
class Console;

// The middle line carries the letter ö, written in the console's encoding
// between the two halves.
inline constexpr std::string_view kBankMenuTop =
    "===================== Submenue Bank ========================\n";
inline constexpr std::string_view kBankMenuOptionsBeforeOe =
    " (1)Konto erstellen       (2) Konto aufl";
inline constexpr std::string_view kBankMenuOptionsAfterOe = "sen      (3) Ende  \n";
inline constexpr std::string_view kBankMenuBottom =
    "============================================================\n";
inline constexpr std::string_view kBankMenuEnd = "Ende!";

// The clerk's menu: open accounts, close them, or go back (choice 3). It
// never clears the screen, so each pass follows the previous output.
// With a `file`, the dialogs save each change there.
void runBankMenu(Console& console, AccountList& list, AccountFile* file = nullptr);

}  // namespace konto
