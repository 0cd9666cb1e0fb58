// SPDX-License-Identifier: MIT
#include "program/version.h"

#include <gtest/gtest.h>

#include <string>

namespace konto {
namespace {

// Compares whole lines from versionLine, final newline included, with fixed versions and commits
// passed in, so the expected texts need no change when the program's own version does.
TEST(Version, TheLineOfEachKindOfBuild) {
  struct Case {
    // When empty, the line goes straight from the version to the SQLite part in brackets.
    const char* commit;
    bool changed;
    std::string line;
  };
  const Case cases[] = {
      {"", false, "kontoverwaltung 1.2.0 (SQLite 3.40.1)\n"},
      {"1a2b3c4d5e6f", false, "kontoverwaltung 1.2.0, Commit 1a2b3c4d5e6f (SQLite 3.40.1)\n"},
      {"1a2b3c4d5e6f", true,
       "kontoverwaltung 1.2.0, Commit 1a2b3c4d5e6f mit lokalen Aenderungen (SQLite 3.40.1)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(versionLine("1.2.0", c.commit, c.changed, "3.40.1"), c.line);
  }
}

}  // namespace
}  // namespace konto
