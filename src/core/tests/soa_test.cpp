#include "core/soa.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

using norvex::SOA;

// Counts the bytes it hands out and takes back.
class CountingResource : public std::pmr::memory_resource {
 public:
  std::size_t outstanding = 0;
  int allocations = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    outstanding += bytes;
    ++allocations;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    outstanding -= bytes;
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

template <class... T>
std::vector<std::tuple<T...>> rows(const SOA<T...>& table) {
  std::vector<std::tuple<T...>> out;
  for (auto row : table) {
    out.emplace_back(row);
  }
  return out;
}

using Table = SOA<char, std::string>;
using Rows = std::vector<std::tuple<char, std::string>>;

TEST(SOA, FreshHandleIsEmptyAndOneWord) {
  static_assert(sizeof(Table) == sizeof(void*));
  const Table table;
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.capacity(), 0u);
  EXPECT_TRUE(table.empty());
  EXPECT_TRUE(table.column<0>().empty());
  EXPECT_EQ(table.get_allocator().resource(), std::pmr::get_default_resource());
  EXPECT_EQ(table.begin(), table.end());
}

TEST(SOA, PushBackGrowsInPowersOfTwo) {
  CountingResource resource;
  Table table;
  std::vector<std::uint64_t> capacities;
  for (int i = 0; i < 9; ++i) {
    table.push_back(static_cast<char>('a' + i), std::string(i, 'x'), &resource);
    capacities.push_back(table.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::uint64_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(table.get_allocator().resource(), &resource);
  EXPECT_EQ(table.column<0>().size(), 9u);
  EXPECT_EQ(std::string(table.column<0>().begin(), table.column<0>().end()), "abcdefghi");
  EXPECT_EQ(table.column<1>()[8], "xxxxxxxx");
  // The second column is aligned for its type after the one-byte column.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.column<1>().data()) % alignof(std::string), 0u);
  table = Table();
  EXPECT_EQ(resource.outstanding, 0u);
}

TEST(SOA, ReallocKeepsTheResourceAndTruncates) {
  CountingResource resource;
  {
    Table table(4, &resource);
    for (char c : std::string("abcd")) {
      table.push_back(c, std::string(1, c));
    }
    table.realloc(2);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.capacity(), 2u);
    EXPECT_EQ(table.get_allocator().resource(), &resource);
    EXPECT_EQ(rows(table), (Rows{{'a', "a"}, {'b', "b"}}));
    CountingResource other;
    table.reserve(8, &other);
    EXPECT_EQ(table.get_allocator().resource(), &other);
    EXPECT_EQ(rows(table), (Rows{{'a', "a"}, {'b', "b"}}));
    EXPECT_EQ(resource.outstanding, 0u);
    table.shrink_to_fit();
    EXPECT_EQ(table.capacity(), 2u);
    table = Table();
    EXPECT_EQ(other.outstanding, 0u);
  }
  EXPECT_EQ(resource.outstanding, 0u);
}

TEST(SOA, InsertAndExtractKeepTheOrder) {
  Table table;
  table.push_back('a', "a");
  table.push_back('b', "b");
  table.insert_at(0, 'r', "r");
  EXPECT_EQ(rows(table), (Rows{{'r', "r"}, {'a', "a"}, {'b', "b"}}));
  table.insert_at(3, 'z', "z");
  table.insert_at(2, 'm', "m");
  EXPECT_EQ(rows(table), (Rows{{'r', "r"}, {'a', "a"}, {'m', "m"}, {'b', "b"}, {'z', "z"}}));
  EXPECT_EQ(table.extract_at(0), std::make_tuple('r', std::string("r")));
  EXPECT_EQ(table.extract_at(1), std::make_tuple('m', std::string("m")));
  table.erase_at(2);
  EXPECT_EQ(rows(table), (Rows{{'a', "a"}, {'b', "b"}}));
}

TEST(SOA, ResizeFillsNewRowsWithTheColumnValues) {
  SOA<int, int> tasks;
  tasks.resize(0, 1, 2);
  EXPECT_EQ(tasks.capacity(), 0u);
  tasks.resize(5, 7, 9);
  EXPECT_EQ(tasks.size(), 5u);
  EXPECT_EQ(tasks.capacity(), 8u);
  for (auto [first, second] : tasks) {
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 9);
  }
  tasks.resize(2, 0, 0);
  EXPECT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks.capacity(), 8u);
}

TEST(SOA, ReservePowerOfTwoAndClear) {
  SOA<int> table;
  table.reserve_power_of_two(0);
  EXPECT_EQ(table.capacity(), 1u);
  table.reserve_power_of_two(5);
  EXPECT_EQ(table.capacity(), 8u);
  table.reserve_power_of_two(3);
  EXPECT_EQ(table.capacity(), 8u);
  table.push_back(1);
  table.push_back(2);
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.capacity(), 8u);
}

TEST(SOA, RowsAreDestroyedExactlyOnce) {
  auto token = std::make_shared<int>(0);
  {
    SOA<std::shared_ptr<int>, int> table;
    for (int i = 0; i < 5; ++i) {
      table.push_back(token, i);
    }
    EXPECT_EQ(token.use_count(), 6);
    table.realloc(3);
    EXPECT_EQ(token.use_count(), 4);
    auto [extracted, index] = table.extract_at(1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(token.use_count(), 4);
    extracted.reset();
    EXPECT_EQ(token.use_count(), 3);
    table.resize(6, token, 0);
    EXPECT_EQ(token.use_count(), 7);
  }
  EXPECT_EQ(token.use_count(), 1);
}

TEST(SOA, IndexedAccessWritesThroughToTheColumns) {
  Table table;
  table.push_back('a', "one");
  std::get<1>(table[0]) = "changed";
  EXPECT_EQ(table.column<1>()[0], "changed");
  auto it = table.begin();
  std::get<0>(*it) = 'q';
  EXPECT_EQ(table.column<0>()[0], 'q');
}

TEST(SOADeathTest, OutOfRangeAndEmptyReallocEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Table table;
  table.push_back('a', "a");
  table.push_back('b', "b");
  table.push_back('c', "c");
  EXPECT_EXIT((void)table.extract_at(3), testing::ExitedWithCode(1),
              "Precondition failed: i < sz: Index 3 is out of bounds for size 3");
  EXPECT_EXIT((void)table[5], testing::ExitedWithCode(1), "Index 5 is out of bounds for size 3");
  Table empty;
  EXPECT_EXIT(empty.shrink_to_fit(), testing::ExitedWithCode(1), "Precondition failed: cap > 0");
  EXPECT_EXIT((void)empty.extract_at(0), testing::ExitedWithCode(1), "Index 0 is out of bounds for size 0");
}

}  // namespace
