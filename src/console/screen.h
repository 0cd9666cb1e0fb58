// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace konto {

class Console;

// Without a terminal the screen clear is a single form feed.
inline constexpr std::string_view kFormFeed = "\f";
// The key prompt's line; on a terminal the prompt and the line's end are
// written apart, around the wait, and elsewhere the line in one append.
inline constexpr std::string_view kKeyPromptLine = "Druecken Sie eine beliebige Taste . . . \n";
inline constexpr std::string_view kKeyPrompt = kKeyPromptLine.substr(0, kKeyPromptLine.size() - 1);
inline constexpr std::string_view kKeyPromptEnd = kKeyPromptLine.substr(kKeyPrompt.size());

// Clears the screen. On a terminal that clears, whatever was printed before
// is flushed first, so that it really disappears; elsewhere a form feed
// marks the clear and nothing is flushed.
void clearScreen(Console& console);

// Shows the key prompt and waits for one key press where the input is a
// terminal, everything printed before flushed first; elsewhere it adds the
// prompt to the output, flushes nothing and consumes no input.
void waitForKey(Console& console);

}  // namespace konto
