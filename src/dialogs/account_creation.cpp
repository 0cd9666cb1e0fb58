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

// Whether `text` names `number` in decimal as a word of its own.
constexpr bool namesNumber(std::string_view text, std::size_t number) {
  char digits[20] = {};
  std::size_t start = sizeof digits;
  do {
    digits[--start] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  const std::string_view written(digits + start, sizeof digits - start);
  const std::size_t at = text.find(written);
  return at != std::string_view::npos && at > 0 && text[at - 1] == ' ' &&
         at + written.size() < text.size() && text[at + written.size()] == ' ';
}
static_assert(namesNumber(kNameTooLong, kLineCapacity),
              "the refusal of a long name names the longest line that a line read stores");

// Reads one amount line of an extended account after its prompt, which
// the caller writes; tells the clerk when it does not count, unless the
// input has ended.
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

// Opens the account, reporting what the store did not make. Always inline
// at both of its calls, so that the opening in memory costs no call.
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
          open(console, store, name, number, Account::kDefaultBalance, Account::kDefaultCreditLimit,
               AccountKind::kSimple);
        }
        break;
      case 2:
        console.write(kExtendedAccountTitle);
        if (readCustomerData(console, name, number) &&
            readExtendedEntries(console, balance, creditLimit)) {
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
