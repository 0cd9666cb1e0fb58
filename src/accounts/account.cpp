// SPDX-License-Identifier: MIT
#include "accounts/account.h"

namespace konto {

Account::Account(std::string_view name, std::int32_t number)
    : Account(name, number, kDefaultBalance, kDefaultCreditLimit) {}

Account::Account(std::string_view name, std::int32_t number, float balance, float creditLimit)
    : number(number), balance(balance), creditLimit(creditLimit), name(name) {}

void Account::deposit(float amount) {
  balance = balance + amount;
}

bool Account::withdraw(float amount) {
  // With balance 50 and limit 100, an amount of 150 gives a shortfall of exactly 100 and is
  // granted, while 151 gives 101 and is refused. The balance is written only after this check.
  const double shortfall = static_cast<double>(amount) - static_cast<double>(balance);
  if (shortfall > static_cast<double>(creditLimit)) {
    return false;
  }
  balance = balance - amount;
  return true;
}

}  // namespace konto
