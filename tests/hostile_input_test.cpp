// SPDX-License-Identifier: MIT
// The built program against input that no clerk types: a cat on the
// keyboard, a corrupted script, a script cut short. Whatever arrives, the
// program ends by itself with status 0, prints exactly the texts it owes
// and does so within seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "accounts/account_list.h"
#include "console/console.h"
#include "dialogs/main_menu.h"
#include "program_run.h"
#include "screen_texts.h"

namespace {

using namespace konto::screen;
using konto::testing::ProgramRun;
using konto::testing::runProgram;

// Generous enough for a sanitizer build on a slow, busy machine; a run that
// reads its input at a sane pace needs a small part of it.
constexpr std::chrono::seconds kWithin{10};
constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;
constexpr std::size_t kHundredThousand = 100'000;

// A run of the built program and how long it took.
struct TimedRun {
  ProgramRun run;
  std::chrono::steady_clock::duration took;
};

TimedRun timedRun(const std::string& input) {
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = runProgram(input);
  return {std::move(run), std::chrono::steady_clock::now() - start};
}

// What the main menu shows for `count` passes that each read a choice not
// offered.
std::string mistypedPasses(std::size_t count) {
  std::string shown;
  const std::string pass = kMistyped + kMain;
  shown.reserve(pass.size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    shown += pass;
  }
  return shown;
}

// A menu pass takes one character and throws away at most kDiscardLimit
// more of its line.
std::size_t passesOverLine(std::size_t length) {
  const std::size_t perPass = 1 + konto::kDiscardLimit;
  return (length + perPass - 1) / perPass;
}

// Reproducible bytes: the engine's output is fixed by the standard.
std::string randomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::string bytes(count, '\0');
  for (char& b : bytes) {
    b = static_cast<char>(engine() & 0xFF);
  }
  return bytes;
}

struct HostileCase {
  const char* what;
  std::string typed;
  std::string shown;
};

void expectCleanRuns(const std::vector<HostileCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TimedRun timed = timedRun(c.typed);
    EXPECT_EQ(timed.run.exitStatus, 0);
    // Compared by hand: a failing comparison of megabytes would flood the log.
    EXPECT_TRUE(timed.run.output == c.shown)
        << "output of " << timed.run.output.size() << " bytes differs from the expected "
        << c.shown.size() << " bytes";
    EXPECT_LT(timed.took, kWithin);
  }
}

TEST(HostileInput, TenMegabytesOfRandomBytes) {
  const std::string random = randomBytes(kTenMegabytes, 20240501);
  // This stream soon has a 3 as a main-menu choice and says good-bye.
  const TimedRun ended = timedRun(random);
  EXPECT_EQ(ended.run.exitStatus, 0);
  EXPECT_TRUE(ended.run.output.starts_with(kMain));
  EXPECT_TRUE(ended.run.output.ends_with(kFarewell));
  EXPECT_LT(ended.took, kWithin);

  // With the byte 3 gone, the bank menu is never left once it is reached:
  // the whole stream goes through the dialogs and the run ends with it.
  std::string withoutThree = random;
  std::erase(withoutThree, '3');
  const TimedRun read = timedRun(withoutThree);
  EXPECT_EQ(read.run.exitStatus, 0);
  EXPECT_TRUE(read.run.output.starts_with(kMain));
  EXPECT_NE(read.run.output.find(kBankMenu), std::string::npos);
  EXPECT_EQ(read.run.output.find(kFarewell), std::string::npos);
  EXPECT_LT(read.took, kWithin);
}

TEST(HostileInput, SingleLineOfTenMegabytes) {
  const std::string line(kTenMegabytes, 'x');
  expectCleanRuns({
      {"as main-menu choices", line + "\n3\n",
       kMain + mistypedPasses(passesOverLine(line.size())) + kFarewell},
      {"as a name, which drops the whole line", "1\n1\n1\n" + line + "\n3\n3\n3\n",
       kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNameTooLong + kNotCreated + kTypeMenu +
           "Ende\n" + kBankMenu + "Ende!" + kMain + kFarewell},
  });
}

TEST(HostileInput, NumberOfAHundredThousandDigits) {
  const std::string nines(kHundredThousand, '9');
  const std::string one = std::string(kHundredThousand - 1, '0') + "1";
  const std::string anna = "1\n1\n1\nAnna\n1\n3\n3\n";
  const std::string annaMade = kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNumberPrompt +
                               kTypeMenu + "Ende\n" + kBankMenu + "Ende!" + kMain;
  const std::string served = annaMade + kClear + kCustomerMenu;
  const std::string leave = kCustomerMenu + "Ende!" + kMain + kFarewell;
  expectCleanRuns({
      {"account number", "1\n1\n1\nAnna\n" + nines + "\n3\n3\n3\n",
       kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNumberPrompt + kInvalidNumber +
           kNotCreated + kTypeMenu + "Ende\n" + kBankMenu + "Ende!" + kMain + kFarewell},
      {"balance", "1\n1\n2\nDora\n5\n" + nines + "\n3\n3\n3\n",
       kMain + kBankMenu + kClear + kTypeMenu + kExtended + kNumberPrompt + kBalancePrompt +
           kInvalidAmount + kNotCreated + kTypeMenu + "Ende\n" + kBankMenu + "Ende!" + kMain +
           kFarewell},
      {"credit limit", "1\n1\n2\nDora\n5\n0\n" + nines + "\n3\n3\n3\n",
       kMain + kBankMenu + kClear + kTypeMenu + kExtended + kNumberPrompt + kBalancePrompt +
           kLimitPrompt + kInvalidAmount + kNotCreated + kTypeMenu + "Ende\n" + kBankMenu +
           "Ende!" + kMain + kFarewell},
      {"closing number", anna + "1\n2\n" + nines + "\n3\n3\n",
       annaMade + kBankMenu + kClosing + kInvalidNumber + kCloseFailed + kKeyWait + kBankMenu +
           "Ende!" + kMain + kFarewell},
      {"closing number 1 after leading zeros", anna + "1\n2\n" + one + "\n3\n3\n",
       annaMade + kBankMenu + kClosing + kClosed + kKeyWait + kBankMenu + "Ende!" + kMain +
           kFarewell},
      {"customer number", anna + "2\n" + nines + "\n3\n", annaMade + kMain + kFarewell},
      {"deposit", anna + "2\n1\n2\n" + nines + "\n4\n3\n",
       served + kDepositAsked + kInvalidAmount + kNotExecuted + leave},
      {"withdrawal", anna + "2\n1\n3\n" + nines + "\n4\n3\n",
       served + kWithdrawalAsked + kInvalidAmount + kNotExecuted + leave},
  });
}

TEST(HostileInput, NulBytes) {
  const std::string nuls(kTenMegabytes, '\0');
  const std::string name("A\0B", 3);
  expectCleanRuns({
      {"a stream of them", nuls, kMain + mistypedPasses(passesOverLine(nuls.size()))},
      {"inside a name, kept as typed", "1\n1\n1\n" + name + "\n7\n3\n3\n2\n7\n1\n4\n3\n",
       kMain + kBankMenu + kClear + kTypeMenu + kSimple + kNumberPrompt + kTypeMenu + "Ende\n" +
           kBankMenu + "Ende!" + kMain + kClear + kCustomerMenu +
           "\nKontoauszug\n-----------\nName: " + name +
           ";   Kontonummer: 7\nKontostand:  0.00 EUR\nDispokredit: 100.00 EUR\n" + kCustomerMenu +
           "Ende!" + kMain + kFarewell},
  });
}

// Hands the console one line per refill and notes how much was on the
// screen each time the program had to wait for the next line.
class LineByLineInput : public std::streambuf {
 public:
  LineByLineInput(std::vector<std::string> lines, const std::ostringstream& screen)
      : lines(std::move(lines)), screen(screen) {}

  // shownAtWait[k]: the screen's length when line k was asked for.
  std::vector<std::size_t> shownAtWait;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (next == lines.size()) {
      return traits_type::eof();
    }
    shownAtWait.push_back(screen.view().size());
    std::string& line = lines[next++];
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> lines;
  const std::ostringstream& screen;
  std::size_t next = 0;
};

// A script through every dialog, cut after each of its lines and inside
// each of them. Cut after a line, the program shows exactly what it showed
// when a full run waited for the next line, and nothing more. Cut inside a
// line, it shows at least that; what the partial value then does is the
// dialogs' business.
TEST(HostileInput, InputStoppingInTheMiddleOfEveryDialog) {
  const std::vector<std::string> lines = {
      "1\n",                                          // bank menu
      "1\n",                                          // account creation
      "1\n", "Anna\n", "1001\n",                      // simple account
      "2\n", "Bert\n", "1002\n", "250,5\n", "500\n",  // extended account
      "3\n",                                          // back to the bank menu
      "2\n", "1002\n",                                // closing
      "3\n",                                          // back to the main menu
      "2\n", "1001\n",                                // customer access
      "1\n",                                          // statement
      "2\n", "50\n",                                  // deposit
      "3\n", "151\n",                                 // withdrawal
      "4\n",                                          // back to the main menu
      "3\n",
  };
  std::ostringstream fullScreen;
  LineByLineInput lineByLine(lines, fullScreen);
  std::istream fullInput(&lineByLine);
  konto::Console console(fullInput, fullScreen);
  konto::AccountList list;
  ASSERT_EQ(konto::runMainMenu(console, list), 0);
  ASSERT_EQ(lineByLine.shownAtWait.size(), lines.size());
  ASSERT_TRUE(fullScreen.view().ends_with(kFarewell));

  std::string typed;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string shownAtWait(fullScreen.view().substr(0, lineByLine.shownAtWait[k]));
    {
      SCOPED_TRACE("cut after " + std::to_string(k) + " lines");
      const TimedRun timed = timedRun(typed);
      EXPECT_EQ(timed.run.exitStatus, 0);
      EXPECT_EQ(timed.run.output, shownAtWait);
      EXPECT_LT(timed.took, kWithin);
    }
    const std::string& line = lines[k];
    for (std::size_t cut = 1; cut < line.size(); ++cut) {
      SCOPED_TRACE("cut inside line " + std::to_string(k) + ": " + line.substr(0, cut));
      const TimedRun timed = timedRun(typed + line.substr(0, cut));
      EXPECT_EQ(timed.run.exitStatus, 0);
      EXPECT_TRUE(timed.run.output.starts_with(shownAtWait)) << timed.run.output;
      EXPECT_LT(timed.took, kWithin);
    }
    typed += line;
  }
}

}  // namespace
