// SPDX-License-Identifier: MIT
// A scripted session that opens a million accounts through the whole
// program, then ends; the list it leaves is then released by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "accounts/account_list.h"
#include "console/console.h"
#include "dialogs/main_menu.h"
#include "list_invariants.h"
#include "screen_texts.h"

namespace {

using namespace konto::screen;

constexpr int kAccounts = 1'000'000;

// A screen that counts what is written to it and keeps only the end, since
// the whole of it runs to hundreds of megabytes.
class ScreenTail : public std::streambuf {
 public:
  static constexpr std::size_t kKept = 4096;

  std::size_t written = 0;
  std::string tail;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    written += static_cast<std::size_t>(n);
    tail.append(s, static_cast<std::size_t>(n));
    if (tail.size() > 2 * kKept) {
      tail.erase(0, tail.size() - kKept);
    }
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char byte = traits_type::to_char_type(c);
      xsputn(&byte, 1);
    }
    return traits_type::not_eof(c);
  }
};

TEST(Scale, SessionOpeningAMillionAccounts) {
  std::string script = "1\n1\n";
  for (int i = 0; i < kAccounts; ++i) {
    script += "1\nKunde\n" + std::to_string(i) + "\n";
  }
  script += "3\n3\n3\n";
  std::istringstream in(script);
  ScreenTail screen;
  std::ostream out(&screen);
  konto::Console console(in, out);
  auto list = std::make_unique<konto::AccountList>();

  EXPECT_EQ(konto::runMainMenu(console, *list), 0);

  const std::string opening = kMain + kBankMenu + kClear;
  const std::string perAccount = kTypeMenu + kSimple + kNumberPrompt;
  const std::string ending = kTypeMenu + "Ende\n" + kBankMenu + "Ende!" + kMain + kFarewell;
  EXPECT_EQ(screen.written, opening.size() + kAccounts * perAccount.size() + ending.size());
  EXPECT_TRUE(screen.tail.ends_with(ending));
  EXPECT_EQ(konto::testing::listFault(*list), "");
  EXPECT_EQ(konto::testing::accountCount(*list), static_cast<std::size_t>(kAccounts));
  EXPECT_EQ(list->getFirst()->account().getNumber(), 0);
  EXPECT_EQ(list->getLast()->account().getNumber(), kAccounts - 1);
  list.reset();  // node by node: a recursive release would overflow the stack
}

// Scattered numbers, so many that the number table outgrows the caches and
// its rebuilds ask for the nodes ahead while they are opened and closed:
// every account must still be closed, each with the same screen.
TEST(Scale, SessionClosingHalfAMillionScatteredAccounts) {
  constexpr int kScattered = 500'000;
  const auto number = [](int i) {
    return std::to_string((static_cast<std::uint32_t>(i) * 1103515245u + 12345u) & 0x7FFFFFFFu);
  };
  // Opens `count` accounts in one run of the program, then closes them in
  // another; the closing run's screen size.
  const auto openAndClose = [&number](int count) {
    std::string opening = "1\n1\n";
    std::string closing = "1\n";
    for (int i = 0; i < count; ++i) {
      opening += "1\nKunde\n" + number(i) + "\n";
      closing += "2\n" + number(i) + "\n";
    }
    opening += "3\n3\n3\n";
    closing += "3\n3\n";
    auto list = std::make_unique<konto::AccountList>();
    std::ostringstream ignored;
    std::istringstream openingIn(opening);
    konto::Console openingConsole(openingIn, ignored);
    EXPECT_EQ(konto::runMainMenu(openingConsole, *list), 0);
    std::istringstream closingIn(closing);
    ScreenTail screen;
    std::ostream out(&screen);
    {
      konto::Console console(closingIn, out);
      EXPECT_EQ(konto::runMainMenu(console, *list), 0);
    }
    EXPECT_EQ(konto::testing::accountCount(*list), 0u);
    EXPECT_TRUE(screen.tail.ends_with(kBankMenu + "Ende!" + kMain + kFarewell));
    return screen.written;
  };
  const std::size_t one = openAndClose(1);
  const std::size_t two = openAndClose(2);
  const std::size_t all = openAndClose(kScattered);
  EXPECT_EQ(all, one + (kScattered - 1) * (two - one));
}

}  // namespace
