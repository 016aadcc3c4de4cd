#include "core/concurrent_flat_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/container_hash/hash.hpp>
#include <memory>
#include <memory_resource>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace norvex {
namespace {

using Counts = ConcurrentFlatMap<int, int>;

TEST(ConcurrentFlatMap, InsertionsReportWhetherTheKeyWasNew) {
  Counts map;
  EXPECT_TRUE(map.emplace(1, 10));
  EXPECT_FALSE(map.emplace(1, 11));
  EXPECT_TRUE(map.insert({2, 20}));
  EXPECT_FALSE(map.insert({2, 21}));
  EXPECT_TRUE(map.try_emplace(3, 30));
  EXPECT_FALSE(map.try_emplace(3, 31));
  EXPECT_FALSE(map.insert_or_assign(3, 32));
  EXPECT_TRUE(map.insert_or_assign(4, 40));
  EXPECT_EQ(map.size(), 4u);

  std::vector<std::pair<int, int>> seen;
  EXPECT_EQ(map.cvisit_all([&](const auto& element) { seen.emplace_back(element.first, element.second); }),
            4u);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 32}, {4, 40}}));
}

TEST(ConcurrentFlatMap, VisitorsSeeOnlyPresentKeysAndMayChangeTheValue) {
  Counts map;
  map.emplace(1, 1);
  EXPECT_EQ(map.visit(1, [](auto& element) { element.second += 5; }), 1u);
  EXPECT_EQ(map.visit(2, [](auto&) { FAIL() << "absent key visited"; }), 0u);
  int value = 0;
  EXPECT_EQ(map.cvisit(1, [&](const auto& element) { value = element.second; }), 1u);
  EXPECT_EQ(value, 6);
  const Counts& constant = map;
  EXPECT_EQ(constant.visit(1, [&](const auto& element) { value = element.second * 2; }), 1u);
  EXPECT_EQ(value, 12);
  EXPECT_TRUE(map.contains(1));
  EXPECT_EQ(map.count(2), 0u);
}

TEST(ConcurrentFlatMap, InsertOrVisitVisitsOnlyAnExistingElement) {
  Counts map;
  int visits = 0;
  EXPECT_TRUE(map.insert_or_visit({7, 1}, [&](auto&) { ++visits; }));
  EXPECT_FALSE(map.insert_or_visit({7, 100}, [&](auto& element) {
    ++visits;
    element.second += 1;
  }));
  EXPECT_FALSE(map.insert_or_cvisit({7, 100}, [&](const auto& element) { visits += element.second; }));
  EXPECT_FALSE(map.emplace_or_visit(7, 100, [&](auto& element) { element.second *= 10; }));
  EXPECT_TRUE(map.emplace_or_cvisit(8, 3, [&](const auto&) { ++visits; }));
  EXPECT_EQ(visits, 3);
  map.cvisit(7, [](const auto& element) { EXPECT_EQ(element.second, 20); });
}

TEST(ConcurrentFlatMap, TryEmplaceOrVisitBuildsTheValueOnlyForANewKey) {
  struct Lazy {
    int* built;
    operator int() const {
      ++*built;
      return 42;
    }
  };
  Counts map;
  int built = 0;
  int visited = 0;
  EXPECT_TRUE(map.try_emplace_or_visit(1, Lazy{&built}, [&](auto&) { ++visited; }));
  EXPECT_FALSE(map.try_emplace_or_visit(1, Lazy{&built}, [&](auto& element) { visited += element.second; }));
  EXPECT_FALSE(map.try_emplace_or_cvisit(1, Lazy{&built}, [&](const auto&) { ++visited; }));
  EXPECT_EQ(built, 1);
  EXPECT_EQ(visited, 43);
}

TEST(ConcurrentFlatMap, AThrowingConstructorLeavesNoElementBehind) {
  struct Throwing {
    operator std::string() const { throw std::runtime_error("no value"); }
  };
  ConcurrentFlatMap<int, std::string> map;
  EXPECT_THROW(map.try_emplace_or_visit(1, Throwing{}, [](auto&) {}), std::runtime_error);
  EXPECT_FALSE(map.contains(1));
  EXPECT_EQ(map.size(), 0u);
  // A visitor that throws leaves the element and releases the shard.
  map.emplace(1, "one");
  EXPECT_THROW(map.visit(1, [](auto&) { throw std::runtime_error("visitor"); }), std::runtime_error);
  EXPECT_TRUE(map.emplace(2, "two"));
  EXPECT_EQ(map.size(), 2u);
}

TEST(ConcurrentFlatMap, EraseAndEraseIf) {
  ConcurrentFlatMap<int, std::unique_ptr<int>> map;
  for (int i = 0; i < 100; ++i) map.emplace(i, std::make_unique<int>(i));
  EXPECT_EQ(map.erase(5), 1u);
  EXPECT_EQ(map.erase(5), 0u);

  // The predicate may move the value out before the element goes.
  std::unique_ptr<int> taken;
  EXPECT_EQ(map.erase_if(6,
                         [&](auto& element) {
                           taken = std::move(element.second);
                           return true;
                         }),
            1u);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 6);
  EXPECT_EQ(map.erase_if(7, [](auto&) { return false; }), 0u);
  EXPECT_TRUE(map.contains(7));

  EXPECT_EQ(map.erase_if([](auto& element) { return *element.second % 2 == 0; }), 49u);
  EXPECT_EQ(map.size(), 49u);
  map.cvisit_all([](const auto& element) { EXPECT_EQ(*element.second % 2, 1); });
  map.clear();
  EXPECT_TRUE(map.empty());
}

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

TEST(ConcurrentFlatMap, TransparentKeysAndAllocatorsAreHonoured) {
  std::pmr::monotonic_buffer_resource arena;
  using Map = ConcurrentFlatMap<std::pmr::string, int, StringHash, std::equal_to<>,
                                std::pmr::polymorphic_allocator<std::pair<const std::pmr::string, int>>>;
  Map map{Map::allocator_type(&arena)};
  EXPECT_EQ(map.get_allocator().resource(), &arena);
  map.emplace(std::pmr::string("a long key that does not fit inline"), 1);
  int value = 0;
  EXPECT_EQ(map.cvisit(std::string_view("a long key that does not fit inline"),
                       [&](const auto& element) {
                         value = element.second;
                         // The stored key was built with the map's allocator.
                         EXPECT_EQ(element.first.get_allocator().resource(), &arena);
                       }),
            1u);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(map.erase(std::string_view("a long key that does not fit inline")), 1u);
}

// Threads insert, visit, erase and walk overlapping keys; every increment is kept and the final counts
// equal what a single thread would have counted.
TEST(ConcurrentFlatMapStress, ConcurrentOperationsKeepEveryUpdate) {
  constexpr int threads = 8;
  constexpr int rounds = 20000;
  constexpr int keys = 64;
  ConcurrentFlatMap<int, long> map;
  std::atomic<long> erased_total{0};
  std::atomic<bool> start{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      while (!start.load()) std::this_thread::yield();
      for (int i = 0; i < rounds; ++i) {
        const int key = static_cast<int>(random() % keys);
        switch (random() % 8) {
          case 0:
            map.erase_if(key, [&](auto& element) {
              erased_total += element.second;
              return true;
            });
            break;
          case 1:
            map.cvisit_all([](const auto& element) { EXPECT_GT(element.second, 0); });
            break;
          case 2:
            map.cvisit(key, [](const auto& element) { EXPECT_GT(element.second, 0); });
            break;
          case 3:
            map.try_emplace_or_visit(key, 1L, [](auto& element) { ++element.second; });
            break;
          default:
            map.insert_or_visit({key, 1L}, [](auto& element) { ++element.second; });
            break;
        }
      }
    });
  }
  start = true;
  for (auto& worker : workers) worker.join();

  // Each increment is either still in the map or was erased, exactly once.
  long remaining = 0;
  map.cvisit_all([&](const auto& element) { remaining += element.second; });
  long increments = 0;
  for (int t = 0; t < threads; ++t) {
    std::mt19937 random(static_cast<unsigned>(t));
    for (int i = 0; i < rounds; ++i) {
      random();
      const auto operation = random() % 8;
      increments += operation >= 3 ? 1 : 0;
    }
  }
  EXPECT_EQ(remaining + erased_total.load(), increments);
  EXPECT_LE(map.size(), static_cast<std::size_t>(keys));
}

// Writers move tokens between keys of different shards, inserting a token's new key before erasing its
// old one, so the table always holds at least `tokens` keys. A walk that holds every shard at once sees
// them all; a shard-by-shard walk can pass a new key's shard before the insertion and the old key's
// shard after the erasure, and miss the token.
TEST(ConcurrentFlatMapStress, TheLockedWalkSeesOneConsistentTable) {
  constexpr int tokens = 64;
  ConcurrentFlatMap<int, int> map;
  for (int t = 0; t < tokens; ++t) map.emplace(t, t);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      // Writer w moves the tokens t with t % 2 == w, each to the key `tokens` above its current one.
      std::vector<int> keys;
      for (int t = w; t < tokens; t += 2) keys.push_back(t);
      while (!stop.load()) {
        for (int& key : keys) {
          map.emplace(key + tokens, 0);
          map.erase(key);
          key += tokens;
        }
      }
    });
  }
  int short_views = 0;
  for (int round = 0; round < 2000; ++round) {
    std::size_t seen = 0;
    const std::size_t visited = map.cvisit_all_locked([&](const auto&) { ++seen; });
    EXPECT_EQ(visited, seen);
    if (seen < static_cast<std::size_t>(tokens)) ++short_views;
  }
  stop = true;
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(short_views, 0);
}

using Names = ConcurrentFlatSet<std::string, boost::hash<std::string>, std::equal_to<>>;

TEST(ConcurrentFlatSet, InsertVisitAndErase) {
  Names set;
  EXPECT_TRUE(set.insert("a"));
  EXPECT_FALSE(set.insert(std::string("a")));
  EXPECT_TRUE(set.emplace(3, 'b'));
  int visits = 0;
  EXPECT_FALSE(set.insert_or_visit(std::string("bbb"), [&](const std::string& element) {
    EXPECT_EQ(element, "bbb");
    ++visits;
  }));
  EXPECT_TRUE(set.insert_or_cvisit(std::string("c"), [&](const std::string&) { ++visits; }));
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(std::string("bbb")));
  EXPECT_EQ(set.cvisit(std::string("zz"), [&](const std::string&) { ++visits; }), 0u);
  EXPECT_EQ(set.visit(std::string("c"), [&](const std::string&) { ++visits; }), 1u);
  EXPECT_EQ(visits, 2);

  EXPECT_EQ(set.erase_if(std::string("a"), [](const std::string&) { return false; }), 0u);
  EXPECT_EQ(set.erase(std::string("a")), 1u);
  EXPECT_EQ(set.erase(std::string("a")), 0u);
  EXPECT_EQ(set.erase_if([](const std::string& element) { return element.size() == 3; }), 1u);
  std::vector<std::string> seen;
  EXPECT_EQ(set.cvisit_all([&](const std::string& element) { seen.push_back(element); }), 1u);
  EXPECT_EQ(set.cvisit_all_locked([&](const std::string& element) { seen.push_back(element); }), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "c"}));
  set.clear();
  EXPECT_TRUE(set.empty());
}

// Threads insert and erase overlapping keys: each key ends present exactly when its last operation
// was an insertion, whichever thread made it.
TEST(ConcurrentFlatSetStress, ConcurrentInsertsAndErasesKeepTheSetExact) {
  constexpr int threads = 8;
  constexpr int keys = 256;
  ConcurrentFlatSet<int> set;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Thread t owns the keys k with k % threads == t, and leaves the odd ones present.
      for (int round = 0; round < 200; ++round) {
        for (int k = t; k < keys; k += threads) {
          set.insert(k);
          if (round < 199 || k % 2 == 0) set.erase(k);
        }
        set.cvisit_all([&](int element) { EXPECT_LT(element, keys); });
      }
    });
  }
  for (auto& worker : workers) worker.join();
  std::vector<int> present;
  set.cvisit_all_locked([&](int element) { present.push_back(element); });
  std::sort(present.begin(), present.end());
  std::vector<int> expected;
  for (int k = 1; k < keys; k += 2) expected.push_back(k);
  EXPECT_EQ(present, expected);
}

}  // namespace
}  // namespace norvex
