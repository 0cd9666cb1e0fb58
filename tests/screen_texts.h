// SPDX-License-Identifier: MIT
#pragma once

// The screens as the clerk and the customer see them, typed out here on their own so that a
// changed text in the program shows up as a failing transcript.

#include <cstdio>
#include <string>

#include "accounts/account_list.h"
#include "console/console.h"

namespace konto::screen {

// Expected screen output for the tests, kept as plain strings, with two helpers that turn amounts
// and a whole account list into text. Tests join these pieces in the order the program writes them
// and compare the result byte for byte, so trailing blanks and missing line ends count. The joined
// constants are built at start-up from ones defined above them, so a part must stay ahead of
// whatever uses it.
inline const std::string kClear = "\f";
inline const std::string kMainMenu =
    "######################## Hauptmenue ########################\n"
    "# (1) Kontoverwaltung(Bank) (2) Kontozugang Kunde (3) Ende #\n"
    "############################################################\n";
// The main menu comes with its clear, while the bank menu does not, so a transcript adds kClear
// itself where the screen is cleared after that menu.
inline const std::string kMain = kClear + kMainMenu;
inline const std::string kFarewell = "Danke fuer ihren Besuch und beehren sie uns bald wieder!";
// \xF6 is one byte, the Latin-1 o umlaut, not UTF-8; the escape ends there because the s after it
// is no hex digit.
inline const std::string kBankMenu =
    "===================== Submenue Bank ========================\n"
    " (1)Konto erstellen       (2) Konto aufl\xF6sen      (3) Ende  \n"
    "============================================================\n";
inline const std::string kTypeMenu =
    "*******************************\n"
    " 1 einfaches Konto\n"
    " 2 erweitertes Konto\n"
    " 3 ende  \n"
    "*******************************\n";
inline const std::string kCustomerData =
    "***************************************\n"
    "\n Name des Kunden:\n";
inline const std::string kSimple = "Einfaches Konto\n" + kCustomerData;
inline const std::string kExtended = "Erweitertes Konto\n" + kCustomerData;
inline const std::string kNumberPrompt = "\n Kontonummer des Kunden:\n";
inline const std::string kBalancePrompt = " Guthaben des Kunden\n";
inline const std::string kLimitPrompt = " Kreditlimit fuer den Kunden \n";
inline const std::string kNotCreated = "Das Konto wurde nicht angelegt.\n";
inline const std::string kNameTooLong = "Der Name ist zu lang (hoechstens 79 Zeichen)!\n";
inline const std::string kInvalidNumber = "Ungueltige Kontonummer!\n";
inline const std::string kMistyped = "Vertippt!";
inline const std::string kClosingTitle =
    "*******************************\n"
    "     Konto Aufloesen\n"
    "*******************************\n";
inline const std::string kClosing = kClear + kClosingTitle +
                                    "***********************************\n"
                                    " Kontonummer des Kunden\n";
inline const std::string kClosed = "Loeschen erfolgreich\n";
inline const std::string kCloseFailed = "Loeschen fehlgeschlagen!\n";
inline const std::string kKeyPrompt = "Druecken Sie eine beliebige Taste . . . ";
inline const std::string kKeyWait = kKeyPrompt + "\n";

// The customer's side, reached through the customer access.
inline const std::string kCustomerMenu =
    "======================= Kundenmenue ========================\n"
    " (1) Kontoauszug  (2) Einzahlung  (3) Auszahlung  (4) Ende  \n"
    "============================================================\n";
// Ends without a line break: typed input is not part of the output, so the program's next text
// follows "Betrag: " directly.
inline const std::string kDepositAsked =
    "\nEinzahlung\n----------\nWelcher Betrag soll eingezahlt werden?\nBetrag: ";
inline const std::string kWithdrawalAsked =
    "\nAuszahlung\n----------\nWelcher Betrag soll ausgezahlt werden?\nBetrag: ";
inline const std::string kInvalidAmount = "Ungueltiger Betrag!\n";
inline const std::string kNotExecuted = "Der Auftrag wurde nicht ausgefuehrt.\n";

// An amount with six significant digits, short enough to read in a failed
// comparison.
inline std::string amountText(double value) {
  char text[kLongestAmountText];
  // %g drops trailing zeros and rounds: 0.25 gives "0.25", 1234567 gives "1.23457e+06", so amounts
  // that differ only past the sixth digit look equal.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The list's accounts from the oldest on, as "name|number|balance|limit".
inline std::string accountsOf(const AccountList& list) {
  // An empty list gives "", two accounts for example "Anna|1|0|0; Bert|2|5|0".
  std::string text;
  for (const AccountNode* n = list.getFirst(); n != nullptr; n = list.newer(n)) {
    // Nodes may hold no account; they are skipped before account() is called.
    if (!n->hasAccount()) {
      continue;
    }
    const Account& a = n->account();
    // Tests the text, not the node's position, so skipped nodes at the front leave no stray
    // separator.
    if (!text.empty()) {
      text += "; ";
    }
    text += a.getName() + "|" + std::to_string(a.getNumber()) + "|" + amountText(a.getBalance()) +
            "|" + amountText(a.getCreditLimit());
  }
  return text;
}

}  // namespace konto::screen
