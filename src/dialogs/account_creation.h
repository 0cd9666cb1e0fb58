// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace konto {

class AccountStore;
class Console;

inline constexpr std::string_view kAccountTypeMenu =
    "*******************************\n"
    " 1 einfaches Konto\n"
    " 2 erweitertes Konto\n"
    " 3 ende  \n"
    "*******************************\n";
inline constexpr std::string_view kSimpleAccountTitle = "Einfaches Konto\n";
inline constexpr std::string_view kExtendedAccountTitle = "Erweitertes Konto\n";
inline constexpr std::string_view kCustomerDataHeader =
    "***************************************\n"
    "\n Name des Kunden:\n";
inline constexpr std::string_view kAccountNumberPrompt = "\n Kontonummer des Kunden:\n";
inline constexpr std::string_view kBalancePrompt = " Guthaben des Kunden\n";
inline constexpr std::string_view kCreditLimitPrompt = " Kreditlimit fuer den Kunden \n";
inline constexpr std::string_view kAccountTypeMenuEnd = "Ende\n";
inline constexpr std::string_view kNotANumber = "\nDas war wohl keine Zahl!\n";
inline constexpr std::string_view kAccountTypeMistyped = "Vertippt! \n";
inline constexpr std::string_view kNameTooLong = "Der Name ist zu lang (hoechstens 79 Zeichen)!\n";
inline constexpr std::string_view kNotCreated = "Das Konto wurde nicht angelegt.\n";

// Clears the screen once, then offers the account-type menu until choice 3:
// a simple account (balance 0, credit limit 100) or an extended one with a
// typed balance and credit limit. An account is made only from values that
// were really typed; otherwise the clerk is told and nothing is inserted.
// Each new account is in the store before anything more is printed; one
// that the store cannot keep ends the console's input.
void runAccountCreation(Console& console, AccountStore& store);

// After the account's title, which the caller writes, prints the prompts,
// then reads the name line and the account number line. Returns false,
// after telling the clerk why (unless the input ended), when the name is
// too long or the number does not count.
bool readCustomerData(Console& console, std::string& name, std::int32_t& number);

}  // namespace konto
