// SPDX-License-Identifier: MIT
#include "console/input_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace konto {
namespace {

// A source that hands over one piece per refill and counts how often it
// was asked for more.
class Pieces : public std::streambuf {
 public:
  explicit Pieces(std::vector<std::string> pieces) : pieces(std::move(pieces)) {}
  int refills = 0;

 protected:
  int_type underflow() override {
    ++refills;
    if (next == pieces.size()) {
      return traits_type::eof();
    }
    std::string& piece = pieces[next++];
    setg(piece.data(), piece.data(), piece.data() + piece.size());
    return traits_type::to_int_type(piece[0]);
  }

 private:
  std::vector<std::string> pieces;
  std::size_t next = 0;
};

TEST(InputWindow, HeldBytesStayInFrontOfTheNextPiece) {
  Pieces source({"12", "34\n", "x"});
  InputWindow window(source);
  EXPECT_TRUE(window.empty());
  ASSERT_TRUE(window.fill());
  EXPECT_EQ(window.held(), "12");
  window.consume(1);
  ASSERT_TRUE(window.fill());
  EXPECT_EQ(window.held(), "234\n");
  window.consumeTo(window.end());
  ASSERT_TRUE(window.fill());
  EXPECT_EQ(window.held(), "x");
  EXPECT_FALSE(window.fill());
  EXPECT_EQ(window.held(), "x");
}

TEST(InputWindow, TakesOnlyWhatTheSourceHoldsAndAsksNoMoreAfterItsEnd) {
  Pieces source({"ab"});
  InputWindow window(source);
  EXPECT_FALSE(window.canFillAtOnce());  // a fill would have to wait
  ASSERT_TRUE(window.fill());
  EXPECT_EQ(source.refills, 1);
  EXPECT_EQ(window.held(), "ab");
  EXPECT_FALSE(window.fill());
  EXPECT_TRUE(window.canFillAtOnce());
  EXPECT_FALSE(window.fill());
  EXPECT_EQ(source.refills, 2);  // the end is reported once
}

TEST(InputWindow, GrowsWhenTheHeldBytesFillIt) {
  const std::string big(300'000, 'z');
  std::istringstream in(big + "!");
  InputWindow window(*in.rdbuf());
  while (window.fill()) {
  }
  ASSERT_EQ(window.held().size(), big.size() + 1);
  EXPECT_TRUE(window.held() == big + "!");
}

// The float read's digit loop relies on the mark to stop at the end of the
// held bytes. Digits everywhere, so that a missing mark shows as a stale
// digit: bytes consumed and moved to the front, then the window full and
// grown.
TEST(InputWindow, MarksTheEndOfTheHeldBytes) {
  Pieces source({"123456", "7", std::string(70'000, '8'), std::string(70'000, '9')});
  InputWindow window(source);
  EXPECT_EQ(*window.end(), InputWindow::kEndMark);
  ASSERT_TRUE(window.fill());
  window.consume(3);
  while (window.fill()) {
    ASSERT_EQ(*window.end(), InputWindow::kEndMark) << window.held().size();
  }
  EXPECT_EQ(window.held().size(), 3 + 1 + 140'000);
  EXPECT_EQ(*window.end(), InputWindow::kEndMark);
}

// A reader may load a word from any held byte and from the end mark, as
// the integer read does eight digits at a time: the storage must reach that
// far however full the window is, just filled up and just grown. A load
// beyond it fails under the address sanitizer.
TEST(InputWindow, LetsAWordBeLoadedFromTheEndMark) {
  Pieces source({"1", std::string(70'000, '2'), std::string(70'000, '3')});
  InputWindow window(source);
  const auto markInWord = [&window] {
    char word[InputWindow::kWordReach];
    std::memcpy(word, window.end(), sizeof word);
    return word[0];
  };
  EXPECT_EQ(markInWord(), InputWindow::kEndMark);
  while (window.fill()) {
    ASSERT_EQ(markInWord(), InputWindow::kEndMark) << window.held().size();
  }
  EXPECT_EQ(window.held().size(), 1 + 140'000);
}

}  // namespace
}  // namespace konto
