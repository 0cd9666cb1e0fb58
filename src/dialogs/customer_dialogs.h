#pragma once

#include <string_view>

namespace konto {

class Account;
class AccountFile;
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

// The customer's three dialogs on one account. None looks anything up,
// clears the screen or waits for a key.
void showStatement(Console& console, const Account& account);

// Books an amount that was really typed: a number followed by white space
// or the end of the line, finite and not negative. Anything else books
// nothing and says so. The rest of the amount line is thrown away either way.
// With a `file` the booking is saved there before it is confirmed; one that
// cannot be saved ends the console's input before anything is printed.
void runDeposit(Console& console, Account& account, AccountFile* file = nullptr);

// Reads an amount as the deposit does; the account's credit limit then
// decides whether it is paid out. A granted one is saved as a deposit is.
void runWithdrawal(Console& console, Account& account, AccountFile* file = nullptr);

}  // namespace konto
