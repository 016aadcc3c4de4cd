#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/lock_free_pool.hpp"
#include "core/lock_free_stack.hpp"

namespace {

using norvex::LockFreePool;
using norvex::detail::BasicNode;
using norvex::detail::LockFreeStackStorage;

TEST(LockFreeStack, PopsInReverseOrderAndCountsSize) {
  LockFreeStackStorage stack;
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(stack.size(), 0u);
  BasicNode nodes[3];
  for (auto& node : nodes) {
    stack.push(&node);
  }
  EXPECT_EQ(stack.size(), 3u);
  EXPECT_EQ(stack.pop(), &nodes[2]);
  EXPECT_EQ(stack.pop(), &nodes[1]);
  EXPECT_EQ(stack.pop(), &nodes[0]);
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(stack.size(), 0u);
}

TEST(LockFreeStack, MoveTakesTheNodesAndKeepsTheCapacity) {
  LockFreeStackStorage source(7);
  BasicNode nodes[2];
  source.push(&nodes[0]);
  source.push(&nodes[1]);
  LockFreeStackStorage target(std::move(source));
  EXPECT_EQ(target.capacity(), 7u);
  EXPECT_EQ(target.size(), 2u);
  EXPECT_EQ(source.size(), 0u);
  EXPECT_EQ(source.pop(), nullptr);
  EXPECT_EQ(target.pop(), &nodes[1]);
  EXPECT_EQ(target.pop(), &nodes[0]);
}

TEST(LockFreeStack, ConcurrentPushAndPopHandEachNodeToOneOwner) {
  // Every node carries an owner flag; a node handed to two threads at once would trip it.
  struct Flagged : BasicNode {
    std::atomic<int> owners{0};
  };
  LockFreeStackStorage stack;
  std::vector<Flagged> nodes(64);
  for (auto& node : nodes) {
    stack.push(&node);
  }
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50000; ++i) {
        auto* node = static_cast<Flagged*>(stack.pop());
        if (node == nullptr) {
          continue;
        }
        if (node->owners.fetch_add(1) != 0) {
          shared = true;
        }
        node->owners.fetch_sub(1);
        stack.push(node);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_FALSE(shared);
  EXPECT_EQ(stack.size(), nodes.size());
  std::size_t popped = 0;
  while (stack.pop() != nullptr) {
    ++popped;
  }
  EXPECT_EQ(popped, nodes.size());
}

struct Tracked {
  static inline std::atomic<int> alive{0};
  Tracked() { ++alive; }
  ~Tracked() { --alive; }
  std::atomic<int> users{0};
  int value = 0;
};

TEST(LockFreePool, ReusesGivenBackObjects) {
  LockFreePool<Tracked> pool(4);
  Tracked* first = nullptr;
  {
    auto handle = pool.borrow();
    first = handle.get();
    handle->value = 11;
  }
  EXPECT_EQ(pool.size(), 1u);
  auto again = pool.borrow();
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(again->value, 11);
  EXPECT_EQ(pool.size(), 0u);
}

TEST(LockFreePool, KeepsAtMostItsCapacity) {
  const int before = Tracked::alive;
  {
    LockFreePool<Tracked> pool(4);
    std::vector<LockFreePool<Tracked>::Handle> handles;
    for (int i = 0; i < 5; ++i) {
      handles.push_back(pool.borrow());
    }
    EXPECT_EQ(Tracked::alive - before, 5);
    std::vector<bool> kept;
    for (auto& handle : handles) {
      kept.push_back(handle.give_back());
    }
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(pool.size(), 4u);
    EXPECT_EQ(Tracked::alive - before, 4);
    // A given-back handle is empty and gives nothing back twice.
    EXPECT_FALSE(handles[0]);
    EXPECT_FALSE(handles[0].give_back());
    // The spare node of the dropped object serves the next new object.
    std::vector<LockFreePool<Tracked>::Handle> again;
    for (int i = 0; i < 6; ++i) {
      again.push_back(pool.borrow());
    }
    EXPECT_EQ(Tracked::alive - before, 6);
  }
  EXPECT_EQ(Tracked::alive, before);
}

TEST(LockFreePool, HandleOutlivesItsPool) {
  const int before = Tracked::alive;
  std::optional<LockFreePool<Tracked>> pool(std::in_place, 4);
  auto handle = pool->borrow();
  auto idle = pool->borrow();
  idle.give_back();
  pool.reset();
  // The stack lives on through the handle: giving back still works.
  EXPECT_EQ(Tracked::alive - before, 2);
  EXPECT_TRUE(handle.give_back());
  EXPECT_EQ(Tracked::alive, before);
}

TEST(LockFreePool, FactoryMakesObjectsAndItsFailureLeavesThePoolUnchanged) {
  int made = 0;
  bool fail = false;
  LockFreePool<Tracked> pool(2, [&](norvex::LockFreeStack<Tracked>& stack) {
    if (fail) {
      throw std::runtime_error("no more");
    }
    auto* object = stack.create_object();
    object->value = ++made;
    return object;
  });
  {
    auto a = pool.borrow();
    EXPECT_EQ(a->value, 1);
  }
  fail = true;
  {
    auto reused = pool.borrow();
    EXPECT_EQ(reused->value, 1);
    EXPECT_THROW((void)pool.borrow(), std::runtime_error);
  }
  EXPECT_EQ(pool.size(), 1u);
}

TEST(LockFreePool, ConcurrentBorrowersNeverShareAnObject) {
  const int before = Tracked::alive;
  {
    LockFreePool<Tracked> pool(2);
    std::atomic<bool> shared{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 20000; ++i) {
          auto handle = pool.borrow();
          if (handle->users.fetch_add(1) != 0) {
            shared = true;
          }
          ++handle->value;
          handle->users.fetch_sub(1);
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    EXPECT_FALSE(shared);
    // Concurrent give-backs may overshoot the capacity by one per other thread.
    EXPECT_LE(pool.size(), 2u + 3u);
  }
  EXPECT_EQ(Tracked::alive, before);
}

TEST(LockFreeStackDeathTest, PushingNullEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LockFreeStackStorage stack;
  EXPECT_EXIT(stack.push(nullptr), testing::ExitedWithCode(1), "Precondition failed: node != nullptr");
}

}  // namespace
