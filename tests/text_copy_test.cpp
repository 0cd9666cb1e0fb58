// SPDX-License-Identifier: MIT
#include "console/text_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

#include "console/output_buffer.h"

namespace konto {
namespace {

// Each test runs once with the wide moves and once without, and leaves them
// as they were.
class TextCopy : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !WideMoves::available()) {
      GTEST_SKIP() << "this processor has no AVX";
    }
    ASSERT_EQ(WideMoves::use(GetParam()), GetParam());
  }
  void TearDown() override { WideMoves::use(before); }

 private:
  bool before = WideMoves::inUse();
};

INSTANTIATE_TEST_SUITE_P(BothWays, TextCopy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

constexpr char kUntouched = '~';

// Lengths and places known only at run time, as a name's: every length up to
// past three wide moves, at every offset within a move, and no byte beside
// the copy changed.
TEST_P(TextCopy, CopiesEveryLengthAtEveryPlaceAndNothingBeside) {
  std::array<char, 256> source{};
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<char>('A' + i % 53);
  }
  for (std::size_t size = 0; size <= 3 * kWideMove + 1; ++size) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", offset " << offset);
      std::array<char, 256> target{};
      target.fill(kUntouched);
      const std::string_view text(source.data() + offset * 3, size);
      copyText(target.data() + offset, text);
      const std::string result(target.data(), target.size());
      EXPECT_EQ(result.substr(0, offset), std::string(offset, kUntouched));
      EXPECT_EQ(result.substr(offset, size), text);
      EXPECT_EQ(result.substr(offset + size),
                std::string(target.size() - offset - size, kUntouched));
    }
  }
}

// A fixed text of N bytes, whose length the compiler knows where it is
// appended.
template <std::size_t N>
struct FixedText {
  static constexpr std::array<char, N> bytes = [] {
    std::array<char, N> made{};
    for (std::size_t i = 0; i < N; ++i) {
      made[i] = static_cast<char>('a' + (i * 7 + N) % 26);
    }
    return made;
  }();
  static constexpr std::string_view text() { return {bytes.data(), N}; }
};

// Appends the fixed texts of the given lengths, each with its length known
// where it is appended, and returns what they make together.
template <std::size_t... Lengths>
std::string appendFixedTexts(OutputBuffer& buffer) {
  std::string expected;
  ((buffer.append(FixedText<Lengths>::text()), expected += FixedText<Lengths>::text()), ...);
  return expected;
}

// The fixed texts' copies, as the menus make them: the lengths around one
// and two wide moves, and one as long as a menu.
TEST_P(TextCopy, FixedTextsOfEveryShapeAreCopiedExactly) {
  std::stringbuf sink;
  std::string expected;
  {
    OutputBuffer buffer(sink);
    expected = appendFixedTexts<31, 32, 33, 63, 64, 65, 183>(buffer);
    buffer.flush();
  }
  EXPECT_EQ(sink.str(), expected);
}

}  // namespace
}  // namespace konto
