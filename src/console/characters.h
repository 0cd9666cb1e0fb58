#pragma once

namespace konto {

// The character classes of the reading rules, the number texts and the
// menus; all of them ASCII, whatever the locale.

// ' ' and '\t', '\n', '\v', '\f', '\r', which follow one another.
inline bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a digit.
inline int digitValue(char c) {
  return c - '0';
}

inline bool isSign(char c) {
  return c == '+' || c == '-';
}

inline bool isDecimalSeparator(char c) {
  return c == '.' || c == ',';
}

inline bool isExponentLetter(char c) {
  return c == 'e' || c == 'E';
}

}  // namespace konto
