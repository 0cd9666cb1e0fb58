#include "dialogs/account_creation.h"

#include "accounts/account.h"
#include "accounts/account_list.h"
#include "accounts/account_node.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogs/dialog_support.h"
#include "dialogs/menu_choice.h"
#include "store/account_file.h"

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

// Saves the account just inserted in the file, when there is one. One that
// cannot be saved ends the console's input, so that the run stops before
// anything confirms it. The run without a file inserts as it always did.
void saveOpened(Console& console, AccountFile* file, const AccountNode* node, AccountKind kind) {
  if (file != nullptr && !file->recordOpened(node->account(), kind)) {
    console.endInput();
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

void runAccountCreation(Console& console, AccountList& list, AccountFile* file) {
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
          saveOpened(console, file, list.insert(name, number), AccountKind::kSimple);
        }
        break;
      case 2:
        console.write(kExtendedAccountTitle);
        if (readCustomerData(console, name, number) &&
            readExtendedEntries(console, balance, creditLimit)) {
          saveOpened(console, file, list.insert(name, number, balance, creditLimit),
                     AccountKind::kExtended);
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
