// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "store/account_store.h"

namespace konto {

class Account;
class Console;

// The title and what leads to the name, one text.
inline constexpr std::string_view kStatementTitleAndName =
    "\nKontoauszug\n-----------\n"
    "Name: ";
inline constexpr std::string_view kStatementNumber = ";   Kontonummer: ";
inline constexpr std::string_view kStatementBalance = "\nKontostand:  ";
inline constexpr std::string_view kStatementCreditLimit = " EUR\nDispokredit: ";
inline constexpr std::string_view kEuroLine = " EUR\n";

inline constexpr std::string_view kDepositHeader =
    "\nEinzahlung\n----------\nWelcher Betrag soll eingezahlt werden?\nBetrag: ";
inline constexpr std::string_view kDepositDone =
    "Der Auftrag wurde ausgefuehrt. Ihr Kontostand betraegt ";
inline constexpr std::string_view kDepositDoneEnd = " EUR.\n";

inline constexpr std::string_view kWithdrawalHeader =
    "\nAuszahlung\n----------\nWelcher Betrag soll ausgezahlt werden?\nBetrag: ";
inline constexpr std::string_view kWithdrawalDone =
    "Der Betrag wurde ausgezahlt.Das Guthaben betraegt nun ";
inline constexpr std::string_view kWithdrawalRefused =
    "Die Auszahlung wurde abgelehnt.\nIhr aktueller Kontostand betraegt: ";
inline constexpr std::string_view kWithdrawalRefusedLimit =
    " EUR\nIhr verfuegbarer Dispokredit ist : ";

inline constexpr std::string_view kOrderNotExecuted = "Der Auftrag wurde nicht ausgefuehrt.\n";

// The statement of `account`.
void showStatement(Console& console, const Account& account);

// The customer's three dialogs on the account that the customer menu
// serves, each on the account as the store has it at that moment. None
// clears the screen or waits for a key. Each returns false when the
// account is gone (closed at another desk), having printed nothing more;
// a store that has stopped ends the console's input.
bool showCurrentStatement(Console& console, AccountStore& store,
                          const AccountStore::Served& served);

// Books an amount that was really typed: a number followed by white space
// or the end of the line, finite and not negative. Anything else books
// nothing and says so. The rest of the amount line is thrown away either way.
// The amount is read before the store is asked, and the booking is in the
// store before it is confirmed. A change lost with the connection to the
// server is reported as not made.
bool runDeposit(Console& console, AccountStore& store, const AccountStore::Served& served);

// Reads an amount as the deposit does; the account's credit limit then
// decides, on its balance at that moment, whether it is paid out.
bool runWithdrawal(Console& console, AccountStore& store, const AccountStore::Served& served);

}  // namespace konto
