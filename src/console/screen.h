#pragma once

#include <string_view>

namespace konto {

class Console;

// Without a terminal the screen clear is a single form feed.
inline constexpr std::string_view kFormFeed = "\f";
inline constexpr std::string_view kKeyPrompt = "Druecken Sie eine beliebige Taste . . . ";
inline constexpr std::string_view kKeyPromptEnd = "\n";

// Clears the screen. Whatever was printed before is flushed first, so a
// terminal really loses it; elsewhere a form feed marks the clear.
void clearScreen(Console& console);

// Shows the key prompt and waits for one key press where the input is a
// terminal; elsewhere it shows the prompt and consumes no input.
void waitForKey(Console& console);

}  // namespace konto
