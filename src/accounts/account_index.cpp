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
// 2^64 divided by the golden ratio: multiplying by it spreads nearby and
// regularly spaced numbers over the whole table (Fibonacci hashing).
constexpr std::uint64_t kGoldenMultiplier = 0x9E3779B97F4A7C15ull;
// Numbers that differ only in their lowest four bits, such as sixteen
// consecutive account numbers, keep their order within one stretch of
// sixteen slots, four cache lines; only the stretch is placed by hashing
// the other bits. Accounts that are opened, served or closed in the order
// of their numbers then share cache lines instead of each missing the
// cache, and scattered numbers are spread as well as before.
constexpr unsigned kStretchBits = 4;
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
  const auto key = static_cast<std::uint32_t>(number);
  const std::uint64_t stretch = key >> kStretchBits;
  // The top bits of the product, the best mixed ones, choose the stretch.
  const std::uint64_t spread = (stretch * kGoldenMultiplier) >> shift;
  const std::uint64_t slot = (spread << kStretchBits) | (key & kOffsetMask);
  return static_cast<std::size_t>(slot & (slots.size() - 1));
}

std::size_t AccountIndex::locate(std::int32_t number) const {
  const std::size_t mask = slots.size() - 1;
  std::size_t position = home(number);
  while (slots[position].node != nullptr && slots[position].number != number) {
    position = (position + 1) & mask;
  }
  return position;
}

AccountNode* AccountIndex::oldest(std::int32_t number) const {
  if (count == 0) {
    return nullptr;
  }
  const Slot& slot = slots[locate(number)];
  if (slot.node == nullptr) {
    return nullptr;
  }
  return oldestOf(slot);
}

AccountNode* AccountIndex::oldestOf(const Slot& slot) const {
  return slot.shared ? ring.at(slot.node) : slot.node;
}

void AccountIndex::add(std::int32_t number, AccountNode* node) {
  if ((count + 1) * kMaxLoadDenominator > slots.size() * kMaxLoadNumerator) {
    grow();
  }
  Slot& slot = slots[locate(number)];
  if (slot.node == nullptr) {
    slot = Slot{number, false, node};
    ++count;
    return;
  }
  // The newest node is linked in between the previous newest and the oldest.
  AccountNode* const previousNewest = slot.node;
  AccountNode* const oldestNode = oldestOf(slot);
  ring[previousNewest] = node;
  ring[node] = oldestNode;
  slot.node = node;
  slot.shared = true;
}

void AccountIndex::removeOldest(std::int32_t number) {
  if (count == 0) {
    return;
  }
  const std::size_t position = locate(number);
  Slot& slot = slots[position];
  if (slot.node == nullptr) {
    return;
  }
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

// Backward-shift deletion: each later slot of the probe run moves into the
// gap when the gap lies between its home and its place, so every lookup
// still finds its number before the first free slot and no markers of
// deleted slots accumulate.
void AccountIndex::erase(std::size_t position) {
  const std::size_t mask = slots.size() - 1;
  std::size_t gap = position;
  std::size_t next = position;
  for (;;) {
    next = (next + 1) & mask;
    if (slots[next].node == nullptr) {
      break;
    }
    const std::size_t fromHome = (next - home(slots[next].number)) & mask;
    const std::size_t fromGap = (next - gap) & mask;
    if (fromHome >= fromGap) {
      slots[gap] = slots[next];
      gap = next;
    }
  }
  slots[gap] = Slot{};
}

void AccountIndex::grow() {
  const std::size_t size = slots.empty() ? kInitialSlots : slots.size() * 2;
  std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(size));
  shift = kHashBits - log2Of(size);
  for (const Slot& slot : old) {
    if (slot.node != nullptr) {
      slots[locate(slot.number)] = slot;
    }
  }
}

}  // namespace konto
