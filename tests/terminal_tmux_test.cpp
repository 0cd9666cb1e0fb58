// The program in a real terminal: a detached tmux session of fixed size on
// a private server, read back with capture-pane until a deadline.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

using konto::testing::runCaptured;

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
const std::string kKeyPrompt = "Druecken Sie eine beliebige Taste . . .";

bool haveTmux() {
  return runCaptured({"tmux", "-V"}, {"PATH=/usr/bin:/bin"}).exitStatus == 0;
}

class TmuxPane {
 public:
  // Starts `command` through sh in an 80x30 pane. The server runs in a
  // UTF-8 locale so that the pane shows what the program writes.
  explicit TmuxPane(const std::string& command)
      : socket("konto-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++)) {
    tmux({"new-session", "-d", "-s", "k", "-x", "80", "-y", "30", command});
    tmux({"set-option", "-t", "k", "remain-on-exit", "on"});
  }
  ~TmuxPane() { tmux({"kill-server"}); }

  void send(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "k"});
    tmux(keys);
  }
  std::string screen() { return tmux({"capture-pane", "-p", "-t", "k"}); }
  bool waitFor(const std::function<bool(const std::string&)>& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
      if (done(screen())) {
        return true;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    ADD_FAILURE() << "gave up waiting; the pane shows:\n" << screen();
    return false;
  }
  bool waitForText(const std::string& text) {
    return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

 private:
  std::string tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return runCaptured(arguments, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm"}).output;
  }

  static inline int next = 0;
  std::string socket;
};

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
    if (!haveTmux()) {
      GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    }
  }
};

TEST_F(RealTerminal, MenusClearTheScreenAndTheKeyWaitTakesOneKey) {
  TmuxPane pane(programReportingStatus());
  ASSERT_TRUE(pane.waitForText("Hauptmenue"));
  pane.send({"1", "Enter"});
  ASSERT_TRUE(pane.waitForText("Submenue Bank"));
  const std::string both = pane.screen();
  EXPECT_LT(both.find("Hauptmenue"), both.find("Submenue Bank"));
  EXPECT_NE(both.find("aufl\xC3\xB6sen"), std::string::npos);

  pane.send({"2", "Enter"});
  ASSERT_TRUE(pane.waitForText("Konto Aufloesen"));
  const std::string closing = pane.screen();
  EXPECT_EQ(closing.rfind("*******************************\n     Konto Aufloesen\n", 0), 0u)
      << closing;
  EXPECT_EQ(closing.find("Hauptmenue"), std::string::npos);
  EXPECT_EQ(closing.find("Submenue"), std::string::npos);

  pane.send({"5", "Enter"});
  ASSERT_TRUE(pane.waitForText(kKeyPrompt));
  EXPECT_EQ(pane.screen().find("Submenue Bank"), std::string::npos) << "did not wait for the key";
  pane.send({"Up"});  // three bytes, one key
  ASSERT_TRUE(pane.waitForText("Submenue Bank"));

  // Had a byte of the arrow key stayed behind, this choice would be mistyped.
  pane.send({"3", "Enter"});
  ASSERT_TRUE(pane.waitFor([](const std::string& s) { return s.rfind("####", 0) == 0; }));
  EXPECT_EQ(pane.screen().find("Vertippt!"), std::string::npos);
  pane.send({"3", "Enter"});
  ASSERT_TRUE(pane.waitForText(kExitStatusLine));
  EXPECT_NE(pane.screen().find("Danke fuer ihren Besuch und beehren sie uns bald wieder!\n" +
                               kExitStatusLine + "0\n"),
            std::string::npos)
      << pane.screen();
}

TEST_F(RealTerminal, KeyTypedBeforeThePromptEndsTheWait) {
  TmuxPane pane(programIn("C.UTF-8"));
  ASSERT_TRUE(pane.waitForText("Hauptmenue"));
  pane.send({"1", "Enter", "2", "Enter", "5", "Enter", "x"});
  ASSERT_TRUE(pane.waitFor([](const std::string& s) {
    return s.find("Druecken") != std::string::npos && s.find("Submenue Bank") != std::string::npos;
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
    ASSERT_TRUE(pane.waitForText("Hauptmenue"));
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
  ASSERT_TRUE(pane.waitForText("Submenue Bank"));
  pane.send({"3", "Enter", "3", "Enter"});
  ASSERT_TRUE(pane.waitForText("Danke fuer ihren Besuch"));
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
  ASSERT_TRUE(pane.waitForText("Submenue Bank"));
  pane.send({"3", "Enter", "3", "Enter"});
  ASSERT_TRUE(pane.waitForText("Danke fuer ihren Besuch"));
  EXPECT_EQ(record(pane, "after"), before);
}

}  // namespace
