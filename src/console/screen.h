#pragma once

#include <string_view>

namespace konto {

class Console;

// Without a terminal the screen clear is a single form feed.
inline constexpr std::string_view kFormFeed = "\f";
inline constexpr std::string_view kKeyPrompt = "Druecken Sie eine beliebige Taste . . . ";
inline constexpr std::string_view kKeyPromptEnd = "\n";

// Clears the screen. On a terminal that clears, whatever was printed before
// is flushed first, so that it really disappears; elsewhere a form feed
// marks the clear and nothing is flushed.
void clearScreen(Console& console);

// Shows the key prompt and waits for one key press where the input is a
// terminal, everything printed before flushed first; elsewhere it adds the
// prompt to the output, flushes nothing and consumes no input.
void waitForKey(Console& console);

}  // namespace konto
