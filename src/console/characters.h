#pragma once

namespace konto {

// The character classes of the reading rules, the number texts and the
// menus; all of them ASCII, whatever the locale.

// ' ' and '\t', '\n', '\v', '\f', '\r', which follow one another.
inline bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of a digit; any other byte gives a value above 9. Unsigned,
// so that the digit loops widen it to 64 bits for free.
inline unsigned digitValue(char c) {
  return static_cast<unsigned char>(c) - unsigned{'0'};
}

inline bool isDigit(char c) {
  return digitValue(c) <= 9;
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
