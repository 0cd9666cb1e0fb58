// SPDX-License-Identifier: MIT
#include "console/number_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/characters.h"

namespace konto {
namespace {

// Bytes as a holder of input keeps them: the text, then room that a look
// may load from but that is no input.
struct Held {
  explicit Held(const std::string& text) : storage(text) {
    storage.append(kLineLookReach, '7');  // digits, so that they would count if read
  }
  const char* begin() const { return storage.data(); }
  const char* end() const { return storage.data() + storage.size() - kLineLookReach; }
  std::string storage;
};

struct Look {
  std::vector<std::int32_t> told;
  // Where each told line starts in the text, and its length.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t resume;
};

Look lookAt(const std::string& text, std::size_t reach) {
  const Held held(text);
  Look look;
  const char* const resume = lookAtNumberLines(
      held.begin(), reach, held.end(),
      [&look, &held](std::int32_t number, const char* line, std::size_t length) {
        look.told.push_back(number);
        look.lines.emplace_back(static_cast<std::size_t>(line - held.begin()), length);
      });
  look.resume = static_cast<std::size_t>(resume - held.begin());
  return look;
}

// The rule, a line at a time: each whole line, where it ends, and its
// number when it holds one.
struct Line {
  std::size_t start;
  std::size_t next;
  bool isNumber;
  std::int32_t number;
};

std::vector<Line> wholeLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  for (std::size_t lineFeed = text.find(kLineFeed); lineFeed != std::string::npos;
       lineFeed = text.find(kLineFeed, start)) {
    std::string line = text.substr(start, lineFeed - start);
    if (!line.empty() && line.back() == kCarriageReturn) {
      line.pop_back();
    }
    bool isNumber = line.size() >= static_cast<std::size_t>(kLeastDigits) && line.size() <= 10;
    std::uint64_t value = 0;
    for (const char c : line) {
      isNumber = isNumber && isDigit(c);
      value = value * 10 + (isDigit(c) ? digitValue(c) : 0);
    }
    isNumber = isNumber && value <= std::uint64_t{std::numeric_limits<std::int32_t>::max()};
    lines.push_back({start, lineFeed + 1, isNumber, static_cast<std::int32_t>(value)});
    start = lineFeed + 1;
  }
  return lines;
}

std::string randomText(std::mt19937_64& random) {
  static const char* const kPieces[] = {"\n", "\r\n", "\r", "x", " ", "-", "0", "\0"};
  std::uniform_int_distribution<int> pieceCount(0, 30);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> digitCount(1, 12);
  std::uniform_int_distribution<int> digit(0, 9);
  std::string text;
  const int pieces = pieceCount(random);
  for (int i = 0; i < pieces; ++i) {
    const int k = kind(random);
    if (k < 8) {
      text.append(kPieces[k], k == 7 ? 1 : std::char_traits<char>::length(kPieces[k]));
    } else {
      const int count = digitCount(random);
      for (int d = 0; d < count; ++d) {
        text.push_back(static_cast<char>('0' + (k == 9 && d == 0 ? 2 : digit(random))));
      }
      text.append(digit(random) < 3 ? "\r\n" : "\n");
    }
  }
  return text;
}

// The look against the rule a line at a time, on random lines and reaches:
// it resumes at a line's start; what it tells are the numbers of exactly
// the lines before that, in order, with their places and lengths; it
// looks at every whole line that ends within the reach, and at none that
// ends a stretch or more beyond it, unless it skips one line longer than
// the reach.
TEST(NumberLines, LookTellsTheNumbersOfTheWholeLinesWithinReach) {
  std::mt19937_64 random(20261226);
  constexpr int kTexts = 20'000;
  for (int i = 0; i < kTexts; ++i) {
    const std::string text = randomText(random);
    if (text.empty()) {
      continue;
    }
    const std::size_t reach =
        std::uniform_int_distribution<std::size_t>(1, text.size() + 20)(random);
    SCOPED_TRACE("text " + std::to_string(i) + " reach " + std::to_string(reach));
    const Look look = lookAt(text, reach);
    const std::vector<Line> lines = wholeLines(text);
    bool resumesAtALine = look.resume == 0;
    std::vector<std::int32_t> expected;
    std::vector<std::pair<std::size_t, std::size_t>> expectedLines;
    for (const Line& line : lines) {
      const std::size_t lineFeed = line.next - 1;
      if (line.next > look.resume) {
        ASSERT_GE(lineFeed, reach) << "a line within the reach was not looked at";
        continue;
      }
      resumesAtALine = resumesAtALine || line.next == look.resume;
      const bool skipped = look.resume == line.next && line.start == 0 && lineFeed >= reach;
      if (!skipped) {
        ASSERT_LT(lineFeed, reach + kLineLookReach - 1) << "a line beyond the reach was looked at";
      }
      if (line.isNumber) {
        expected.push_back(line.number);
        expectedLines.emplace_back(line.start, line.next - line.start);
      }
    }
    ASSERT_TRUE(resumesAtALine) << look.resume;
    ASSERT_EQ(look.told, expected);
    ASSERT_EQ(look.lines, expectedLines);
  }
}

struct LookCase {
  const char* name;
  std::string text;
  std::size_t reach;
  std::vector<std::int32_t> told;
  std::size_t resume;
};

TEST(NumberLines, LookAtLinesOfEachShape) {
  const std::string longLine(40, 'x');
  const LookCase cases[] = {
      {"numbers of five to ten digits",
       "12345\n0000000\n2147483647\n",
       100,
       {12345, 0, 2147483647},
       25},
      {"fewer digits are no hint", "1\n22\n4444\n", 100, {}, 10},
      {"more than digits", "12345x\n 12345\n+12345\n1234,5\n", 100, {}, 28},
      {"carriage returns", "12345\r\n12346\r\r\n12347\r\n", 100, {12345, 12347}, 22},
      {"beyond the 32-bit range or ten digits", "2147483648\n12345678901\n", 100, {}, 23},
      {"a line not all there yet", "12345\n678", 100, {12345}, 6},
      {"nothing whole", "12345", 100, {}, 0},
      {"one line longer than the reach", longLine + "\n12345\n", 20, {}, 41},
      {"one line longer than the reach, not all there", longLine, 20, {}, 0},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Look look = lookAt(c.text, c.reach);
    EXPECT_EQ(look.told, c.told);
    EXPECT_EQ(look.resume, c.resume);
  }
}

// The classes of every byte value, at every place of a stretch, as the
// rule for any processor gives them.
TEST(NumberLines, BytesAreClassedAsOneByOne) {
  for (int first = 0; first < 256; first += kLineLookReach) {
    for (int shift = 0; shift < static_cast<int>(kLineLookReach); ++shift) {
      char bytes[kLineLookReach];
      for (std::size_t i = 0; i < kLineLookReach; ++i) {
        bytes[i] = static_cast<char>((first + shift + static_cast<int>(i)) % 256);
      }
      const ByteClasses fast = classifyBytes(bytes);
      const ByteClasses oneByOne = classifyBytesOneByOne(bytes);
      EXPECT_EQ(fast.digits, oneByOne.digits);
      EXPECT_EQ(fast.lineFeeds, oneByOne.lineFeeds);
      EXPECT_EQ(fast.carriageReturns, oneByOne.carriageReturns);
    }
  }
}

TEST(NumberLines, DigitsValueOfOneToTenDigits) {
  const std::string digits = "4294967295x";
  for (int count = 1; count <= 10; ++count) {
    Held held(digits);
    EXPECT_EQ(digitsValue(held.begin(), count), std::stoull(digits.substr(0, count))) << count;
  }
}

}  // namespace
}  // namespace konto
