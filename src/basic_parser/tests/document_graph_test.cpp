#include "basic_parser/document_graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/tests/store_fixture.hpp"

namespace norvex {
namespace {

using testing::new_test_document;
using testing::OtherModel;
using testing::refs;
using testing::TestDocument;
using testing::TestModel;
using Doc = Ref<TestDocument<>>;

std::set<const BasicDocument*> members(const DocumentSet& set) {
  std::set<const BasicDocument*> out;
  for (const auto& d : set) out.insert(d.get());
  return out;
}

std::set<const BasicDocument*> docs(std::initializer_list<const BasicDocument*> list) { return {list}; }

struct Edges {
  bool present = false;
  std::set<const BasicDocument*> dependencies;
  std::set<const BasicDocument*> dependents;
};

Edges edges(const DocumentGraph& graph, const BasicDocument& document,
            GraphKind kind = GraphKind::dependency) {
  Edges out;
  auto read = [&](const DocumentGraphEdges& e) {
    out.present = true;
    out.dependencies = members(e.dependencies);
    out.dependents = members(e.dependents);
  };
  if (kind == GraphKind::dependency) {
    graph.collect_downstream(const_cast<BasicDocument*>(&document), read);
  } else {
    graph.collect_validation_downstream(const_cast<BasicDocument*>(&document), read);
  }
  return out;
}

basic_shared_document_t shared(BasicDocument& document) { return make_shared_document(document); }

class Graph : public ::testing::Test {
 protected:
  void TearDown() override {
    graph.clear();
    for (const Doc* d : {&a, &b, &c, &e}) (*d)->depends_on.clear();
    for (const Doc* d : {&a, &b, &c, &e}) EXPECT_EQ(refs(**d), 1u) << (*d)->url().buffer();
  }
  DocumentGraph graph;
  Doc a = new_test_document("memory://a.sysml");
  Doc b = new_test_document("memory://b.sysml");
  Doc c = new_test_document("memory://c.sysml");
  Doc e = new_test_document("memory://e.sysml");
};

TEST_F(Graph, UpdateCreatesAndReplacesEdges) {
  graph.update_document(shared(*a));
  auto node = edges(graph, *a);
  EXPECT_TRUE(node.present);
  EXPECT_TRUE(node.dependencies.empty());
  EXPECT_TRUE(node.dependents.empty());

  a->refer_to(*b);
  a->refer_to(*c);
  graph.update_document(shared(*a));
  EXPECT_EQ(edges(graph, *a).dependencies, docs({b.get(), c.get()}));
  EXPECT_EQ(edges(graph, *b).dependents, docs({a.get()}));

  a->depends_on.clear();
  a->refer_to(*c);
  a->refer_to(*e);
  graph.update_document(shared(*a));
  EXPECT_EQ(edges(graph, *a).dependencies, docs({c.get(), e.get()}));
  EXPECT_TRUE(edges(graph, *b).dependents.empty());
  EXPECT_EQ(edges(graph, *c).dependents, docs({a.get()}));
  EXPECT_EQ(edges(graph, *e).dependents, docs({a.get()}));
  // c: the test, a's reference, a's node; a: the test and the dependents of c and e.
  EXPECT_EQ(refs(*c), 3u);
  EXPECT_EQ(refs(*a), 3u);
  EXPECT_EQ(refs(*b), 1u);  // b's node stays, with no edges
  EXPECT_EQ(graph.size(), 4u);
}

TEST_F(Graph, RepeatedReportsMakeOneEdge) {
  for (int i = 0; i < 3; ++i) a->refer_to(*b);
  graph.update_document(shared(*a));
  graph.update_document(shared(*a));
  EXPECT_EQ(refs(*b), 1u + 3u + 1u);
  EXPECT_EQ(refs(*a), 2u);
}

// A dependency's node carries the dependency's own model type, not the updater's.
TEST_F(Graph, DependencyNodesCarryTheirOwnModelType) {
  auto other = new_test_document<OtherModel>("memory://other.kerml");
  a->refer_to(*other);
  graph.update_document(shared(*a));
  EXPECT_TRUE(edges(graph, *other).dependencies.empty());
  std::vector<const BasicDocument*> of_other;
  graph.visit_all_of_type(typeid(OtherModel),
                          [&](DocumentHandle h, const DocumentGraphEdges&) { of_other.push_back(h.get()); });
  EXPECT_EQ(of_other, std::vector<const BasicDocument*>{other.get()});
  std::vector<const BasicDocument*> of_test;
  graph.visit_all_of_type(typeid(TestModel),
                          [&](DocumentHandle h, const DocumentGraphEdges&) { of_test.push_back(h.get()); });
  EXPECT_EQ(of_test, std::vector<const BasicDocument*>{a.get()});
  graph.clear();
  a->depends_on.clear();
  EXPECT_EQ(refs(*other), 1u);
}

// A document that reports itself gets no edge to itself, which would keep it alive until erased.
TEST_F(Graph, SelfDependencyIsSkipped) {
  a->report_self = true;
  a->refer_to(*b);
  graph.update_document(shared(*a));
  const auto node = edges(graph, *a);
  EXPECT_EQ(node.dependencies, docs({b.get()}));
  EXPECT_TRUE(node.dependents.empty());
  EXPECT_EQ(refs(*a), 2u);  // the test and b's dependents, nothing of its own
}

TEST_F(Graph, EraseLeavesTheDependentsEdges) {
  a->refer_to(*b);
  graph.update_document(shared(*a));
  graph.add_validation_dependency({Ref<BasicDocument>(*e), Ref<BasicDocument>(*b)}, false);
  EXPECT_TRUE(graph.erase(b.get()));
  EXPECT_FALSE(graph.contains(b.get()));
  EXPECT_FALSE(edges(graph, *b, GraphKind::validation).present);
  EXPECT_TRUE(edges(graph, *e, GraphKind::validation).dependents.empty());
  // a still lists b, and holds it, until a is updated.
  EXPECT_EQ(edges(graph, *a).dependencies, docs({b.get()}));
  EXPECT_EQ(refs(*b), 3u);

  // Absent from the dependency graph: false, yet gone from the validation graph.
  graph.add_validation_dependency({Ref<BasicDocument>(*e), Ref<BasicDocument>(*c)}, true);
  EXPECT_FALSE(graph.erase(c.get()));
  EXPECT_FALSE(edges(graph, *c, GraphKind::validation).present);
  EXPECT_TRUE(edges(graph, *e, GraphKind::validation).dependents.empty());
}

TEST_F(Graph, EraseIfUnreferenced) {
  a->refer_to(*b);
  graph.update_document(shared(*a));
  graph.add_validation_dependency({Ref<BasicDocument>(*e), Ref<BasicDocument>(*b)}, false);
  EXPECT_FALSE(graph.has_no_dependents(b.get()));
  EXPECT_FALSE(graph.erase_if_unreferenced(b.get()));
  EXPECT_TRUE(graph.contains(b.get()));
  EXPECT_TRUE(edges(graph, *b, GraphKind::validation).present);

  EXPECT_TRUE(graph.has_no_dependents(a.get()));
  EXPECT_TRUE(graph.erase_if_unreferenced(a.get()));
  EXPECT_TRUE(edges(graph, *b).dependents.empty());
  EXPECT_TRUE(graph.erase_if_unreferenced(b.get()));
  EXPECT_FALSE(edges(graph, *b, GraphKind::validation).present);
  EXPECT_FALSE(graph.erase_if_unreferenced(c.get()));
  EXPECT_TRUE(graph.has_no_dependents(c.get()));
  EXPECT_EQ(graph.size(), 0u);
}

TEST_F(Graph, ValidationDependencies) {
  struct Case {
    bool mutual;
    std::set<const BasicDocument*> related_dependencies, related_dependents, validated_dependencies,
        validated_dependents;
  };
  const Case cases[] = {
      {false, {}, {b.get()}, {a.get()}, {}},
      {true, {b.get()}, {b.get()}, {a.get()}, {a.get()}},
  };
  for (const auto& [mutual, r_deps, r_dependents, v_deps, v_dependents] : cases) {
    graph.add_validation_dependency({Ref<BasicDocument>(*a), Ref<BasicDocument>(*b)}, mutual);
    const auto related = edges(graph, *a, GraphKind::validation);
    const auto validated = edges(graph, *b, GraphKind::validation);
    EXPECT_EQ(related.dependencies, r_deps) << mutual;
    EXPECT_EQ(related.dependents, r_dependents) << mutual;
    EXPECT_EQ(validated.dependencies, v_deps) << mutual;
    EXPECT_EQ(validated.dependents, v_dependents) << mutual;
    EXPECT_FALSE(graph.contains(a.get()));  // the dependency graph is untouched
    graph.clear();
  }

  // Clearing b's validation dependencies empties them and takes b out of their dependents; b's own
  // dependents stay.
  graph.add_validation_dependency({Ref<BasicDocument>(*a), Ref<BasicDocument>(*b)}, false);
  graph.add_validation_dependency({Ref<BasicDocument>(*c), Ref<BasicDocument>(*b)}, false);
  graph.add_validation_dependency({Ref<BasicDocument>(*b), Ref<BasicDocument>(*e)}, false);
  graph.clear_validation_dependencies(b.get());
  const auto validated = edges(graph, *b, GraphKind::validation);
  EXPECT_TRUE(validated.present);
  EXPECT_TRUE(validated.dependencies.empty());
  EXPECT_EQ(validated.dependents, docs({e.get()}));
  EXPECT_TRUE(edges(graph, *a, GraphKind::validation).dependents.empty());
  EXPECT_TRUE(edges(graph, *c, GraphKind::validation).dependents.empty());
  EXPECT_EQ(refs(*a), 1u);
  graph.clear_validation_dependencies(c.get());  // no dependencies: nothing happens
  graph.clear_validation_dependencies(DocumentHandle(nullptr));
}

TEST_F(Graph, RelatedInformationRecordsValidationDependencies) {
  std::vector<DiagnosticRelatedInformation> related(3);
  related[0].document = a.get();
  related[1].document = nullptr;  // no document: skipped
  related[2].document = c.get();
  related[2].mutual = true;
  record_related_documents(graph.internal(), *b, related);
  EXPECT_EQ(edges(graph, *b, GraphKind::validation).dependencies, docs({a.get(), c.get()}));
  EXPECT_EQ(edges(graph, *b, GraphKind::validation).dependents, docs({c.get()}));
  EXPECT_EQ(edges(graph, *a, GraphKind::validation).dependents, docs({b.get()}));
  EXPECT_EQ(edges(graph, *c, GraphKind::validation).dependencies, docs({b.get()}));
  EXPECT_EQ(refs(*b), 1u + 3u);  // a's dependents, c's dependents and dependencies
}

TEST_F(Graph, Visits) {
  int calls = 0;
  graph.collect_downstream(a.get(), [&](const DocumentGraphEdges&) { ++calls; });
  EXPECT_EQ(calls, 0);

  a->refer_to(*b);
  c->refer_to(*b);
  graph.update_document(shared(*a));
  graph.update_document(shared(*c));
  std::vector<const BasicDocument*> seen;
  const DocumentHandle handles[] = {e.get(), b.get(), a.get()};
  graph.visit_many(handles, [&](DocumentHandle h, const DocumentGraphEdges& edges) {
    seen.push_back(h.get());
    if (h.get() == b.get()) EXPECT_EQ(members(edges.dependents), docs({a.get(), c.get()}));
  });
  EXPECT_EQ(seen, (std::vector<const BasicDocument*>{b.get(), a.get()}));

  seen.clear();
  graph.visit_all([&](DocumentHandle h, const DocumentGraphEdges&) { seen.push_back(h.get()); });
  EXPECT_EQ(seen.size(), 3u);
  calls = 0;
  graph.visit_while([&](DocumentHandle, const DocumentGraphEdges&) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
  calls = 0;
  graph.visit_while_of_type(typeid(OtherModel),
                            [&](DocumentHandle, const DocumentGraphEdges&) { return ++calls > 0; });
  EXPECT_EQ(calls, 0);
}

TEST(DocumentHandleText, FormatsThePointer) {
  int object = 0;
  auto* fake = reinterpret_cast<BasicDocument*>(&object);
  EXPECT_EQ(fmt::format("{}", DocumentHandle(fake)),
            fmt::format("DocumentHandle {{ {} }}", static_cast<const void*>(fake)));
  EXPECT_EQ(fmt::format("{}", DocumentHandle(nullptr)), "DocumentHandle { 0x0 }");
}

// Removing a node from one map: the former dependencies forget it, members without a node are
// skipped, and the counts drop by the references the removed edges held.
TEST(RemoveNode, TakesTheNodeAndItsBackEdges) {
  auto d = new_test_document("memory://d.sysml");
  auto x = new_test_document("memory://x.sysml");
  auto y = new_test_document("memory://y.sysml");
  DocumentGraphMap map;
  EXPECT_FALSE(remove_node(map, d.get()));
  EXPECT_EQ(map.size(), 0u);

  DocumentGraphNode node{&typeid(TestModel), {}, {}};
  node.dependencies.emplace(*x);
  node.dependencies.emplace(*y);  // y has no node
  map.try_emplace(DocumentHandle(d.get()), std::move(node));
  DocumentGraphNode x_node{&typeid(TestModel), {}, {}};
  x_node.dependents.emplace(*d);
  map.try_emplace(DocumentHandle(x.get()), std::move(x_node));
  EXPECT_EQ(refs(*d), 2u);
  EXPECT_EQ(refs(*x), 2u);

  EXPECT_TRUE(remove_node(map, d.get()));
  EXPECT_FALSE(map.contains(DocumentHandle(d.get())));
  map.cvisit(DocumentHandle(x.get()),
             [](const auto& entry) { EXPECT_TRUE(entry.second.dependents.empty()); });
  EXPECT_EQ(refs(*d), 1u);
  EXPECT_EQ(refs(*x), 1u);
  EXPECT_EQ(refs(*y), 1u);
}

class AsyncGraph : public Graph {
 protected:
  // The tasks give their document copies back after their futures are ready.
  void TearDown() override {
    executor.wait_for_all();
    Graph::TearDown();
  }
  Executor executor{2};
};

TEST_F(AsyncGraph, UpdateOnTheExecutor) {
  graph.update(executor, {}, {}).get();
  EXPECT_EQ(graph.size(), 0u);

  a->refer_to(*b);
  c->refer_to(*b);
  const basic_shared_document_t documents[] = {shared(*a), shared(*c)};
  std::stop_source stopped;
  stopped.request_stop();
  auto skipped = graph.update(executor, documents, stopped.get_token());
  EXPECT_TRUE(skipped.has_future());
  skipped.get();
  EXPECT_EQ(graph.size(), 0u);

  graph.update(executor, documents, {}).get();
  EXPECT_EQ(edges(graph, *b).dependents, docs({a.get(), c.get()}));
}

// A failing update reaches the future as its own exception; the documents after it are not updated.
TEST_F(AsyncGraph, UpdateDeliversTheFailure) {
  a->fail_visits = true;
  c->refer_to(*b);
  const basic_shared_document_t documents[] = {shared(*a), shared(*c)};
  auto result = graph.update(executor, documents, {});
  try {
    result.get();
    ADD_FAILURE() << "expected the update's exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "dependency visit failed");
  }
  EXPECT_FALSE(graph.contains(c.get()));
  a->fail_visits = false;
}

TEST_F(AsyncGraph, EraseCountsNodesOfTheDependencyGraph) {
  EXPECT_EQ(graph.erase(executor, std::span<const WeakDocumentHandle>{}, {}).get(), 0u);
  graph.update_document(shared(*a));
  std::stop_source stopped;
  stopped.request_stop();
  const WeakDocumentHandle one[] = {{a.get()}};
  auto at_once = graph.erase(executor, one, stopped.get_token());
  EXPECT_FALSE(at_once.has_future());
  EXPECT_EQ(at_once.get(), 1u);

  graph.update_document(shared(*a));
  graph.update_document(shared(*b));
  graph.add_validation_dependency({Ref<BasicDocument>(*c), Ref<BasicDocument>(*a)}, true);
  const WeakDocumentHandle three[] = {{a.get()}, {b.get()}, {c.get()}, {a.get()}};
  auto erased = graph.erase(executor, three, {});
  EXPECT_TRUE(erased.has_future());
  EXPECT_EQ(erased.get(), 2u);
  EXPECT_EQ(graph.size(), 0u);
  EXPECT_FALSE(edges(graph, *c, GraphKind::validation).present);
  EXPECT_FALSE(edges(graph, *a, GraphKind::validation).present);

  graph.update_document(shared(*a));
  graph.update_document(shared(*b));
  const DocumentHandle both[] = {a.get(), b.get()};
  auto stopped_erase = graph.erase(executor, both, stopped.get_token());
  EXPECT_EQ(stopped_erase.get(), 0u);
  EXPECT_EQ(graph.size(), 2u);
}

TEST(AsyncGraphOwnership, EraseNeedsASharedGraph) {
  Executor executor(1);
  DocumentGraphInternal unowned;
  EXPECT_THROW(unowned.erase(executor, {WeakDocumentHandle{}, WeakDocumentHandle{}}, {}), std::bad_weak_ptr);
}

// Updates, erases and reads of overlapping documents from many threads; afterwards every document is
// held by the test alone once the graph is cleared.
TEST(DocumentGraphStress, UpdatesErasesAndReadsFromManyThreads) {
  constexpr int documents = 12;
  constexpr int rounds = 300;
  std::vector<Ref<TestDocument<>>> docs;
  for (int i = 0; i < documents; ++i)
    docs.push_back(new_test_document(fmt::format("memory://d{}.sysml", i), true));
  for (int i = 0; i < documents; ++i) {
    docs[i]->refer_to(*docs[(i + 1) % documents]);
    docs[i]->refer_to(*docs[(i + 5) % documents]);
  }
  DocumentGraph graph;
  Executor executor(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        auto& doc = docs[(r * 7 + t) % documents];
        switch ((r + t) % 6) {
          case 0:
          case 1:
            graph.update_document(make_shared_document(*doc));
            break;
          case 2:
            graph.erase(doc.get());
            break;
          case 3: {
            std::size_t seen = 0;
            graph.collect_downstream(doc.get(),
                                     [&](const DocumentGraphEdges& e) { seen = e.dependents.size(); });
            EXPECT_LE(seen, static_cast<std::size_t>(documents));
            graph.add_validation_dependency({Ref<BasicDocument>(*doc), Ref<BasicDocument>(*docs[0])},
                                            r % 2 == 0);
            break;
          }
          case 4: {
            const basic_shared_document_t batch[] = {make_shared_document(*doc),
                                                     make_shared_document(*docs[0])};
            graph.update(executor, batch, {}).get();
            break;
          }
          default: {
            const WeakDocumentHandle batch[] = {{doc.get()}, {docs[3].get()}};
            graph.erase(executor, batch, {}).get();
            graph.clear_validation_dependencies(docs[0].get());
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  executor.wait_for_all();
  graph.clear();
  for (auto& doc : docs) doc->depends_on.clear();
  for (auto& doc : docs) EXPECT_EQ(refs(*doc), 1u);
}

}  // namespace
}  // namespace norvex
