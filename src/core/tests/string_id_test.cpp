#include "core/string_id.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using norvex::StringID;

TEST(StringID, SameTextSharesOneEntryAndOtherTextsDoNot) {
  const StringID a("part");
  const StringID b(std::string_view("part"));
  const StringID c(std::string("part"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a.entry(), c.entry());
  EXPECT_EQ(a.compare(b), 0);
  EXPECT_EQ(std::hash<StringID>{}(a), std::hash<StringID>{}(b));

  const StringID upper("Part");
  const StringID other("attribute");
  EXPECT_NE(a, upper);
  EXPECT_NE(a, other);
  EXPECT_EQ(upper.view(), "Part");
  EXPECT_EQ(a.compare(other), -other.compare(a));
  EXPECT_NE(a.compare(other), 0);
}

TEST(StringID, DefaultIsTheEmptyText) {
  const StringID empty;
  EXPECT_EQ(empty, StringID(""));
  EXPECT_EQ(empty.view(), "");
  EXPECT_TRUE(empty.empty());
}

TEST(StringID, ComparesWithViewsByLengthThenBytes) {
  const StringID id("abc");
  EXPECT_TRUE(id == std::string_view("abc"));
  EXPECT_FALSE(id == std::string_view("abcd"));
  EXPECT_FALSE(id == std::string_view("abd"));
  EXPECT_FALSE(id == std::string_view(""));
  EXPECT_TRUE(id == "abc");
  EXPECT_FALSE(id == "ab");
}

TEST(StringID, EmbeddedNulsCountFromViewsButEndCStrings) {
  const std::string_view with_nul("a\0b", 3);
  const StringID from_view(with_nul);
  const StringID from_c_string(with_nul.data());
  EXPECT_EQ(from_view.view().size(), 3u);
  EXPECT_EQ(from_c_string.view(), "a");
  EXPECT_NE(from_view, from_c_string);
}

TEST(StringID, CopiesAndMovesKeepTheEntryAlive) {
  StringID a("copied text 2");
  const auto* kept = a.entry();
  StringID b = a;
  StringID c = std::move(a);
  EXPECT_EQ(a.view(), "copied text 2");
  StringID d("other");
  d = std::move(b);
  EXPECT_EQ(d.entry(), kept);
  EXPECT_EQ(c.entry(), kept);
  EXPECT_EQ(b.view(), "other");
  EXPECT_EQ(kept->handles.load(), 3u);
}

TEST(StringID, LastReleaseErasesTheEntry) {
  const StringID keeper("stays");
  const auto* keeper_entry = keeper.entry();
  {
    StringID a("goes away");
    EXPECT_EQ(a.entry()->handles.load(), 1u);
    StringID b = a;
    EXPECT_EQ(a.entry()->handles.load(), 2u);
  }
  // Interning again makes a fresh entry with a single handle.
  StringID again("goes away");
  EXPECT_EQ(again.entry()->handles.load(), 1u);
  EXPECT_EQ(again.entry()->activations, 1u);
  EXPECT_EQ(keeper.entry(), keeper_entry);
  EXPECT_EQ(keeper_entry->handles.load(), 1u);
}

TEST(StringID, ConcurrentInternAndReleaseNeverLoseAHeldEntry) {
  // One thread holds the text throughout; the others churn interns and releases of it and of
  // a text nobody holds.
  const StringID held("contended held");
  const auto* held_entry = held.entry();
  std::atomic<bool> lost{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        StringID a("contended held");
        StringID b("contended free");
        StringID c = b;
        if (a.entry() != held_entry || b.view() != "contended free" || c != b) {
          lost = true;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_FALSE(lost);
  EXPECT_EQ(held_entry->handles.load(), 1u);
  // Nothing is leaked once everybody has released: the next intern starts afresh.
  StringID fresh("contended free");
  EXPECT_EQ(fresh.entry()->handles.load(), 1u);
  EXPECT_EQ(fresh.entry()->activations, 1u);
}

// Threads that intern the same set of names, spread over the table's shards, agree on every entry,
// and once the last holder is gone no entry is left behind.
TEST(StringID, ThreadsInterningManyNamesAgreeAndLeaveNothingBehind) {
  constexpr int names = 512;
  constexpr int thread_count = 8;
  {
    // Half of the names are held throughout; each thread keeps its last round until all are compared.
    std::vector<StringID> held;
    for (int i = 0; i < names; i += 2) held.emplace_back("shared name " + std::to_string(i));
    std::vector<std::vector<StringID>> kept(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
      threads.emplace_back([&kept, t] {
        for (int round = 0; round < 20; ++round) {
          kept[t].clear();
          for (int i = 0; i < names; ++i) kept[t].emplace_back("shared name " + std::to_string(i));
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < names; ++i) {
      for (int t = 1; t < thread_count; ++t) EXPECT_EQ(kept[t][i], kept[0][i]) << i;
      EXPECT_EQ(kept[0][i].entry()->handles.load(), thread_count + (i % 2 == 0 ? 1u : 0u)) << i;
    }
    for (int i = 0; i < names; i += 2) EXPECT_EQ(held[i / 2], kept[0][i]);
  }
  for (int i = 0; i < names; ++i) {
    const StringID again("shared name " + std::to_string(i));
    EXPECT_EQ(again.entry()->handles.load(), 1u);
    EXPECT_EQ(again.entry()->activations, 1u);
  }
}

TEST(StringID, WorksAsAHashKey) {
  std::unordered_set<StringID> set;
  set.insert(StringID("x"));
  set.insert(StringID("y"));
  set.insert(StringID(std::string("x")));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.contains(StringID("y")));
}

}  // namespace
