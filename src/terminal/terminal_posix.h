// SPDX-License-Identifier: MIT
#pragma once

// The pure decision of the POSIX terminal layer, apart so that it is tested
// case by case. POSIX only.

#include "terminal/terminal.h"

namespace konto {

// What the console may do with the standard streams, from what the process
// finds at start: whether each stream is a terminal, and the variables TERM,
// LC_ALL, LC_CTYPE and LANG (null where unset). A TERM of "dumb" cannot
// clear its screen. The encoding is UTF-8 when the first of the locale
// variables that is set and not empty names it.
Terminal decideTerminal(bool inputIsTerminal, bool outputIsTerminal, const char* term,
                        const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace konto
