// SPDX-License-Identifier: MIT
#pragma once

#include <sstream>
#include <string>
#include <utility>

#include "console/console.h"

namespace konto {

// A console on string streams: the clerk's typing in, the screen out.
struct ConsoleSession {
  explicit ConsoleSession(std::string typed) : in(std::move(typed)) {}

  // Everything written so far; flushes the console.
  std::string screen() {
    console.flush();
    return out.str();
  }

  // What is still unread up to the next line break (the console's own
  // lookahead included), after clearing any failed state.
  std::string rest() {
    console.resetError();
    std::string line;
    console.readLine(line);
    return line;
  }

  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
};

}  // namespace konto
