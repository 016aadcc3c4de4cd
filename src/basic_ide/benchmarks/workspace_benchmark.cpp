// The workspace under typing: the standard library is tracked and built, then 100 one-character edits
// reach its largest file 1 ms apart. Reports how many builds were started, the median and 95th
// percentile time from an edit to the first `Built` signal of the file for a write that contains the
// edit, and the build report lines.

#include <benchmark/benchmark.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic_ide/workspace/workspace_manager_internal.hpp"
#include "core/thread_pool_executor.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

namespace norvex::ide {
namespace {

using Clock = std::chrono::steady_clock;

class Lines final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines;

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    lines.emplace_back(message.payload.data(), message.payload.size());
  }
  void flush_() override {}
};

class Reports final : public ExecutionReporter {
 public:
  void report(ExecutionResult) override {
    std::lock_guard lock(mutex);
    ++count;
    changed.notify_all();
  }
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return count >= n; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t count = 0;
};

basic_shared_document_t store_document(const DocumentOptions& options) {
  auto document = make_document_mt(options);
  return make_shared_document(*document);
}

void BM_TypingIntoTheLibrary(benchmark::State& state) {
  const std::filesystem::path library = std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library";
  const auto files = sysml::testing::model_files(library);
  const auto largest = std::ranges::max_element(
      files, {}, [](const std::filesystem::path& path) { return std::filesystem::file_size(path); });
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Ref<SysMLDocument>> documents;
    std::vector<basic_shared_document_t> handles;
    auto sample = sysml::testing::model_document(*largest, "", DocumentTier::StandardLibrary);
    const LanguageOptions options{&store_document, &sample->model_type(), &typeid(std::shared_mutex)};
    auto store = std::make_shared<GenericDocuments>(sysml::sysml_language_id(), options);
    store->register_language(sysml::kerml_language_id(), options);
    std::size_t target = 0;
    for (const auto& path : files) {
      if (path == *largest) target = documents.size();
      documents.push_back(sysml::testing::model_document(path, sysml::testing::read_text(path),
                                                         DocumentTier::StandardLibrary));
      handles.push_back(make_shared_document(*documents.back()));
      store->insert(handles.back(), documents.back()->url());
    }
    auto sink = std::make_shared<Lines>();
    auto logger = std::make_shared<spdlog::logger>("workspace", sink);
    logger->set_level(spdlog::level::debug);
    auto graph = std::make_shared<DocumentGraph>();
    auto reports = std::make_shared<Reports>();
    auto coro_executor = std::make_shared<coro::ThreadPoolExecutor>(1, "bench-coro");
    Executor executor(4);
    auto pipeline = sysml::make_pipeline();
    WorkspaceFeatures features{.text_documents = std::make_shared<TextDocuments>(TextDocuments::create_mt()),
                               .documents = store,
                               .executor = executor,
                               .pipeline = pipeline,
                               .workspace_documents = make_null_initializer(),
                               .lifecycle = make_conservative_sema_lifecycle(graph),
                               .coro_executor = coro_executor,
                               .logger = logger,
                               .graph = graph,
                               .reporter = reports};
    WorkspaceOptions workspace_options;
    workspace_options.build_options.attach_comments = true;
    auto manager = std::make_shared<WorkspaceManagerInternal>(std::move(features), workspace_options);
    manager->connect();
    {
      std::lock_guard lock(manager->write_mutex);
      manager->build(std::nullopt, ScheduleDocuments{handles, {}, {}, {}, nullptr}, std::nullopt, {});
    }
    reports->wait_for(1);

    // When the edited file reached `Built`, and in which write.
    std::mutex built_mutex;
    std::vector<std::pair<Clock::time_point, std::uint32_t>> built;
    const BasicDocument* edited = documents[target].get();
    pipeline->document_linked().connect(
        [&, edited](const Ref<BasicDocument>& document, std::span<const Diagnostic>) {
          if (document.get() != edited) return;
          std::lock_guard lock(built_mutex);
          built.emplace_back(Clock::now(), manager->started_version.load());
        });
    const boost::urls::url url = documents[target]->url();
    std::vector<std::pair<Clock::time_point, std::uint32_t>> edits;
    state.ResumeTiming();

    for (int i = 0; i < 100; ++i) {
      const TextDocumentEditUtf8 change{" ", RangeUtf8{{0, 0}, {0, 0}}};
      manager->change(url, static_cast<std::uint64_t>(i + 1), std::span(&change, 1));
      edits.emplace_back(Clock::now(), manager->write_version.load());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto done = manager->wait_for_version(manager->write_version.load());
    done.wait();

    state.PauseTiming();
    std::vector<double> latencies;
    {
      std::lock_guard lock(built_mutex);
      for (const auto& [at, version] : edits) {
        const auto reached =
            std::ranges::find_if(built, [&](const auto& b) { return b.second >= version && b.first >= at; });
        if (reached != built.end())
          latencies.push_back(std::chrono::duration<double, std::milli>(reached->first - at).count());
      }
    }
    std::ranges::sort(latencies);
    const auto percentile = [&](double p) {
      return latencies.empty()
                 ? 0.0
                 : latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))];
    };
    executor.wait_for_all();
    std::size_t started = 0;
    std::vector<std::string> report_lines;
    for (const auto& line : sink->lines) {
      if (line.starts_with("Building workspace version")) ++started;
      if (line.starts_with("Workspace version")) report_lines.push_back(line);
    }
    state.counters["builds_started"] = static_cast<double>(started);
    state.counters["p50_edit_to_built_ms"] = percentile(0.5);
    state.counters["p95_edit_to_built_ms"] = percentile(0.95);
    state.counters["edits_measured"] = static_cast<double>(latencies.size());
    std::fprintf(stderr, "builds started: %zu, edit to Built: p50 %.1f ms, p95 %.1f ms (%zu edits)\n",
                 started, percentile(0.5), percentile(0.95), latencies.size());
    for (const auto& line : report_lines) std::fprintf(stderr, "%s\n", line.c_str());
    manager->shutdown();
    manager.reset();
    coro_executor->shutdown();
    store.reset();
    handles.clear();
    sysml::testing::untie(documents);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_TypingIntoTheLibrary)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace norvex::ide
