// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace konto {

// A customer's account. Amounts are single precision, as the clerk's
// dialogs deliver them; the record does not validate any value.
class Account {
 public:
  static constexpr float kDefaultBalance = 0.0f;
  static constexpr float kDefaultCreditLimit = 100.0f;

  Account(std::string_view name, std::int32_t number);
  Account(std::string_view name, std::int32_t number, float balance, float creditLimit);

  const std::string& getName() const { return name; }
  std::int32_t getNumber() const { return number; }
  float getBalance() const { return balance; }
  float getCreditLimit() const { return creditLimit; }

  // Adds any amount, negative ones included; no limit applies.
  void deposit(float amount);

  // Granted exactly when the shortfall (amount minus balance, computed in
  // double precision) does not exceed the credit limit. Returns false and
  // leaves the balance unchanged when refused.
  bool withdraw(float amount);

 private:
  // The number first: the account list's index reads it from the start of
  // the node that holds the account.
  std::int32_t number;
  float balance;
  float creditLimit;
  std::string name;
};

}  // namespace konto
