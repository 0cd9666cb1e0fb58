// SPDX-License-Identifier: MIT
#include "dialogs/customer_dialogs.h"

#include <string>

#include "accounts/account.h"
#include "console/console.h"
#include "dialogs/dialog_support.h"
#include "dialogs/store_outcomes.h"
#include "store/account_store.h"

namespace konto {

namespace {

// Reads the order's amount after its header, which the caller writes; tells
// the clerk when it does not count, unless the input has ended.
bool readOrderAmount(Console& console, float& amount) {
  console.resetError();
  if (readAmountLine(console, amount) && !(amount < 0.0f)) {
    return true;
  }
  if (!console.inputEnded()) {
    console.write(kInvalidAmount);
    console.write(kOrderNotExecuted);
  }
  return false;
}

// A confirmation: the balance between two texts, in one run of writes.
// Always inline, so that the texts' lengths are known where it is called
// and each is copied without a call: some 3% of a scripted session.
[[gnu::always_inline]] inline void writeBalanceBetween(Console& console, std::string_view before,
                                                       float balance, std::string_view after) {
  Console::TextRun run(console, before.size() + kLongestAmountText + after.size());
  run.write(before);
  run.writeAmount(balance);
  run.write(after);
}

// A name's control characters, which a terminal would take as commands
// (a name from an account file that came from elsewhere can hold any), are
// written to a terminal in caret notation: ESC as "^[", NUL as "^@", DEL as
// "^?". Pipes and files get the bytes as they are.
constexpr char kCaret = '^';
constexpr unsigned char kLastControl = 0x1F;
constexpr unsigned char kDelete = 0x7F;
// What turns a control character into the letter after its caret.
constexpr unsigned char kCaretFlip = 0x40;

void writeName(Console& console, const std::string& name) {
  if (!console.getTerminal().showsOnTerminal()) {
    console.write(name);
    return;
  }
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= kLastControl || byte == kDelete) {
      shown += kCaret;
      shown += static_cast<char>(byte ^ kCaretFlip);
    } else {
      shown += c;
    }
  }
  console.write(shown);
}

}  // namespace

void showStatement(Console& console, const Account& account) {
  console.write(kStatementTitleAndName);
  // The account does not bound its name, so the run starts after it.
  writeName(console, account.getName());
  constexpr std::size_t kLongestRest =
      kStatementNumber.size() + kLongestIntText + kStatementBalance.size() + kLongestAmountText +
      kStatementCreditLimit.size() + kLongestAmountText + kEuroLine.size();
  Console::TextRun rest(console, kLongestRest);
  rest.write(kStatementNumber);
  rest.writeInt(account.getNumber());
  rest.write(kStatementBalance);
  rest.writeAmount(account.getBalance());
  rest.write(kStatementCreditLimit);
  rest.writeAmount(account.getCreditLimit());
  rest.write(kEuroLine);
}

bool showCurrentStatement(Console& console, AccountStore& store,
                          const AccountStore::Served& served) {
  AccountStore::Outcome outcome = AccountStore::Outcome::kDone;
  const Account* const account = store.current(served, outcome);
  if (account == nullptr) {
    return reportOrderNotMade(console, outcome);
  }
  showStatement(console, *account);
  return true;
}

bool runDeposit(Console& console, AccountStore& store, const AccountStore::Served& served) {
  console.write(kDepositHeader);
  float amount = 0.0f;
  if (!readOrderAmount(console, amount)) {
    return true;
  }
  const Account* after = nullptr;
  const AccountStore::Outcome outcome = store.deposit(served, amount, after);
  if (outcome != AccountStore::Outcome::kDone) {
    return reportOrderNotMade(console, outcome);
  }
  writeBalanceBetween(console, kDepositDone, after->getBalance(), kDepositDoneEnd);
  return true;
}

bool runWithdrawal(Console& console, AccountStore& store, const AccountStore::Served& served) {
  console.write(kWithdrawalHeader);
  float amount = 0.0f;
  if (!readOrderAmount(console, amount)) {
    return true;
  }
  const Account* after = nullptr;
  const AccountStore::Outcome outcome = store.withdraw(served, amount, after);
  if (outcome == AccountStore::Outcome::kDone) {
    writeBalanceBetween(console, kWithdrawalDone, after->getBalance(), kEuroLine);
  } else if (outcome == AccountStore::Outcome::kRefused) {
    constexpr std::size_t kLongestRefusal = kWithdrawalRefused.size() + kLongestAmountText +
                                            kWithdrawalRefusedLimit.size() + kLongestAmountText +
                                            kEuroLine.size();
    Console::TextRun refusal(console, kLongestRefusal);
    refusal.write(kWithdrawalRefused);
    refusal.writeAmount(after->getBalance());
    refusal.write(kWithdrawalRefusedLimit);
    refusal.writeAmount(after->getCreditLimit());
    refusal.write(kEuroLine);
  } else {
    return reportOrderNotMade(console, outcome);
  }
  return true;
}

}  // namespace konto
