// SPDX-License-Identifier: MIT
// The program in a real terminal, a tmux pane (tmux_pane.h).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "screen_texts.h"
#include "tmux_pane.h"

namespace {

using namespace konto::screen;
using konto::testing::TmuxPane;

// For the files that the shell in the pane writes.
constexpr auto kDeadline = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string programIn(const std::string& locale) {
  return "env -u LC_ALL -u LC_CTYPE LANG=" + locale + " " + KONTO_BINARY;
}

// The program started by a shell that reports its exit status in the pane
// once it has ended; tmux's own record of a dead pane's status is not
// always filled in.
const std::string kExitStatusLine = "exit status ";
std::string programReportingStatus() {
  return "sh -c '" + programIn("C.UTF-8") + "; echo; echo " + kExitStatusLine + "$?'";
}

class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::available()) {
      GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    }
  }
};

TEST_F(RealTerminal, MenusClearTheScreenAndTheKeyWaitTakesOneKey) {
  TmuxPane pane(programReportingStatus());
  ASSERT_TRUE(pane.waitForText(kMainMenu));
  pane.send({"1", "Enter"});
  ASSERT_TRUE(pane.waitForText(kBankMenu));
  const std::string both = pane.screen();
  EXPECT_LT(both.find(TmuxPane::shown(kMainMenu)), both.find(TmuxPane::shown(kBankMenu)));

  pane.send({"2", "Enter"});
  ASSERT_TRUE(pane.waitForText(kClosingTitle));
  const std::string closing = pane.screen();
  EXPECT_EQ(closing.rfind(TmuxPane::shown(kClosingTitle), 0), 0u) << closing;
  EXPECT_FALSE(pane.shows(kMainMenu));
  EXPECT_FALSE(pane.shows(kBankMenu));

  pane.send({"5", "Enter"});
  ASSERT_TRUE(pane.waitForText(kKeyPrompt));
  EXPECT_FALSE(pane.shows(kBankMenu)) << "did not wait for the key";
  pane.send({"Up"});  // three bytes, one key
  ASSERT_TRUE(pane.waitForText(kBankMenu));

  // Had a byte of the arrow key stayed behind, this choice would be mistyped.
  pane.send({"3", "Enter"});
  ASSERT_TRUE(pane.waitFor(
      [](const std::string& s) { return s.rfind(TmuxPane::shown(kMainMenu), 0) == 0; }));
  EXPECT_FALSE(pane.shows(kMistyped));
  pane.send({"3", "Enter"});
  ASSERT_TRUE(pane.waitForText(kExitStatusLine));
  EXPECT_TRUE(pane.shows(kFarewell + "\n" + kExitStatusLine + "0\n")) << pane.screen();
}

TEST_F(RealTerminal, KeyTypedBeforeThePromptEndsTheWait) {
  TmuxPane pane(programIn("C.UTF-8"));
  ASSERT_TRUE(pane.waitForText(kMainMenu));
  pane.send({"1", "Enter", "2", "Enter", "5", "Enter", "x"});
  ASSERT_TRUE(pane.waitFor([](const std::string& s) {
    return s.find(TmuxPane::shown(kKeyPrompt)) != std::string::npos &&
           s.find(TmuxPane::shown(kBankMenu)) != std::string::npos;
  }));
  EXPECT_EQ(pane.screen().find("x"), std::string::npos) << "the key must not be echoed";
}

// A shell in the pane runs the program and records `stty -a` before and
// after; dash restores nothing by itself, so any difference is ours.
class TerminalSettings : public RealTerminal {
 protected:
  void SetUp() override {
    RealTerminal::SetUp();
    char pattern[] = "/tmp/konto-stty-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    for (const char* name : {"/before", "/after"}) {
      std::remove((dir + name).c_str());
    }
    ::rmdir(dir.c_str());
  }

  // Records the settings into `name` and waits until the file is complete.
  std::string record(TmuxPane& pane, const std::string& name) {
    const std::string path = dir + "/" + name;
    pane.send({"stty -a > " + path + ".part && mv " + path + ".part " + path, "Enter"});
    struct stat info {};
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (::stat(path.c_str(), &info) != 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(kPollInterval);
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(path.c_str());
    return text.str();
  }

  void reachKeyWait(TmuxPane& pane) {
    pane.send({"clear; " + programIn("C.UTF-8"), "Enter"});
    ASSERT_TRUE(pane.waitForText(kMainMenu));
    pane.send({"1", "Enter", "2", "Enter", "5", "Enter"});
    ASSERT_TRUE(pane.waitForText(kKeyPrompt));
  }

  std::string dir;
};

TEST_F(TerminalSettings, RestoredAfterNormalEndAndAfterCtrlC) {
  TmuxPane pane("env -i PATH=/usr/bin:/bin PS1='$ ' sh -i");
  const std::string before = record(pane, "before");
  ASSERT_FALSE(before.empty());

  reachKeyWait(pane);
  pane.send({"x"});
  ASSERT_TRUE(pane.waitForText(kBankMenu));
  pane.send({"3", "Enter", "3", "Enter"});
  ASSERT_TRUE(pane.waitForText(kFarewell));
  EXPECT_EQ(record(pane, "after"), before);

  reachKeyWait(pane);
  pane.send({"C-c"});
  EXPECT_EQ(record(pane, "after"), before);
}

TEST_F(TerminalSettings, CtrlZDuringTheWaitSuspendsWithTheTerminalRestored) {
  TmuxPane pane("env -i PATH=/usr/bin:/bin PS1='$ ' sh -i");
  const std::string before = record(pane, "before");
  reachKeyWait(pane);
  pane.send({"C-z"});
  EXPECT_EQ(record(pane, "after"), before);
  pane.send({"clear; fg", "Enter"});
  pane.send({"x"});
  ASSERT_TRUE(pane.waitForText(kBankMenu));
  pane.send({"3", "Enter", "3", "Enter"});
  ASSERT_TRUE(pane.waitForText(kFarewell));
  EXPECT_EQ(record(pane, "after"), before);
}

}  // namespace
