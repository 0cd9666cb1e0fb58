// SPDX-License-Identifier: MIT
#pragma once

// The clerk's typing for the program's dialogs, as scripts that start and
// end at the main menu.

#include <string>

namespace konto::testing::scripts {

// Scripts that start and end at the main menu.
inline std::string bank(const std::string& inside) {
  return "1\n" + inside + "3\n";
}
inline std::string creation(const std::string& accounts) {
  return bank("1\n" + accounts + "3\n");
}
inline std::string simple(const std::string& name, const std::string& number) {
  return "1\n" + name + "\n" + number + "\n";
}
inline std::string extended(const std::string& name, const std::string& number,
                            const std::string& balance, const std::string& limit) {
  return "2\n" + name + "\n" + number + "\n" + balance + "\n" + limit + "\n";
}
inline std::string closing(const std::string& number) {
  return bank("2\n" + number + "\n");
}
inline std::string customer(const std::string& number, const std::string& orders) {
  return "2\n" + number + "\n" + orders + "4\n";
}
inline const std::string kStatement = "1\n";
inline std::string deposit(const std::string& amount) {
  return "2\n" + amount + "\n";
}
inline std::string withdrawal(const std::string& amount) {
  return "3\n" + amount + "\n";
}

}  // namespace konto::testing::scripts
