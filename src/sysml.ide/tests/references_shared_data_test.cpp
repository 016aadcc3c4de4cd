// Find references over the standard library and every shared model, built in one store: for two
// much-used library elements the search finds exactly what a plain scan of every document's reference
// table finds, from the graph and from the store, on pools of one, two and all workers.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "references_fixture.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml::ide {
namespace {

namespace refs = ::norvex::ide::references;

TEST(FindReferencesSharedData, EqualsASequentialScan) {
  const std::unique_ptr<testing::Workspace> workspace = testing::build_shared_workspace();
  // One worker, two, and the default pool of one worker per hardware thread.
  const std::vector<Executor> pools{Executor(1), Executor(2), Executor()};
  for (const auto path : {std::initializer_list<std::string_view>{"ScalarValues", "Real"},
                          std::initializer_list<std::string_view>{"ISQBase", "mass"}}) {
    const auto targets = testing::element_nodes(*workspace, path);
    const std::vector<std::string> expected = testing::scan_sequentially(*workspace, targets);
    EXPECT_GT(expected.size(), 10U) << *path.begin();
    for (const Executor& executor : pools) {
      const std::size_t workers = executor.num_workers();
      for (const bool from_store : {false, true}) {
        std::mutex mutex;
        std::vector<std::string> found;
        const auto on_match = [&](const BasicDocument& document, const refs::DocumentMatch& match) {
          std::vector<std::string> mine;
          while (const auto next = match.cursor->next())
            mine.push_back(
                fmt::format("{} {}", document.url().buffer(), testing::describe_segment(*next->second)));
          const std::lock_guard lock(mutex);
          found.insert(found.end(), mine.begin(), mine.end());
        };
        const refs::Source source =
            from_store
                ? refs::Source(std::cref(static_cast<const Documents<BasicDocument>&>(workspace->store)))
                : refs::Source(std::cref(*workspace->graph));
        refs::find_resolved(executor, source, targets, refs::Params{on_match, {}});
        std::ranges::sort(found);
        EXPECT_EQ(found, expected) << *path.begin() << " on " << workers << " workers, "
                                   << (from_store ? "store" : "graph");
      }
    }
  }
}

// The memberships of the document's top-level namespaces and their members, two levels down: nodes of
// that document only.
std::vector<NodeRef<const BasicAstNode>> own_nodes(const BasicDocument& document) {
  std::vector<NodeRef<const BasicAstNode>> out;
  const auto add_children = [&](const Element& element, auto& self, int depth) -> void {
    const auto* space = element.try_cast<Namespace>();
    if (space == nullptr || depth == 0) return;
    for (const Element* relationship : space->children().relationships()) {
      if (relationship == nullptr || relationship->document() != &document) continue;
      out.emplace_back(*relationship);
      if (!relationship->is(Types::Membership)) continue;
      const Element* member = static_cast<const Membership*>(relationship)->member_element();
      if (member == nullptr || member->document() != &document) continue;
      out.emplace_back(*member);
      self(*member, self, depth - 1);
    }
  };
  add_children(static_cast<const Element&>(document.root_node()), add_children, 3);
  return out;
}

// Every scan widens with hundreds of its own document's nodes at once, so the seen set grows while
// many workers insert: each node is still searched by one level only.
TEST(FindReferencesSharedData, WideningFromEveryDocumentSearchesEachNodeOnce) {
  const std::unique_ptr<testing::Workspace> workspace = testing::build_shared_workspace();
  const auto targets = testing::element_nodes(*workspace, {"ScalarValues", "Real"});
  const Executor executor;
  std::mutex mutex;
  std::map<const void*, std::vector<const BasicAstNode*>> levels;
  std::size_t offered = 0;
  const auto on_match = [&](const BasicDocument& document, const refs::DocumentMatch& match) {
    const auto nodes = own_nodes(document);
    {
      const std::lock_guard lock(mutex);
      offered += nodes.size();
      auto& level = levels[match.cursor->targets.data()];
      if (level.empty())
        for (const auto node : match.cursor->targets) level.push_back(node.get());
    }
    match.search_more(nodes);
  };
  refs::find_resolved(executor, std::cref(*workspace->graph), targets, refs::Params{on_match, {}});
  std::set<const BasicAstNode*> searched;
  std::size_t total = 0;
  for (const auto& [key, nodes] : levels) {
    total += nodes.size();
    searched.insert(nodes.begin(), nodes.end());
  }
  EXPECT_GT(offered, 1000U);
  EXPECT_GT(levels.size(), 10U);
  EXPECT_EQ(searched.size(), total);
}

}  // namespace
}  // namespace norvex::sysml::ide
