// SPDX-License-Identifier: MIT
// The tests' own runner on Windows: a child that writes without end or
// never ends is stopped at its bound, the run says which bound it was, and
// nothing is left in the temporary folder.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using konto::testing::kKilledAtBound;
using konto::testing::Limits;
using konto::testing::runBounded;

// Entries of `folder` other than . and ..
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE found = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (found == INVALID_HANDLE_VALUE) {
    return names;
  }
  // FindFirstFileA has already filled in the first entry, so it is handled before FindNextFileA
  // overwrites it.
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (FindNextFileA(found, &entry));
  FindClose(found);
  return names;
}

// TMP, where GetTempPath looks first, pointed at a fresh folder of its own
// for as long as it lives.
class PrivateTemporaryFolder {
 public:
  PrivateTemporaryFolder() {
    char path[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof path, path);
    if (length == 0 || length > MAX_PATH) {
      return;
    }
    // The process id keeps test programs running at the same time apart. Within one process the
    // name repeats, so each folder must be gone before the next is made.
    const std::string candidate =
        std::string(path) + "konto-runner-" + std::to_string(GetCurrentProcessId());
    char old[MAX_PATH + 1];
    const DWORD oldLength = GetEnvironmentVariableA("TMP", old, sizeof old);
    // The length is 0 for a missing variable and above MAX_PATH when the value does not fit, so
    // `old` is read only when it holds the whole value.
    hadPrevious = oldLength > 0 && oldLength <= MAX_PATH;
    if (hadPrevious) {
      previous = old;
    }
    // TMP changes only once the folder exists; an empty `folder` therefore tells the destructor
    // that there is nothing to undo.
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      folder = candidate;
      SetEnvironmentVariableA("TMP", folder.c_str());
    }
  }
  ~PrivateTemporaryFolder() {
    if (folder.empty()) {
      return;
    }
    // RemoveDirectoryA removes only an empty folder, so the files go first.
    for (const auto& name : entriesOf(folder)) {
      DeleteFileA((folder + "\\" + name).c_str());
    }
    RemoveDirectoryA(folder.c_str());
    // A null value deletes the variable.
    SetEnvironmentVariableA("TMP", hadPrevious ? previous.c_str() : nullptr);
  }

  std::string folder;

 private:
  std::string previous;
  bool hadPrevious = false;
};

TEST(ProgramRunOnWindows, StopsAtItsBoundsAndLeavesNoFiles) {
  using std::chrono::milliseconds;
  // A `for /L` loop from 0 in steps of 0 never reaches 1, so both loops run until killed. The one
  // with `rem` prints nothing, which leaves only the time bound to stop it.
  const struct {
    const char* what;
    std::vector<std::string> command;
    Limits limits;
    const char* bound;
  } cases[] = {
      {"writes without end",
       {"cmd", "/c", "for /L %i in (0,0,1) do @echo Vertippt!"},
       {milliseconds(20'000), 64 << 10},
       "output"},
      {"never ends",
       {"cmd", "/c", "for /L %i in (0,0,1) do @rem"},
       {milliseconds(300), 1 << 20},
       "time"},
      {"ends in time", {KONTO_BINARY}, {milliseconds(20'000), 1 << 20}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made before the run, because runBounded puts its input file in the folder that TMP names at
    // that moment.
    PrivateTemporaryFolder folder;
    ASSERT_FALSE(folder.folder.empty());
    const auto run = runBounded(c.command, "3\n", {}, c.limits);
    EXPECT_EQ(run.boundHit, c.bound);
    EXPECT_LT(run.took, c.limits.time + std::chrono::seconds(5));
    // The size is checked after each read of up to 64 KiB, so output may pass the bound by that
    // much: with 65536 allowed, at most 131072 bytes.
    EXPECT_LE(run.output.size(), c.limits.outputBytes + 64 * 1024);
    if (*c.bound == '\0') {
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_TRUE(run.output.ends_with("Danke fuer ihren Besuch und beehren sie uns bald wieder!"))
          << run.output;
    } else {
      EXPECT_EQ(run.exitStatus, static_cast<int>(kKilledAtBound)) << "the child must be killed";
    }
    EXPECT_TRUE(entriesOf(folder.folder).empty()) << "temporary files left behind";
  }
}

}  // namespace
