#include "core/arena.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory_resource>
#include <vector>

namespace {

using norvex::BlockPosition;
using norvex::detail::GenericArenaStorage;

constexpr std::uint32_t items_per_block = 4;
constexpr std::size_t item_size = sizeof(std::uint64_t);
constexpr std::size_t alignment = alignof(std::uint64_t);

// Owns the blocks, as the typed layer does.
class Arena : public testing::Test {
 protected:
  ~Arena() override {
    for (void* block : storage.blocks()) {
      resource.deallocate(block, items_per_block * item_size, alignment);
    }
  }

  std::vector<BlockPosition> emplace(int n) {
    std::vector<BlockPosition> positions;
    for (int i = 0; i < n; ++i) {
      positions.push_back(storage.emplace_slot(items_per_block, item_size, alignment));
    }
    return positions;
  }

  void* address(std::uint32_t flat) const {
    return static_cast<std::byte*>(storage.blocks()[flat / items_per_block]) +
           (flat % items_per_block) * item_size;
  }

  std::vector<std::uint32_t> iterate() const {
    std::vector<std::uint32_t> visited;
    for (auto it = storage.items(items_per_block); it != std::default_sentinel; ++it) {
      EXPECT_EQ(it.block().get(), storage.blocks()[it.position().block]);
      visited.push_back(it.index());
    }
    return visited;
  }

  std::vector<std::uint32_t> drain_free() {
    std::vector<std::uint32_t> taken;
    while (auto idx = storage.take_free(items_per_block)) {
      taken.push_back(*idx);
    }
    return taken;
  }

  std::pmr::monotonic_buffer_resource resource;
  GenericArenaStorage storage{&resource};
};

TEST_F(Arena, EmptyStorage) {
  EXPECT_EQ(storage.size(items_per_block), 0u);
  EXPECT_EQ(storage.resource(), &resource);
  EXPECT_TRUE(iterate().empty());
  EXPECT_FALSE(storage.take_free(items_per_block));
  storage.release_all(items_per_block);
  EXPECT_EQ(storage.first_free(), GenericArenaStorage::npos);
  EXPECT_FALSE(storage.find_block(&resource, 64));
}

TEST_F(Arena, SlotsFillBlocksInOrder) {
  const std::vector<BlockPosition> expected{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}};
  EXPECT_EQ(emplace(5), expected);
  EXPECT_EQ(storage.size(items_per_block), 5u);
  EXPECT_EQ(storage.last_block_count(items_per_block), 1u);
  EXPECT_EQ(storage.blocks().size(), 2u);
  EXPECT_TRUE(storage.contains({1, 3}, items_per_block));
  EXPECT_FALSE(storage.contains({2, 0}, items_per_block));
  EXPECT_FALSE(storage.contains({0, 4}, items_per_block));
  // The free set covers every slot of both blocks, handed out or not.
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_FALSE(storage.is_released(i));
  }
  EXPECT_EQ(iterate(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(Arena, ReleasedSlotsAreReusedLowestFirst) {
  emplace(5);
  storage.vrelease(3);
  storage.vrelease(1);
  EXPECT_EQ(storage.first_free(), 1u);
  EXPECT_EQ(iterate(), (std::vector<std::uint32_t>{0, 2, 4}));
  EXPECT_EQ(storage.take_free(items_per_block), 1u);
  EXPECT_EQ(storage.first_free(), 3u);
  EXPECT_EQ(storage.take_free(items_per_block), 3u);
  EXPECT_EQ(storage.first_free(), GenericArenaStorage::npos);
  EXPECT_FALSE(storage.take_free(items_per_block));
}

TEST_F(Arena, ClaimTakesASlotBackAndMovesTheFirstFree) {
  emplace(6);
  storage.vrelease(2);
  storage.vrelease(5);
  storage.claim(2, items_per_block);
  EXPECT_EQ(storage.first_free(), 5u);
  storage.claim(0, items_per_block);  // in use: left alone
  EXPECT_FALSE(storage.is_released(0));
  storage.claim(5, items_per_block);
  EXPECT_EQ(storage.first_free(), GenericArenaStorage::npos);
  EXPECT_EQ(iterate().size(), 6u);
}

TEST_F(Arena, ReleaseAllEmptiesIterationAndFreesEverySlot) {
  emplace(6);
  storage.release_all(items_per_block);
  EXPECT_TRUE(iterate().empty());
  EXPECT_EQ(storage.first_free(), 0u);
  EXPECT_EQ(drain_free(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  // Slots beyond the size were never handed out and are not offered.
  EXPECT_EQ(storage.emplace_slot(items_per_block, item_size, alignment), (BlockPosition{1, 2}));
}

TEST_F(Arena, IterationSkipsReleasedRuns) {
  struct Case {
    int slots;
    std::vector<std::uint32_t> released;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {6, {0, 1}, {2, 3, 4, 5}},          {6, {0, 1, 2, 3}, {4, 5}}, {6, {0, 1, 2, 3, 4, 5}, {}},
      {6, {3, 4}, {0, 1, 2, 5}},          {6, {5}, {0, 1, 2, 3, 4}}, {3, {}, {0, 1, 2}},
      {9, {1, 3, 4, 7}, {0, 2, 5, 6, 8}},
  };
  for (const auto& c : cases) {
    std::pmr::monotonic_buffer_resource local_resource;
    GenericArenaStorage local(&local_resource);
    for (int i = 0; i < c.slots; ++i) {
      local.emplace_slot(items_per_block, item_size, alignment);
    }
    for (auto idx : c.released) {
      local.vrelease(idx);
    }
    std::vector<std::uint32_t> visited;
    for (auto it = local.items(items_per_block); it != std::default_sentinel; it++) {
      visited.push_back(it.index());
      EXPECT_EQ(it.index(), it.position().block * items_per_block + it.item());
    }
    EXPECT_EQ(visited, c.expected) << "slots " << c.slots;
    for (void* block : local.blocks()) {
      local_resource.deallocate(block, items_per_block * item_size, alignment);
    }
  }
}

TEST_F(Arena, FindBlockMapsAddressesBackToSlots) {
  emplace(6);
  for (std::uint32_t flat = 0; flat < 6; ++flat) {
    const auto block = storage.find_block(address(flat), items_per_block * item_size);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, flat / items_per_block);
  }
  const std::uint64_t elsewhere = 0;
  EXPECT_FALSE(storage.find_block(&elsewhere, items_per_block * item_size));
}

TEST_F(Arena, BlockPositionHasARecordText) {
  const BlockPosition position{2, 3};
  EXPECT_EQ(fmt::format("{}", position), "{ .block = 2, .item = 3, }");
  EXPECT_EQ(fmt::format("{:#}", position), "BlockPosition { .block = 2, .item = 3, }");
  EXPECT_EQ(fmt::format("{:##}", position), "norvex::BlockPosition { .block = 2, .item = 3, }");
}

using ArenaDeathTest = Arena;

TEST_F(ArenaDeathTest, MisuseEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  emplace(3);
  storage.vrelease(1);
  EXPECT_EXIT(storage.vrelease(1), testing::ExitedWithCode(1),
              "Precondition failed: !free_items_.test\\(idx\\): Double release");
  const std::uint64_t elsewhere = 0;
  EXPECT_EXIT(GenericArenaStorage::assert_idx(storage.find_block(&elsewhere, items_per_block * item_size)),
              testing::ExitedWithCode(1),
              "Precondition failed: idx.has_value\\(\\): Cannot release item not from this arena");
  storage.release_all(items_per_block);
  EXPECT_EXIT((void)storage.items(items_per_block).block(), testing::ExitedWithCode(1),
              "Postcondition failed: \\*this != std::default_sentinel: Exhausted iterator");
}

}  // namespace
