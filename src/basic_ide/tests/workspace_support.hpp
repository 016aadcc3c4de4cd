#pragma once
// The workspace tests' set-up: a workspace over the pipeline's fake stages with a manual clock, a manual
// coroutine executor, a scripted lifecycle, a recording reporter and a log that keeps every message.

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic_ide/workspace/workspace_manager_internal.hpp"
#include "basic_parser/tests/pipeline_fakes.hpp"

namespace norvex::ide::testing {

using namespace norvex::testing;
using namespace std::chrono_literals;

// Keeps every formatted message.
class LogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::size_t count(std::string_view prefix) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(messages_, [&](const std::string& m) { return m.starts_with(prefix); }));
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    messages_.emplace_back(message.payload.data(), message.payload.size());
  }
  void flush_() override {}

 private:
  std::vector<std::string> messages_;
};

// Records the documents of every `before_build`; submits `pairs` pairs (each naming `extra` in its first
// set) and throws once when `fail_next` is set.
class ScriptedLifecycle final : public LifecycleManager {
 public:
  void on_open(const basic_shared_document_t& document) override {
    std::lock_guard lock(mutex);
    calls.push_back("open " + name_of(*document.unsafe_get()));
  }
  void on_move(const boost::urls::url_view_base&, const boost::urls::url_view_base&) override {}
  bool can_close(Ref<BasicDocument>) override { return true; }
  MaybeFuture<void> before_build(WorkspaceLifecycleContext& context,
                                 std::span<const Ref<BasicDocument>> changed,
                                 std::span<const Ref<BasicDocument>> closed, std::stop_token) override {
    std::lock_guard lock(mutex);
    std::string line = "changed";
    for (const auto& document : changed) line += " " + name_of(*document);
    line += " closed";
    for (const auto& document : closed) line += " " + name_of(*document);
    calls.push_back(line);
    if (fail_next) {
      fail_next = false;
      throw std::runtime_error("lifecycle failed");
    }
    if (unload_next) context.unload(std::span(&unload_next, 1));
    unload_next = nullptr;
    for (int i = 0; i < pairs; ++i) {
      DocumentSetPair pair = context.take_sets();
      if (extra) pair.first.insert(extra);
      context.submit(std::move(pair));
    }
    return {};
  }
  MaybeFuture<void> on_build(const Executor&, std::span<const basic_shared_document_t> documents,
                             std::stop_token) override {
    built += documents.size();
    return {};
  }

  std::mutex mutex;
  std::vector<std::string> calls;
  bool fail_next = false;
  int pairs = 0;
  Ref<BasicDocument> extra;
  Ref<BasicDocument> unload_next;
  std::atomic<std::size_t> built{0};
};

class Recorder final : public ExecutionReporter {
 public:
  void report(ExecutionResult result) override {
    if (on_report) on_report(result);
    std::lock_guard lock(mutex);
    ++reports;
    changed.notify_all();
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return reports >= count; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return reports;
  }

  std::function<void(ExecutionResult&)> on_report;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t reports = 0;
};

// Holds a stage until released; only the first `hold` waits.
class Gate {
 public:
  void hold() {
    std::unique_lock lock(mutex_);
    if (used_) return;
    used_ = true;
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool wait_reached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return reached_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool used_ = false, reached_ = false, open_ = false;
};

template <bool Shared>
basic_shared_document_t make_workspace_document(const DocumentOptions& options) {
  auto* document = new TestDocument<>(options, Shared);
  return basic_shared_document_t(Ref<BasicDocument>(adopt_ref, document), document->mutex());
}

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipeline = std::move(PipelineBuilder().add_language(StringID("sysml"), [s = script] {
                 return make_fake_stages(s);
               })).build();
    const LanguageOptions options{&make_workspace_document<true>, &typeid(TestModel),
                                  &typeid(std::shared_mutex)};
    store = std::make_shared<GenericDocuments>(StringID("sysml"), options);
    store->register_language(StringID("python"), options);
    logger = std::make_shared<spdlog::logger>("workspace", sink);
    logger->set_level(spdlog::level::trace);
    make_manager();
  }

  void TearDown() override {
    if (manager) {
      executor.wait_for_all();
      manager->shutdown();
      coro_executor->run_all();
      EXPECT_EQ(manager.use_count(), 1);
    }
  }

  // The fixture's store, pipeline, executors, logger, timers and reporter with the given document source
  // and lifecycle.
  WorkspaceFeatures make_features(std::unique_ptr<WorkspaceDocuments> source,
                                  std::unique_ptr<LifecycleManager> life) {
    return WorkspaceFeatures{.text_documents = std::make_shared<TextDocuments>(TextDocuments::create_mt()),
                             .documents = store,
                             .executor = executor,
                             .pipeline = pipeline,
                             .workspace_documents = std::move(source),
                             .lifecycle = std::move(life),
                             .coro_executor = coro_executor,
                             .resources = {},
                             .logger = logger,
                             .graph = nullptr,
                             .timers = timers,
                             .reporter = reporter};
  }

  void make_manager() {
    auto owned = std::make_unique<ScriptedLifecycle>();
    lifecycle = owned.get();
    manager = std::make_shared<WorkspaceManagerInternal>(
        make_features(make_null_initializer(), std::move(owned)), WorkspaceOptions{});
    manager->connect();
  }

  Ref<TestDocument<>> add(std::string_view name, std::string_view language = "sysml",
                          DocumentTier tier = DocumentTier::Project) {
    auto document = fake_document(name, language, tier);
    store->insert(handle_of(*document), document->url());
    return document;
  }

  static boost::urls::url url_of(std::string_view name, std::string_view language = "sysml") {
    return boost::urls::url(fmt::format("file:///w/{}.{}", name, language));
  }

  void edit(std::string_view name, std::string_view text = "x") {
    const TextDocumentEditUtf8 change{text, std::nullopt};
    manager->change(url_of(name), std::nullopt, std::span(&change, 1));
  }

  result<std::optional<DocumentHandleT>> get(std::string_view name, RequestLevel level) {
    return manager->get(url_of(name), level);
  }

  // Moves the clock by `by` and runs the timer callbacks and resumptions it caused.
  void tick(std::chrono::milliseconds by) {
    clock->advance(by);
    coro_executor->run_all();
  }

  // Lets every requested write run to its end, and runs the resumptions it posted.
  void settle() {
    for (int round = 0; round < 60000; ++round) {
      coro_executor->run_all();
      bool idle = false;
      {
        std::lock_guard lock(manager->write_mutex);
        idle = !manager->write_data.building && manager->started_version == manager->write_version;
      }
      if (idle && manager->completed_version == manager->started_version) break;
      if (!idle) clock->advance(5ms);
      std::this_thread::sleep_for(1ms);
    }
    executor.wait_for_all();
    coro_executor->run_all();
  }

  std::shared_ptr<coro::ManualClock> clock = std::make_shared<coro::ManualClock>();
  std::shared_ptr<coro::TimerQueue> timers = std::make_shared<coro::TimerQueue>(clock);
  std::shared_ptr<coro::ManualExecutor> coro_executor = std::make_shared<coro::ManualExecutor>();
  Executor executor{2};
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  std::shared_ptr<Pipeline> pipeline;
  std::shared_ptr<GenericDocuments> store;
  std::shared_ptr<LogSink> sink = std::make_shared<LogSink>();
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<Recorder> reporter = std::make_shared<Recorder>();
  ScriptedLifecycle* lifecycle = nullptr;
  std::shared_ptr<WorkspaceManagerInternal> manager;
};

// The failure a completed result holds, as text: empty when it holds a value, "pending" while it is not
// complete.
template <class T>
std::string failure_of(result<T>& r) {
  if (r.status() == result_status::idle) return "pending";
  try {
    r.get();
  } catch (const boost::system::system_error& error) {
    return error.code() == boost::system::errc::operation_canceled ? "cancelled" : error.what();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

}  // namespace norvex::ide::testing
