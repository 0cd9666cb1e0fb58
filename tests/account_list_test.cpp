#include "accounts/account_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace konto {
namespace {

void add(AccountList& list, const char* name, std::int32_t number) {
  list.insert(std::make_unique<Account>(name, number));
}

// The holders' names from the oldest to the newest; checks on the way that
// the backward walk gives the same nodes in reverse and the anchor rule.
std::vector<std::string> names(const AccountList& list) {
  std::vector<const AccountNode*> forward;
  for (const AccountNode* n = list.getFirst(); n != nullptr; n = n->newer.get()) {
    forward.push_back(n);
  }
  std::vector<const AccountNode*> backward;
  for (const AccountNode* n = list.getLast(); n != nullptr; n = n->older) {
    backward.insert(backward.begin(), n);
  }
  EXPECT_EQ(forward, backward);
  EXPECT_FALSE(forward.empty());
  EXPECT_EQ(forward.back(), list.getLast());
  std::vector<std::string> result;
  for (const AccountNode* n : forward) {
    if (n->account) {
      result.push_back(n->account->getName());
    } else {
      EXPECT_EQ(forward.size(), 1u) << "only the anchor of an empty list has no account";
    }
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
  EXPECT_EQ(list.insert(std::make_unique<Account>("A", 1)), anchor);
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
