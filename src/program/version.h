// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace konto {

// The line of --version, ending with a line break: the program's name and
// version, for a build that is not a release its commit (12 hex digits) and
// whether its sources had changes beside it, and SQLite's version:
//   kontoverwaltung 1.2.0 (SQLite 3.40.1)
//   kontoverwaltung 1.2.0, Commit 1a2b3c4d5e6f (SQLite 3.40.1)
//   kontoverwaltung 1.2.0, Commit 1a2b3c4d5e6f mit lokalen Aenderungen (SQLite 3.40.1)
// An empty commit is a release, or a build whose commit is unknown.
std::string versionLine(std::string_view version, std::string_view commit, bool changed,
                        std::string_view sqliteVersion);

// The line of this build.
std::string buildVersionLine();

}  // namespace konto
