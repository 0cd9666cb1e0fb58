// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace konto {

// The main, bank and customer menus' answer to a choice they do not offer.
inline constexpr std::string_view kMistyped = "Vertippt!";
// What a dialog prints after a number or an amount that did not count.
inline constexpr std::string_view kInvalidAccountNumber = "Ungueltige Kontonummer!\n";
inline constexpr std::string_view kInvalidAmount = "Ungueltiger Betrag!\n";
// Before the dialog's own words for a change that did not happen, when the
// connection to the server broke during it.
inline constexpr std::string_view kConnectionLost =
    "Die Verbindung zum Kontoserver war unterbrochen.\n";

// How every read of a menu or a dialog field ends: the console's error state
// is reset and the rest of the line (at most kDiscardLimit characters)
// thrown away, whether the value counted or not.
void resetAndDropLine(Console& console);

// Reads a number that the clerk typed into a dialog, then throws away the
// rest of its line. It counts only when it is in the signed 32-bit range and
// the character right after it is white space or the end of input, so
// "12abc" and "0x1f" are refused while "42 und weitere Worte" gives 42.
// Returns false when refused; the console's error state is then reset. When
// the input ended during the read, nothing more is consumed and the console
// reports inputEnded().
bool readAccountNumberLine(Console& console, std::int32_t& number);

// The same for an amount: it must also be finite as a single-precision
// value (1e39 is refused). A refused read leaves `amount` unchanged.
bool readAmountLine(Console& console, float& amount);

}  // namespace konto
