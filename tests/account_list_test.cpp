// SPDX-License-Identifier: MIT
#include "accounts/account_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "list_invariants.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define KONTO_TEST_SANITIZED_HEAP 1
#endif
#endif
#if !defined(KONTO_TEST_SANITIZED_HEAP) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace konto {
namespace {

void add(AccountList& list, const char* name, std::int32_t number) {
  list.insert(Account(name, number));
}

// The accounts from the oldest to the newest, after checking that the
// list's links and its anchor are well formed.
std::vector<const Account*> accounts(const AccountList& list) {
  EXPECT_EQ(testing::listFault(list), "");
  std::vector<const Account*> result;
  for (const AccountNode* n = list.getFirst(); n != nullptr; n = list.newer(n)) {
    if (n->hasAccount()) {
      result.push_back(&n->account());
    }
  }
  return result;
}

std::vector<std::string> names(const AccountList& list) {
  std::vector<std::string> result;
  for (const Account* a : accounts(list)) {
    result.push_back(a->getName());
  }
  return result;
}

using Names = std::vector<std::string>;

TEST(AccountList, NewListIsOneEmptyAnchor) {
  AccountList list;
  EXPECT_EQ(list.getFirst(), list.getLast());
  EXPECT_EQ(list.find(1), nullptr);
  EXPECT_EQ(list.getCursor(), nullptr);
  EXPECT_FALSE(list.remove(1));
  EXPECT_EQ(list.getCursor(), list.getFirst());
  EXPECT_EQ(names(list), Names{});
}

TEST(AccountList, FirstAccountGoesIntoTheAnchor) {
  AccountList list;
  const AccountNode* anchor = list.getFirst();
  EXPECT_EQ(list.insert(Account("A", 1)), anchor);
  EXPECT_EQ(list.getFirst(), anchor);
  EXPECT_EQ(list.getLast(), anchor);
  EXPECT_EQ(list.getCursor(), anchor);
}

TEST(AccountList, RemoveFromEveryPosition) {
  AccountList list;
  add(list, "A", 1);
  add(list, "B", 2);
  add(list, "K", 3);
  add(list, "L", 4);
  EXPECT_TRUE(list.remove(2));  // from the middle
  EXPECT_EQ(names(list), (Names{"A", "K", "L"}));
  EXPECT_TRUE(list.remove(4));  // the newest
  EXPECT_EQ(names(list), (Names{"A", "K"}));
  EXPECT_TRUE(list.remove(1));  // the oldest
  EXPECT_EQ(names(list), (Names{"K"}));
  EXPECT_EQ(list.getFirst(), list.getLast());
  EXPECT_EQ(list.getCursor(), list.getFirst());
  EXPECT_FALSE(list.remove(9));
}

// Names too long for a string's own storage, removed from every position
// and as the last account, which stays behind in the anchor: a name whose
// memory the removal does not release is reported by the leak checker of
// the sanitizer build when the test ends.
TEST(AccountList, ClosingReleasesTheNamesWhereverTheAccountsLie) {
  const std::string longName = "Kundin mit einem langen Namen";
  ASSERT_GT(longName.size(), std::string().capacity());
  AccountList list;
  for (std::int32_t number = 1; number <= 4; ++number) {
    list.insert(longName + std::to_string(number), number);
  }
  for (const std::int32_t number : {2, 4, 1, 3}) {  // middle, newest, oldest, the last
    EXPECT_TRUE(list.remove(number)) << number;
  }
  EXPECT_EQ(names(list), Names{});
  list.insert(longName, 5);  // into the anchor again, released by the list
}

// The bytes the program has taken from the heap, where the test can tell:
// the sanitizers' count, or glibc's.
bool heapBytesInUse(std::size_t& bytes) {
#if defined(KONTO_TEST_SANITIZED_HEAP)
  bytes = __sanitizer_get_current_allocated_bytes();
  return true;
#elif defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  bytes = info.uordblks + info.hblkhd;
  return true;
#else
  (void)bytes;
  return false;
#endif
}

// An account opened and closed over and over leaves the list as small as
// it was: the number table counts the numbers it holds down as well as up,
// or it would grow as if it held every number ever added.
TEST(AccountList, OpeningAndClosingOverAndOverKeepsTheListSmall) {
  constexpr int kTimes = 1'000'000;
  AccountList list;
  add(list, "A", 1);
  std::size_t before = 0;
  if (!heapBytesInUse(before)) {
    GTEST_SKIP() << "this build cannot tell the heap's size";
  }
  for (int i = 0; i < kTimes; ++i) {
    add(list, "B", 2 + i % 7);
    ASSERT_TRUE(list.remove(2 + i % 7));
  }
  std::size_t after = 0;
  ASSERT_TRUE(heapBytesInUse(after));
  // The table of a million numbers alone would take megabytes.
  EXPECT_LT(after, before + 64 * 1024) << before << " bytes before, " << after << " after";
  EXPECT_EQ(names(list), Names{"A"});
}

TEST(AccountList, EmptiedListReusesItsAnchor) {
  AccountList list;
  add(list, "A", 1);
  add(list, "B", 2);
  EXPECT_TRUE(list.remove(2));
  EXPECT_TRUE(list.remove(1));
  EXPECT_EQ(names(list), Names{});
  const AccountNode* anchor = list.getFirst();
  add(list, "D", 4);
  EXPECT_EQ(list.getFirst(), anchor);
  EXPECT_EQ(names(list), Names{"D"});
  ASSERT_NE(list.find(4), nullptr);
  EXPECT_EQ(list.find(4)->getName(), "D");
  EXPECT_EQ(list.getCursor(), anchor);
}

TEST(AccountList, OldestOfEqualNumbersComesFirst) {
  AccountList list;
  add(list, "X", 7);
  add(list, "Y", 7);
  ASSERT_NE(list.find(7), nullptr);
  EXPECT_EQ(list.find(7)->getName(), "X");
  EXPECT_EQ(list.getCursor(), list.getFirst());
  EXPECT_TRUE(list.remove(7));
  EXPECT_EQ(names(list), Names{"Y"});
  EXPECT_TRUE(list.remove(7));
  EXPECT_FALSE(list.remove(7));
  EXPECT_EQ(names(list), Names{});
}

TEST(AccountList, FailedFindLeavesNoCursor) {
  AccountList list;
  add(list, "A", 1);
  EXPECT_EQ(list.find(2), nullptr);
  EXPECT_EQ(list.getCursor(), nullptr);
}

TEST(AccountList, EqualNumbersLeaveInTheOrderTheyCame) {
  AccountList list;
  add(list, "X", 7);
  add(list, "A", 1);
  add(list, "Y", 7);
  EXPECT_TRUE(list.remove(7));  // X
  add(list, "Z", 7);
  ASSERT_NE(list.find(7), nullptr);
  EXPECT_EQ(list.find(7)->getName(), "Y");
  EXPECT_EQ(list.getCursor()->account().getName(), "Y");
  EXPECT_TRUE(list.remove(7));  // Y
  EXPECT_EQ(names(list), (Names{"A", "Z"}));
  EXPECT_EQ(list.find(7)->getName(), "Z");
  EXPECT_EQ(list.getCursor(), list.getLast());
  EXPECT_TRUE(list.remove(1));
  EXPECT_TRUE(list.remove(7));
  EXPECT_FALSE(list.remove(7));
  EXPECT_EQ(list.find(7), nullptr);
  EXPECT_EQ(names(list), Names{});
  add(list, "W", 7);  // into the anchor, with the number known afresh
  EXPECT_EQ(list.find(7), &list.getFirst()->account());
}

// Random inserts, finds and removes, each checked against a plain vector of
// the accounts in order of creation: the result, the cursor afterwards and,
// every few steps, the whole list in both directions.
struct RandomCase {
  const char* what;
  std::int32_t lowestNumber;
  std::int32_t highestNumber;
  int insertPercent;
  int stepsPerList;          // a new list after this many steps; 0 keeps one list
  std::int32_t spacing = 1;  // numbers drawn are multiplied by this
};

TEST(AccountList, BehavesLikeAPlainListUnderRandomUse) {
  constexpr int kSteps = 20'000;
  constexpr int kStepsBetweenWalks = 97;
  constexpr int kKnownNumberPercent = 70;
  constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
  const RandomCase cases[] = {
      {"few numbers, many accounts sharing each", -3, 3, 60, 0},
      {"any numbers, a list that keeps growing", kLowest, kHighest, 70, 0},
      {"any numbers, a short list that keeps changing", kLowest, kHighest, 50, 0},
      {"numbers close together", 0, 5'000, 55, 0},
      // Small lists fill their first index tables almost to the limit.
      {"many small lists, any numbers", kLowest, kHighest, 75, 24},
      {"many small lists, neighbouring numbers", 0, 63, 75, 24},
      // Numbers that share their low bits pile up in the index until it
      // switches to hashing, in the middle of the run.
      {"numbers a large power of two apart", 0, 30'000, 70, 0, 1 << 16},
      {"numbers in order across the top of the range", kHighest - 8'000, kHighest, 70, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int32_t> drawNumber(c.lowestNumber, c.highestNumber);
    auto anyNumber = [&](std::mt19937& r) { return drawNumber(r) * c.spacing; };
    std::uniform_int_distribution<int> percent(0, 99);
    auto list = std::make_unique<AccountList>();
    std::vector<const Account*> model;
    auto pickNumber = [&] {
      if (!model.empty() && percent(random) < kKnownNumberPercent) {
        std::uniform_int_distribution<std::size_t> at(0, model.size() - 1);
        return model[at(random)]->getNumber();
      }
      return anyNumber(random);
    };
    auto oldestInModel = [&](std::int32_t number) {
      return std::find_if(model.begin(), model.end(),
                          [number](const Account* a) { return a->getNumber() == number; });
    };
    for (int step = 0; step < kSteps; ++step) {
      if (c.stepsPerList > 0 && step % c.stepsPerList == 0) {
        ASSERT_EQ(accounts(*list), model);
        list = std::make_unique<AccountList>();
        model.clear();
      }
      const int roll = percent(random);
      if (roll < c.insertPercent) {
        const AccountNode* cursorBefore = list->getCursor();
        const std::int32_t number = anyNumber(random);
        const AccountNode* added = list->insert(Account("N", number));
        ASSERT_TRUE(added->hasAccount());
        ASSERT_EQ(added->account().getNumber(), number);
        model.push_back(&added->account());
        ASSERT_EQ(list->getCursor(), cursorBefore);
      } else if (roll < c.insertPercent + (100 - c.insertPercent) / 2) {
        const std::int32_t number = pickNumber();
        const auto expected = oldestInModel(number);
        const Account* found = list->find(number);
        if (expected == model.end()) {
          ASSERT_EQ(found, nullptr) << number;
          ASSERT_EQ(list->getCursor(), nullptr);
        } else {
          ASSERT_EQ(found, *expected) << number;
          ASSERT_EQ(&list->getCursor()->account(), *expected);
        }
      } else {
        const std::int32_t number = pickNumber();
        const auto expected = oldestInModel(number);
        ASSERT_EQ(list->remove(number), expected != model.end()) << number;
        if (expected != model.end()) {
          model.erase(expected);
        }
        ASSERT_EQ(list->getCursor(), list->getFirst());
      }
      if (step % kStepsBetweenWalks == 0) {
        ASSERT_EQ(accounts(*list), model);
      }
    }
    EXPECT_EQ(accounts(*list), model);
  }
}

// Numbers that share many low bits would all seek the same few places in an
// index that went by the low bits alone; opening, finding and closing them
// must stay about as quick as for any other numbers.
TEST(AccountList, NumbersSharingTheirLowBitsStayQuick) {
  constexpr int kAccounts = 200'000;
  constexpr int kSpacing = 1 << 13;
  constexpr auto kWithin = std::chrono::seconds(10);
  const auto start = std::chrono::steady_clock::now();
  AccountList list;
  for (int i = 0; i < kAccounts; ++i) {
    add(list, "N", i * kSpacing);
  }
  for (int i = 0; i < kAccounts; ++i) {
    ASSERT_NE(list.find(i * kSpacing), nullptr);
    ASSERT_EQ(list.find(i * kSpacing + 1), nullptr);
  }
  for (int i = kAccounts - 1; i >= 0; --i) {
    ASSERT_TRUE(list.remove(i * kSpacing));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWithin);
  EXPECT_EQ(names(list), Names{});
}

TEST(AccountList, ReleasingAMillionAccountsDoesNotRecurse) {
  auto list = std::make_unique<AccountList>();
  for (int i = 0; i < 1'000'000; ++i) {
    add(*list, "N", i);
  }
  list.reset();  // a recursive release would overflow the stack here
  SUCCEED();
}

}  // namespace
}  // namespace konto
