// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console_session.h"
#include "dialogs/dialog_support.h"
#include "terminal/terminal.h"

namespace konto {
namespace {

TEST(Console, ReadCharSkipsBlanksAndEmptyLines) {
  ConsoleSession s(" \t\n\r\n\v\f  x y");
  char c = 0;
  ASSERT_TRUE(s.console.readChar(c));
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(s.rest(), " y");
}

// Every byte but the six blanks is a character, the control bytes around
// '\t'..'\r' and those with the high bit set included.
TEST(Console, ReadCharSkipsTheSixBlanksAndNoOtherByte) {
  const std::string blanks = " \t\n\v\f\r";
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    SCOPED_TRACE(byte);
    ConsoleSession s(std::string(1, c) + "x");
    char read = 0;
    ASSERT_TRUE(s.console.readChar(read));
    EXPECT_EQ(read, blanks.find(c) == std::string::npos ? c : 'x');
  }
}

TEST(Console, ReadCharAtEndFailsAndMarksTheEnd) {
  ConsoleSession s("  \n");
  char c = 'k';
  EXPECT_FALSE(s.console.readChar(c));
  EXPECT_EQ(c, 'k');
  EXPECT_TRUE(s.console.hasFailed());
  EXPECT_TRUE(s.console.inputEnded());
}

struct IntCase {
  const char* input;
  bool ok;
  std::int32_t value;
  const char* rest;
  bool ended;
};

TEST(Console, ReadInt) {
  const IntCase cases[] = {
      {"42", true, 42, "", false},
      {"  -17 x", true, -17, " x", false},
      {"- 17", true, -17, "", false},
      {"+ \n 5x", true, 5, "x", false},
      {"0x1f", true, 0, "x1f", false},
      {"12abc", true, 12, "abc", false},
      {"0000000000000000000000000000001", true, 1, "", false},
      {"2147483647", true, 2147483647, "", false},
      {"-2147483648", true, std::numeric_limits<std::int32_t>::min(), "", false},
      {"2147483648", false, 0, "", false},
      {"4294967297 z", false, 0, " z", false},
      {"-2147483649", false, 0, "", false},
      {"-21474836480", false, 0, "", false},
      {"99999999999999999999999999999", false, 0, "", false},
      // Runs of eight digits and a stop at every place within them,
      // including the bytes next to '0' and '9'.
      {"10000000 x", true, 10000000, " x", false},
      {"123456789", true, 123456789, "", false},
      {"00000000000000001234567890x", true, 1234567890, "x", false},
      {"1234/5678", true, 1234, "/5678", false},
      {"1234567:8", true, 1234567, ":8", false},
      {"/2345678", false, 0, "/2345678", false},
      {"1234567\xb1", true, 1234567, "\xb1", false},
      {"123456789/12345", true, 123456789, "/12345", false},
      {"429496729", true, 429496729, "", false},
      {"00000000004294967296", false, 0, "", false},
      {"abc", false, 0, "abc", false},
      {"- x", false, 0, "x", false},
      {"", false, 0, "", true},
      {"  -  ", false, 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ConsoleSession s(c.input);
    std::int32_t value = 0;
    EXPECT_EQ(s.console.readInt(value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(s.console.inputEnded(), c.ended);
    EXPECT_EQ(s.rest(), c.rest);
  }
}

// A run of eight digits is taken at once; a byte that is no digit, in any
// place within the run and whatever its value, must stop the number there
// as it would one digit at a time.
TEST(Console, ReadIntStopsAtAnyNonDigitWithinARunOfEight) {
  const std::string run = "12345678";
  for (std::size_t place = 0; place < run.size(); ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      SCOPED_TRACE(std::to_string(place) + " " + std::to_string(byte));
      const bool digit = c >= '0' && c <= '9';
      std::string digits = run;
      digits[place] = c;
      ConsoleSession s("00000000" + digits);
      const std::string taken = digit ? digits : run.substr(0, place);
      const std::string left = digit ? "" : digits.substr(place);
      std::int32_t value = -1;
      ASSERT_TRUE(s.console.readInt(value));
      EXPECT_EQ(value, std::stoi("0" + taken));
      EXPECT_EQ(s.rest(), left.substr(0, left.find('\n')));
    }
  }
}

// The integer read loads eight bytes at a time wherever a number lies, so
// also in the last bytes of a full window, where the load reaches past the
// window's end mark (a load beyond its storage fails under the address
// sanitizer), and where the number goes on in the bytes taken in next.
TEST(Console, ReadIntTakesANumberAtTheEndOfAFullWindow) {
  constexpr std::size_t kWindowBytes = 64 * 1024;
  const std::string number = "123456789";
  for (std::size_t held = 1; held <= number.size(); ++held) {
    SCOPED_TRACE(held);
    ConsoleSession s(std::string(kWindowBytes - held, ' ') + number + "\nx");
    std::int32_t value = -1;
    ASSERT_TRUE(s.console.readInt(value));
    EXPECT_EQ(value, 123456789);
    EXPECT_TRUE(s.console.nextIsBlankOrEnd());
  }
}

struct FloatCase {
  const char* input;
  bool ok;
  float value;
  const char* rest;
  bool ended;
};

TEST(Console, ReadFloat) {
  const float kInf = std::numeric_limits<float>::infinity();
  const FloatCase cases[] = {
      {".5", true, 0.5f, "", false},        {"1e3", true, 1000.0f, "", false},
      {"1E-2x", true, 0.01f, "x", false},   {"-20", true, -20.0f, "", false},
      {"+ 3", false, 0.0f, "+ 3", false},   {"0.1", true, 0.1f, "", false},
      {"250,5", true, 250.5f, "", false},   {"12,50 EUR", true, 12.5f, " EUR", false},
      {"12.5.3", true, 12.5f, ".3", false}, {"1.000,50", true, 1.0f, ",50", false},
      {"7.", true, 7.0f, "", false},        {"1e", true, 1.0f, "e", false},
      {"1e+", true, 1.0f, "e+", false},     {"1e39", true, kInf, "", false},
      {"-1e39", true, -kInf, "", false},    {"0x10", true, 0.0f, "x10", false},
      {"inf", false, 0.0f, "inf", false},   {"-.x", false, 0.0f, "-.x", false},
      {"abc", false, 0.0f, "abc", false},   {"", false, 0.0f, "", true},
      {"-", false, 0.0f, "-", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ConsoleSession s(c.input);
    float value = 0.0f;
    EXPECT_EQ(s.console.readFloat(value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(s.console.inputEnded(), c.ended);
    EXPECT_EQ(s.rest(), c.rest);
  }
}

TEST(Console, ReadFloatRoundsThroughDouble) {
  ConsoleSession s("3.4028235e38 1.00000005960464477539062500001");
  float value = 0;
  ASSERT_TRUE(s.console.readFloat(value));
  EXPECT_EQ(value, std::numeric_limits<float>::max());
  ASSERT_TRUE(s.console.readFloat(value));
  EXPECT_EQ(value, 1.0f);  // the double is 1 + 2^-24 exactly: a tie, rounded to even
}

TEST(Console, ReadFloatTakesAHundredThousandDigits) {
  ConsoleSession s(std::string(100000, '9') + "\n");
  float value = 0;
  ASSERT_TRUE(s.console.readFloat(value));
  EXPECT_TRUE(std::isinf(value));
}

struct LineCase {
  const char* what;
  std::string input;
  bool ok;
  std::string line;
  std::string rest;
};

TEST(Console, ReadLine) {
  const std::string k79(79, 'a');
  const LineCase cases[] = {
      {"plain", "Anna Berg\nx", true, "Anna Berg", "x"},
      {"blanks are kept", "  Anna  \n", true, "  Anna  ", ""},
      {"empty line", "\nx", true, "", "x"},
      {"79 characters", k79 + "\nx", true, k79, "x"},
      {"79 characters and CRLF", k79 + "\r\nx", true, k79, "x"},
      {"80 characters", k79 + "bc\n", false, k79, "bc"},
      {"CRLF is one line break", "Anna\r\nx", true, "Anna", "x"},
      {"a lone CR is kept", "A\rB\n", true, "A\rB", ""},
      {"last line without a break", "Anna", true, "Anna", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleSession s(c.input);
    std::string line = "old";
    EXPECT_EQ(s.console.readLine(line), c.ok);
    EXPECT_EQ(line, c.line);
    EXPECT_FALSE(s.console.inputEnded());
    EXPECT_EQ(s.rest(), c.rest);
  }
}

TEST(Console, ReadLineAtEndFails) {
  ConsoleSession s("");
  std::string line = "old";
  EXPECT_FALSE(s.console.readLine(line));
  EXPECT_EQ(line, "");
  EXPECT_TRUE(s.console.inputEnded());
}

TEST(Console, FailedStateIsStickyUntilReset) {
  ConsoleSession s("abc\n7\nName\n");
  std::int32_t number = 5;
  EXPECT_FALSE(s.console.readInt(number));
  char c = 'k';
  std::string line = "old";
  EXPECT_FALSE(s.console.readChar(c));
  EXPECT_FALSE(s.console.readLine(line));
  s.console.discardLine();
  EXPECT_EQ(c, 'k');
  EXPECT_EQ(line, "");
  EXPECT_FALSE(s.console.inputEnded());
  EXPECT_TRUE(s.console.hasFailed());
  s.console.resetError();
  s.console.discardLine();
  ASSERT_TRUE(s.console.readInt(number));
  EXPECT_EQ(number, 7);
}

TEST(Console, DiscardLineStopsAfterEightyCharactersOrTheLineBreak) {
  ConsoleSession longLine(std::string(80, 'x') + "rest\n");
  longLine.console.discardLine();
  EXPECT_EQ(longLine.rest(), "rest");

  ConsoleSession shortLine("abc\r\nnext");
  shortLine.console.discardLine();
  EXPECT_EQ(shortLine.rest(), "next");

  ConsoleSession wholeLine(std::string(500, 'x') + "\nnext");
  wholeLine.console.discardWholeLine();
  EXPECT_EQ(wholeLine.rest(), "next");
}

TEST(Console, NextIsBlankOrEnd) {
  ConsoleSession s("1 2\t3x4");
  std::int32_t n = 0;
  s.console.readInt(n);
  EXPECT_TRUE(s.console.nextIsBlankOrEnd());
  s.console.readInt(n);
  EXPECT_TRUE(s.console.nextIsBlankOrEnd());
  s.console.readInt(n);
  EXPECT_FALSE(s.console.nextIsBlankOrEnd());
  s.console.discardLine();
  EXPECT_TRUE(s.console.nextIsBlankOrEnd());
  EXPECT_FALSE(s.console.inputEnded());
}

// Input handed over in pieces, as a pipe or a terminal delivers it: the
// console sees one piece at a time, so values and lines are cut anywhere.
class PiecewiseInput : public std::streambuf {
 public:
  PiecewiseInput(std::string text, std::vector<std::size_t> pieceSizes)
      : text(std::move(text)), pieceSizes(std::move(pieceSizes)) {}

 protected:
  int_type underflow() override {
    if (delivered == text.size()) {
      return traits_type::eof();
    }
    const std::size_t size =
        std::min(pieceSizes[pieces++ % pieceSizes.size()], text.size() - delivered);
    char* const piece = text.data() + delivered;
    setg(piece, piece, piece + size);
    delivered += size;
    return traits_type::to_int_type(*piece);
  }

 private:
  std::string text;
  std::vector<std::size_t> pieceSizes;
  std::size_t delivered = 0;
  std::size_t pieces = 0;
};

// A line ends only at a line feed that is held, not at one that earlier
// input left in the window's storage beyond the held bytes: here "cd" comes
// to the front of the storage, where "1234567\n" lay.
TEST(Console, ReadLineEndsOnlyAtALineFeedThatIsHeld) {
  PiecewiseInput buffer("1234567\nabcd\nef", {10, 2, 3});
  std::istream in(&buffer);
  std::ostringstream out;
  Console console(in, out);
  std::string line;
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "1234567");
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "abcd");
  ASSERT_TRUE(console.readLine(line));
  EXPECT_EQ(line, "ef");
}

// A '\r' as the last byte within the discard limit takes the '\n' after it
// along, even when that '\n' comes with the next piece of input; any other
// byte there stays, and so does the end of the input.
TEST(Console, DiscardLineKeepsACarriageReturnAtTheLimitWithItsLineFeedAcrossPieces) {
  const std::string line = std::string(kDiscardLimit - 1, 'x') + "\r";
  struct Case {
    std::string typed;
    std::string rest;
    bool ended;
  };
  const Case cases[] = {
      {line + "\nnext\n", "next", false},
      {line + "y\n", "y", false},
      {line, "", true},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, kDiscardLimit, kDiscardLimit + 1}) {
      SCOPED_TRACE(c.rest + " " + std::to_string(piece));
      PiecewiseInput buffer(c.typed, {piece});
      std::istream in(&buffer);
      std::ostringstream out;
      Console console(in, out);
      console.discardLine();
      std::string rest = "?";
      EXPECT_EQ(console.readLine(rest), !c.ended);
      EXPECT_EQ(rest, c.rest);
      EXPECT_EQ(console.inputEnded(), c.ended);
    }
  }
}

// Typing made of the pieces that matter to the reads: numbers of every
// length, signs, separators, exponents, blanks and line breaks of each kind,
// letters, and lines longer than the line and discard limits.
std::string randomTyping(std::mt19937_64& random) {
  const std::vector<std::string> fragments = {" ",
                                              "\t",
                                              "\n",
                                              "\r\n",
                                              "\r",
                                              "\f",
                                              "-",
                                              "+",
                                              ".",
                                              ",",
                                              "e",
                                              "E",
                                              "e-",
                                              "x",
                                              "abc",
                                              "0",
                                              "00",
                                              "7",
                                              "12",
                                              "2147483647",
                                              "2147483648",
                                              "-2147483648",
                                              "4294967296",
                                              "99999999999999999999",
                                              "10000000",
                                              "12345",
                                              "0001234567",
                                              "12,50",
                                              "1.5e3",
                                              "3.4028235e38",
                                              "1e39",
                                              "0.1",
                                              ".5",
                                              "7.",
                                              "1.000,50",
                                              "123456789012345678901234",
                                              "1234567890123456789,5",
                                              "123456789.0123456789e-3",
                                              "0.000000000000000000000001",
                                              std::string(79, 'a'),
                                              std::string(80, 'b'),
                                              std::string(81, 'c'),
                                              std::string(200, 'd'),
                                              std::string(90, '9')};
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  std::uniform_int_distribution<int> count(0, 400);
  std::string text;
  for (int i = count(random); i > 0; --i) {
    text += fragments[pick(random)];
  }
  return text;
}

// Runs the same reads on the typing, delivered as pieces of the given
// sizes, and writes down everything each read did.
std::vector<std::string> readTrace(const std::string& typing, std::vector<std::size_t> pieces,
                                   std::uint64_t seed) {
  PiecewiseInput buffer(typing, std::move(pieces));
  std::istream in(&buffer);
  std::ostringstream out;
  Console console(in, out);
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> operation(0, 9);
  std::vector<std::string> trace;
  for (int step = 0; step < 600 && !console.inputEnded(); ++step) {
    std::string what;
    switch (operation(random)) {
      case 0: {
        char c = '?';
        what = "char " + std::to_string(console.readChar(c)) + " " + std::string(1, c);
        break;
      }
      case 1:
      case 2: {
        std::int32_t value = -12345;
        what = "int " + std::to_string(console.readInt(value)) + " " + std::to_string(value);
        break;
      }
      case 3:
      case 4: {
        float value = -0.125f;
        const bool ok = console.readFloat(value);
        what = "float " + std::to_string(ok) + " " +
               std::to_string(std::bit_cast<std::uint32_t>(value));
        break;
      }
      case 5: {
        std::string line = "?";
        what = "line " + std::to_string(console.readLine(line)) + " " + line;
        break;
      }
      case 6:
        console.discardLine();
        what = "discard";
        break;
      case 7:
        what = "blank " + std::to_string(console.nextIsBlankOrEnd());
        break;
      case 8: {
        // The dialogs' read of an account number.
        std::int32_t value = -12345;
        what = "number line " + std::to_string(readAccountNumberLine(console, value)) + " " +
               std::to_string(value);
        break;
      }
      default:
        console.resetError();
        what = "reset";
        break;
    }
    trace.push_back(what + " failed " + std::to_string(console.hasFailed()) + " ended " +
                    std::to_string(console.inputEnded()));
  }
  return trace;
}

// The reads take values that lie whole in the console's window at once and
// go byte by byte otherwise; both ways must give the same results, wherever
// the input happens to be cut.
TEST(Console, ReadsDoNotDependOnHowTheInputArrives) {
  constexpr int kTypings = 300;
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<std::size_t> pieceSize(1, 23);
  for (int i = 0; i < kTypings; ++i) {
    const std::string typing = randomTyping(random);
    const std::uint64_t seed = random();
    SCOPED_TRACE("typing " + std::to_string(i) + ": " + typing);
    std::vector<std::size_t> randomPieces;
    for (int k = 0; k < 64; ++k) {
      randomPieces.push_back(pieceSize(random));
    }
    const auto whole = readTrace(typing, {typing.size() + 1}, seed);
    ASSERT_EQ(readTrace(typing, {1}, seed), whole);
    ASSERT_EQ(readTrace(typing, randomPieces, seed), whole);
  }
}

TEST(Console, WritesIntegersAndAmounts) {
  ConsoleSession s("");
  s.console.writeInt(-2147483648LL);
  s.console.write(" ");
  s.console.writeAmount(0.5);
  s.console.flush();
  EXPECT_EQ(s.screen(), "-2147483648 0.50");
}

TEST(Console, OutputArrivesWholeAndInOrderWhateverTheTextSizes) {
  std::mt19937_64 random(20261222);
  // Around and far beyond the console's own buffer of 64 KiB.
  std::uniform_int_distribution<std::size_t> size(0, 150'000);
  std::uniform_int_distribution<int> letter('a', 'z');
  ConsoleSession s("");
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    const std::string text(i % 3 == 0 ? size(random) : size(random) % 100,
                           static_cast<char>(letter(random)));
    s.console.write(text);
    expected += text;
    if (i % 17 == 0) {
      s.console.flush();
    }
  }
  EXPECT_TRUE(s.screen() == expected);
}

// A run's texts, numbers and amounts, written into room reserved once, come
// out as the console's single writes would give them, also where the run
// meets the end of the console's buffer and it is delivered first.
TEST(Console, TextRunsArriveWholeAndInOrderAcrossTheBufferEnd) {
  // Small steps, a few megabytes in all: the runs start at every distance
  // from the end of the console's buffer, many times over.
  constexpr int kRuns = 20'000;
  constexpr int kRunsBetweenFlushes = 7'919;
  std::mt19937_64 random(20261226);
  std::uniform_int_distribution<std::size_t> fillSize(0, 100);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<std::int64_t> anyInt(std::numeric_limits<std::int64_t>::min(),
                                                     std::numeric_limits<std::int64_t>::max());
  std::uniform_int_distribution<int> cents(-10'000'000, 10'000'000);
  ConsoleSession s("");
  std::string expected;
  for (int i = 0; i < kRuns; ++i) {
    const std::string fill(fillSize(random), static_cast<char>(letter(random)));
    s.console.write(fill);
    expected += fill;
    const std::string text(static_cast<std::size_t>(i % 40), static_cast<char>(letter(random)));
    const std::int64_t number = anyInt(random) >> (i % 64);
    const float amount = static_cast<float>(cents(random)) / 100.0f;
    const std::string numberText = std::to_string(number);
    char amountText[64];
    const int amountSize = std::snprintf(amountText, sizeof amountText, "%.2f", amount);
    {
      Console::TextRun run(s.console, 2 * text.size() + kLongestIntText + kLongestAmountText);
      run.write(text);
      run.writeInt(number);
      run.writeAmount(amount);
      run.write(text);
    }
    expected += text + numberText + std::string(amountText, amountSize) + text;
    if (i % kRunsBetweenFlushes == 0) {
      s.console.flush();
    }
  }
  EXPECT_TRUE(s.screen() == expected);
}

// A run that writes beyond the room it reserved fails at that write, where
// debug assertions are on, even while the buffer has room to spare: a wrong
// sum of a run's room shows at once, not only at the buffer's end.
TEST(Console, ATextRunWritingBeyondItsRoomFails) {
#ifdef NDEBUG
  GTEST_SKIP() << "debug assertions are off in this build";
#else
  const auto runOfFour = [](const auto& write) {
    ConsoleSession s("");
    Console::TextRun run(s.console, 4);
    write(run);
  };
  EXPECT_DEATH(runOfFour([](Console::TextRun& run) { run.write("fuenf"); }), "beyond the room");
  EXPECT_DEATH(runOfFour([](Console::TextRun& run) {
                 run.write("ab");
                 run.write("cde");
               }),
               "beyond the room");
  EXPECT_DEATH(runOfFour([](Console::TextRun& run) { run.writeInt(1); }), "beyond the room");
  EXPECT_DEATH(runOfFour([](Console::TextRun& run) { run.writeAmount(1.0f); }), "beyond the room");
#endif
}

// Output that reaches the "screen" only on sync, and input that records
// what was on the screen each time the console had to wait for it.
class ScreenBuffer : public std::stringbuf {
 public:
  std::string shown;

 protected:
  int sync() override {
    shown = str();
    return 0;
  }
};

class WaitingInput : public std::streambuf {
 public:
  WaitingInput(std::string line, const ScreenBuffer& screen)
      : line(std::move(line)), screen(screen) {}
  std::string shownWhenWaiting;

 protected:
  int_type underflow() override {
    if (delivered) {
      return traits_type::eof();
    }
    delivered = true;
    shownWhenWaiting = screen.shown;
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line[0]);
  }

 private:
  std::string line;
  const ScreenBuffer& screen;
  bool delivered = false;
};

TEST(Console, PromptIsShownBeforeWaitingAndNotBefore) {
  ScreenBuffer screenBuffer;
  WaitingInput inputBuffer("42\n", screenBuffer);
  std::istream in(&inputBuffer);
  std::ostream out(&screenBuffer);
  Console console(in, out);
  console.write("Betrag: ");
  EXPECT_EQ(screenBuffer.shown, "");  // texts alone are not flushed
  std::int32_t n = 0;
  ASSERT_TRUE(console.readInt(n));
  EXPECT_EQ(inputBuffer.shownWhenWaiting, "Betrag: ");
}

// Input that arrives a line at a time, as typed at a terminal, and records
// what was on the screen each time the console had to wait for a line.
class TypedLines : public std::streambuf {
 public:
  TypedLines(std::vector<std::string> lines, const ScreenBuffer& screen)
      : lines(std::move(lines)), screen(screen) {}
  std::vector<std::string> shownWhenWaiting;

 protected:
  int_type underflow() override {
    shownWhenWaiting.push_back(screen.shown);
    if (delivered == lines.size()) {
      return traits_type::eof();
    }
    std::string& line = lines[delivered++];
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line[0]);
  }

 private:
  std::vector<std::string> lines;
  const ScreenBuffer& screen;
  std::size_t delivered = 0;
};

TEST(Console, WaitsForInputOnlyOnceItsPromptIsShown) {
  ScreenBuffer screenBuffer;
  // Name and number each arrive in two pieces.
  TypedLines typed({"1\n", "An", "na\n", "4", "2\n"}, screenBuffer);
  std::istream in(&typed);
  std::ostream out(&screenBuffer);
  Console console(in, out);
  char choice = 0;
  std::string name;
  std::int32_t number = 0;
  console.write("Wahl: ");
  ASSERT_TRUE(console.readChar(choice));
  console.discardLine();
  console.write("Name: ");
  ASSERT_TRUE(console.readLine(name));
  console.write("Nummer: ");
  ASSERT_TRUE(console.readInt(number));
  EXPECT_TRUE(console.nextIsBlankOrEnd());
  EXPECT_EQ(name, "Anna");
  EXPECT_EQ(number, 42);
  EXPECT_EQ(typed.shownWhenWaiting,
            (std::vector<std::string>{"Wahl: ", "Wahl: Name: ", "Wahl: Name: ",
                                      "Wahl: Name: Nummer: ", "Wahl: Name: Nummer: "}));
}

// Whatever is pending when the console is flushed is shown, down to the last
// byte, whether it came as one text or byte by byte.
TEST(Console, FlushShowsEveryPendingByte) {
  const std::size_t sizes[] = {1, 2, 3, 65'535, 65'536, 65'537, 131'073};
  for (const bool byteByByte : {false, true}) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::to_string(size) + (byteByByte ? " bytes one by one" : " bytes at once"));
      ScreenBuffer screenBuffer;
      std::istringstream in;
      std::ostream out(&screenBuffer);
      Console console(in, out);
      std::string text(size, 'x');
      text.back() = 'y';
      if (byteByByte) {
        for (const char c : text) {
          console.write(std::string_view(&c, 1));
        }
      } else {
        console.write(text);
      }
      console.flush();
      EXPECT_EQ(screenBuffer.shown.size(), size);
      EXPECT_TRUE(screenBuffer.shown == text);
    }
  }
}

// The key wait takes a key press that was read ahead together with earlier
// input: all of its bytes, and nothing after them.
TEST(Console, TakeHeldKeyPressTakesOneWholeKey) {
  const struct {
    const char* what;
    std::string typed;
    bool complete;
    std::string rest;
  } cases[] = {
      {"letter", "x3\n", true, "3"},
      {"line feed", "\n3\n", true, "3"},
      {"arrow key", "\x1b[A3\n", true, "3"},
      {"function key", "\x1bOP3\n", true, "3"},
      {"o umlaut in UTF-8",
       "\xc3\xb6"
       "3\n",
       true, "3"},
      {"nothing held", "", false, ""},
      {"Escape as the last byte held", "\x1b", false, ""},
      {"control sequence cut off", "\x1b[1;", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleSession s(c.typed);
    KeyPress key;
    EXPECT_EQ(s.console.takeHeldKeyPress(key), c.complete);
    EXPECT_EQ(key.isEmpty(), c.typed.empty());
    EXPECT_EQ(s.rest(), c.rest);
  }
}

TEST(Console, TakeHeldKeyPressTakesWhatTheReadsLeftOver) {
  // A float read at the very end of the input puts back the "e" that
  // starts no exponent; the key wait takes it. A failed read does not stop
  // the key wait either.
  ConsoleSession s("1e");
  float value = 0;
  ASSERT_TRUE(s.console.readFloat(value));
  KeyPress key;
  EXPECT_TRUE(s.console.takeHeldKeyPress(key));
  EXPECT_EQ(s.rest(), "");

  ConsoleSession failed("abc\n");
  std::int32_t number = 0;
  ASSERT_FALSE(failed.console.readInt(number));
  KeyPress other;
  EXPECT_TRUE(failed.console.takeHeldKeyPress(other));
  EXPECT_EQ(failed.rest(), "bc");
}

}  // namespace
}  // namespace konto
