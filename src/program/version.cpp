// SPDX-License-Identifier: MIT
#include "program/version.h"

#include <string>
#include <string_view>

#include "program/build_version.h"
#include "program/command_line.h"
#include "store/account_file.h"

namespace konto {

// Appends the parts in order from its parameters alone, so each form of the line can be had
// without such a build; buildVersionLine passes in this build's values.
std::string versionLine(std::string_view version, std::string_view commit, bool changed,
                        std::string_view sqliteVersion) {
  std::string line(kProgramName);
  line += ' ';
  line += version;
  if (!commit.empty()) {
    line += ", Commit ";
    line += commit;
    // Counts only beside a commit: with an empty one, changed is ignored.
    if (changed) {
      line += " mit lokalen Aenderungen";
    }
  }
  line += " (SQLite ";
  line += sqliteVersion;
  line += ")\n";
  return line;
}

std::string buildVersionLine() {
  return versionLine(kBuildVersion, kBuildCommit, kBuildChanged, AccountFile::libraryVersion());
}

}  // namespace konto
