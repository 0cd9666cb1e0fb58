// SPDX-License-Identifier: MIT
#pragma once

// The pure decisions of the Windows console layer, apart so that they are
// tested one by one. Windows only.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace konto {

// U+00F6 in a Windows code page: the fixed bytes of the usual ones (0x94
// under 437 and 850, 0xF6 under 1252, C3 B6 under 65001), otherwise the
// code page's own character without a best fit, and "oe" where it has none.
std::string letterOeInCodePage(unsigned codePage);

// A name typed in `codePage` as UTF-8, and a UTF-8 name in `codePage` with
// '?' for each character that the code page lacks (see storedName and
// shownName in terminal.h). Text in ASCII, text under code page 65001,
// and bytes that are no text of the code page they come in stay as they
// are.
std::string utf8FromCodePage(std::string_view text, unsigned codePage);
std::string codePageFromUtf8(std::string_view text, unsigned codePage);

// Whether a console input event is the one key press that ends the key
// wait: a key going down, but not a modifier or lock key on its own.
bool endsKeyWait(const INPUT_RECORD& event);

// How many of the bytes of one read from a console are input: Ctrl-Z at the
// start of a line ends the input (none), and in the middle of one hands over
// what was typed before it, as Ctrl-D does on a POSIX terminal.
std::size_t inputBeforeCtrlZ(const char* bytes, std::size_t count);

// Empties a console's whole buffer, scroll-back included, and puts the
// cursor at the top left, by the console's calls: the screen clear where
// the console takes no control sequences.
void clearConsoleByCalls(HANDLE output);

// What the console's handler does on Ctrl-C, Ctrl-Break or the closing of
// the window: puts the input mode back while the key wait has it changed.
// Returns FALSE, so that the default action then ends the process.
BOOL WINAPI restoreConsoleOnControl(DWORD event);

}  // namespace konto
