#include "core/tl_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace {

using norvex::Borrowed;
using norvex::TLCache;

// Keeps its state across uses, as the walk states do.
struct Scratch {
  static inline std::atomic<int> alive{0};
  Scratch() : serial(++created) { ++alive; }
  ~Scratch() { --alive; }
  static inline std::atomic<int> created{0};
  int serial;
  std::vector<int> data;
};

// Emptied whenever it is given back, as the reference cache is.
struct Resettable {
  std::vector<int> visited;
  int resets = 0;
  void reset_for_reuse() {
    visited.clear();
    ++resets;
  }
};

// Each test runs on a fresh thread, so that it starts with an empty cache.
template <class F>
void on_fresh_thread(F f) {
  std::thread(f).join();
}

TEST(TLCache, BorrowAgainReturnsTheSameObjectInItsState) {
  on_fresh_thread([] {
    Scratch* first = nullptr;
    {
      auto handle = TLCache<Scratch>::borrow();
      first = handle.get();
      handle->data.assign({1, 2, 3});
    }
    auto again = TLCache<Scratch>::borrow();
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again->data, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(TLCache<Scratch>::item_count(), 1u);
  });
}

TEST(TLCache, TypesThatOptInAreEmptiedOnReturn) {
  on_fresh_thread([] {
    {
      auto handle = TLCache<Resettable>::borrow();
      handle->visited.push_back(4);
    }
    auto again = TLCache<Resettable>::borrow();
    EXPECT_TRUE(again->visited.empty());
    EXPECT_EQ(again->resets, 1);
  });
}

TEST(TLCache, NestedBorrowsGetDistinctObjectsAndBothStayCached) {
  on_fresh_thread([] {
    Scratch* outer_object = nullptr;
    Scratch* inner_object = nullptr;
    {
      auto outer = TLCache<Scratch>::borrow();
      {
        auto inner = TLCache<Scratch>::borrow();
        inner_object = inner.get();
        outer_object = outer.get();
        EXPECT_NE(inner_object, outer_object);
      }
      EXPECT_EQ(TLCache<Scratch>::item_count(), 2u);
    }
    EXPECT_EQ(TLCache<Scratch>::item_count(), 2u);
    auto first = TLCache<Scratch>::borrow();
    auto second = TLCache<Scratch>::borrow();
    EXPECT_EQ(first.get(), outer_object);
    EXPECT_EQ(second.get(), inner_object);
  });
}

TEST(TLCache, EightNestedBorrowsLeaveTheFiveCreatedFirst) {
  // Return orders: innermost first, outermost first, interleaved.
  const std::vector<std::vector<int>> orders{
      {7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, {3, 7, 0, 5, 1, 6, 2, 4}};
  for (const auto& order : orders) {
    on_fresh_thread([&] {
      std::vector<std::optional<Borrowed<Scratch>>> handles;
      std::vector<Scratch*> objects;
      for (int i = 0; i < 8; ++i) {
        handles.emplace_back(TLCache<Scratch>::borrow());
        objects.push_back(handles.back()->get());
      }
      EXPECT_EQ(TLCache<Scratch>::item_count(), 8u);
      for (int i : order) {
        handles[i].reset();
      }
      EXPECT_EQ(TLCache<Scratch>::item_count(), 5u);
      std::vector<Borrowed<Scratch>> again;
      for (int i = 0; i < 5; ++i) {
        again.push_back(TLCache<Scratch>::borrow());
        EXPECT_EQ(again.back().get(), objects[i]);
      }
    });
  }
}

TEST(TLCache, GrowsPastTheFirstGroupAndShrinksBack) {
  on_fresh_thread([] {
    const int before = Scratch::alive;
    {
      std::vector<Borrowed<Scratch>> handles;
      for (int i = 0; i < 40; ++i) {
        handles.push_back(TLCache<Scratch>::borrow());
      }
      // Items never move while the pool grows.
      std::vector<Scratch*> objects;
      for (auto& h : handles) {
        objects.push_back(h.get());
      }
      std::sort(objects.begin(), objects.end());
      EXPECT_EQ(std::unique(objects.begin(), objects.end()), objects.end());
      EXPECT_EQ(Scratch::alive - before, 40);
    }
    EXPECT_EQ(TLCache<Scratch>::item_count(), 5u);
    EXPECT_EQ(Scratch::alive - before, 5);
    // Freed slots are reused.
    std::vector<Borrowed<Scratch>> handles;
    for (int i = 0; i < 12; ++i) {
      handles.push_back(TLCache<Scratch>::borrow());
    }
    EXPECT_EQ(TLCache<Scratch>::item_count(), 12u);
  });
}

TEST(TLCache, CopiedHandleReleasedOnAnotherThreadLeavesTheItemToItsOwner) {
  on_fresh_thread([] {
    std::optional<Borrowed<Resettable>> copy;
    {
      auto handle = TLCache<Resettable>::borrow();
      handle->visited.push_back(1);
      copy.emplace(handle);
    }
    // The owner's handle is gone; the copy keeps the item busy.
    auto other = TLCache<Resettable>::borrow();
    EXPECT_NE(other.get(), copy->get());
    Resettable* shared = copy->get();
    std::thread([&] { copy.reset(); }).join();
    EXPECT_EQ(TLCache<Resettable>::item_count(), 2u);
    auto reused = TLCache<Resettable>::borrow();
    EXPECT_EQ(reused.get(), shared);
    EXPECT_TRUE(reused->visited.empty());
  });
}

TEST(TLCache, HandleOutlivingItsOwnerThreadKeepsItsObject) {
  const int before = Scratch::alive;
  std::optional<Borrowed<Scratch>> survivor;
  std::thread([&] {
    auto idle = TLCache<Scratch>::borrow();
    auto kept = TLCache<Scratch>::borrow();
    kept->data.assign(1000, 7);
    survivor.emplace(std::move(kept));
  }).join();
  // The thread's end destroyed the idle item but not the one still held.
  EXPECT_EQ(Scratch::alive - before, 1);
  EXPECT_EQ((*survivor)->data.size(), 1000u);
  Borrowed<Scratch> copy = *survivor;
  survivor.reset();
  EXPECT_EQ((*copy).data[999], 7);
  copy.reset();
  EXPECT_EQ(Scratch::alive, before);
}

TEST(TLCache, OwnerEndingWhileOtherThreadsReleaseDestroysEveryItemOnce) {
  const int before = Scratch::alive;
  for (int round = 0; round < 50; ++round) {
    std::vector<Borrowed<Scratch>> handed;
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    std::thread owner([&] {
      for (int i = 0; i < 6; ++i) {
        handed.push_back(TLCache<Scratch>::borrow());
      }
      ready = true;
      while (!go) {
      }
    });
    while (!ready) {
      std::this_thread::yield();
    }
    std::thread releaser([&] {
      go = true;
      handed.clear();
    });
    owner.join();
    releaser.join();
  }
  EXPECT_EQ(Scratch::alive, before);
}

TEST(TLCacheDeathTest, EmptyHandleEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Borrowed<Scratch> empty;
  EXPECT_EXIT((void)empty->data, testing::ExitedWithCode(1), "Postcondition failed: ptr_ != nullptr");
  auto handle = TLCache<Scratch>::borrow();
  Borrowed<Scratch> moved = std::move(handle);
  EXPECT_EXIT((void)handle->data, testing::ExitedWithCode(1), "Postcondition failed: ptr_ != nullptr");
}

}  // namespace
