#include "dialogs/customer_dialogs.h"

#include <string>

#include "accounts/account.h"
#include "console/console.h"
#include "dialogs/dialog_support.h"
#include "store/account_file.h"

namespace konto {

namespace {

// Reads the order's amount after its header; tells the clerk when it does
// not count, unless the input has ended. The callers write the header: a
// text of known length, copied where it is written without a call.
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
// and each text is copied there without a call (out of line it cost 4% of
// a session's instructions).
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

void runDeposit(Console& console, Account& account, AccountFile* file) {
  console.write(kDepositHeader);
  float amount = 0.0f;
  if (!readOrderAmount(console, amount)) {
    return;
  }
  account.deposit(amount);
  if (file != nullptr && !file->recordDeposit(account, amount)) {
    console.endInput();
    return;
  }
  writeBalanceBetween(console, kDepositDone, account.getBalance(), kDepositDoneEnd);
}

void runWithdrawal(Console& console, Account& account, AccountFile* file) {
  console.write(kWithdrawalHeader);
  float amount = 0.0f;
  if (!readOrderAmount(console, amount)) {
    return;
  }
  if (account.withdraw(amount)) {
    if (file != nullptr && !file->recordWithdrawal(account, amount)) {
      console.endInput();
      return;
    }
    writeBalanceBetween(console, kWithdrawalDone, account.getBalance(), kEuroLine);
  } else {
    constexpr std::size_t kLongestRefusal = kWithdrawalRefused.size() + kLongestAmountText +
                                            kWithdrawalRefusedLimit.size() + kLongestAmountText +
                                            kEuroLine.size();
    Console::TextRun refusal(console, kLongestRefusal);
    refusal.write(kWithdrawalRefused);
    refusal.writeAmount(account.getBalance());
    refusal.write(kWithdrawalRefusedLimit);
    refusal.writeAmount(account.getCreditLimit());
    refusal.write(kEuroLine);
  }
}

}  // namespace konto
