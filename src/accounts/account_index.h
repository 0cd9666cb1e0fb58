#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace konto {

struct AccountNode;

// The account list's nodes by account number, so that a lookup costs the
// same however many accounts there are. For each number it keeps the nodes
// holding it in the order they were added, and hands out the oldest: the
// list adds each node as its newest and only ever takes away the oldest of a
// number, so that order is all it needs. The index does not own the nodes.
class AccountIndex {
 public:
  AccountIndex() = default;
  AccountIndex(const AccountIndex&) = delete;
  AccountIndex& operator=(const AccountIndex&) = delete;

  // The oldest node added under `number` and not yet taken away, or nullptr.
  AccountNode* oldest(std::int32_t number) const;

  // Adds `node` as the newest node with `number`.
  void add(std::int32_t number, AccountNode* node);

  // Takes away the oldest node with `number`; does nothing without one.
  void removeOldest(std::int32_t number);

 private:
  // One number. `node` is its only node, or, once a second node shares the
  // number, the newest of them, and the rest are found through `ring`.
  struct Slot {
    std::int32_t number = 0;
    bool shared = false;
    AccountNode* node = nullptr;  // nullptr marks a free slot
  };

  // Four slots fill one cache line, and the table is made of whole lines,
  // each aligned to start a line.
  static constexpr std::size_t kCacheLineBytes = 64;
  static constexpr std::size_t kSlotsPerLine = kCacheLineBytes / sizeof(Slot);
  struct alignas(kCacheLineBytes) Line {
    Slot slots[kSlotsPerLine];
  };
  static_assert(sizeof(Line) == kCacheLineBytes);

  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

  Slot& at(std::size_t position) {
    return lines[position / kSlotsPerLine].slots[position % kSlotsPerLine];
  }
  const Slot& at(std::size_t position) const {
    return lines[position / kSlotsPerLine].slots[position % kSlotsPerLine];
  }
  std::size_t slotCount() const { return lines.size() * kSlotsPerLine; }

  // The slot holding `number`, or kNowhere.
  std::size_t locate(std::int32_t number) const;
  // Puts a number that the table does not hold yet into its slot.
  void place(Slot incoming);
  std::size_t home(std::int32_t number) const;
  std::size_t distanceFromHome(std::size_t position) const;
  AccountNode* oldestOf(const Slot& slot) const;
  void erase(std::size_t position);
  void grow();
  // Switches to hashing: places everything again, `carried` (a slot on its
  // way to a free one) included.
  void startHashing(Slot carried);
  // Places everything again into a table of `size` slots.
  void rebuild(std::size_t size);

  // Open addressing with linear probing in Robin Hood order; the number of
  // slots is a power of two, or zero before the first add, and the table
  // grows before it gets too full.
  std::vector<Line> lines;
  std::size_t count = 0;
  unsigned shift = 0;
  // A number's home slot is first given by its low bits alone, so numbers
  // handed out in order lie side by side in the table and a session that
  // goes through them in order walks through it from one cache line to the
  // next. Once a probe run gets long under that rule the table switches to
  // hashing, which spreads any pattern of numbers, and keeps it.
  bool hashing = false;

  // Only numbers held by more than one node have entries here: each of
  // their nodes leads to the next newer one with the same number, and the
  // newest leads back to the oldest. So the oldest is one step from the
  // newest, and both ends change in constant time.
  std::unordered_map<const AccountNode*, AccountNode*> ring;
};

}  // namespace konto
