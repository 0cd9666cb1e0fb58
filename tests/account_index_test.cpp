// SPDX-License-Identifier: MIT
#include "accounts/account_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accounts/account_node.h"

namespace konto {
namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// Nodes from a pool of their own, as the list makes them, alive while the
// index refers to them.
class Nodes {
 public:
  Nodes() = default;
  Nodes(const Nodes&) = delete;
  Nodes& operator=(const Nodes&) = delete;
  ~Nodes() {
    for (AccountNode* node : made) {
      pool.destroy(node);
    }
  }

  AccountNode* make(std::int32_t number) {
    AccountNode* node = pool.create();
    node->emplaceAccount("N", number);
    made.push_back(node);
    return node;
  }
  const NodePool& getPool() const { return pool; }

 private:
  NodePool pool;
  std::vector<AccountNode*> made;
};

std::int32_t numberOf(const AccountNode* node) {
  return node->account().getNumber();
}

// The table holds the number and leads to that node.
::testing::AssertionResult holds(const NumberTable& table, const AccountNode* node) {
  const NumberTable::Slot* slot = table.find(numberOf(node));
  if (slot == nullptr) {
    return ::testing::AssertionFailure() << numberOf(node) << " is missing";
  }
  if (table.newestOf(*slot) != node || slot->shared()) {
    return ::testing::AssertionFailure() << numberOf(node) << " leads elsewhere";
  }
  return ::testing::AssertionSuccess();
}

// Numbers that the table places side by side or piles onto one place while
// it goes by the low bits, and numbers that it must hash: multiples of a
// large power of two all seek one place, until a probe run gets so long
// that the table switches to hashing with one number on its way.
struct Pattern {
  const char* name;
  std::function<std::int32_t(int)> number;
  int count;
};

const Pattern kPatterns[] = {
    {"consecutive", [](int i) { return 10'000'000 + i; }, 5'000},
    {"consecutive across zero", [](int i) { return i - 2'500; }, 5'000},
    {"multiples of 2^20", [](int i) { return i << 20; }, 2'000},
    {"multiples of 2^16, negative", [](int i) { return -(i << 16); }, 2'000},
    // 1, 0, 16 and so on: each third number finds its place taken by one
    // nearer its own home and must push that one along.
    {"a run pushing the next home's number along",
     [](int i) {
       constexpr std::int32_t kOffsets[] = {1, 0, 16};
       return (i / 3) * 64 + kOffsets[i % 3];
     },
     3'000},
    {"the two ends of the range",
     [](int i) { return i % 2 == 0 ? kLowest + i / 2 : kHighest - i / 2; }, 2'000},
    {"scattered",
     [](int i) {
       return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * 2'654'435'761u);
     },
     5'000},
};

// Grows through every size, then loses every other number and then the rest;
// after each step every number it holds is found, and none it lost.
TEST(NumberTable, GrowsAndShrinksOverEveryPattern) {
  for (const Pattern& pattern : kPatterns) {
    SCOPED_TRACE(pattern.name);
    Nodes nodes;
    NumberTable table(nodes.getPool());
    std::vector<AccountNode*> added;
    for (int i = 0; i < pattern.count; ++i) {
      AccountNode* node = nodes.make(pattern.number(i));
      ASSERT_EQ(table.find(numberOf(node)), nullptr) << numberOf(node);
      table.addOrFind(node);
      added.push_back(node);
    }
    for (const AccountNode* node : added) {
      ASSERT_TRUE(holds(table, node));
    }
    for (std::size_t i = 0; i < added.size(); i += 2) {
      NumberTable::Slot* slot = table.find(numberOf(added[i]));
      ASSERT_NE(slot, nullptr);
      table.erase(slot);
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
      if (i % 2 == 0) {
        ASSERT_EQ(table.find(numberOf(added[i])), nullptr) << numberOf(added[i]);
      } else {
        ASSERT_TRUE(holds(table, added[i]));
      }
    }
    for (std::size_t i = 1; i < added.size(); i += 2) {
      table.erase(table.find(numberOf(added[i])));
    }
    for (const AccountNode* node : added) {
      ASSERT_EQ(table.find(numberOf(node)), nullptr) << numberOf(node);
    }
  }
}

// Adding goes on from where the search stopped, through growing and the
// switch to hashing; a number held already is found instead, and adding it
// again leaves the table as it was: one erase takes each number out.
TEST(NumberTable, AddOrFindAddsEachNumberOnce) {
  for (const Pattern& pattern : kPatterns) {
    SCOPED_TRACE(pattern.name);
    Nodes nodes;
    NumberTable table(nodes.getPool());
    std::vector<AccountNode*> added;
    for (int i = 0; i < pattern.count; ++i) {
      added.push_back(nodes.make(pattern.number(i)));
      ASSERT_EQ(table.addOrFind(added.back()), nullptr) << numberOf(added.back());
    }
    for (const AccountNode* node : added) {
      ASSERT_TRUE(holds(table, node));
      NumberTable::Slot* slot = table.addOrFind(nodes.make(numberOf(node)));
      ASSERT_NE(slot, nullptr) << numberOf(node);
      ASSERT_EQ(table.newestOf(*slot), node) << numberOf(node);
    }
    for (const AccountNode* node : added) {
      table.erase(table.find(numberOf(node)));
      ASSERT_EQ(table.find(numberOf(node)), nullptr) << numberOf(node);
    }
  }
}

// A fresh table of 16 slots places by the low four bits. Each case fills one
// probe run, erases one number and expects the run closed up behind it: the
// numbers after the gap move back up to the first free slot or the first
// number at its own home, wrapping around the table's end.
TEST(NumberTable, EraseShiftsTheRunBack) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> numbers;
    std::int32_t erased;
  };
  const Case cases[] = {
      {"run of one home", {0, 16, 32, 48}, 0},
      {"middle of one home", {0, 16, 32, 48}, 16},
      {"last of a run", {0, 16, 32, 48}, 48},
      {"homes pushed along", {0, 16, 1, 2, 3}, 0},
      {"stops at a number at its home", {0, 16, 2, 18, 3}, 16},
      {"wraps around the end", {15, 31, 47, 0, 1}, 15},
      {"from the start after a wrap", {14, 30, 46, 0, 1}, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nodes nodes;
    NumberTable table(nodes.getPool());
    std::vector<AccountNode*> added;
    for (std::int32_t number : c.numbers) {
      added.push_back(nodes.make(number));
      table.addOrFind(added.back());
    }
    NumberTable::Slot* slot = table.find(c.erased);
    ASSERT_NE(slot, nullptr);
    table.erase(slot);
    EXPECT_EQ(table.find(c.erased), nullptr);
    for (const AccountNode* node : added) {
      if (numberOf(node) != c.erased) {
        EXPECT_TRUE(holds(table, node));
      }
    }
    // The erased number may come back, and the others still are there.
    table.addOrFind(nodes.make(c.erased));
    for (const AccountNode* node : added) {
      EXPECT_NE(table.find(numberOf(node)), nullptr) << numberOf(node);
    }
  }
}

// The ring: each member leads to the next newer one and the newest back to
// the oldest, which is therefore one step from the newest at any size.
TEST(SharedNumbers, TakesTheOldestUntilOneIsLeft) {
  Nodes nodes;
  AccountNode* a = nodes.make(7);
  AccountNode* b = nodes.make(7);
  AccountNode* c = nodes.make(7);
  AccountNode* d = nodes.make(7);
  SharedNumbers ring;
  ring.join(a, b, false);
  EXPECT_EQ(ring.oldest(b), a);
  ring.join(b, c, true);
  EXPECT_EQ(ring.oldest(c), a);

  bool alone = true;
  EXPECT_EQ(ring.takeOldest(c, alone), a);
  EXPECT_FALSE(alone);
  EXPECT_EQ(ring.oldest(c), b);
  // A newer one joins between the newest and the oldest.
  ring.join(c, d, true);
  EXPECT_EQ(ring.oldest(d), b);
  EXPECT_EQ(ring.takeOldest(d, alone), b);
  EXPECT_FALSE(alone);
  EXPECT_EQ(ring.takeOldest(d, alone), c);
  EXPECT_TRUE(alone);

  // The last one no longer belongs to a ring and can start a new one.
  ring.join(d, a, false);
  EXPECT_EQ(ring.oldest(a), d);
  EXPECT_EQ(ring.takeOldest(a, alone), d);
  EXPECT_TRUE(alone);
}

// For each number the index hands out the nodes in the order they were
// added, whatever other numbers come and go between them.
TEST(AccountIndex, HandsOutTheOldestOfEqualNumbersFirst) {
  Nodes nodes;
  AccountIndex index(nodes.getPool());
  EXPECT_EQ(index.oldest(5), nullptr);
  EXPECT_EQ(index.takeOldest(5), nullptr);

  AccountNode* first5 = nodes.make(5);
  AccountNode* only9 = nodes.make(9);
  AccountNode* second5 = nodes.make(5);
  AccountNode* third5 = nodes.make(5);
  for (AccountNode* node : {first5, only9, second5, third5}) {
    index.add(node);
  }
  EXPECT_EQ(index.oldest(5), first5);
  EXPECT_EQ(index.oldest(9), only9);

  EXPECT_EQ(index.takeOldest(5), first5);
  EXPECT_EQ(index.oldest(5), second5);
  EXPECT_EQ(index.takeOldest(9), only9);
  EXPECT_EQ(index.oldest(9), nullptr);

  AccountNode* fourth5 = nodes.make(5);
  index.add(fourth5);
  EXPECT_EQ(index.takeOldest(5), second5);
  EXPECT_EQ(index.takeOldest(5), third5);
  // Alone again: the number is kept as an unshared one.
  EXPECT_EQ(index.oldest(5), fourth5);
  AccountNode* fifth5 = nodes.make(5);
  index.add(fifth5);
  EXPECT_EQ(index.takeOldest(5), fourth5);
  EXPECT_EQ(index.takeOldest(5), fifth5);
  EXPECT_EQ(index.takeOldest(5), nullptr);
  EXPECT_EQ(index.oldest(5), nullptr);
}

// Random adds and takes against an ordered model: a multimap keeps equal
// keys in the order they were inserted, so its first of a number is the
// oldest. Numbers come from a narrow range, so that many are shared, and
// from patterns that drive the table to hashing; each case is seeded.
TEST(AccountIndex, AgreesWithAnOrderedModel) {
  struct Case {
    const char* name;
    std::uint32_t seed;
    int steps;
    int addPercent;
    std::function<std::int32_t(std::mt19937&)> number;
  };
  const Case cases[] = {
      {"few numbers, much sharing", 1, 20'000, 60,
       [](std::mt19937& random) { return std::uniform_int_distribution<int>(-20, 20)(random); }},
      {"some sharing, growing", 2, 40'000, 70,
       [](std::mt19937& random) { return std::uniform_int_distribution<int>(0, 3'000)(random); }},
      {"multiples of 2^24", 3, 20'000, 65,
       [](std::mt19937& random) {
         return std::uniform_int_distribution<int>(-127, 127)(random) * (1 << 24);
       }},
      {"the whole range", 4, 40'000, 75,
       [](std::mt19937& random) {
         return std::uniform_int_distribution<std::int32_t>(kLowest, kHighest)(random);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<int> percent(0, 99);
    Nodes nodes;
    AccountIndex index(nodes.getPool());
    std::multimap<std::int32_t, AccountNode*> model;
    std::vector<std::int32_t> added;
    auto pickNumber = [&] {
      // Mostly a number added before, so that takes often find something.
      if (!added.empty() && percent(random) < 80) {
        return added[std::uniform_int_distribution<std::size_t>(0, added.size() - 1)(random)];
      }
      return c.number(random);
    };
    auto oldestInModel = [&](std::int32_t number) -> AccountNode* {
      const auto found = model.find(number);
      return found == model.end() ? nullptr : found->second;
    };
    for (int step = 0; step < c.steps; ++step) {
      if (percent(random) < c.addPercent) {
        AccountNode* node = nodes.make(c.number(random));
        index.add(node);
        model.emplace(numberOf(node), node);
        added.push_back(numberOf(node));
      } else {
        const std::int32_t number = pickNumber();
        AccountNode* expected = oldestInModel(number);
        ASSERT_EQ(index.takeOldest(number), expected) << number;
        if (expected != nullptr) {
          model.erase(model.find(number));
        }
      }
      const std::int32_t probe = pickNumber();
      ASSERT_EQ(index.oldest(probe), oldestInModel(probe)) << probe;
    }
    for (auto it = model.begin(); it != model.end(); it = model.upper_bound(it->first)) {
      ASSERT_EQ(index.oldest(it->first), it->second) << it->first;
    }
    // Emptied in the model's order, the index gives every node once.
    for (const auto& [number, node] : model) {
      ASSERT_EQ(index.takeOldest(number), node) << number;
    }
    for (const auto& [number, node] : model) {
      ASSERT_EQ(index.oldest(number), nullptr) << number;
    }
  }
}

}  // namespace
}  // namespace konto
