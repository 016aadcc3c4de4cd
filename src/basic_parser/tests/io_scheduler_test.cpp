#include "basic_parser/io_scheduler.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/tests/io_test_support.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

using testing::TempDir;
using testing::text_of;
using testing::url_of;

using namespace std::chrono_literals;

IOScheduler::Options sysml() { return {StringID("sysml"), DocumentTier::Project}; }

// Logs through a ring buffer as the default logger for its lifetime.
class CapturedLog {
 public:
  CapturedLog()
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("captured", sink_);
    logger->set_pattern("%l %v");
    spdlog::set_default_logger(logger);
  }
  ~CapturedLog() { spdlog::set_default_logger(previous_); }
  std::vector<std::string> lines() const { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

// Records what the path front ends hand to the implementation.
class RecordingScheduler final : public IOScheduler {
 public:
  struct Call {
    std::string url;
    const fs::PathHandle* base;
    std::filesystem::path path;
  };

  RecordingScheduler() : IOScheduler(std::make_shared<State>(nullptr, nullptr)) {}

  using IOScheduler::schedule;
  void schedule(boost::urls::url&& url, std::shared_ptr<const fs::PathHandle>&& base,
                std::filesystem::path&& path, Options&&) override {
    calls.push_back({std::string(url.buffer()), base.get(), path});
  }
  void schedule_contents(boost::urls::url&&, std::pmr::string&&, Options&&) override {}

  std::vector<Call> calls;
};

TEST(IOScheduler, PathFrontEnds) {
  TempDir dir;
  dir.mkdir("base");
  const auto cwd = std::filesystem::current_path();
  auto base = std::make_shared<const fs::PathHandle>(
      fs::open_path_handle(fs::PathHandle(), (dir.path() / "base").native()).value());
  RecordingScheduler scheduler;

  // Without a base: a relative path becomes absolute for the URL and for the load.
  scheduler.schedule(std::filesystem::path("rel/a.sysml"), sysml());
  scheduler.schedule(std::filesystem::path("/abs/b.sysml"), sysml());
  // With a base and no root: named under the base's directory, loaded as given.
  scheduler.schedule(std::shared_ptr<const fs::PathHandle>(base), "c.sysml", sysml(), std::nullopt);
  // An absolute path keeps its own name.
  scheduler.schedule(std::shared_ptr<const fs::PathHandle>(base), "/abs/d.sysml", sysml(), std::nullopt);
  // An empty or invalid base: the current directory.
  scheduler.schedule(nullptr, "e.sysml", sysml(), std::nullopt);
  scheduler.schedule(std::make_shared<const fs::PathHandle>(), "f.sysml", sysml(), std::nullopt);
  // A root wins over the base's directory.
  scheduler.schedule(std::shared_ptr<const fs::PathHandle>(base), "g.sysml", sysml(),
                     fs::PathView("/root dir"));

  const std::string base_url = testing::plain_file_url(std::filesystem::canonical(dir.path() / "base"));
  const std::vector<std::pair<std::string, std::filesystem::path>> expected{
      {testing::plain_file_url(cwd / "rel/a.sysml"), cwd / "rel/a.sysml"},
      {"file:///abs/b.sysml", "/abs/b.sysml"},
      {base_url + "/c.sysml", "c.sysml"},
      {"file:///abs/d.sysml", "/abs/d.sysml"},
      {testing::plain_file_url(cwd / "e.sysml"), "e.sysml"},
      {testing::plain_file_url(cwd / "f.sysml"), "f.sysml"},
      {"file:///root%20dir/g.sysml", "g.sysml"},
  };
  ASSERT_EQ(scheduler.calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scheduler.calls[i].url, expected[i].first);
    EXPECT_EQ(scheduler.calls[i].path, expected[i].second);
  }
  EXPECT_EQ(scheduler.calls[0].base, IOScheduler::empty_path_handle().get());
  EXPECT_EQ(scheduler.calls[2].base, base.get());
  EXPECT_EQ(scheduler.calls[4].base, IOScheduler::empty_path_handle().get());
  EXPECT_FALSE(IOScheduler::empty_path_handle()->is_valid());
}

TEST(IOScheduler, DefaultErrorCallbackLogsTheDecodedPath) {
  struct Case {
    const char* name;
    std::string message;
    std::string logged;
  };
  const std::vector<Case> cases{
      {"plain", "read failed", "read failed"},
      {"empty paths dropped", R"(open failed [""] [""])", "open failed"},
      {"suffix alone", R"( [""] [""])", ""},
      {"short", "short", "short"},
      {"one empty path kept", R"(open failed [""])", R"(open failed [""])"},
  };
  const boost::urls::url url("file:///models/my%20model.sysml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    IOScheduler::State state(nullptr, nullptr);
    state.notify_failed(url, std::runtime_error(c.message), {});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "error Loading /models/my model.sysml failed with: " + c.logged + "\n");
    EXPECT_EQ(state.failures.load(), 1u);
  }
  // The logger is the one of construction time.
  CapturedLog first;
  IOScheduler::State state(nullptr, nullptr);
  {
    CapturedLog later;
    state.notify_failed(url, std::runtime_error("late"), {});
    EXPECT_TRUE(later.lines().empty());
  }
  EXPECT_EQ(first.lines().size(), 1u);
}

class EagerIOSchedulerWorkers : public ::testing::TestWithParam<std::size_t> {
 protected:
  Executor executor{GetParam()};
  TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Workers, EagerIOSchedulerWorkers, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

using Loaded = testing::CompletionCalls;

TEST_P(EagerIOSchedulerWorkers, EachUrlLoadsOnce) {
  const auto a = dir.write("a.sysml", "package A;");
  const auto b = dir.write("b.sysml", "package B;");
  const auto c = dir.write("c.sysml", "package C;");
  Loaded loaded;
  EagerIOScheduler scheduler(executor, true, loaded.callback<IOScheduler::CallbackData>());
  scheduler.wait();
  EXPECT_FALSE(scheduler.get_future().has_future());

  scheduler.schedule(std::filesystem::path(a), sysml());
  scheduler.schedule(std::filesystem::path(a), sysml());
  // Another spelling of the same URL, also dropped without using up an index.
  scheduler.schedule_contents(boost::urls::url("FILE://" + (dir.path() / "./a.sysml").generic_string()),
                              "other", sysml());
  scheduler.schedule(std::filesystem::path(b), sysml());
  scheduler.schedule(std::filesystem::path(c), sysml());
  EXPECT_EQ(scheduler.scheduled_count(), 3u);
  scheduler.wait();
  EXPECT_EQ(loaded.calls().size(), 3u);
  EXPECT_EQ(loaded.indices(), (std::set<std::size_t>{0, 1, 2}));
  for (const auto& call : loaded.calls()) {
    EXPECT_EQ(text_of(call.document), std::string("package ") + "ABC"[call.index] + ";");
  }
  EXPECT_EQ(scheduler.failure_count(), 0u);

  // A URL stays accepted after its load ended.
  scheduler.schedule(std::filesystem::path(a), sysml());
  scheduler.wait();
  EXPECT_EQ(loaded.calls().size(), 3u);
}

TEST_P(EagerIOSchedulerWorkers, AMissingFileIsCountedAndLogged) {
  CapturedLog log;
  Loaded loaded;
  EagerIOScheduler scheduler(executor, false, loaded.callback<IOScheduler::CallbackData>());
  const auto missing = dir.path() / "missing file.sysml";
  scheduler.schedule(std::filesystem::path(missing), sysml());
  scheduler.schedule_contents(boost::urls::url("memory://ok.sysml"), "package Ok;", sysml());
  scheduler.wait();
  EXPECT_EQ(scheduler.failure_count(), 1u);
  ASSERT_EQ(loaded.calls().size(), 1u);
  EXPECT_EQ(text_of(loaded.calls()[0].document), "package Ok;");
  EXPECT_TRUE(testing::is_single_threaded(loaded.calls()[0].document));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("error Loading " + missing.native() + " failed with: ")) << lines[0];
}

TEST_P(EagerIOSchedulerWorkers, OutputsRegistryOrStandalone) {
  const auto file = dir.write("doc.sysml", "package New;");
  auto registry = std::make_shared<TextDocuments>(TextDocuments::create_mt());
  const boost::urls::url url(testing::plain_file_url(file));
  auto old = registry->open(url, StringID("sysml"), "package Old;", 3);
  {
    // Into the registry, without a callback.
    EagerIOScheduler scheduler(executor, registry);
    scheduler.schedule(std::filesystem::path(file), sysml());
    scheduler.wait();
    auto now = registry->find(url);
    ASSERT_TRUE(now.has_value());
    EXPECT_NE(*now, old);
    EXPECT_EQ((*now)->lock_shared()->version(), 0u);
    EXPECT_EQ(text_of(*now), "package New;");
  }
  for (bool multithreaded : {false, true}) {
    Loaded loaded;
    EagerIOScheduler scheduler(executor, multithreaded, loaded.callback<IOScheduler::CallbackData>());
    scheduler.schedule_contents(boost::urls::url("memory://m.sysml"), "exact \r\n contents", sysml());
    scheduler.wait();
    ASSERT_EQ(loaded.calls().size(), 1u);
    EXPECT_EQ(testing::is_single_threaded(loaded.calls()[0].document), !multithreaded);
    EXPECT_EQ(text_of(loaded.calls()[0].document), "exact \r\n contents");
    EXPECT_EQ(url_of(loaded.calls()[0].document), "memory://m.sysml");
  }
}

TEST_P(EagerIOSchedulerWorkers, WaitFromAWorkerCoRuns) {
  // Every worker waits inside a task for loads queued behind it.
  std::vector<std::future<std::size_t>> tasks;
  for (std::size_t t = 0; t < GetParam() * 2; ++t) {
    tasks.push_back(executor.async([this, t] {
      Loaded loaded;
      EagerIOScheduler scheduler(executor, true, loaded.callback<IOScheduler::CallbackData>());
      for (int i = 0; i < 8; ++i) {
        scheduler.schedule_contents(
            boost::urls::url("memory://t" + std::to_string(t) + "/d" + std::to_string(i) + ".sysml"),
            "package D;", sysml());
      }
      scheduler.wait();
      return loaded.calls().size();
    }));
  }
  for (auto& task : tasks) {
    EXPECT_EQ(task.get(), 8u);
  }
}

TEST_P(EagerIOSchedulerWorkers, OutsideWaitsBlockUntilTheLastLoad) {
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  EagerIOScheduler scheduler(executor, true, [&](const shared_text_document_t&, IOScheduler::CallbackData) {
    while (!release.load()) {
      std::this_thread::sleep_for(1ms);
    }
    done.fetch_add(1);
  });
  for (int i = 0; i < 3; ++i) {
    scheduler.schedule_contents(boost::urls::url("memory://d" + std::to_string(i) + ".sysml"), "x", sysml());
  }
  auto future = scheduler.get_future();
  ASSERT_TRUE(future.has_future());
  EXPECT_EQ(future.future()->wait_for(10ms), std::future_status::timeout);
  std::thread waiter([&] {
    scheduler.wait();
    EXPECT_EQ(done.load(), 3);
  });
  release = true;
  waiter.join();
  future.get();
  EXPECT_EQ(done.load(), 3);
}

class EagerIOSchedulerContracts : public testing::ContractCapture {};

TEST_F(EagerIOSchedulerContracts, BrokenContracts) {
  Executor executor(1);
  auto empty_callback = testing::expect_contract_failure([&] { EagerIOScheduler(executor, true, nullptr); });
  EXPECT_EQ(empty_callback.condition, "Precondition failed: callback");
  EXPECT_EQ(empty_callback.message, "Empty callback makes no sense without TextDocuments output!");

  EagerIOScheduler scheduler(executor, std::make_shared<TextDocuments>(TextDocuments::create_st()));
  EagerIOScheduler taken(std::move(scheduler));
  auto moved =
      testing::expect_contract_failure([&] { scheduler.wait(); });  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.condition, "Postcondition failed: self.state_");
}

}  // namespace
}  // namespace norvex
