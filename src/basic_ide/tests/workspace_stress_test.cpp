// Eight threads open, change and close fifty documents while requests wait at every level, with real
// timers and a thread pool resuming requests: every request completes, and once the work is done the
// manager is owned by its owner alone.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "basic_ide/tests/workspace_support.hpp"
#include "core/thread_pool_executor.hpp"

namespace norvex::ide {
namespace {

using namespace testing;
using namespace std::chrono_literals;

TEST(WorkspaceStress, RequestsAtEveryLevelCompleteWhileDocumentsComeAndGo) {
  constexpr int threads = 8;
  constexpr int documents = 50;
  constexpr int rounds = 20;
  auto script = std::make_shared<FakeScript>();
  auto pipeline = std::move(PipelineBuilder().add_language(StringID("sysml"), [script] {
                    return make_fake_stages(script);
                  })).build();
  const LanguageOptions options{&make_workspace_document<true>, &typeid(TestModel),
                                &typeid(std::shared_mutex)};
  auto store = std::make_shared<GenericDocuments>(StringID("sysml"), options);
  auto coro_executor = std::make_shared<coro::ThreadPoolExecutor>(2, "stress-coro");
  Executor executor(3);
  auto lifecycle = make_independent_lifecycle();
  WorkspaceFeatures features{.text_documents = std::make_shared<TextDocuments>(TextDocuments::create_mt()),
                             .documents = store,
                             .executor = executor,
                             .pipeline = pipeline,
                             .workspace_documents = make_null_initializer(),
                             .lifecycle = std::move(lifecycle),
                             .coro_executor = coro_executor,
                             .reporter = std::make_shared<Recorder>()};
  auto manager = std::make_shared<WorkspaceManagerInternal>(std::move(features), WorkspaceOptions{});
  manager->connect();

  std::vector<Ref<TestDocument<>>> pool;
  for (int i = 0; i < documents; ++i) pool.push_back(fake_document(fmt::format("d{}", i)));

  std::mutex results_mutex;
  std::vector<result<std::optional<DocumentHandleT>>> results;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        for (int i = t; i < documents; i += threads) {
          const auto& document = pool[static_cast<std::size_t>(i)];
          const boost::urls::url url = document->url();
          try {
            store->insert(handle_of(*document), url);
          } catch (const std::runtime_error&) {
            // Still open from the last round.
          }
          const TextDocumentEditUtf8 open{"open", std::nullopt};
          manager->change(url, std::nullopt, std::span(&open, 1));
          std::vector<result<std::optional<DocumentHandleT>>> mine;
          for (auto level : {RequestLevel::Parsed, RequestLevel::Built, RequestLevel::Validated}) {
            const TextDocumentEditUtf8 change{"x", RangeUtf8{{0, 0}, {0, 0}}};
            manager->change(url, round + 1, std::span(&change, 1));
            mine.push_back(manager->get(url, level));
          }
          if ((i + round) % 3 == 0) {
            store->remove(url);
            manager->close_tracked(document);
          }
          std::lock_guard lock(results_mutex);
          for (auto& one : mine) results.push_back(std::move(one));
        }
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  for (auto& worker : workers) worker.join();

  // Every request completes: with the document, or cancelled because its document was closed.
  std::size_t answered = 0, cancelled = 0;
  for (auto& one : results) {
    ASSERT_TRUE(one.valid());
    for (int i = 0; i < 120000 && one.status() == result_status::idle; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_NE(one.status(), result_status::idle) << "a request never completed";
    const std::string failure = failure_of(one);
    if (failure.empty()) {
      ++answered;
    } else {
      EXPECT_EQ(failure, "cancelled");
      ++cancelled;
    }
  }
  EXPECT_EQ(results.size(), static_cast<std::size_t>(documents * rounds * 3));
  EXPECT_GT(answered, 0u);
  ::testing::Test::RecordProperty("answered", static_cast<int>(answered));
  ::testing::Test::RecordProperty("cancelled", static_cast<int>(cancelled));

  // The last write runs out; then nothing but its owner holds the manager.
  for (int i = 0; i < 120000; ++i) {
    bool idle = false;
    {
      std::lock_guard lock(manager->write_mutex);
      idle = !manager->write_data.building && manager->completed_version == manager->write_version;
    }
    if (idle) break;
    std::this_thread::sleep_for(1ms);
  }
  executor.wait_for_all();
  manager->shutdown();
  for (int i = 0; i < 60000 && manager.use_count() > 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(manager.use_count(), 1);
  manager.reset();
  coro_executor->shutdown();
}

}  // namespace
}  // namespace norvex::ide
