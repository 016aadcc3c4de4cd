#include "core/soa.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

using norvex::testing::ContractCapture;
using norvex::testing::expect_contract_failure;

// Counts allocations so that growth and reuse of blocks can be observed.
class CountingResource : public std::pmr::memory_resource {
 public:
  int allocations = 0;
  int deallocations = 0;
  std::size_t outstanding = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    ++allocations;
    outstanding += bytes;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    ++deallocations;
    outstanding -= bytes;
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

using Rows = SOA<std::uint8_t, std::uint64_t, std::uint16_t>;

std::vector<std::uint64_t> middle(const Rows& rows) {
  auto c = rows.column<1>();
  return {c.begin(), c.end()};
}

TEST(SOA, FreshStoreIsEmpty) {
  Rows rows;
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_EQ(rows.capacity(), 0u);
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(rows.column<0>().empty());
  EXPECT_EQ(rows.column<1>().data(), nullptr);
}

TEST(SOA, GrowsToPowersOfTwo) {
  CountingResource resource;
  {
    Rows rows;
    const std::uint64_t expected_capacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (std::uint64_t i = 0; i < std::size(expected_capacity); ++i) {
      rows.push_back(std::uint8_t(i), i * 10, std::uint16_t(i), &resource);
      EXPECT_EQ(rows.capacity(), expected_capacity[i]) << i;
    }
    EXPECT_EQ(resource.allocations, 5);
    EXPECT_EQ(middle(rows), (std::vector<std::uint64_t>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(resource.deallocations, 4);
  }
  EXPECT_EQ(resource.outstanding, 0u);
}

TEST(SOA, ReserveThenGrow) {
  CountingResource resource;
  Rows rows;
  rows.reserve(3, &resource);
  EXPECT_EQ(rows.capacity(), 3u);
  for (int i = 0; i < 4; ++i) rows.push_back(1, i, 2);
  EXPECT_EQ(rows.capacity(), 4u);
  rows.reserve(2);
  EXPECT_EQ(rows.capacity(), 4u);
}

TEST(SOA, ClearKeepsTheBlock) {
  CountingResource resource;
  Rows rows;
  for (int i = 0; i < 3; ++i) rows.push_back(1, i, 2, &resource);
  int before = resource.allocations;
  rows.clear();
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_EQ(rows.capacity(), 4u);
  rows.push_back(1, 7, 2);
  EXPECT_EQ(resource.allocations, before);
}

TEST(SOA, InsertAndExtractKeepColumnsInStep) {
  Rows rows;
  rows.push_back(1, 100, 11);
  rows.push_back(2, 200, 22);
  rows.insert_at(0, 9, 900, 99);
  EXPECT_EQ(middle(rows), (std::vector<std::uint64_t>{900, 100, 200}));
  EXPECT_EQ(rows.column<0>()[0], 9);
  EXPECT_EQ(rows.column<2>()[0], 99);
  auto [a, b, c] = rows.extract_at(1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 100u);
  EXPECT_EQ(c, 11);
  EXPECT_EQ(middle(rows), (std::vector<std::uint64_t>{900, 200}));
  EXPECT_EQ(rows.column<2>()[1], 22);
}

TEST(SOA, ReallocDropsItemsBeyondTheNewCapacity) {
  Rows rows;
  for (int i = 0; i < 5; ++i) rows.push_back(0, i, 0);
  rows.realloc(2);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(middle(rows), (std::vector<std::uint64_t>{0, 1}));
}

class SOAContracts : public ContractCapture {};

TEST_F(SOAContracts, IndexAndCapacityChecks) {
  Rows rows;
  rows.push_back(0, 1, 0);
  auto failure = expect_contract_failure([&] { rows.extract_at(1); });
  EXPECT_EQ(failure.condition, "Precondition failed: i < sz");
  EXPECT_EQ(failure.message, "Index 1 is out of bounds for size 1");
  failure = expect_contract_failure([&] { rows.realloc(0); });
  EXPECT_EQ(failure.condition, "Precondition failed: cap > 0");
  EXPECT_EQ(rows.size(), 1u);
}

}  // namespace
}  // namespace norvex
