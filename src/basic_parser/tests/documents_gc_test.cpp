#include "basic_parser/documents_gc.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/tests/store_fixture.hpp"

namespace norvex {

void PrintTo(const GCStats& stats, std::ostream* os) {
  *os << fmt::format("{{{} reachable, {} unreachable, {} collected}}", stats.reachable, stats.unreachable,
                     stats.collected);
}

namespace {

using testing::new_test_document;
using testing::refs;
using testing::TestDocument;
using Doc = Ref<TestDocument<>>;

// Collected lines of one collector.
struct Lines {
  std::ostringstream out;
  std::shared_ptr<spdlog::logger> logger;
  Lines() {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%v");
    logger = std::make_shared<spdlog::logger>("gc-test", sink);
  }
  std::vector<std::string> take() {
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    out.str("");
    return lines;
  }
};

// The tests run both forms: on the calling thread and as a task graph on an executor.
class Collector : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) gc.set_executor(Executor(3));
  }
  // Destroys the documents a collection handed to the executor.
  void settle() {
    if (auto executor = gc.executor()) executor->wait_for_all();
  }
  Doc make(std::string_view name) {
    auto doc = new_test_document(fmt::format("memory://{}.sysml", name), GetParam());
    doc->destructions = &destructions;
    gc.track(make_shared_document(*doc));
    return doc;
  }

  DocumentsGC gc;
  std::atomic<int> destructions{0};
};

INSTANTIATE_TEST_SUITE_P(Forms, Collector, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TaskGraph" : "SingleThread"; });

TEST_P(Collector, EmptyCollectionPrintsItsTwoLines) {
  Lines lines;
  gc.set_debug({.stats = true, .logger = lines.logger});
  EXPECT_EQ(gc.collect(), GCStats{});
  EXPECT_EQ(lines.take(),
            (std::vector<std::string>{"GC: collecting documents...",
                                      "GC: done, 0 reachable, 0 unreachable, 0 collected, 0µs elapsed"}));
}

TEST_P(Collector, CyclesOfTwoAndThreeAreFreed) {
  {
    auto a = make("a");
    auto b = make("b");
    a->refer_to(*b);
    b->refer_to(*a);
    auto c = make("c");
    auto d = make("d");
    auto e = make("e");
    c->refer_to(*d);
    d->refer_to(*e);
    e->refer_to(*c);
  }
  EXPECT_EQ(gc.collect(), (GCStats{0, 5, 5}));
  settle();
  EXPECT_EQ(destructions.load(), 5);
  EXPECT_TRUE(gc.empty());
}

TEST_P(Collector, OutsideHoldersKeepDocumentsReachable) {
  Lines lines;
  gc.set_debug({.reachable = true, .unreachable = true, .collected = true, .logger = lines.logger});
  auto held = make("held");
  auto also = Ref<BasicDocument>(*held);
  {
    auto alone = make("alone");  // held by nothing but the collector once this scope ends
  }
  EXPECT_EQ(gc.collect(), (GCStats{1, 1, 1}));
  settle();
  auto printed = lines.take();
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, (std::vector<std::string>{"GC: collected document memory://alone.sysml",
                                               "GC: reachable document memory://held.sysml (refs: 2)",
                                               "GC: unreachable document memory://alone.sysml"}));
  EXPECT_EQ(held->clears, 0);
  EXPECT_EQ(refs(*held), 3u);  // the test twice and the tracked entry: the snapshot is gone
}

// Chains and branches below one outside-held document stay whole, however the snapshot happens to be
// ordered; the same documents are collected once nothing holds the head.
TEST_P(Collector, EverythingBelowAHeldDocumentIsReachable) {
  for (int round = 0; round < 12; ++round) {
    std::vector<Doc> docs;
    for (int i = 0; i < 7; ++i) docs.push_back(make(fmt::format("r{}-{}", round, i)));
    // A chain 0 -> 1 -> ... -> 5 with a back edge, and 6 hanging below 3.
    for (int i = 0; i + 1 < 6; ++i) docs[i]->refer_to(*docs[i + 1]);
    docs[5]->refer_to(*docs[2]);
    docs[3]->refer_to(*docs[6]);
    std::vector<TestDocument<>*> below;
    for (const auto& doc : docs) below.push_back(doc.get());
    Doc head = docs[0];
    docs.clear();
    EXPECT_EQ(gc.collect(), (GCStats{7, 0, 0})) << round;
    for (const auto* doc : below) EXPECT_EQ(doc->clears, 0) << doc->url().buffer();
    head = nullptr;
    EXPECT_EQ(gc.collect(), (GCStats{0, 7, 7})) << round;
  }
  settle();
  EXPECT_EQ(destructions.load(), 12 * 7);
}

// A dense DAG: document k refers to every document below it, in ascending order. Held from outside are
// either only the top document or all of them. Reachability is a mark: whatever the shape, each
// collection visits a document's dependencies at most twice (counting and marking), keeps all of them
// whole and ends; summing references along the paths instead overflows and resets reachable documents.
TEST_P(Collector, DenseDependenciesAreMarkedOnceAndKept) {
  constexpr int n = 120;
  constexpr int collections = 50;
  for (const bool hold_all : {false, true}) {
    std::vector<Doc> docs;
    std::vector<int> visits(n, 0);
    for (int k = 0; k < n; ++k) {
      docs.push_back(make(fmt::format("dag{}-{}", hold_all, k)));
      for (int j = 0; j < k; ++j) docs[k]->refer_to(*docs[j]);
      docs[k]->on_visit = [&visits, k] {
        // A walk that comes back to a document again and again would never end: fail instead.
        if (++visits[k] > 2 * collections) throw std::runtime_error("a document is visited too often");
      };
    }
    std::vector<TestDocument<>*> all;
    for (const auto& doc : docs) all.push_back(doc.get());
    if (!hold_all) docs.erase(docs.begin(), docs.end() - 1);
    for (int round = 0; round < collections; ++round)
      ASSERT_EQ(gc.collect(), (GCStats{n, 0, 0})) << "hold all " << hold_all << ", round " << round;
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(all[k]->clears, 0) << k;
      EXPECT_LE(visits[k], 2 * collections) << k;
      all[k]->on_visit = nullptr;
    }
    docs.clear();
    EXPECT_EQ(gc.collect(), (GCStats{0, n, n}));
  }
  settle();
  EXPECT_EQ(destructions.load(), 2 * n);
}

TEST_P(Collector, NothingUnreachableRemovesNothing) {
  auto a = make("a");
  auto b = make("b");
  a->refer_to(*b);
  EXPECT_EQ(gc.collect(), (GCStats{2, 0, 0}));
  EXPECT_EQ(gc.count(), 2u);
  EXPECT_EQ(refs(*a), 2u);
  EXPECT_EQ(refs(*b), 3u);
}

// A document tracked while a collection runs is not in its snapshot, yet its deletion pass releases it
// when nothing else holds it.
TEST_P(Collector, CollectedMayExceedUnreachable) {
  {
    auto late = new_test_document("memory://late.sysml");
    late->destructions = &destructions;
    auto trigger = make("trigger");
    // Tracks `late` while the collection counts, and lets go of it.
    trigger->on_visit = [this, late]() mutable {
      if (late) gc.track(make_shared_document(*late));
      late = nullptr;
    };
  }
  EXPECT_EQ(gc.collect(), (GCStats{0, 1, 2}));
  settle();
  EXPECT_EQ(destructions.load(), 2);
}

TEST_P(Collector, TrackingAndTryCollect) {
  auto a = new_test_document("memory://a.sysml");
  EXPECT_TRUE(gc.track(make_shared_document(*a)));
  EXPECT_FALSE(gc.track(make_shared_document(*a)));
  EXPECT_EQ(refs(*a), 2u);
  EXPECT_TRUE(gc.is_tracked(a.get()));
  EXPECT_EQ(gc.count(), 1u);
  EXPECT_TRUE(gc.untrack(a.get()));
  EXPECT_FALSE(gc.untrack(a.get()));
  EXPECT_FALSE(gc.is_tracked(a.get()));
  EXPECT_TRUE(gc.empty());
  EXPECT_EQ(refs(*a), 1u);

  // A collection in progress turns away another.
  gc.track(make_shared_document(*a));
  std::optional<std::optional<GCStats>> during;
  a->on_visit = [&] {
    if (!during) std::thread([&] { during = gc.try_collect(); }).join();
  };
  EXPECT_EQ(gc.try_collect(), (GCStats{1, 0, 0}));
  ASSERT_TRUE(during);
  EXPECT_EQ(*during, std::nullopt);
}

// Documents untracked while a collection counts keep their entries until it ends: counted one short,
// a document in use would look unreachable and be reset.
TEST_P(Collector, UntracksWaitForTheCollection) {
  auto a = make("a");
  auto b = make("b");
  a->on_visit = [&] { gc.untrack(b.get()); };
  b->on_visit = [&] { gc.untrack(a.get()); };
  EXPECT_EQ(gc.collect(), (GCStats{2, 0, 0}));
  EXPECT_EQ(a->clears, 0);
  EXPECT_EQ(b->clears, 0);
  EXPECT_FALSE(gc.is_tracked(a.get()));
  EXPECT_FALSE(gc.is_tracked(b.get()));
  EXPECT_EQ(refs(*a), 1u);

  // Untracked and tracked again during one collection: still tracked.
  gc.track(make_shared_document(*a));
  a->on_visit = [&] {
    gc.untrack(a.get());
    EXPECT_TRUE(gc.track(make_shared_document(*a)));
  };
  b->on_visit = nullptr;
  gc.collect();
  EXPECT_TRUE(gc.is_tracked(a.get()));
  EXPECT_EQ(refs(*a), 2u);
}

// A failing collection releases its snapshot and its deferred untracks; the next one starts clean.
TEST_P(Collector, AFailedCollectionLeavesNothingBehind) {
  auto a = make("a");
  auto b = make("b");
  a->on_visit = [&] { gc.untrack(b.get()); };
  a->fail_visits = true;
  EXPECT_THROW(gc.collect(), std::runtime_error);
  EXPECT_EQ(refs(*a), 2u);
  EXPECT_FALSE(gc.is_tracked(b.get()));
  EXPECT_EQ(refs(*b), 1u);
  a->fail_visits = false;
  EXPECT_EQ(gc.collect(), (GCStats{1, 0, 0}));
}

// A document whose lock the collecting thread holds is in use: it is left out with everything below it,
// instead of being waited for. The no-op lock of single-threaded documents never waits and keeps nothing.
TEST_P(Collector, DocumentsLockedByTheCollectingThreadAreLeftOut) {
  auto tracked = [this](std::string_view name, bool shared) {
    auto doc = new_test_document(fmt::format("memory://{}.sysml", name), shared);
    doc->destructions = &destructions;
    gc.track(make_shared_document(*doc));
    return doc;
  };
  auto held = tracked("held", true);
  TestDocument<>* below = tracked("below", true).get();
  held->refer_to(*below);
  { auto alone = tracked("alone", false); }
  const SharedMutexRef lock = held->mutex();
  lock.lock();
  const void* const held_locks[] = {lock.native(), SharedMutexRef{}.native()};
  EXPECT_EQ(gc.collect(held_locks), (GCStats{1, 1, 1}));
  lock.unlock();
  EXPECT_EQ(held->clears, 0);
  EXPECT_EQ(below->clears, 0);
  settle();
  EXPECT_EQ(destructions.load(), 1);
  EXPECT_EQ(gc.count(), 2u);
}

TEST(CollectorDebug, LinesGoToStandardErrorWithoutALogger) {
  DocumentsGC gc;
  EXPECT_FALSE(gc.executor());
  EXPECT_FALSE(gc.debug().stats);
  gc.set_debug({.stats = true});
  ::testing::internal::CaptureStderr();
  gc.collect();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "GC: collecting documents...\nGC: done, 0 reachable, 0 unreachable, 0 collected, 0µs elapsed\n");
}

// Collections run while other threads track, untrack and drop documents, some in cycles. Documents that
// the test holds all along are never reset; once everything is dropped, everything is collected.
TEST(CollectorStress, TrackAndUntrackDuringCollections) {
  for (bool with_executor : {false, true}) {
    DocumentsGC gc;
    if (with_executor) gc.set_executor(Executor(3));
    std::atomic<int> destructions{0};
    std::atomic<int> made{0};
    auto make = [&](std::string name) {
      auto doc = new_test_document(fmt::format("memory://{}.sysml", name), true);
      doc->destructions = &destructions;
      made.fetch_add(1);
      return doc;
    };
    std::vector<Doc> kept;
    for (int i = 0; i < 6; ++i) {
      kept.push_back(make(fmt::format("kept{}", i)));
      gc.track(make_shared_document(*kept.back()));
    }
    for (int i = 0; i + 1 < 6; ++i) kept[i]->refer_to(*kept[i + 1]);

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        for (int r = 0; r < 150; ++r) {
          auto x = make(fmt::format("t{}-{}-x", t, r));
          auto y = make(fmt::format("t{}-{}-y", t, r));
          x->refer_to(*y);
          y->refer_to(*x);
          if (r % 3 == 0) x->refer_to(*kept[r % 6]);
          gc.track(make_shared_document(*x));
          gc.track(make_shared_document(*y));
          if (r % 4 == 0) {
            gc.untrack(x.get());
            gc.track(make_shared_document(*x));
          }
          if (r % 5 == 0) {
            gc.untrack(kept[(t + r) % 6].get());
            gc.track(make_shared_document(*kept[(t + r) % 6]));
          }
        }
      });
    }
    std::thread collector([&] {
      while (!stop.load()) {
        gc.collect();
        gc.try_collect();
      }
    });
    for (auto& thread : threads) thread.join();
    stop = true;
    collector.join();
    for (const auto& doc : kept)
      EXPECT_EQ(doc->clears, 0) << doc->url().buffer() << " with executor " << with_executor;

    kept.clear();
    while (gc.collect().collected > 0) {
    }
    if (auto executor = gc.executor()) executor->wait_for_all();
    EXPECT_TRUE(gc.empty());
    EXPECT_EQ(destructions.load(), made.load()) << "with executor " << with_executor;
  }
}

}  // namespace
}  // namespace norvex
