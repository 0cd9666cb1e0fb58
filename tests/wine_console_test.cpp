// The Windows program in a real Windows console: wine's cmd in a detached
// tmux pane of fixed size on a private server, so that the console exists
// before the program starts; read back with capture-pane until a deadline.
// Run by the Windows build's tests, which say where everything is:
//   KONTO_WINE_RUN         the script that runs a program under wine
//   KONTO_WINDOWS_PROGRAM  kontoverwaltung.exe
//   KONTO_WINDOWS_TESTS    the Windows unit tests, whose console tests run here
//   WINEPREFIX             the wine prefix of the Windows build

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

using konto::testing::runCaptured;

// A new console may take seconds to pass on the first keys.
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr auto kReadyRetry = std::chrono::seconds(3);
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How long a key wait must hold before it counts as waiting.
constexpr auto kWaitHolds = std::chrono::milliseconds(700);
const std::string kKeyPrompt = "Druecken Sie eine beliebige Taste . . .";
const std::string kMainMenu = "######################## Hauptmenue ########################";
const std::string kBankMenu = "===================== Submenue Bank ========================";
const std::string kFarewell = "Danke fuer ihren Besuch und beehren sie uns bald wieder!";
// The bank menu's ö as the pane shows it (in UTF-8), whatever the code page
// the program wrote it in.
const std::string kDissolveLine = "(2) Konto aufl\xC3\xB6sen";
const std::string kReady = "konto-ready";
const std::string kExitStatus = "exit status ";

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class WineConsole {
 public:
  // wine's cmd in an 80x30 pane, in the folder of the Windows programs.
  explicit WineConsole(const std::string& folder)
      : socket("konto-wine-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++)) {
    tmux({"new-session", "-d", "-s", "k", "-x", "80", "-y", "30", "-c", folder,
          fromEnvironment("KONTO_WINE_RUN") + " cmd"});
    tmux({"set-option", "-t", "k", "remain-on-exit", "on"});
  }
  ~WineConsole() { tmux({"kill-server"}); }

  void send(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "k"});
    tmux(keys);
  }
  void type(const std::string& line) { 
    send({"-l", line});
    send({"Enter"});
   }
  std::string screen() { return tmux({"capture-pane", "-p", "-t", "k"}); }

  bool waitFor(const std::function<bool(const std::string&)>& done,
               std::chrono::steady_clock::duration limit = kDeadline, bool report = true) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done(screen())) {
        return true;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    if (report) {
      ADD_FAILURE() << "gave up waiting; the console shows:\n" << screen();
    }
    return false;
  }
  bool waitForText(const std::string& text) {
    return waitFor([&](const std::string& s) { return contains(s, text); });
  }

  // Waits until cmd takes keys (a new console may lose or hold back the
  // first ones), then clears its screen.
  bool waitUntilReady() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
      type("echo " + kReady);
      if (waitFor([](const std::string& s) { return contains(s, "\n" + kReady + "\n"); },
                  kReadyRetry, false)) {
        type("cls");
        return waitFor([](const std::string& s) { return !contains(s, kReady); });
      }
    }
    ADD_FAILURE() << "the console took no keys; it shows:\n" << screen();
    return false;
  }

  // The exit status of the last command, as cmd reports it.
  std::string exitStatus() {
    type("echo " + kExitStatus + "%errorlevel%");
    const std::string line = kExitStatus + "%errorlevel%";
    if (!waitFor([&](const std::string& s) {
          const auto shown = s.rfind(kExitStatus);
          return shown != std::string::npos && s.compare(shown, line.size(), line) != 0;
        })) {
      return "";
    }
    const std::string s = screen();
    const auto shown = s.rfind(kExitStatus) + kExitStatus.size();
    return s.substr(shown, s.find('\n', shown) - shown);
  }

 private:
  std::string tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return runCaptured(arguments, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm",
                                   "HOME=" + fromEnvironment("HOME"),
                                   "WINEPREFIX=" + fromEnvironment("WINEPREFIX")})
        .output;
  }

  static inline int next = 0;
  std::string socket;
};

class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"KONTO_WINE_RUN", "KONTO_WINDOWS_PROGRAM", "KONTO_WINDOWS_TESTS", "WINEPREFIX"}) {
      if (fromEnvironment(name).empty()) {
        GTEST_SKIP() << name << " is not set: the Windows build's tests run these";
      }
    }
    if (runCaptured({"tmux", "-V"}, {"PATH=/usr/bin:/bin"}).exitStatus != 0) {
      GTEST_SKIP() << "tmux is not installed";
    }
  }

  const std::string program = fromEnvironment("KONTO_WINDOWS_PROGRAM");
  const std::string folder = directoryOf(program);
};

// The program started in a ready console that uses `codePage`.
void start(WineConsole& console, const std::string& program, int codePage) {
  ASSERT_TRUE(console.waitUntilReady());
  console.type("chcp " + std::to_string(codePage) + " > NUL && cls && " + fileNameOf(program));
  ASSERT_TRUE(console.waitForText(kMainMenu));
}

TEST_F(WindowsProgram, MenusClearTheScreenAndTheKeyWaitTakesOneKey) {
  WineConsole console(folder);
  start(console, program, 850);
  console.type("1");
  ASSERT_TRUE(console.waitForText(kBankMenu));
  const std::string both = console.screen();
  EXPECT_LT(both.find(kMainMenu), both.find(kBankMenu));

  console.type("2");
  ASSERT_TRUE(console.waitForText("Konto Aufloesen"));
  const std::string closing = console.screen();
  EXPECT_EQ(closing.rfind("*******************************\n     Konto Aufloesen\n", 0), 0u)
      << closing;
  EXPECT_FALSE(contains(closing, "Hauptmenue"));
  EXPECT_FALSE(contains(closing, "Submenue"));

  console.type("5");
  ASSERT_TRUE(console.waitForText(kKeyPrompt));
  std::this_thread::sleep_for(kWaitHolds);
  EXPECT_FALSE(contains(console.screen(), kBankMenu)) << "did not wait for the key";
  console.send({"Up"});  // a key of its own, not three characters
  ASSERT_TRUE(console.waitForText(kBankMenu));

  // Had anything of the arrow key stayed behind, this choice would be
  // mistyped.
  console.type("3");
  ASSERT_TRUE(console.waitFor([](const std::string& s) { return s.rfind(kMainMenu, 0) == 0; }));
  EXPECT_FALSE(contains(console.screen(), "Vertippt!"));
  console.type("3");
  ASSERT_TRUE(console.waitForText(kFarewell));
  EXPECT_EQ(console.exitStatus(), "0");
}

TEST_F(WindowsProgram, KeyTypedBeforeThePromptEndsTheWaitUnechoed) {
  WineConsole console(folder);
  start(console, program, 850);
  console.send({"1", "Enter", "2", "Enter", "5", "Enter", "x"});
  ASSERT_TRUE(console.waitFor(
      [](const std::string& s) { return contains(s, kKeyPrompt) && contains(s, kBankMenu); }));
  EXPECT_FALSE(contains(console.screen(), "x")) << "the key must not be echoed";
  console.send({"3", "Enter", "3", "Enter"});
  ASSERT_TRUE(console.waitForText(kFarewell));
  EXPECT_EQ(console.exitStatus(), "0");
}

TEST_F(WindowsProgram, LetterOeInTheConsoleOutputCodePage) {
  for (const int codePage : {850, 65001, 437, 1252}) {
    SCOPED_TRACE(codePage);
    WineConsole console(folder);
    start(console, program, codePage);
    console.type("1");
    ASSERT_TRUE(console.waitForText(kBankMenu));
    EXPECT_TRUE(contains(console.screen(), kDissolveLine)) << console.screen();
    console.send({"3", "Enter", "3", "Enter"});
    ASSERT_TRUE(console.waitForText(kFarewell));
    EXPECT_EQ(console.exitStatus(), "0");
  }
}

// The console layer's own tests that need a console (screen clear by the
// console's calls, the control handler, the decision) pass in this one.
TEST_F(WindowsProgram, ConsoleLayerTestsPassInAConsole) {
  const std::string tests = fromEnvironment("KONTO_WINDOWS_TESTS");
  WineConsole console(directoryOf(tests));
  ASSERT_TRUE(console.waitUntilReady());
  console.type(fileNameOf(tests) + " --gtest_filter=InAConsole.* --gtest_color=no");
  ASSERT_TRUE(console.waitForText("[==========] "));
  ASSERT_TRUE(console.waitFor(
      [](const std::string& s) { return contains(s, "PASSED") || contains(s, "FAILED"); }));
  EXPECT_EQ(console.exitStatus(), "0") << console.screen();
  EXPECT_FALSE(contains(console.screen(), "SKIPPED")) << console.screen();
}

}  // namespace
