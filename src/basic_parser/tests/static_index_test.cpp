#include "basic_parser/static_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/tests/library_exports.hpp"
#include "basic_parser/tests/store_fixture.hpp"

namespace norvex {
namespace {

using testing::new_test_document;
using testing::refs;
using testing::TestDocument;

std::vector<IndexedSymbol> symbols_of(const StaticIndex& index, const StringID& name) {
  std::vector<IndexedSymbol> out;
  index.visit(name, [&](const IndexedSymbol& s) { out.push_back(s); });
  return out;
}

TEST(StaticIndex, InsertingTwiceAddsOnce) {
  auto doc = new_test_document("memory://a.sysml");
  doc->export_name("A");
  doc->export_name("B");
  StaticIndex index;
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.insert(*doc), 2u);
  EXPECT_EQ(refs(*doc), 3u);
  EXPECT_EQ(index.insert(*doc), 0u);
  EXPECT_EQ(refs(*doc), 3u);
  EXPECT_EQ(index.size(), 2u);
  EXPECT_FALSE(index.empty());
  EXPECT_EQ(index.count(StringID("A")), 1u);
}

TEST(StaticIndex, SharedNameKeepsInsertionOrder) {
  auto first = new_test_document("memory://first.sysml");
  auto second = new_test_document("memory://second.sysml");
  first->set_owning_library(LibraryID{4});
  BasicAstNode& a1 = first->export_name("A");
  BasicAstNode& a2 = second->export_name("A");
  StaticIndex index;
  index.insert(*first);
  index.insert(*second);
  EXPECT_EQ(index.size(), 1u);

  const auto listed = symbols_of(index, StringID("A"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (IndexedSymbol{&a1, first->document_id(), LibraryID{4}}));
  EXPECT_EQ(listed[1], (IndexedSymbol{&a2, second->document_id(), IndexedSymbol::no_library}));

  auto found = index.lookup(StringID("A"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->symbol.node, &a1);
  EXPECT_EQ(found->document.get(), first.get());

  EXPECT_EQ(index.erase(*first), 1u);
  EXPECT_EQ(index.lookup(StringID("A"))->symbol.node, &a2);
  EXPECT_EQ(index.erase(*second), 1u);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.lookup(StringID("A")));
  EXPECT_EQ(refs(*second), 1u);
}

// Symbols of one name stand in the order of their documents' index ranks, whatever the order of the
// inserts (parallel workers add them in any order); equal ranks, and unranked documents after all ranked
// ones, keep the order of insertion.
TEST(StaticIndex, SharedNameFollowsTheIndexRanks) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ranks;  // of the documents, in insertion order
    std::vector<std::size_t> listed;   // the documents, in list order
  };
  const std::uint64_t none = BasicDocument::unranked;
  for (const Case& c :
       {Case{"reversed", {3, 2, 1, 0}, {3, 2, 1, 0}}, Case{"mixed", {5, 1, 9, 1}, {1, 3, 0, 2}},
        Case{"unranked last", {none, 7, none, 2}, {3, 1, 0, 2}}}) {
    std::vector<Ref<TestDocument<>>> documents;
    std::vector<const BasicAstNode*> nodes;
    StaticIndex index;
    for (std::size_t i = 0; i < c.ranks.size(); ++i) {
      documents.push_back(new_test_document(fmt::format("memory://d{}.sysml", i)));
      documents.back()->set_index_rank(c.ranks[i]);
      nodes.push_back(&documents.back()->export_name("Dup"));
      index.insert(*documents.back());
    }
    std::vector<std::size_t> listed;
    for (const IndexedSymbol& symbol : symbols_of(index, StringID("Dup")))
      listed.push_back(std::ranges::find(nodes, symbol.node) - nodes.begin());
    EXPECT_EQ(listed, c.listed) << c.name;
    EXPECT_EQ(index.lookup(StringID("Dup"))->symbol.node, nodes[c.listed.front()]) << c.name;
    index.clear();
  }
}

TEST(StaticIndex, EraseWithoutExportsOrUnindexedRemovesNothing) {
  auto exporting = new_test_document("memory://a.sysml");
  exporting->export_name("A");
  auto silent = new_test_document("memory://b.sysml");
  StaticIndex index;
  index.insert(*exporting);
  EXPECT_EQ(index.erase(*silent), 0u);
  auto unindexed = new_test_document("memory://c.sysml");
  unindexed->export_name("A");
  EXPECT_EQ(index.erase(*unindexed), 0u);
  EXPECT_EQ(index.count(StringID("A")), 1u);
  EXPECT_EQ(refs(*exporting), 2u);
}

TEST(StaticIndex, OneSymbolAtATime) {
  auto doc = new_test_document("memory://a.sysml");
  BasicAstNode& node = doc->export_name("A");
  StaticIndex index;
  EXPECT_TRUE(index.insert(StringID("Alias"), node));
  EXPECT_FALSE(index.insert(StringID("Alias"), node));
  EXPECT_EQ(refs(*doc), 2u);

  // Erasing one symbol compares all three fields.
  IndexedSymbol other_library = IndexedSymbol::of(node);
  other_library.library = LibraryID{9};
  EXPECT_FALSE(index.erase(StringID("Alias"), other_library));
  EXPECT_TRUE(index.erase(StringID("Alias"), IndexedSymbol::of(node)));
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(refs(*doc), 1u);
}

TEST(StaticIndex, VisitWhileStops) {
  auto a = new_test_document("memory://a.sysml");
  auto b = new_test_document("memory://b.sysml");
  a->export_name("X");
  b->export_name("X");
  b->export_name("Y");
  StaticIndex index;
  index.insert(*a);
  index.insert(*b);

  int calls = 0;
  index.visit_while(StringID("X"), [&](const IndexedSymbol&) { return ++calls < 1; });
  EXPECT_EQ(calls, 1);

  const StringID names[] = {StringID("X"), StringID("Missing"), StringID("Y")};
  std::vector<std::pair<std::string, DocumentID>> seen;
  index.visit(names,
              [&](const StringID& n, const IndexedSymbol& s) { seen.emplace_back(n.view(), s.document); });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, DocumentID>>{
                      {"X", a->document_id()}, {"X", b->document_id()}, {"Y", b->document_id()}}));

  seen.clear();
  index.visit_while(names, [&](const StringID& n, const IndexedSymbol& s) {
    seen.emplace_back(n.view(), s.document);
    return false;
  });
  EXPECT_EQ(seen.size(), 1u);
}

TEST(StaticIndex, CloneAndClearKeepTheirOwnReferences) {
  auto doc = new_test_document("memory://a.sysml");
  doc->export_name("A");
  doc->export_name("B");
  StaticIndex index;
  index.insert(*doc);
  auto copy = index.clone();
  EXPECT_EQ(refs(*doc), 5u);

  index.clear();
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(refs(*doc), 3u);
  EXPECT_EQ(copy->size(), 2u);
  EXPECT_EQ(copy->lookup(StringID("B"))->document.get(), doc.get());

  copy.reset();
  EXPECT_EQ(refs(*doc), 1u);
}

TEST(StaticIndex, DestroyingReleasesDocuments) {
  auto doc = new_test_document("memory://a.sysml");
  doc->export_name("A");
  auto index = std::make_unique<StaticIndex>();
  index->insert(*doc);
  BasicDocument* raw = doc.get();
  doc = nullptr;
  EXPECT_EQ(refs(*raw), 1u);  // the index alone keeps it
  index.reset();              // and destroys it now (ASan would see a leak otherwise)
}

// A found symbol keeps its document alive after the index gave it up.
TEST(StaticIndex, LookupHoldsTheDocument) {
  auto index = std::make_unique<StaticIndex>();
  BasicAstNode* node = nullptr;
  {
    auto doc = new_test_document("memory://a.sysml");
    node = &doc->export_name("A");
    index->insert(*doc);
  }
  auto found = index->lookup(StringID("A"));
  ASSERT_TRUE(found);
  index.reset();
  EXPECT_EQ(refs(*found->document), 1u);
  EXPECT_EQ(found->symbol.node, node);
  EXPECT_EQ(found->symbol.node->document(), found->document.get());
}

// Documents held by nothing but the index, inserted, erased, cleared and looked up from many threads.
// Clearing releases the documents only after their symbols have left the map, so a lookup never
// returns a symbol of a destroyed document.
TEST(StaticIndexStress, InsertEraseClearAndLookupFromManyThreads) {
  constexpr int documents = 24;
  constexpr int rounds = 300;
  StaticIndex index;
  std::vector<Ref<TestDocument<>>> docs;
  for (int i = 0; i < documents; ++i) {
    auto doc = new_test_document(fmt::format("memory://d{}.sysml", i));
    doc->export_name("Shared");
    doc->export_name(fmt::format("Own{}", i % 6));
    docs.push_back(doc);
  }
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        for (int i = t; i < documents; i += 3) {
          index.insert(*docs[i]);
          if (r % 2 == 1) index.erase(*docs[i]);
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int r = 0; r < rounds / 10; ++r) {
      index.clear();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        if (auto hit = index.lookup(StringID("Shared"))) {
          // The document of the found node is alive for as long as the answer holds it.
          EXPECT_EQ(hit->symbol.node->document(), hit->document.get());
          EXPECT_EQ(hit->document->document_id(), hit->symbol.document);
          found.fetch_add(1);
        }
        index.visit(StringID("Own1"), [](const IndexedSymbol& s) { EXPECT_NE(s.node, nullptr); });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  stop = true;
  for (auto& reader : readers) reader.join();

  index.clear();
  for (const auto& doc : docs) EXPECT_EQ(refs(*doc), 1u);
  // Hand the documents to the index alone, then let clear destroy them while a reader looks.
  for (const auto& doc : docs) index.insert(*doc);
  docs.clear();
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i)
      if (auto hit = index.lookup(StringID("Shared"))) {
        EXPECT_GE(hit->document->use_count(), 1u);
      }
  });
  index.clear();
  reader.join();
  EXPECT_TRUE(index.empty());
}

// The standard library's exports, one document per file, indexed from several threads at once: one
// entry per name. A second set of documents exporting the same names, indexed afterwards while lookups
// run, lists its symbols after the first set's, which stay the answer.
TEST(StaticIndexLibrary, ConcurrentIndexingGivesOneEntryPerName) {
  const auto files = testing::standard_library_exports();
  ASSERT_GE(files.size(), 90u);
  auto make_set = [&](int library) {
    std::vector<Ref<TestDocument<>>> set;
    for (const auto& file : files) {
      auto doc = new_test_document(file.url + (library == 0 ? "" : "?copy"));
      doc->set_owning_library(LibraryID{static_cast<std::uint32_t>(library)});
      for (const auto& name : file.names) doc->export_name(name);
      set.push_back(doc);
    }
    return set;
  };
  const auto primary = make_set(0);
  const auto copies = make_set(1);
  std::set<std::string> names;
  for (const auto& file : files) names.insert(file.names.begin(), file.names.end());
  ASSERT_GE(names.size(), files.size());

  constexpr std::size_t threads = 4;
  auto index_all = [](StaticIndex& index, const std::vector<Ref<TestDocument<>>>& set, std::size_t offset) {
    for (std::size_t i = 0; i < set.size(); ++i) index.insert(*set[(i + offset * 7) % set.size()]);
  };
  StaticIndex index;
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back([&, t] { index_all(index, primary, t); });
  }
  EXPECT_EQ(index.size(), names.size());
  for (const auto& doc : primary) EXPECT_EQ(refs(*doc), 1 + doc->exported_names().size());

  std::atomic<bool> done{false};
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back([&, t] { index_all(index, copies, t); });
    workers.emplace_back([&] {
      while (!done.load()) {
        for (const auto& name : names) {
          auto found = index.lookup(StringID(name));
          ASSERT_TRUE(found) << name;
          EXPECT_EQ(found->symbol.library, LibraryID{0}) << name;
        }
      }
    });
    for (std::size_t t = 0; t < threads; ++t) workers[t].join();
    done = true;
  }
  EXPECT_EQ(index.size(), names.size());
  for (const auto& name : names) {
    std::vector<std::uint32_t> libraries;
    index.visit(StringID(name), [&](const IndexedSymbol& s) { libraries.push_back(s.library.value); });
    ASSERT_GE(libraries.size(), 2u) << name;
    EXPECT_TRUE(std::is_sorted(libraries.begin(), libraries.end())) << name;
  }
  index.clear();
  for (const auto& doc : primary) EXPECT_EQ(refs(*doc), 1u);
}

}  // namespace
}  // namespace norvex
