// SPDX-License-Identifier: MIT
#pragma once

namespace konto {

class Console;

// The value of one menu read: 0 to 9 for a digit, kNotADigit otherwise.
using MenuChoice = int;
inline constexpr MenuChoice kNotADigit = -1;

// Reads one menu choice. `menuCharacter` belongs to the calling menu and
// lives for the menu's whole run: when the character read fails (the input
// ended, or a dialog left the console failed), it keeps the previous pass's
// character and that choice is taken again. The console's error state is
// reset and the rest of the line (at most 80 characters) thrown away either
// way. Only the ASCII digits count as digits.
MenuChoice readMenuChoice(Console& console, char& menuCharacter);

}  // namespace konto
