// SPDX-License-Identifier: MIT
#include "dialogs/account_creation.h"

#include "accounts/account.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogs/dialog_support.h"
#include "dialogs/menu_choice.h"
#include "dialogs/store_outcomes.h"
#include "store/account_store.h"

namespace konto {

namespace {

// Reads one amount line of an extended account after its prompt, which
// the caller writes: a text of known length, copied where it is written
// without a call.
bool readEntry(Console& console, float& entry) {
  if (readAmountLine(console, entry)) {
    return true;
  }
  if (!console.inputEnded()) {
    console.write(kInvalidAmount);
    console.write(kNotCreated);
  }
  return false;
}

// The balance and the credit limit of an extended account, each after its
// prompt.
bool readExtendedEntries(Console& console, float& balance, float& creditLimit) {
  console.write(kBalancePrompt);
  if (!readEntry(console, balance)) {
    return false;
  }
  console.write(kCreditLimitPrompt);
  return readEntry(console, creditLimit);
}

// Opens the account, reporting what the store did not make. Inlined at
// both of its calls, as the list's own insert was before there was a store.
[[gnu::always_inline]] inline void open(Console& console, AccountStore& store,
                                        const std::string& name, std::int32_t number, float balance,
                                        float creditLimit, AccountKind kind) {
  const AccountStore::Outcome outcome = store.open(name, number, balance, creditLimit, kind);
  if (outcome != AccountStore::Outcome::kDone) {
    reportNotOpened(console, outcome);
  }
}

}  // namespace

bool readCustomerData(Console& console, std::string& name, std::int32_t& number) {
  console.write(kCustomerDataHeader);
  if (!console.readLine(name)) {
    if (console.inputEnded()) {
      return false;
    }
    // Too long: the whole rest of this line goes, so none of it is taken
    // for the answers that follow.
    console.resetError();
    console.discardWholeLine();
    console.write(kNameTooLong);
    console.write(kNotCreated);
    return false;
  }
  console.write(kAccountNumberPrompt);
  if (readAccountNumberLine(console, number)) {
    return true;
  }
  if (!console.inputEnded()) {
    console.write(kInvalidAccountNumber);
    console.write(kNotCreated);
  }
  return false;
}

void runAccountCreation(Console& console, AccountStore& store) {
  clearScreen(console);
  // The dialog run's own values, reused by every pass.
  char menuCharacter = '\0';
  std::string name;
  name.reserve(kLineBufferSize);
  std::int32_t number = 0;
  float balance = Account::kDefaultBalance;
  float creditLimit = Account::kDefaultCreditLimit;
  for (;;) {
    console.write(kAccountTypeMenu);
    const MenuChoice choice = readMenuChoice(console, menuCharacter);
    if (console.inputEnded()) {
      return;
    }
    switch (choice) {
      case 1:
        console.write(kSimpleAccountTitle);
        if (readCustomerData(console, name, number)) {
          expectNumbersAhead(console, store);
          open(console, store, name, number, Account::kDefaultBalance, Account::kDefaultCreditLimit,
               AccountKind::kSimple);
        }
        break;
      case 2:
        console.write(kExtendedAccountTitle);
        if (readCustomerData(console, name, number) &&
            readExtendedEntries(console, balance, creditLimit)) {
          expectNumbersAhead(console, store);
          open(console, store, name, number, balance, creditLimit, AccountKind::kExtended);
        }
        break;
      case 3:
        console.write(kAccountTypeMenuEnd);
        return;
      case kNotADigit:
        console.write(kNotANumber);
        break;
      default:
        console.write(kAccountTypeMistyped);
        break;
    }
    if (console.inputEnded()) {
      return;
    }
  }
}

}  // namespace konto
