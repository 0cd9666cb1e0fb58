// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// 32-byte moves are written out as instructions of their own only on x86-64
// where the compiler itself may use no AVX: where it may (a build for such
// processors), its own copies already take them, and the upper halves of its
// registers could hold values that the moves here would not know of.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__AVX__)
#define KONTO_WIDE_MOVES 1
#else
#define KONTO_WIDE_MOVES 0
#endif

namespace konto {

// Whether the output's texts are copied in 32-byte moves. A scripted session
// writes some thirty times the bytes it reads, nearly all of them the menus'
// fixed texts, and the 16-byte moves that every x86-64 processor has take
// twice the stores of 32-byte ones (AVX): with these, a scripted session of
// 100,000 accounts takes 7% less time. The program is built for every x86-64
// processor, so the wide moves are written out here and used only where the
// processor has them. Both ways give the same bytes.
class WideMoves {
 public:
  // The processor has AVX and the system keeps its registers.
  static bool available();
  static bool inUse() { return used; }
  // Uses the wide moves when `wanted` and available; for the tests, which
  // copy both ways. Returns whether they are in use now.
  static bool use(bool wanted);

 private:
  // Set before main runs, as the processor allows; until then, and where it
  // does not, false, which is always safe.
  static bool used;
};

// The texts that are copied in wide moves: shorter ones take one or two
// 16-byte moves anyway.
inline constexpr std::size_t kWideMove = 32;

namespace text_copy_detail {

#if KONTO_WIDE_MOVES
// 32 bytes as one operand, so that the compiler knows which memory a move
// reads and writes; may_alias, as they are the bytes of a char buffer.
struct [[gnu::may_alias]] MoveUnit {
  char bytes[kWideMove];
};

[[gnu::always_inline]] inline void moveWide(char* to, const char* from) {
  asm("vmovdqu %1, %%ymm0\n\tvmovdqu %%ymm0, %0"
      : "=m"(*reinterpret_cast<MoveUnit*>(to))
      : "m"(*reinterpret_cast<const MoveUnit*>(from))
      : "xmm0");
}
#endif

}  // namespace text_copy_detail

// Copies `text` to `to`, as memcpy does. Inlined where the text's length is
// known, as it is for every fixed text: the moves then follow one another
// without a loop. Each wide copy ends with vzeroupper: the code around it
// uses the 16-byte registers only, and some processors make such code wait
// while the upper halves are not cleared.
[[gnu::always_inline]] inline void copyText(char* to, std::string_view text) {
  const std::size_t size = text.size();
  const char* const from = text.data();
#if KONTO_WIDE_MOVES
  if (size >= kWideMove && WideMoves::inUse()) {
    std::size_t done = 0;
    for (; done + kWideMove <= size; done += kWideMove) {
      text_copy_detail::moveWide(to + done, from + done);
    }
    // The last bytes by a move that ends with the text, overlapping the one
    // before: no byte before `to` or after the text is read or written.
    if (done < size) {
      text_copy_detail::moveWide(to + size - kWideMove, from + size - kWideMove);
    }
    asm volatile("vzeroupper" ::: "xmm0");
    return;
  }
#endif
  std::memcpy(to, from, size);
}

}  // namespace konto
