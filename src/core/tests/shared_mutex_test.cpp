#include "core/shared_mutex.hpp"

#include <gtest/gtest.h>

#include <shared_mutex>
#include <string>

namespace norvex {
namespace {

TEST(SharedMutex, ExclusiveGuardExcludesEveryOtherLockUntilReleased) {
  std::shared_mutex lock;
  SharedMutex<std::string> value("text", SharedMutexRef(lock));
  {
    auto writer = value.lock();
    writer->append("!");
    EXPECT_FALSE(value.try_lock().has_value());
    EXPECT_FALSE(value.try_lock_shared().has_value());
  }
  auto reader = value.try_lock_shared();
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(**reader, "text!");
}

TEST(SharedMutex, SharedGuardsCoexistAndBlockWriters) {
  std::shared_mutex lock;
  SharedMutex<int> value(7, SharedMutexRef(lock));
  auto first = value.lock_shared();
  auto second = value.try_lock_shared();
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(value.try_lock().has_value());
  second->unlock();
  first.unlock();
  EXPECT_TRUE(value.try_lock().has_value());
}

TEST(SharedMutex, MovedGuardUnlocksOnce) {
  std::shared_mutex lock;
  SharedMutex<int> value(1, SharedMutexRef(lock));
  {
    auto guard = value.lock();
    auto moved = std::move(guard);
    EXPECT_FALSE(guard.owns_lock());
    EXPECT_TRUE(moved.owns_lock());
  }
  // A second unlock of std::shared_mutex would be undefined; a fresh exclusive lock proves one unlock.
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(SharedMutex, NoopReferenceNeverBlocksAndNamesItsType) {
  SharedMutex<int> value(3, SharedMutexRef{});
  auto writer = value.lock();
  EXPECT_TRUE(value.try_lock().has_value());
  EXPECT_TRUE(value.try_lock_shared().has_value());
  EXPECT_EQ(value.mutex().mutex_type(), typeid(noop_mutex));
  EXPECT_EQ(SharedMutexRef{}, SharedMutexRef{});

  std::shared_mutex lock;
  EXPECT_EQ(SharedMutexRef(lock).mutex_type(), typeid(std::shared_mutex));
  EXPECT_NE(SharedMutexRef(lock), SharedMutexRef{});
}

}  // namespace
}  // namespace norvex
