#include "accounts/account_index.h"

#include <utility>

namespace konto {

namespace {

constexpr std::size_t kInitialSlots = 16;
constexpr unsigned kHashBits = 64;
// Grows before more than four fifths of the slots are in use. Probe runs
// stay short at that load, and a smaller table keeps more of itself in the
// cache, which is what a lookup mostly waits for.
constexpr std::size_t kMaxLoadNumerator = 4;
constexpr std::size_t kMaxLoadDenominator = 5;
// Longest probe run that placing a number by its own value may take before
// the table switches to hashing for good. Numbers handed out in order never
// come near it; numbers that share many low bits, such as multiples of a
// large power of two, pile up at once and reach it quickly.
constexpr std::size_t kLongestPlainProbe = 32;
// 2^64 divided by the golden ratio: multiplying by it spreads nearby and
// regularly spaced numbers over the whole table (Fibonacci hashing).
constexpr std::uint64_t kGoldenMultiplier = 0x9E3779B97F4A7C15ull;
// When hashing, numbers that differ only in their lowest two bits, such as
// four consecutive account numbers, keep their order within one stretch of
// four slots, one cache line; only the stretch is placed by hashing the
// other bits. Accounts that are opened, served or closed in the order of their
// numbers then share cache lines instead of each missing the cache, while
// scattered numbers are spread as well as before. Longer stretches would
// share more, but collide in bigger pieces when the table is full.
constexpr unsigned kStretchBits = 2;
constexpr std::uint32_t kOffsetMask = (std::uint32_t{1} << kStretchBits) - 1;

unsigned log2Of(std::size_t powerOfTwo) {
  unsigned bits = 0;
  while ((std::size_t{1} << bits) < powerOfTwo) {
    ++bits;
  }
  return bits;
}

}  // namespace

std::size_t AccountIndex::home(std::int32_t number) const {
  static_assert((std::size_t{1} << kStretchBits) == kSlotsPerLine, "a stretch is one cache line");
  const auto key = static_cast<std::uint32_t>(number);
  if (!hashing) {
    return static_cast<std::size_t>(key) & (slotCount() - 1);
  }
  const std::uint64_t stretch = key >> kStretchBits;
  // The top bits of the product, the best mixed ones, choose the stretch.
  const std::uint64_t spread = (stretch * kGoldenMultiplier) >> shift;
  const std::uint64_t slot = (spread << kStretchBits) | (key & kOffsetMask);
  return static_cast<std::size_t>(slot & (slotCount() - 1));
}

std::size_t AccountIndex::distanceFromHome(std::size_t position) const {
  return (position - home(at(position).number)) & (slotCount() - 1);
}

// Robin Hood order keeps every probe run sorted by home, so the search can
// stop at the first slot whose number lies closer to its home than the
// sought number would: it is not in the table.
std::size_t AccountIndex::locate(std::int32_t number) const {
  if (count == 0) {
    return kNowhere;
  }
  const std::size_t mask = slotCount() - 1;
  std::size_t position = home(number);
  for (std::size_t distance = 0;; ++distance) {
    const Slot& slot = at(position);
    if (slot.node == nullptr || distanceFromHome(position) < distance) {
      return kNowhere;
    }
    if (slot.number == number) {
      return position;
    }
    position = (position + 1) & mask;
  }
}

// Robin Hood insertion: a slot's number gives way to one that is further
// from its own home, and moves on in its place.
void AccountIndex::place(Slot incoming) {
  const std::size_t mask = slotCount() - 1;
  std::size_t position = home(incoming.number);
  for (std::size_t distance = 0;; ++distance) {
    if (!hashing && distance > kLongestPlainProbe) {
      startHashing(incoming);
      return;
    }
    Slot& slot = at(position);
    if (slot.node == nullptr) {
      slot = incoming;
      return;
    }
    const std::size_t residentDistance = distanceFromHome(position);
    if (residentDistance < distance) {
      std::swap(slot, incoming);
      distance = residentDistance;
    }
    position = (position + 1) & mask;
  }
}

AccountNode* AccountIndex::oldest(std::int32_t number) const {
  const std::size_t position = locate(number);
  return position == kNowhere ? nullptr : oldestOf(at(position));
}

AccountNode* AccountIndex::oldestOf(const Slot& slot) const {
  return slot.shared ? ring.at(slot.node) : slot.node;
}

void AccountIndex::add(std::int32_t number, AccountNode* node) {
  const std::size_t position = locate(number);
  if (position == kNowhere) {
    if ((count + 1) * kMaxLoadDenominator > slotCount() * kMaxLoadNumerator) {
      grow();
    }
    place(Slot{number, false, node});
    ++count;
    return;
  }
  Slot& slot = at(position);
  // The newest node is linked in between the previous newest and the oldest.
  AccountNode* const previousNewest = slot.node;
  AccountNode* const oldestNode = oldestOf(slot);
  ring[previousNewest] = node;
  ring[node] = oldestNode;
  slot.node = node;
  slot.shared = true;
}

void AccountIndex::removeOldest(std::int32_t number) {
  const std::size_t position = locate(number);
  if (position == kNowhere) {
    return;
  }
  Slot& slot = at(position);
  if (!slot.shared) {
    erase(position);
    --count;
    return;
  }
  AccountNode* const newest = slot.node;
  const auto oldestEntry = ring.find(newest);
  AccountNode* const oldestNode = oldestEntry->second;
  const auto secondEntry = ring.find(oldestNode);
  AccountNode* const secondOldest = secondEntry->second;
  ring.erase(secondEntry);
  if (secondOldest == newest) {
    // One node is left: it no longer needs the ring.
    ring.erase(newest);
    slot.shared = false;
  } else {
    ring[newest] = secondOldest;
  }
}

// Backward-shift deletion: the slots after the gap move back by one up to
// the first free slot or the first number at its home, so the runs stay
// in Robin Hood order and no markers of deleted slots accumulate.
void AccountIndex::erase(std::size_t position) {
  const std::size_t mask = slotCount() - 1;
  std::size_t gap = position;
  std::size_t next = (gap + 1) & mask;
  while (at(next).node != nullptr && distanceFromHome(next) > 0) {
    at(gap) = at(next);
    gap = next;
    next = (next + 1) & mask;
  }
  at(gap) = Slot{};
}

void AccountIndex::grow() {
  rebuild(lines.empty() ? kInitialSlots : slotCount() * 2);
}

void AccountIndex::startHashing(Slot carried) {
  hashing = true;
  rebuild(slotCount());
  place(carried);
}

void AccountIndex::rebuild(std::size_t size) {
  std::vector<Line> old = std::exchange(lines, std::vector<Line>(size / kSlotsPerLine));
  shift = kHashBits - log2Of(size);
  // Placing one of these may switch to hashing and rebuild the new table
  // again; the rest of the old one is then placed by hash as well.
  for (const Line& line : old) {
    for (const Slot& slot : line.slots) {
      if (slot.node != nullptr) {
        place(slot);
      }
    }
  }
}

}  // namespace konto
