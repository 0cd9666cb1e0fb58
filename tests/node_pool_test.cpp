// SPDX-License-Identifier: MIT
#include "accounts/node_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define KONTO_TEST_VALGRIND 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KONTO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KONTO_TEST_ASAN 1
#endif
#endif

namespace konto {
namespace {

// Nodes over several blocks, with names long enough to own memory of their
// own; each reference leads back to its node. Half of them are given back,
// and one is taken again with its reference.
TEST(NodePool, HandsOutDistinctEmptyNodesAndReusesTheLastGivenBack) {
  NodePool pool;
  std::vector<AccountNode*> nodes;
  std::vector<AccountNode::Ref> refs;
  std::set<const AccountNode*> seen;
  for (int i = 0; i < 40'000; ++i) {
    AccountNode* node = pool.create();
    ASSERT_FALSE(node->hasAccount());
    ASSERT_EQ(node->older, AccountNode::kNoNode);
    ASSERT_EQ(node->newer, AccountNode::kNoNode);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(node) % alignof(AccountNode), 0u);
    ASSERT_TRUE(seen.insert(node).second) << "handed out twice: node " << i;
    ASSERT_EQ(pool.at(node->ref), node) << i;
    node->emplaceAccount("Kundin mit einem langen Namen " + std::to_string(i), i);
    nodes.push_back(node);
    refs.push_back(node->ref);
  }
  for (std::size_t i = 0; i < nodes.size(); i += 2) {
    pool.destroy(nodes[i]);
  }
  for (std::size_t i = 1; i < nodes.size(); i += 2) {
    ASSERT_EQ(nodes[i]->account().getNumber(), static_cast<std::int32_t>(i));
  }
  // Given back last, taken first, and as empty as a new one.
  AccountNode* again = pool.create();
  EXPECT_EQ(again, nodes[nodes.size() - 2]);
  EXPECT_EQ(again->ref, refs[nodes.size() - 2]);
  EXPECT_EQ(pool.at(again->ref), again);
  EXPECT_FALSE(again->hasAccount());
  EXPECT_EQ(again->newer, AccountNode::kNoNode);
  pool.destroy(again);
  for (std::size_t i = 1; i < nodes.size(); i += 2) {
    pool.destroy(nodes[i]);
  }
}

// A pool whose references run out refuses the next node as the allocator
// would refuse memory, and goes on with the slots given back.
TEST(NodePool, RefusesANodeBeyondItsReferencesAndTakesGivenBackOnesStill) {
  constexpr AccountNode::Ref kLimit = 100;  // within the second block
  NodePool pool(kLimit);
  std::vector<AccountNode*> nodes;
  for (AccountNode::Ref i = 0; i < kLimit; ++i) {
    nodes.push_back(pool.create());
    ASSERT_EQ(nodes.back()->ref, i);
  }
  EXPECT_THROW(pool.create(), std::bad_alloc);
  pool.destroy(nodes[7]);
  nodes[7] = pool.create();
  EXPECT_EQ(nodes[7]->ref, 7u);
  EXPECT_THROW(pool.create(), std::bad_alloc);
  for (AccountNode* node : nodes) {
    pool.destroy(node);
  }
}

// The checkers see each slot as a block: giving one back twice, or reading
// an account after its node went back, is reported as a double free or a
// use after free would be.
TEST(NodePool, TheCheckersCatchADoubleFreeAndAUseAfterFree) {
#if defined(KONTO_TEST_ASAN)
  EXPECT_DEATH(
      {
        NodePool pool;
        AccountNode* node = pool.create();
        node->emplaceAccount("Anna", 1);
        pool.destroy(node);
        pool.destroy(node);
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        NodePool pool;
        AccountNode* node = pool.create();
        node->emplaceAccount("Anna", 1);
        pool.destroy(node);
        std::printf("%d\n", node->account().getNumber());
      },
      "use-after-poison");
#elif defined(KONTO_TEST_VALGRIND)
  if (!RUNNING_ON_VALGRIND) {
    GTEST_SKIP() << "shown under valgrind and AddressSanitizer only";
  }
  NodePool pool;
  AccountNode* node = pool.create();
  node->emplaceAccount("Anna", 1);
  pool.destroy(node);
  const unsigned beforeUse = VALGRIND_COUNT_ERRORS;
  volatile std::int32_t number = node->account().getNumber();
  (void)number;
  const unsigned beforeSecondFree = VALGRIND_COUNT_ERRORS;
  EXPECT_GT(beforeSecondFree, beforeUse) << "reading a given-back node went unnoticed";
  pool.destroy(node);
  EXPECT_GT(VALGRIND_COUNT_ERRORS, beforeSecondFree) << "giving a node back twice went unnoticed";
#else
  GTEST_SKIP() << "shown under valgrind and AddressSanitizer only";
#endif
}

}  // namespace
}  // namespace konto
