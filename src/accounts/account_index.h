// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accounts/account_node.h"
#include "accounts/large_storage.h"
#include "accounts/node_pool.h"

namespace konto {

// Account numbers in an open-addressing table: for each number the newest
// node holding it, and whether other nodes share the number. Linear probing
// in Robin Hood order; the number of slots is a power of two, a single free
// one before the first number, and the table grows before it gets too full.
// Numbers are placed by their low bits first, so that numbers handed out in
// order lie side by side and a session going through them in order walks
// through the table instead of jumping about it.
class NumberTable {
 public:
  // One number, as the reference of its newest node in the pool, whose
  // account holds the number; the lowest bit is set when other nodes share
  // the number, and zero marks a free slot. Four bytes, so that the table
  // costs at most 10 bytes per number even right after it grew, and more
  // of it stays in the cache, which is what a lookup mostly waits for.
  class Slot {
   public:
    bool used() const { return word != 0; }
    bool shared() const { return (word & kSharedBit) != 0; }
    AccountNode::Ref newest() const { return (word >> 1) - 1; }
    void set(AccountNode::Ref newest, bool shared);

   private:
    std::uint32_t word = 0;
  };

  // The table reads the nodes' numbers through `pool`, which outlives it.
  explicit NumberTable(const NodePool& pool) : pool(pool) {}
  NumberTable(const NumberTable&) = delete;
  NumberTable& operator=(const NumberTable&) = delete;

  // The newest node of `number`, with its slot in `slot`, or nullptr: a
  // lookup that reads the node once.
  AccountNode* newestWith(std::int32_t number, const Slot*& slot) const;
  AccountNode* newestWith(std::int32_t number, Slot*& slot) {
    const Slot* found = nullptr;
    AccountNode* const newest = std::as_const(*this).newestWith(number, found);
    slot = const_cast<Slot*>(found);
    return newest;
  }
  // The slot holding `number`, or nullptr.
  const Slot* find(std::int32_t number) const {
    const Slot* slot = nullptr;
    return newestWith(number, slot) != nullptr ? slot : nullptr;
  }
  Slot* find(std::int32_t number) { return const_cast<Slot*>(std::as_const(*this).find(number)); }
  // The slot holding the number of `node`, or nullptr after adding the
  // number with `node` as its newest: one probe run for either.
  Slot* addOrFind(AccountNode* node);
  // Takes away a slot that find() returned.
  void erase(Slot* slot);
  // The newest node of a slot's number.
  AccountNode* newestOf(const Slot& slot) const { return pool.at(slot.newest()); }

 private:
  static constexpr std::uint32_t kSharedBit = 1;

  // 2^64 divided by the golden ratio: multiplying by it spreads nearby and
  // regularly spaced numbers over the whole table (Fibonacci hashing).
  static constexpr std::uint64_t kGoldenMultiplier = 0x9E3779B97F4A7C15ull;
  // When hashing, numbers that differ only in their lowest two bits, such as
  // four consecutive account numbers, keep their order within one stretch of
  // four slots; only the stretch is placed by hashing the other bits.
  // Accounts that are opened, served or closed in the order of their numbers
  // then share cache lines instead of each missing the cache, while
  // scattered numbers are spread as well as before. Longer stretches would
  // share more, but collide in bigger pieces when the table is full.
  static constexpr unsigned kStretchBits = 2;
  static constexpr std::uint32_t kOffsetMask = (std::uint32_t{1} << kStretchBits) - 1;

  // The newest node of `number`, or nullptr. The search stops at
  // `position`: the slot holding it, or else the first slot whose number
  // lies closer to its home than `number` would, or a free one; `distance`
  // is how far that is from the number's home.
  AccountNode* probe(std::int32_t number, std::size_t& position, std::size_t& distance) const;
  std::int32_t numberOf(const Slot& slot) const { return newestOf(slot)->account().getNumber(); }
  // Puts a number that the table does not hold yet into its slot.
  void place(Slot incoming);
  // The same from where a probe for its number stopped.
  void placeFrom(Slot incoming, std::size_t position, std::size_t distance);
  // The loop of placing, for a number whose slot is taken.
  void displace(Slot incoming, std::size_t position, std::size_t distance);
  // Whether one more number would fill the table beyond its load.
  bool full() const;
  // Whether the probe run through `position` keeps Robin Hood order: after
  // the free slot before it, each slot lies at most one further from its
  // home than the one before it, the first at its home. For the debug
  // assertions after each change.
  bool runInOrder(std::size_t position) const;
  // Inline, as are the other steps of a probe: each probe takes a few of
  // them, and a call would cost about as much as the step.
  std::size_t home(std::int32_t number) const {
    const auto key = static_cast<std::uint32_t>(number);
    // Likely: only numbers that share many low bits make a table hash.
    if (!hashing) [[likely]] {
      return static_cast<std::size_t>(key) & mask;
    }
    const std::uint64_t stretch = key >> kStretchBits;
    // The top bits of the product, the best mixed ones, choose the stretch.
    const std::uint64_t spread = (stretch * kGoldenMultiplier) >> shift;
    const std::uint64_t slot = (spread << kStretchBits) | (key & kOffsetMask);
    return static_cast<std::size_t>(slot) & mask;
  }
  std::size_t distanceFromHome(std::int32_t number, std::size_t position) const;
  void grow();
  // Switches to hashing: places everything again, `carried` (a slot on its
  // way to a free one) included.
  void startHashing(Slot carried);
  // Places everything again into a table of `size` slots.
  void rebuild(std::size_t size);

  const NodePool& pool;
  using Slots = std::vector<Slot, LargeStorageAllocator<Slot>>;
  // One free slot at first, so that a probe needs no test for an empty
  // table. A table that a lookup jumps about in is on large pages where
  // there are any.
  Slots slots = Slots(1);
  std::size_t mask = 0;
  std::size_t count = 0;
  unsigned shift = 0;
  // Once a probe run gets long under placing by the low bits, the table
  // switches to hashing, which spreads any pattern of numbers, and keeps it.
  bool hashing = false;
  // Whether most numbers lay next to the number added just before or just
  // after them in the table that the last rebuild placed again, and so
  // their nodes in memory in table order.
  bool nodesInTableOrder = true;
};

// The nodes of the numbers that more than one node holds: each of them leads
// to the next newer node with the same number, and the newest leads back to
// the oldest. So the oldest is one step from the newest, and both ends
// change in constant time.
class SharedNumbers {
 public:
  // The oldest node of the group whose newest is `newest`.
  AccountNode* oldest(const AccountNode* newest) const { return nextNewer.at(newest); }
  // Makes `node` the newest of the group of `newest`; `grouped` tells
  // whether `newest` shares its number already or was alone with it.
  void join(AccountNode* newest, AccountNode* node, bool grouped);
  // Takes the oldest node out of the group of `newest` and returns it;
  // `alone` becomes true when only `newest` is left, which then no longer
  // belongs to a group.
  AccountNode* takeOldest(AccountNode* newest, bool& alone);

 private:
  std::unordered_map<const AccountNode*, AccountNode*> nextNewer;
};

// The account list's nodes by account number, so that a lookup costs the
// same however many accounts there are. For each number it keeps the nodes
// holding it in the order they were added, and hands out the oldest: the
// list adds each node as its newest and only ever takes away the oldest of a
// number, so that order is all it needs. The index does not own the nodes;
// it reads a node's number from the node's account, which must stay in the
// node while the node is in the index.
class AccountIndex {
 public:
  // The nodes come from `pool`, which outlives the index.
  explicit AccountIndex(const NodePool& pool) : table(pool) {}

  // The oldest node added with `number` and not yet taken away, or nullptr.
  AccountNode* oldest(std::int32_t number) const;
  // Adds `node`, which holds an account and comes from the pool, as the
  // newest with its number.
  void add(AccountNode* node);
  // Takes the oldest node with `number` out of the index and returns it, or
  // nullptr when there is none: one lookup for the list's remove.
  AccountNode* takeOldest(std::int32_t number);

 private:
  NumberTable table;
  SharedNumbers shared;
};

}  // namespace konto
