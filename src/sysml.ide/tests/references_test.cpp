// Find references over small linked models: which segments of which documents come out, in what order,
// with one callback per document and level, from both sources, on pools of one and two workers and
// from a worker of the pool itself; widening, stops, a throwing callback and the one-document contract.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "ide_fixture.hpp"
#include "references_fixture.hpp"
#include "sysml.ide/rename.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::ide {
namespace {

namespace refs = ::norvex::ide::references;
using Nodes = std::vector<NodeRef<const BasicAstNode>>;
using testing::position_of;

constexpr std::string_view a_text = R"(package A {
    part def Engine;
    part def Wheel;
    part e1 : Engine;
    part e2 : Engine;
}
)";
constexpr std::string_view b_text = R"(package B {
    private import A::*;
    part car {
        part eng : Engine;
        part w : A::Wheel;
        part spare : Engine;
    }
}
)";
constexpr std::string_view c_text = R"(package C {
    part x : A::Engine;
    part def Lonely;
}
)";

class FindReferences : public ::norvex::testing::ContractCapture {
 protected:
  static void SetUpTestSuite() {
    workspace_ = testing::build_models({{"/test/a.sysml", std::string(a_text)},
                                        {"/test/b.sysml", std::string(b_text)},
                                        {"/test/c.sysml", std::string(c_text)}})
                     .release();
  }
  static void TearDownTestSuite() {
    delete workspace_;
    workspace_ = nullptr;
  }

  // The declared element at the name and the nodes that carry its name.
  static Nodes named(std::string_view file, std::string_view text, std::string_view name) {
    const Element& element = testing::declared_at(workspace_->document(file), position_of(text, name));
    Nodes nodes;
    report_related_nodes(element, [&](std::span<const NodeRef<const BasicAstNode>> found) {
      nodes.insert(nodes.end(), found.begin(), found.end());
    });
    return nodes;
  }
  static Nodes engine() { return named("a.sysml", a_text, "Engine"); }
  static Nodes wheel() { return named("a.sysml", a_text, "Wheel"); }

  static refs::Source graph() { return std::cref(*workspace_->graph); }
  static refs::Source store() {
    return std::cref(static_cast<const Documents<BasicDocument>&>(workspace_->store));
  }

  static std::vector<std::string> search(const Executor& executor, refs::Source source, const Nodes& targets,
                                         std::stop_token stop = {}) {
    testing::MatchLog log;
    const auto on_match = [&](const BasicDocument& document, const refs::DocumentMatch& match) {
      // Scans run on the pool's workers, and each says which.
      EXPECT_GE(match.worker, 0);
      EXPECT_LT(match.worker, static_cast<std::int64_t>(executor.num_workers()));
      log.add(document, match);
    };
    refs::find_resolved(executor, source, targets, refs::Params{on_match, stop});
    return log.sorted();
  }

  static testing::Workspace* workspace_;
};

testing::Workspace* FindReferences::workspace_ = nullptr;

TEST_F(FindReferences, MatchesPerDocumentInSegmentOrder) {
  struct Case {
    std::string_view name;
    Nodes targets;
    bool from_store;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> engine_matches{
      "a.sysml: Engine@3:14 Engine@4:14",
      "b.sysml: Engine@3:19 Engine@5:21",
      "c.sysml: Engine@1:16",
  };
  Nodes both = engine();
  for (const auto node : wheel()) both.push_back(node);
  const std::vector<Case> cases{
      {"nothing to search", {}, false, {}},
      {"nothing to search in the store", {}, true, {}},
      {"a name used in three documents", engine(), false, engine_matches},
      {"the same from the store", engine(), true, engine_matches},
      {"two targets, one callback per document",
       both,
       false,
       {"a.sysml: Engine@3:14 Engine@4:14", "b.sysml: Engine@3:19 Wheel@4:20 Engine@5:21",
        "c.sysml: Engine@1:16"}},
      {"a name nobody uses", named("c.sysml", c_text, "Lonely"), false, {}},
      {"an import's segment",
       named("a.sysml", a_text, "A"),
       false,
       {"b.sysml: A@1:19 A@4:17", "c.sysml: A@1:13"}},
  };
  for (const std::size_t workers : {1, 2}) {
    const Executor executor(workers);
    for (const Case& c : cases) {
      EXPECT_EQ(search(executor, c.from_store ? store() : graph(), c.targets), c.expected)
          << c.name << " on " << workers << " workers";
    }
  }
}

TEST_F(FindReferences, GraphWithoutTheDocumentFindsNothing) {
  const DocumentGraph empty;
  EXPECT_EQ(search(Executor(2), std::cref(empty), engine()), std::vector<std::string>{});
}

TEST_F(FindReferences, CursorOverNoTargetsYieldsOnlyItsStart) {
  const BasicDocument& document = workspace_->document("b.sysml");
  refs::ReferenceSegmentsTo cursor(document, {}, 1,
                                   static_cast<std::uint32_t>(document.reference_segment_count()));
  const auto first = cursor.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->first.raw, 1U);
  EXPECT_FALSE(cursor.next().has_value());
  EXPECT_FALSE(cursor.next().has_value());
}

// Every callback widens with the same nodes, and with nodes searched already: each is searched once.
TEST_F(FindReferences, WideningSearchesEachNodeOnce) {
  const Nodes more = wheel();
  Nodes again = engine();
  again.insert(again.end(), more.begin(), more.end());
  for (const std::size_t workers : {1, 2}) {
    const Executor executor(workers);
    testing::MatchLog log;
    std::atomic<int> calls = 0;
    const auto on_match = [&](const BasicDocument& document, const refs::DocumentMatch& match) {
      ++calls;
      log.add(document, match);
      match.search_more(again);
      match.search_more(more);
    };
    refs::find_resolved(executor, graph(), engine(), refs::Params{on_match, {}});
    EXPECT_EQ(log.sorted(), (std::vector<std::string>{"a.sysml: Engine@3:14 Engine@4:14",
                                                      "b.sysml: Engine@3:19 Engine@5:21",
                                                      "b.sysml: Wheel@4:20", "c.sysml: Engine@1:16"}))
        << workers << " workers";
    EXPECT_EQ(calls.load(), 4);
  }
}

TEST_F(FindReferences, StopIgnoresOnlyWidening) {
  std::stop_source stop;
  stop.request_stop();
  const Nodes more = wheel();
  testing::MatchLog log;
  const auto on_match = [&](const BasicDocument& document, const refs::DocumentMatch& match) {
    log.add(document, match);
    match.search_more(more);
  };
  refs::find_resolved(Executor(2), graph(), engine(), refs::Params{on_match, stop.get_token()});
  EXPECT_EQ(log.sorted().size(), 3U);
}

// A pool of one worker, called from that worker: the caller runs the search's tasks itself.
TEST_F(FindReferences, FromTheOnlyWorkerOfThePool) {
  const Executor executor(1);
  auto future = executor.async([&] { return search(executor, graph(), engine()); });
  EXPECT_EQ(future.get().size(), 3U);
}

// A throwing callback must neither hang the caller nor lose the exception; the other documents are
// still scanned.
TEST_F(FindReferences, ThrowingCallbackReachesTheCaller) {
  for (const std::size_t workers : {1, 2}) {
    const Executor executor(workers);
    std::atomic<int> calls = 0;
    const auto on_match = [&](const BasicDocument& document, const refs::DocumentMatch&) {
      ++calls;
      if (document.url().buffer().ends_with("b.sysml")) throw std::runtime_error("callback failed");
    };
    try {
      refs::find_resolved(executor, graph(), engine(), refs::Params{on_match, {}});
      ADD_FAILURE() << "no exception on " << workers << " workers";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "callback failed");
    }
    EXPECT_EQ(calls.load(), 3) << workers << " workers";
  }
}

TEST_F(FindReferences, ThrowingWideningLevelReachesTheCaller) {
  const Executor executor(2);
  const Nodes more = wheel();
  const auto on_match = [&](const BasicDocument&, const refs::DocumentMatch& match) {
    if (match.cursor->targets.front() == more.front()) throw std::runtime_error("second level failed");
    match.search_more(more);
  };
  EXPECT_THROW(refs::find_resolved(executor, graph(), engine(), refs::Params{on_match, {}}),
               std::runtime_error);
}

TEST_F(FindReferences, TargetsFromTwoDocumentsBreakTheContract) {
  Nodes nodes = engine();
  nodes.push_back(named("c.sysml", c_text, "Lonely").front());
  const auto failure =
      ::norvex::testing::expect_contract_failure([&] { search(Executor(1), graph(), nodes); });
  EXPECT_EQ(failure.message,
            "Find references: expected all nodes to be from the same document: "
            "[\"file:///test/a.sysml\", \"file:///test/a.sysml\", \"file:///test/c.sysml\"]");
  EXPECT_TRUE(failure.condition.starts_with("Precondition failed: std::ranges::all_of(nodes.subspan(1), "));

  const auto widening = ::norvex::testing::expect_contract_failure([&] {
    const auto on_match = [&](const BasicDocument&, const refs::DocumentMatch& match) {
      match.search_more(nodes);
    };
    refs::find_resolved(Executor(1), graph(), engine(), refs::Params{on_match, {}});
  });
  EXPECT_TRUE(
      widening.message.starts_with("Find references: expected all nodes to be from the same document"));
}

}  // namespace
}  // namespace norvex::sysml::ide
