// Find references over the standard library and every shared model, built in one store: for two
// much-used library elements the search finds exactly what a plain scan of every document's reference
// table finds, from the graph and from the store, on pools of one, two and all workers.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "references_fixture.hpp"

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

}  // namespace
}  // namespace norvex::sysml::ide
