#include "core/stable_vector.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory_resource>
#include <new>
#include <string>
#include <vector>

namespace {

using norvex::StableVector;

// Counts the blocks it hands out and refuses the allocation whose sequence number is `fail_at`.
class CountingResource : public std::pmr::memory_resource {
 public:
  std::size_t live = 0;
  std::size_t allocations = 0;
  std::size_t fail_at = static_cast<std::size_t>(-1);

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (allocations++ == fail_at) {
      throw std::bad_alloc();
    }
    ++live;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    --live;
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// Records the order in which elements are destroyed.
struct Tracked {
  explicit Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
  Tracked(const Tracked&) = delete;
  ~Tracked() { log->push_back(id); }
  int id;
  std::vector<int>* log;
};

struct ThrowingOnConstruct {
  explicit ThrowingOnConstruct(bool fail) {
    if (fail) {
      throw std::runtime_error("refused");
    }
  }
};

TEST(StableVector, NewContainerIsEmptyAndAllocatesNothing) {
  CountingResource resource;
  StableVector<int, 4> vector(&resource);
  EXPECT_EQ(vector.size(), 0u);
  EXPECT_TRUE(vector.empty());
  EXPECT_EQ(resource.allocations, 0u);
}

TEST(StableVectorDeathTest, IndexingAtOrBeyondTheSizeFailsThePrecondition) {
  CountingResource resource;
  StableVector<int, 4> vector(&resource);
  EXPECT_DEATH((void)vector[0], "Precondition failed: index < size\\(\\)");
  vector.emplace_back(1);
  EXPECT_DEATH((void)vector[1], "Precondition failed: index < size\\(\\)");
}

TEST(StableVector, ChunkBoundaryKeepsEarlierReferences) {
  CountingResource resource;
  StableVector<std::string, 512> vector(&resource);
  std::string& first = vector.emplace_back("element 0");
  for (int i = 1; i < 512; ++i) {
    vector.emplace_back("element " + std::to_string(i));
  }
  EXPECT_EQ(vector.chunk_count(), 1u);
  std::string& at512 = vector.emplace_back("element 512");
  EXPECT_EQ(vector.chunk_count(), 2u);
  EXPECT_EQ(vector.size(), 513u);
  EXPECT_EQ(&vector[512], &at512);
  EXPECT_EQ(&vector[0], &first);
  EXPECT_EQ(first, "element 0");
  EXPECT_EQ(vector[511], "element 511");
}

TEST(StableVector, ClearDestroysInIndexOrderAndGivesEveryChunkBack) {
  CountingResource resource;
  std::vector<int> log;
  StableVector<Tracked, 512> vector(&resource);
  vector.clear();  // nothing to do on an empty container
  EXPECT_EQ(resource.live, 0u);
  for (int i = 0; i < 1000; ++i) {
    vector.emplace_back(i, &log);
  }
  EXPECT_EQ(vector.chunk_count(), 2u);
  const std::size_t table_capacity = vector.chunk_table_capacity();
  vector.clear();
  ASSERT_EQ(log.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(log[i], i);
  }
  EXPECT_EQ(resource.live, 1u) << "only the chunk table stays";
  EXPECT_EQ(vector.size(), 0u);
  EXPECT_EQ(vector.chunk_table_capacity(), table_capacity);
  vector.emplace_back(7, &log);
  EXPECT_EQ(vector[0].id, 7);
  vector.clear();
}

TEST(StableVector, DestructionGivesEverythingBack) {
  CountingResource resource;
  {
    StableVector<int, 8> vector(&resource);
    for (int i = 0; i < 100; ++i) {
      vector.emplace_back(i);
    }
  }
  EXPECT_EQ(resource.live, 0u);
}

TEST(StableVector, ChunkTableGrowsByHalfItsCapacity) {
  CountingResource resource;
  StableVector<int, 1> vector(&resource);
  std::vector<std::size_t> capacities;
  for (int i = 0; i < 6; ++i) {
    vector.emplace_back(i);
    capacities.push_back(vector.chunk_table_capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 3, 4, 6, 6}));
}

TEST(StableVector, FailedTableGrowthLeavesTheContainerAndReturnsTheChunk) {
  CountingResource resource;
  StableVector<int, 2> vector(&resource);
  vector.emplace_back(1);
  vector.emplace_back(2);  // chunk 1 full; table capacity 1
  const std::size_t live = resource.live;
  // The next append takes a chunk (allocation n) and then grows the table (n + 1).
  resource.fail_at = resource.allocations + 1;
  EXPECT_THROW(vector.emplace_back(3), std::bad_alloc);
  EXPECT_EQ(resource.live, live);
  EXPECT_EQ(vector.size(), 2u);
  EXPECT_EQ(vector[0], 1);
  EXPECT_EQ(vector[1], 2);
  resource.fail_at = static_cast<std::size_t>(-1);
  vector.emplace_back(3);
  EXPECT_EQ(vector[2], 3);
}

TEST(StableVector, FailedChunkOrElementLeavesTheContainerUnchanged) {
  CountingResource resource;
  StableVector<ThrowingOnConstruct, 2> vector(&resource);
  resource.fail_at = 0;
  EXPECT_THROW(vector.emplace_back(false), std::bad_alloc);
  EXPECT_EQ(vector.size(), 0u);
  EXPECT_EQ(resource.live, 0u);
  resource.fail_at = static_cast<std::size_t>(-1);
  EXPECT_THROW(vector.emplace_back(true), std::runtime_error);
  EXPECT_TRUE(vector.empty());
  EXPECT_EQ(vector.chunk_count(), 0u);
  vector.emplace_back(false);
  EXPECT_EQ(vector.size(), 1u);
}

}  // namespace
