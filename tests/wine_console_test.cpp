// SPDX-License-Identifier: MIT
// The Windows program in a real Windows console: wine's cmd in a tmux pane
// (tmux_pane.h), so that the console exists before the program starts.
// Run by the Windows build's tests, which say where everything is:
//   KONTO_WINE_RUN         the script that runs a program under wine
//   KONTO_WINDOWS_PROGRAM  kontoverwaltung.exe
//   KONTO_WINDOWS_TESTS    the Windows unit tests, whose console tests run here
//   WINEPREFIX             the wine prefix of the Windows build

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "screen_texts.h"
#include "tmux_pane.h"

namespace {

using namespace konto::screen;
using konto::testing::runProgram;
using konto::testing::TmuxPane;

// A new console may take seconds to pass on the first keys.
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr auto kReadyRetry = std::chrono::seconds(3);
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How long a key wait must hold before it counts as waiting.
constexpr auto kWaitHolds = std::chrono::milliseconds(700);
const std::string kReady = "konto-ready";
const std::string kExitStatus = "exit status ";

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether `screen` shows what the program wrote as `text`.
bool shows(const std::string& screen, const std::string& text) {
  return contains(screen, TmuxPane::shown(text));
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// wine's cmd in a pane, in `folder`. wine's own messages stay out of the
// pane, which shows only what the programs write.
TmuxPane::Start wineConsole(const std::string& folder) {
  return {.command = fromEnvironment("KONTO_WINE_RUN") + " cmd",
          .folder = folder,
          .environment = {"HOME=" + fromEnvironment("HOME"),
                          "WINEPREFIX=" + fromEnvironment("WINEPREFIX"), "WINEDEBUG=-all"},
          .deadline = kDeadline,
          .pollInterval = kPollInterval};
}

// Waits until cmd takes keys (a new console may lose or hold back the first
// ones), then clears its screen.
bool waitUntilReady(TmuxPane& console) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end) {
    console.type("echo " + kReady);
    if (console.waitFor([](const std::string& s) { return contains(s, "\n" + kReady + "\n"); },
                        kReadyRetry, false)) {
      console.type("cls");
      return console.waitFor([](const std::string& s) { return !contains(s, kReady); });
    }
  }
  ADD_FAILURE() << "the console took no keys; it shows:\n" << console.screen();
  return false;
}

// The exit status of the last command, as cmd reports it.
std::string exitStatus(TmuxPane& console) {
  console.type("echo " + kExitStatus + "%errorlevel%");
  const std::string line = kExitStatus + "%errorlevel%";
  if (!console.waitFor([&](const std::string& s) {
        const auto shown = s.rfind(kExitStatus);
        return shown != std::string::npos && s.compare(shown, line.size(), line) != 0;
      })) {
    return "";
  }
  const std::string s = console.screen();
  const auto shown = s.rfind(kExitStatus) + kExitStatus.size();
  return s.substr(shown, s.find('\n', shown) - shown);
}

class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"KONTO_WINE_RUN", "KONTO_WINDOWS_PROGRAM", "KONTO_WINDOWS_TESTS", "WINEPREFIX"}) {
      if (fromEnvironment(name).empty()) {
        GTEST_SKIP() << name << " is not set: the Windows build's tests run these";
      }
    }
    if (!TmuxPane::available()) {
      GTEST_SKIP() << "tmux is not installed";
    }
  }

  const std::string program = fromEnvironment("KONTO_WINDOWS_PROGRAM");
  const std::string folder = directoryOf(program);
};

// The program started in a ready console that uses `codePage`.
void start(TmuxPane& console, const std::string& program, int codePage) {
  ASSERT_TRUE(waitUntilReady(console));
  console.type("chcp " + std::to_string(codePage) + " > NUL && cls && " + fileNameOf(program));
  ASSERT_TRUE(console.waitForText(kMainMenu));
}

TEST_F(WindowsProgram, MenusClearTheScreenAndTheKeyWaitTakesOneKey) {
  TmuxPane console(wineConsole(folder));
  start(console, program, 850);
  console.type("1");
  ASSERT_TRUE(console.waitForText(kBankMenu));
  const std::string both = console.screen();
  EXPECT_LT(both.find(TmuxPane::shown(kMainMenu)), both.find(TmuxPane::shown(kBankMenu)));

  console.type("2");
  ASSERT_TRUE(console.waitForText(kClosingTitle));
  const std::string closing = console.screen();
  EXPECT_EQ(closing.rfind(TmuxPane::shown(kClosingTitle), 0), 0u) << closing;
  EXPECT_FALSE(shows(closing, kMainMenu));
  EXPECT_FALSE(shows(closing, kBankMenu));

  console.type("5");
  ASSERT_TRUE(console.waitForText(kKeyPrompt));
  std::this_thread::sleep_for(kWaitHolds);
  EXPECT_FALSE(console.shows(kBankMenu)) << "did not wait for the key";
  console.send({"Up"});  // a key of its own, not three characters
  ASSERT_TRUE(console.waitForText(kBankMenu));

  // Had anything of the arrow key stayed behind, this choice would be
  // mistyped.
  console.type("3");
  ASSERT_TRUE(console.waitFor(
      [](const std::string& s) { return s.rfind(TmuxPane::shown(kMainMenu), 0) == 0; }));
  EXPECT_FALSE(console.shows(kMistyped));
  console.type("3");
  ASSERT_TRUE(console.waitForText(kFarewell));
  EXPECT_EQ(exitStatus(console), "0");
}

TEST_F(WindowsProgram, KeyTypedBeforeThePromptEndsTheWaitUnechoed) {
  TmuxPane console(wineConsole(folder));
  start(console, program, 850);
  console.send({"1", "Enter", "2", "Enter", "5", "Enter", "x"});
  ASSERT_TRUE(console.waitFor(
      [](const std::string& s) { return shows(s, kKeyPrompt) && shows(s, kBankMenu); }));
  EXPECT_FALSE(contains(console.screen(), "x")) << "the key must not be echoed";
  console.send({"3", "Enter", "3", "Enter"});
  ASSERT_TRUE(console.waitForText(kFarewell));
  EXPECT_EQ(exitStatus(console), "0");
}

TEST_F(WindowsProgram, LetterOeInTheConsoleOutputCodePage) {
  for (const int codePage : {850, 65001, 437, 1252}) {
    SCOPED_TRACE(codePage);
    TmuxPane console(wineConsole(folder));
    start(console, program, codePage);
    console.type("1");
    // Its ö as the pane shows it, in UTF-8, whatever the code page.
    ASSERT_TRUE(console.waitForText(kBankMenu));
    console.send({"3", "Enter", "3", "Enter"});
    ASSERT_TRUE(console.waitForText(kFarewell));
    EXPECT_EQ(exitStatus(console), "0");
  }
}

// A folder for the files of one test, removed with them on every way out.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    char pattern[] = "/tmp/konto-wine-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) {
      path = pattern;
    }
  }
  ~TemporaryFolder() {
    for (const std::string& name : names) {
      std::remove((path + "/" + name).c_str());
    }
    ::rmdir(path.c_str());
  }
  std::string write(const std::string& name, const std::string& contents) {
    names.push_back(name);
    std::ofstream(path + "/" + name, std::ios::binary) << contents;
    return name;
  }
  std::string read(const std::string& name) {
    names.push_back(name);
    std::ifstream file(path + "/" + name, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
  }

  std::string path;

 private:
  std::vector<std::string> names;
};

// The program's path as cmd takes it: wine's drive Z: is the root.
std::string inWindows(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    c = c == '/' ? '\\' : c;
  }
  return windows;
}

// Standard input from a pipe, output on the console: the screen is cleared,
// but the key wait only shows its prompt and takes nothing.
TEST_F(WindowsProgram, InputFromAPipeClearsButDoesNotWait) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string script = folder.write("script.txt", "1\n2\n5\n");
  TmuxPane console(wineConsole(folder.path));
  ASSERT_TRUE(waitUntilReady(console));
  console.type("type " + script + " | " + inWindows(program));
  ASSERT_TRUE(console.waitForText(kKeyPrompt));
  ASSERT_TRUE(console.waitFor([](const std::string& s) {
    return s.find(TmuxPane::shown(kBankMenu), s.find(TmuxPane::shown(kKeyPrompt))) !=
           std::string::npos;
  }));
  const std::string screen = console.screen();
  EXPECT_EQ(screen.rfind(TmuxPane::shown(kClosingTitle), 0), 0u) << screen;
  EXPECT_EQ(exitStatus(console), "0");
}

// Standard input on the console, output into a file: the key wait takes a
// key, and the screen clear is a form feed in the file. The file holds what
// the Linux program writes when the same lines come through a pipe, which
// takes no key: the key typed here must not have reached the menus.
TEST_F(WindowsProgram, OutputIntoAFileWaitsForAKeyAndClearsWithAFormFeed) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path.empty());
  {
    TmuxPane console(wineConsole(folder.path));
    ASSERT_TRUE(waitUntilReady(console));
    console.type(inWindows(program) + " > out.txt");
    console.send({"1", "Enter", "2", "Enter", "5", "Enter"});
    std::this_thread::sleep_for(kWaitHolds);
    console.send({"x", "3", "Enter", "3", "Enter"});
    EXPECT_EQ(exitStatus(console), "0");
  }
  EXPECT_EQ(folder.read("out.txt"), runProgram("1\n2\n5\n3\n3\n").output);
}

// The console layer's own tests that need a console (screen clear by the
// console's calls, the control handler, the decision) pass in this one.
TEST_F(WindowsProgram, ConsoleLayerTestsPassInAConsole) {
  const std::string tests = fromEnvironment("KONTO_WINDOWS_TESTS");
  TmuxPane console(wineConsole(directoryOf(tests)));
  ASSERT_TRUE(waitUntilReady(console));
  console.type(fileNameOf(tests) + " --gtest_filter=InAConsole.* --gtest_color=no");
  ASSERT_TRUE(console.waitForText("[==========] "));
  ASSERT_TRUE(console.waitFor(
      [](const std::string& s) { return contains(s, "PASSED") || contains(s, "FAILED"); }));
  EXPECT_EQ(exitStatus(console), "0") << console.screen();
  EXPECT_FALSE(contains(console.screen(), "SKIPPED")) << console.screen();
}

// A name typed in a console of code page 850, where ü is the byte 0x81,
// goes into the account file in UTF-8, as a Linux machine's file holds it,
// and comes back on the screen as typed.
TEST_F(WindowsProgram, ANameTypedInTheConsoleIsKeptInUtf8) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string name = "J\xC3\xBCrgen M\xC3\xBCller";
  {
    TmuxPane console(wineConsole(folder.path));
    ASSERT_TRUE(waitUntilReady(console));
    console.type("chcp 850 > NUL && cls && " + inWindows(program) + " --file konten.db");
    ASSERT_TRUE(console.waitForText(kMainMenu));
    for (const char* line : {"1", "1", "1"}) {
      console.type(line);
    }
    ASSERT_TRUE(
        console.waitFor([](const std::string& s) { return contains(s, "Name des Kunden"); }));
    console.type(name);
    for (const char* line : {"1", "3", "3", "2", "1", "1"}) {
      console.type(line);
    }
    EXPECT_TRUE(console.waitFor([&](const std::string& s) {
      return contains(s, "Name: " + name + ";");
    })) << console.screen();
    console.type("4");
    console.type("3");
    ASSERT_TRUE(console.waitForText(kFarewell));
    EXPECT_EQ(exitStatus(console), "0");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2((folder.path + "/konten.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
      SQLITE_OK);
  sqlite3_stmt* row = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM accounts", -1, &row, nullptr);
  ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
  EXPECT_EQ(std::string(static_cast<const char*>(sqlite3_column_blob(row, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(row, 0))),
            name);
  sqlite3_finalize(row);
  sqlite3_close(db);
  folder.read("konten.db");
}

}  // namespace
