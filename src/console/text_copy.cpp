// SPDX-License-Identifier: MIT
#include "console/text_copy.h"

namespace konto {

namespace {

// AddressSanitizer checks every byte of the compiler's copies but none of
// the moves written out by hand, so a sanitized program keeps the former
// unless a test asks for the wide moves.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

bool WideMoves::available() {
#if KONTO_WIDE_MOVES
  // Called while the program's statics are made, perhaps before the
  // compiler's own detection has run, so that is asked for first. Its test
  // also asks whether the system saves the registers' upper halves
  // (OSXSAVE and XCR0), without which AVX is not there.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

bool WideMoves::used = !kSanitized && WideMoves::available();

bool WideMoves::use(bool wanted) {
  used = wanted && available();
  return used;
}

}  // namespace konto
