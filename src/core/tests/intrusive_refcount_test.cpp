#include "core/intrusive_refcount.hpp"

#include <gtest/gtest.h>

#include <gsl/pointers>
#include <thread>
#include <vector>

namespace {

using norvex::adopt_ref;
using norvex::Ref;
using norvex::share_ref;

struct Counted : norvex::AtomicIntrusiveBase {
  explicit Counted(int* deletions) : deletions(deletions) {}
  ~Counted() override { ++*deletions; }
  int* deletions;
};

TEST(Ref, CopiesCountAndTheLastOwnerDeletesOnce) {
  int deletions = 0;
  {
    Ref<Counted> first(adopt_ref, new Counted(&deletions));
    EXPECT_EQ(first->use_count(), 1u);
    {
      Ref<Counted> second = first;
      EXPECT_EQ(first->use_count(), 2u);
      Ref<const Counted> constant = second;
      EXPECT_EQ(first->use_count(), 3u);
      EXPECT_EQ(constant, first);
    }
    EXPECT_EQ(first->use_count(), 1u);
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(Ref, AssignmentsBetweenHandlesOfOneObjectKeepTheCount) {
  int deletions = 0;
  Ref<Counted> a(adopt_ref, new Counted(&deletions));
  Ref<Counted> b = a;
  auto& self = a;
  a = self;
  EXPECT_EQ(a->use_count(), 2u);
  a = b;
  EXPECT_EQ(a->use_count(), 2u);
  a = std::move(b);
  // Same target: the source keeps its pointer.
  EXPECT_EQ(b.get(), a.get());
  EXPECT_EQ(a->use_count(), 2u);
  EXPECT_EQ(deletions, 0);
}

TEST(Ref, AssignmentReleasesTheOldTarget) {
  int deletions = 0;
  Ref<Counted> a(adopt_ref, new Counted(&deletions));
  Ref<Counted> b(adopt_ref, new Counted(&deletions));
  Counted* second = b.get();
  a = b;
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(second->use_count(), 2u);
  Ref<Counted> c(adopt_ref, new Counted(&deletions));
  a = std::move(c);
  EXPECT_FALSE(c);
  EXPECT_EQ(second->use_count(), 1u);
  a = nullptr;
  b.reset();
  EXPECT_EQ(deletions, 3);
}

TEST(Ref, MoveLeavesTheSourceNullAndTheCountUnchanged) {
  int deletions = 0;
  Ref<Counted> a(adopt_ref, new Counted(&deletions));
  Ref<Counted> b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(b->use_count(), 1u);
}

TEST(Ref, ReleaseAndAdoptKeepTheCount) {
  int deletions = 0;
  Ref<Counted> a(adopt_ref, new Counted(&deletions));
  Ref<Counted> keep = a;
  Counted* raw = a.release();
  EXPECT_FALSE(a);
  EXPECT_EQ(raw->use_count(), 2u);
  Ref<Counted> back(adopt_ref, raw);
  EXPECT_EQ(raw->use_count(), 2u);
  back.reset();
  keep.reset();
  EXPECT_EQ(deletions, 1);
}

TEST(Ref, SharingConstructionsAddOne) {
  int deletions = 0;
  Ref<Counted> owner(adopt_ref, new Counted(&deletions));
  Ref<Counted> from_pointer(share_ref, owner.get());
  Ref<Counted> from_reference(*owner);
  Ref<Counted> from_not_null(gsl::not_null<Counted*>(owner.get()));
  EXPECT_EQ(owner->use_count(), 4u);
  Ref<Counted> null(share_ref, nullptr);
  EXPECT_FALSE(null);
}

TEST(Ref, ConcurrentCopiesAndReleasesDeleteExactlyOnce) {
  int deletions = 0;
  {
    Ref<Counted> shared(adopt_ref, new Counted(&deletions));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([copy = shared] {
        for (int i = 0; i < 10000; ++i) {
          Ref<Counted> local = copy;
          Ref<Counted> moved = std::move(local);
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(shared->use_count(), 1u);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(RefDeathTest, UnderflowEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int deletions = 0;
        Counted counted(&deletions);
        (void)counted.dec_ref();
        (void)counted.dec_ref();
      },
      testing::ExitedWithCode(1), "Precondition failed: count != 0: Reference counter underflow!");
}

}  // namespace
