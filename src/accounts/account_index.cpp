// SPDX-License-Identifier: MIT
#include "accounts/account_index.h"

#include <cassert>
#include <utility>

#include "accounts/account_node.h"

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
// How many slots ahead a rebuild asks for a slot's node: placing a slot
// takes a few nanoseconds, a node from memory a hundred or more, so the
// node must be asked for some dozens of slots before it is placed.
constexpr std::size_t kFetchAhead = 64;
// A table of fewer slots than this asks for no nodes ahead: its nodes, at
// 64 bytes for each of up to four fifths of the slots, under a megabyte, are
// mostly in the cache anyway, and the asking costs more than it saves.
constexpr std::size_t kFetchFromSlots = std::size_t{1} << 14;
static_assert(kFetchFromSlots > kFetchAhead);

// Whether most numbers lie next to the number added just before or just
// after them, counted over the slots in table order: then lookups in the
// order of adding, or in its reverse, walk through the table. The nodes'
// references are handed to it in table order.
class AddingOrder {
 public:
  void countNextInTable(AccountNode::Ref ref) {
    if (met > 0 && (ref == previous + 1 || ref + 1 == previous)) {
      ++nextToPrevious;
    }
    previous = ref;
    ++met;
  }
  bool mostlyInOrder() const { return nextToPrevious * 2 >= met; }

 private:
  std::size_t met = 0;
  std::size_t nextToPrevious = 0;
  AccountNode::Ref previous = 0;
};

unsigned log2Of(std::size_t powerOfTwo) {
  unsigned bits = 0;
  while ((std::size_t{1} << bits) < powerOfTwo) {
    ++bits;
  }
  return bits;
}

}  // namespace

// ---------------------------------------------------------------------------
// NumberTable

void NumberTable::Slot::set(AccountNode::Ref newest, bool isShared) {
  static_assert(NodePool::kRefLimit < std::uint32_t{1} << 31,
                "a reference, plus one, leaves the lowest bit free");
  word = ((newest + 1) << 1) | (isShared ? kSharedBit : 0);
}

// Inline, as are the other steps of a probe: each probe takes a few of
// them, and a call would cost about as much as the step.
inline std::size_t NumberTable::distanceFromHome(std::int32_t number, std::size_t position) const {
  return (position - home(number)) & mask;
}

inline bool NumberTable::full() const {
  return (count + 1) * kMaxLoadDenominator > slots.size() * kMaxLoadNumerator;
}

// Robin Hood order keeps every probe run sorted by home, so the search can
// stop at the first slot whose number lies closer to its home than the
// sought number would: it is not in the table.
inline AccountNode* NumberTable::probe(std::int32_t number, std::size_t& position,
                                       std::size_t& distance) const {
  position = home(number);
  for (distance = 0;; ++distance) {
    const Slot& slot = slots[position];
    if (!slot.used()) {
      return nullptr;
    }
    AccountNode* const resident = newestOf(slot);
    const std::int32_t residentNumber = resident->account().getNumber();
    if (residentNumber == number) {
      return resident;
    }
    if (distanceFromHome(residentNumber, position) < distance) {
      return nullptr;
    }
    position = (position + 1) & mask;
  }
}

AccountNode* NumberTable::newestWith(std::int32_t number, const Slot*& slot) const {
  std::size_t position = 0;
  std::size_t distance = 0;
  AccountNode* const newest = probe(number, position, distance);
  slot = &slots[position];
  return newest;
}

// Where the search stopped is where the number belongs, so placing goes on
// from there, unless the table must grow first and everything moves.
NumberTable::Slot* NumberTable::addOrFind(AccountNode* node) {
  std::size_t position = 0;
  std::size_t distance = 0;
  if (probe(node->account().getNumber(), position, distance) != nullptr) {
    return &slots[position];
  }
  Slot incoming;
  incoming.set(node->ref, false);
  if (full()) {
    grow();
    place(incoming);
  } else {
    placeFrom(incoming, position, distance);
  }
  ++count;
  assert(count < slots.size() && find(node->account().getNumber()) != nullptr);
  assert(runInOrder(static_cast<std::size_t>(find(node->account().getNumber()) - slots.data())));
  return nullptr;
}

inline void NumberTable::place(Slot incoming) {
  placeFrom(incoming, home(numberOf(incoming)), 0);
}

// Most numbers find their slot free: that case is taken before the loop,
// which needs more registers than it.
inline void NumberTable::placeFrom(Slot incoming, std::size_t position, std::size_t distance) {
  Slot& slot = slots[position];
  if (!slot.used() && distance <= kLongestPlainProbe) {
    slot = incoming;
    return;
  }
  displace(incoming, position, distance);
}

// Robin Hood insertion: a slot's number gives way to one that is further
// from its own home, and moves on in its place.
void NumberTable::displace(Slot incoming, std::size_t position, std::size_t distance) {
  for (;; ++distance) {
    if (!hashing && distance > kLongestPlainProbe) {
      startHashing(incoming);
      return;
    }
    Slot& slot = slots[position];
    if (!slot.used()) {
      slot = incoming;
      return;
    }
    const std::size_t residentDistance = distanceFromHome(numberOf(slot), position);
    if (residentDistance < distance) {
      std::swap(slot, incoming);
      distance = residentDistance;
    }
    position = (position + 1) & mask;
  }
}

// Backward-shift deletion: the slots after the gap move back by one up to
// the first free slot or the first number at its home, so the runs stay
// in Robin Hood order and no markers of deleted slots accumulate.
void NumberTable::erase(Slot* slot) {
  std::size_t gap = static_cast<std::size_t>(slot - slots.data());
  std::size_t next = (gap + 1) & mask;
  while (slots[next].used() && distanceFromHome(numberOf(slots[next]), next) > 0) {
    slots[gap] = slots[next];
    gap = next;
    next = (next + 1) & mask;
  }
  slots[gap] = Slot{};
  --count;
  assert(runInOrder(gap) && runInOrder((gap - 1) & mask));
}

// Only the stretch around `position` that a change can have moved: from the
// last slot at its home or free before it to the next one after it.
bool NumberTable::runInOrder(std::size_t position) const {
  const auto distanceAt = [this](std::size_t at) {
    return distanceFromHome(numberOf(slots[at]), at);
  };
  std::size_t start = position;
  for (std::size_t steps = 0; slots[start].used() && distanceAt(start) > 0; ++steps) {
    if (steps > mask) {
      return false;  // no slot at its home, nor a free one
    }
    start = (start - 1) & mask;
  }
  // The slot after a free one lies at its home.
  std::size_t mostDistance = slots[start].used() ? distanceAt(start) + 1 : 0;
  const std::size_t positionOffset = (position - start) & mask;
  for (std::size_t offset = 1;; ++offset) {
    const std::size_t at = (start + offset) & mask;
    if (!slots[at].used()) {
      return true;
    }
    const std::size_t distance = distanceAt(at);
    if (distance > mostDistance) {
      return false;
    }
    if (distance == 0 && offset > positionOffset) {
      return true;  // a slot at its home begins the next stretch
    }
    mostDistance = distance + 1;
  }
}

void NumberTable::grow() {
  rebuild(slots.size() < kInitialSlots ? kInitialSlots : slots.size() * 2);
}

void NumberTable::startHashing(Slot carried) {
  hashing = true;
  rebuild(slots.size());
  place(carried);
}

// Placing a slot reads its number from the start of its node. Where the
// nodes lie in memory in another order than in the table (scattered
// numbers, or any under hashing), each of those reads would wait for the
// memory; the loop therefore asks for the node of a slot further on ahead
// of placing. Where they lie in the same order, the processor fetches them
// ahead by itself, and the asking would only cost. The order is the one
// that the rebuild before found, counted in the same pass that places the
// slots: the old table lies in the order the new one gets, except where
// the new one starts to hash.
void NumberTable::rebuild(std::size_t size) {
  Slots old = std::exchange(slots, Slots(size));
  mask = size - 1;
  shift = kHashBits - log2Of(size);
  const bool fetch = old.size() >= kFetchFromSlots && (hashing || !nodesInTableOrder);
  // Placing one of these may switch to hashing and rebuild the new table
  // again; the rest of the old one is then placed by hash as well.
  const std::size_t fetchEnd = fetch ? old.size() - kFetchAhead : 0;
  AddingOrder order;
  std::size_t i = 0;
  for (; i < fetchEnd; ++i) {
    if (old[i + kFetchAhead].used()) {
      __builtin_prefetch(newestOf(old[i + kFetchAhead]));
    }
    if (old[i].used()) {
      order.countNextInTable(old[i].newest());
      place(old[i]);
    }
  }
  for (; i < old.size(); ++i) {
    if (old[i].used()) {
      order.countNextInTable(old[i].newest());
      place(old[i]);
    }
  }
  nodesInTableOrder = order.mostlyInOrder();
}

// ---------------------------------------------------------------------------
// SharedNumbers

void SharedNumbers::join(AccountNode* newest, AccountNode* node, bool grouped) {
  // The new newest is linked in between the previous newest and the oldest.
  AccountNode* const oldestNode = grouped ? nextNewer.at(newest) : newest;
  nextNewer[newest] = node;
  nextNewer[node] = oldestNode;
}

AccountNode* SharedNumbers::takeOldest(AccountNode* newest, bool& alone) {
  const auto newestEntry = nextNewer.find(newest);
  AccountNode* const oldestNode = newestEntry->second;
  const auto oldestEntry = nextNewer.find(oldestNode);
  AccountNode* const secondOldest = oldestEntry->second;
  nextNewer.erase(oldestEntry);
  alone = secondOldest == newest;
  if (alone) {
    nextNewer.erase(newestEntry);
  } else {
    newestEntry->second = secondOldest;
  }
  return oldestNode;
}

// ---------------------------------------------------------------------------
// AccountIndex

AccountNode* AccountIndex::oldest(std::int32_t number) const {
  const NumberTable::Slot* slot = nullptr;
  AccountNode* const newest = table.newestWith(number, slot);
  if (newest == nullptr) {
    return nullptr;
  }
  return slot->shared() ? shared.oldest(newest) : newest;
}

void AccountIndex::add(AccountNode* node) {
  NumberTable::Slot* slot = table.addOrFind(node);
  if (slot == nullptr) {
    return;
  }
  shared.join(table.newestOf(*slot), node, slot->shared());
  slot->set(node->ref, true);
}

AccountNode* AccountIndex::takeOldest(std::int32_t number) {
  NumberTable::Slot* slot = nullptr;
  AccountNode* const newest = table.newestWith(number, slot);
  if (newest == nullptr) {
    return nullptr;
  }
  if (!slot->shared()) {
    table.erase(slot);
    return newest;
  }
  bool alone = false;
  AccountNode* const oldestNode = shared.takeOldest(newest, alone);
  if (alone) {
    slot->set(newest->ref, false);
  }
  return oldestNode;
}

}  // namespace konto
