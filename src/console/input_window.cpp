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
      descriptor(dynamic_cast<DescriptorInput*>(&source)),
      storage(kWindowSize + kWordReach),
      unreadBegin(storage.data()),
      unreadEnd(storage.data()) {
  storage.front() = kEndMark;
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
  storageStart += static_cast<std::uint64_t>(unreadBegin - storage.data());
  std::memmove(storage.data(), unreadBegin, held);
  std::size_t room = storage.size() - kWordReach;
  if (held == room) {
    room *= 2;
    storage.resize(room + kWordReach);
  }
  char* const to = storage.data() + held;
  const std::size_t count =
      descriptor != nullptr ? descriptor->readInto(to, room - held) : takeBuffered(to, room - held);
  unreadBegin = storage.data();
  unreadEnd = to + count;
  storage[held + count] = kEndMark;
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
