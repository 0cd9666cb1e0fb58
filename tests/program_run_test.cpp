// SPDX-License-Identifier: MIT
// The tests' own runner: a child that writes without end or never ends is
// stopped at its bound, the run says which bound it was, and nothing is
// left in the temporary folder.

#include "program_run.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using konto::testing::Limits;
using konto::testing::runBounded;

// Entries of `dir` other than . and ..
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    ::closedir(d);
  }
  return names;
}

// TMPDIR pointed at a fresh directory of its own for as long as it lives.
class PrivateTemporaryFolder {
 public:
  PrivateTemporaryFolder() {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) {
      previous = old;
      hadPrevious = true;
    }
    std::string pattern = std::string(old != nullptr ? old : "/tmp") + "/konto-runner-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      dir = pattern;
      ::setenv("TMPDIR", dir.c_str(), 1);
    }
  }
  ~PrivateTemporaryFolder() {
    for (const auto& name : entriesOf(dir)) {
      std::remove((dir + "/" + name).c_str());
    }
    ::rmdir(dir.c_str());
    if (hadPrevious) {
      ::setenv("TMPDIR", previous.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  std::string dir;

 private:
  std::string previous;
  bool hadPrevious = false;
};

TEST(ProgramRun, StopsAtItsBoundsAndLeavesNoFiles) {
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    std::vector<std::string> command;
    Limits limits;
    const char* bound;
  } cases[] = {
      {"writes without end", {"yes", "Vertippt!"}, {milliseconds(20'000), 1 << 20}, "output"},
      {"never ends", {"sleep", "30"}, {milliseconds(300), 1 << 20}, "time"},
      {"closes its output and goes on",
       {"sh", "-c", "exec >&-; sleep 30; true"},
       {milliseconds(300), 1 << 20},
       "time"},
      {"ends in time", {"head", "-c", "5"}, {milliseconds(20'000), 1 << 20}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateTemporaryFolder folder;
    ASSERT_FALSE(folder.dir.empty());
    const auto run = runBounded(c.command, "12345678", {"PATH=/usr/bin:/bin"}, c.limits);
    EXPECT_EQ(run.boundHit, c.bound);
    EXPECT_LT(run.took, c.limits.time + std::chrono::seconds(5));
    EXPECT_LE(run.output.size(), c.limits.outputBytes + 64 * 1024);
    if (*c.bound == '\0') {
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.output, "12345");
    } else {
      EXPECT_EQ(run.signal, SIGKILL) << "the child must be killed";
    }
    EXPECT_TRUE(entriesOf(folder.dir).empty()) << "temporary files left behind";
  }
}

}  // namespace
