// SPDX-License-Identifier: MIT
#include "console/input_window.h"

#include <algorithm>
#include <cstring>

namespace konto {

namespace {

// Most bytes taken over from the source at a time, unless more are held.
constexpr std::size_t kWindowSize = 64 * 1024;

}  // namespace

InputWindow::InputWindow(std::streambuf& source)
    : source(source),
      storage(std::make_unique_for_overwrite<char[]>(kWindowSize + kWordReach)),
      room(kWindowSize),
      unreadBegin(storage.get()),
      unreadEnd(storage.get()) {
  markEnd(storage.get());
}

bool InputWindow::canFillAtOnce() const {
  return sourceAtEnd || source.in_avail() > 0;
}

bool InputWindow::fill() {
  if (sourceAtEnd) {
    return false;
  }
  // The held bytes move to the front, and the storage grows when they fill
  // it; the readers hold back only a few bytes, so that is rare.
  const auto held = static_cast<std::size_t>(unreadEnd - unreadBegin);
  if (held == room) {
    auto grown = std::make_unique_for_overwrite<char[]>(2 * room + kWordReach);
    std::memcpy(grown.get(), unreadBegin, held);
    storage = std::move(grown);
    room *= 2;
  } else {
    std::memmove(storage.get(), unreadBegin, held);
  }
  char* const to = storage.get() + held;
  const std::size_t count = takeBuffered(to, room - held);
  unreadBegin = storage.get();
  unreadEnd = to + count;
  markEnd(to + count);
  if (count == 0) {
    sourceAtEnd = true;
    return false;
  }
  return true;
}

// Only what the buffer already holds, once it holds any: taking more could
// wait for input that the clerk has not typed yet.
std::size_t InputWindow::takeBuffered(char* to, std::size_t most) {
  if (source.in_avail() <= 0 && source.sgetc() == std::streambuf::traits_type::eof()) {
    return 0;
  }
  const auto wanted = std::min(source.in_avail(), static_cast<std::streamsize>(most));
  return static_cast<std::size_t>(std::max<std::streamsize>(source.sgetn(to, wanted), 0));
}

}  // namespace konto
