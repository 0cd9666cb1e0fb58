// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/characters.h"

namespace konto {

// The stretch of bytes that a look at lines classes at once: whoever holds
// the bytes must let that many be loaded from any of them, as the input
// window does. Only the bytes before the end count.
inline constexpr std::size_t kLineLookReach = 32;

// The fewest digits of a number that a look at lines tells: the hints that
// looking ahead serves pay only in a table of half a million numbers or
// more, of which fewer than 10,000 can have fewer digits, while most lines
// of a script hold a menu choice of one digit.
inline constexpr int kLeastDigits = 5;

// Bit i of each mask stands for the byte at + i.
struct ByteClasses {
  std::uint32_t digits;
  std::uint32_t lineFeeds;
  std::uint32_t carriageReturns;
};

// The classes of the kLineLookReach bytes at `at`, a byte at a time: the
// rule for any processor.
inline ByteClasses classifyBytesOneByOne(const char* at) {
  ByteClasses classes{0, 0, 0};
  for (unsigned i = 0; i < kLineLookReach; ++i) {
    classes.digits |= std::uint32_t{isDigit(at[i])} << i;
    classes.lineFeeds |= std::uint32_t{at[i] == kLineFeed} << i;
    classes.carriageReturns |= std::uint32_t{at[i] == kCarriageReturn} << i;
  }
  return classes;
}

// The same, in a few instructions where the processor has SSE2, as every
// x86-64 one has: sixteen comparisons in one each, for each half. A byte is
// a digit when it lies at most 9 above '0' as an unsigned byte, which its
// minimum with 9 tells.
inline ByteClasses classifyBytes(const char* at) {
#if defined(__SSE2__)
  constexpr unsigned kHalf = 16;
  static_assert(2 * kHalf == kLineLookReach);
  const auto half = [](const char* from) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i aboveZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(aboveZero, _mm_set1_epi8(9)), aboveZero);
    const auto mask = [](__m128i lanes) {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
    };
    return ByteClasses{mask(digits), mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLineFeed))),
                       mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCarriageReturn)))};
  };
  const ByteClasses low = half(at);
  const ByteClasses high = half(at + kHalf);
  return {low.digits | high.digits << kHalf, low.lineFeeds | high.lineFeeds << kHalf,
          low.carriageReturns | high.carriageReturns << kHalf};
#else
  return classifyBytesOneByOne(at);
#endif
}

// Bit i set where bit i and the Run - 1 bits below it are all set in
// `bits`: the length of the runs found doubles at each step, as far as it
// goes.
template <int Run>
std::uint64_t runEndsOfAtLeast(std::uint64_t bits) {
  if constexpr (Run <= 1) {
    return bits;
  } else {
    const std::uint64_t half = runEndsOfAtLeast<(Run + 1) / 2>(bits);
    return half & (half << (Run / 2));
  }
}

// The value of the `count` digits at `at`, 1 to 10 of them, with
// kLineLookReach bytes loadable there.
std::uint64_t digitsValue(const char* at, int count);

// Hands `tell` the numbers of the lines whose line feeds are the bits of
// `ends`, as lookAtNumberLines (below) does: each bit ends a run of at least
// kLeastDigits digits from a line's start, right before it or before the
// carriage return before it. `lineFeeds` and `carriageReturns` are the
// classes of the two stretches that end at `stretch + kLineLookReach`.
// Without carriage returns in them, as in most input, a line's last digit
// is the byte before its line feed: the step that need not look for one
// made the whole look about 12% faster on a scripted session.
template <bool kWithReturns, typename Tell>
inline void tellNumberLines(std::uint64_t ends, std::uint64_t lineFeeds,
                            std::uint64_t carriageReturns, const char* stretch, Tell& tell) {
  constexpr int kMostDigits = std::numeric_limits<std::int32_t>::digits10 + 1;
  constexpr std::uint64_t kLargest =
      static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  for (; ends != 0; ends &= ends - 1) {
    const int lineFeed = std::countr_zero(ends);
    int last = lineFeed - 1;
    if constexpr (kWithReturns) {
      last -= static_cast<int>((carriageReturns >> (lineFeed - 1)) & 1);
    }
    // The line feed before the line lies in the two stretches, as the run
    // of digits that starts the line was found there: the bits below
    // `last` are never all clear, which lets the width go without a test
    // for zero.
    const std::uint64_t feedsBefore = lineFeeds & ((std::uint64_t{1} << last) - 1);
    constexpr int kTopBit = std::numeric_limits<std::uint64_t>::digits - 1;
    const int first = (kTopBit ^ __builtin_clzll(feedsBefore)) + 1;
    const int count = last - first + 1;
    if (count > kMostDigits) {
      continue;
    }
    const char* const line = stretch - kLineLookReach + first;
    const std::uint64_t value = digitsValue(line, count);
    if (value <= kLargest) {
      tell(static_cast<std::int32_t>(value), line, static_cast<std::size_t>(lineFeed - first + 1));
    }
  }
}

// Looks at the lines of the bytes [at, end) that end within `reach` bytes
// of `at`, taken as a line's start, and hands each that is kLeastDigits to
// ten decimal digits in the signed 32-bit range, then "\n" or "\r\n", to
// `tell`: its value, its first digit and its length with the line break.
// It may look at lines that end up to kLineLookReach - 1 bytes beyond the
// reach, as it looks at whole stretches. Returns the start of the first
// line that it did not look at.
//
// The bytes are classed kLineLookReach at a time, and the lines found by
// operations on the classes of two such stretches: every run of digits
// that starts a line is ended by an addition, whose carry runs through it
// (the way simdjson finds the ends of runs of backslashes: G. Langdale and
// D. Lemire, Parsing gigabytes of JSON per second, 2019), and a line holds
// a number when that end is its line break. So the look
// takes a few operations for every 32 bytes, however many lines they
// hold, and its steps do not wait for each other; a byte loop over lines
// of a few bytes each mostly waits for its branch on the next byte. One
// line longer than the reach is skipped to its end.
template <typename Tell>
const char* lookAtNumberLines(const char* at, std::size_t reach, const char* end, Tell&& tell) {
  constexpr unsigned kStretch = kLineLookReach;
  constexpr std::uint64_t kLowHalf = (std::uint64_t{1} << kStretch) - 1;
  const auto held = static_cast<std::size_t>(end - at);
  const std::size_t span = reach < held ? reach : held;
  // The classes of the stretch before, in the low half, and of this one,
  // in the high half; the byte before `at` counts as a line feed, which
  // the first step moves to the top of the low half.
  std::uint64_t digits = 0;
  std::uint64_t lineFeeds = std::uint64_t{1} << (2 * kStretch - 1);
  std::uint64_t carriageReturns = 0;
  // The line feeds of the last stretch that holds any, and where it starts:
  // the end of the last whole line, taken once at the end.
  std::uint64_t lastFeeds = 0;
  const char* lastFeedsStretch = nullptr;
  std::size_t offset = 0;
  for (; offset < span; offset += kStretch) {
    const char* const stretch = at + offset;
    const std::size_t left = held - offset;
    const std::uint64_t inHeld = left >= kStretch ? kLowHalf : (std::uint64_t{1} << left) - 1;
    const ByteClasses classes = classifyBytes(stretch);
    digits = (digits >> kStretch) | ((classes.digits & inHeld) << kStretch);
    lineFeeds = (lineFeeds >> kStretch) | ((classes.lineFeeds & inHeld) << kStretch);
    carriageReturns =
        (carriageReturns >> kStretch) | ((classes.carriageReturns & inHeld) << kStretch);
    const std::uint64_t lineStarts = lineFeeds << 1;
    // The byte right after each run of digits that starts a line.
    const std::uint64_t runEnds = ((lineStarts & digits) + digits) & ~digits;
    // The bytes that end kLeastDigits digits in a row.
    const std::uint64_t longRuns = runEndsOfAtLeast<kLeastDigits>(digits);
    // A number's line feed ends such a run, or follows the carriage return
    // that does; only those in this stretch count, as those in the one
    // before were found by the step before. A number's line is short
    // enough to start within the two stretches.
    const std::uint64_t feedEnds = runEnds & lineFeeds & (longRuns << 1);
    if (carriageReturns == 0) {
      tellNumberLines<false>(feedEnds & ~kLowHalf, lineFeeds, carriageReturns, stretch, tell);
    } else {
      const std::uint64_t returnEnds =
          ((runEnds & carriageReturns & (longRuns << 1)) << 1) & lineFeeds;
      tellNumberLines<true>((feedEnds | returnEnds) & ~kLowHalf, lineFeeds, carriageReturns,
                            stretch, tell);
    }
    const std::uint64_t stretchFeeds = lineFeeds >> kStretch;
    if (stretchFeeds != 0) {
      lastFeeds = stretchFeeds;
      lastFeedsStretch = stretch;
    }
  }
  if (lastFeeds != 0) {
    return lastFeedsStretch + std::bit_width(lastFeeds);
  }
  // One line longer than the reach, or not all there yet.
  if (offset >= held) {
    return at;
  }
  const auto* lineFeed =
      static_cast<const char*>(std::memchr(at + offset, kLineFeed, held - offset));
  return lineFeed == nullptr ? at : lineFeed + 1;
}

}  // namespace konto
