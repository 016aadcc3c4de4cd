#include "sysml.model/ref_cache.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "sysml.model/member_name_table.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

TEST(RefCache, RecordsOncePerOpenFrames) {
  RefCache cache = RefCache::borrow();
  EXPECT_FALSE(cache.try_visit(std::uint64_t{0}));
  EXPECT_FALSE(cache.contains(std::uint64_t{0}));
  EXPECT_TRUE(cache.try_visit(10));
  EXPECT_FALSE(cache.try_visit(10));
  EXPECT_TRUE(cache.contains(10));

  cache.enter();
  EXPECT_FALSE(cache.try_visit(10));
  EXPECT_TRUE(cache.try_visit(20));
  cache.enter();
  EXPECT_TRUE(cache.try_visit(30));
  EXPECT_EQ(cache.depth(), 2u);

  cache.leave();
  EXPECT_FALSE(cache.contains(30));
  EXPECT_TRUE(cache.contains(20));
  EXPECT_TRUE(cache.try_visit(30));
  cache.leave();
  EXPECT_FALSE(cache.contains(20));
  EXPECT_FALSE(cache.contains(30));
  EXPECT_TRUE(cache.contains(10));

  // Leaving with no open frame keeps what was recorded outside every frame.
  cache.leave();
  EXPECT_EQ(cache.depth(), 0u);
  EXPECT_TRUE(cache.contains(10));
  cache.clear();
  EXPECT_FALSE(cache.contains(10));
}

TEST(RefCache, SetDepth) {
  RefCache cache = RefCache::borrow();
  cache.set_depth(3);
  EXPECT_EQ(cache.depth(), 3u);
  EXPECT_TRUE(cache.try_visit(1));
  cache.set_depth(3);
  EXPECT_TRUE(cache.contains(1));
  cache.set_depth(1);
  EXPECT_EQ(cache.depth(), 1u);
  EXPECT_FALSE(cache.contains(1));
  cache.set_depth(0);
}

TEST(RefCache, FrameHandlesUndoTheirOwnFrame) {
  RefCache cache = RefCache::borrow();
  EXPECT_TRUE(cache.try_visit(1));
  {
    RefCache inner = RefCache::frame(cache);
    EXPECT_EQ(inner.get(), cache.get());
    EXPECT_EQ(cache.depth(), 1u);
    EXPECT_TRUE(inner.try_visit(2));
    EXPECT_FALSE(cache.try_visit(2));
  }
  EXPECT_EQ(cache.depth(), 0u);
  EXPECT_FALSE(cache.contains(2));
  EXPECT_TRUE(cache.contains(1));
}

TEST(RefCache, BorrowsReuseEmptiedObjects) {
  const RefCache::CacheImpl* first_object = nullptr;
  {
    RefCache first = RefCache::borrow();
    RefCache second = RefCache::borrow();
    EXPECT_NE(first.get(), second.get());
    first.enter();
    EXPECT_TRUE(first.try_visit(5));
    first_object = first.get();
  }
  RefCache again = RefCache::borrow();
  EXPECT_EQ(again.get(), first_object);
  EXPECT_FALSE(again.contains(5));
  EXPECT_EQ(again.depth(), 0u);
}

TEST(RefCache, CloneCopiesEntriesAndFrames) {
  RefCache cache = RefCache::borrow();
  cache.try_visit(1);
  cache.enter();
  cache.try_visit(2);
  RefCache copy = cache.clone();
  EXPECT_NE(copy.get(), cache.get());
  EXPECT_EQ(copy.depth(), 1u);
  EXPECT_TRUE(copy.contains(1));
  copy.leave();
  EXPECT_FALSE(copy.contains(2));
  EXPECT_TRUE(cache.contains(2));
  EXPECT_FALSE(RefCache{}.clone());
}

TEST(RefCache, NullHandlesDoNothing) {
  RefCache none;
  none.enter();
  none.set_depth(4);
  none.leave();
  none.clear();
  EXPECT_EQ(none.depth(), 0u);
  EXPECT_FALSE(none.try_visit(7));
  EXPECT_FALSE(none.contains(7));
}

TEST(RefCache, AssignmentLeavesTheCurrentFrame) {
  RefCache a = RefCache::borrow();
  RefCache b = RefCache::borrow();
  a.enter();
  a.try_visit(3);
  a = b;
  EXPECT_EQ(a.get(), b.get());
  RefCache back = RefCache::borrow();
  EXPECT_FALSE(back.contains(3));
}

TEST(RefCache, ThreadsBorrowTheirOwnObjects) {
  RefCache here = RefCache::borrow();
  const void* there = nullptr;
  std::thread([&] {
    RefCache cache = RefCache::borrow();
    there = cache.get();
  }).join();
  EXPECT_NE(there, here.get());
}

TEST(MemberNameTable, FindByIdentity) {
  std::pmr::monotonic_buffer_resource resource;
  detail::MemberNameTable table(&resource);
  EXPECT_EQ(detail::find_by_name(table, StringID("absent")), nullptr);
  auto doc = sysml::testing::new_document();
  auto& membership = doc->create<sysml::OwningMembership>();
  table.emplace(StringID(std::string("name")), &membership);
  EXPECT_EQ(detail::find_by_name(table, StringID("name")), &membership);
  EXPECT_EQ(detail::find_by_name(table, StringID("other")), nullptr);
  EXPECT_TRUE(table.contains(StringID("name")));
  EXPECT_EQ(table.size(), 1u);
  table.reserve(100);
  EXPECT_EQ(detail::find_by_name(table, StringID("name")), &membership);
}

}  // namespace
}  // namespace norvex
