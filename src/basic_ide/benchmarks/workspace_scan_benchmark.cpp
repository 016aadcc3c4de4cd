// The workspace's start: the standard library as a resource and the example models as a workspace folder
// are scanned, loaded and built as the first version. Reports the folder scan and the first build as the
// workspace logs them ("Workspace scan completed in", "Workspace version 1 completed in"), the time from
// the start of `initialize` until the loads are done, and the number of documents.

#include <benchmark/benchmark.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "basic_ide/workspace/filesystem_search.hpp"
#include "basic_ide/workspace/workspace_manager.hpp"
#include "core/thread_pool_executor.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

namespace norvex::ide {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps the milliseconds of the two timed log lines and when the loads were done.
class Timings final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  double scan_ms = 0;
  double build_ms = 0;
  Clock::time_point io_done;

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    const std::string_view text(message.payload.data(), message.payload.size());
    read_number(text, "Workspace scan completed in ", scan_ms);
    read_number(text, "Workspace version 1 completed in ", build_ms);
    if (text == "Workspace IO completed") io_done = Clock::now();
  }
  void flush_() override {}

 private:
  static void read_number(std::string_view text, std::string_view prefix, double& out) {
    if (text.starts_with(prefix)) out = std::stod(std::string(text.substr(prefix.size())));
  }
};

basic_shared_document_t store_document(const DocumentOptions& options) {
  return make_shared_document(*make_document_mt(options));
}

void BM_WorkspaceScanAndFirstBuild(benchmark::State& state) {
  const std::filesystem::path shared = NORVEX_SHARED_DATA;
  double scan = 0, build = 0, io = 0;
  std::size_t documents = 0;
  for (auto _ : state) {
    const Ref<SysMLDocument> sample = make_document_mt(DocumentOptions{});
    const LanguageOptions options{&store_document, &sample->model_type(), &typeid(std::shared_mutex)};
    auto store = std::make_shared<GenericDocuments>(sysml::sysml_language_id(), options);
    store->register_language(sysml::kerml_language_id(), options);
    auto timings = std::make_shared<Timings>();
    auto logger = std::make_shared<spdlog::logger>("workspace", timings);
    logger->set_level(spdlog::level::debug);
    auto graph = std::make_shared<DocumentGraph>();
    std::vector<std::unique_ptr<WorkspaceResource>> resources;
    resources.push_back(sysml::ide::make_filesystem_resource(shared / "sysml.library"));
    WorkspaceManager workspace(
        WorkspaceFeatures{.text_documents = std::make_shared<TextDocuments>(TextDocuments::create_mt()),
                          .documents = store,
                          .executor = Executor(4),
                          .pipeline = sysml::make_pipeline(),
                          .workspace_documents =
                              sysml::ide::make_filesystem_documents(sysml::ide::default_search_options()),
                          .lifecycle = make_conservative_sema_lifecycle(graph),
                          .coro_executor = std::make_shared<coro::ThreadPoolExecutor>(1, "bench-coro"),
                          .resources = std::move(resources),
                          .logger = logger,
                          .graph = graph},
        WorkspaceOptions{});
    WorkspaceFolder folder;
    fs::path_to_file_url(folder.uri, (shared / "models").string());
    workspace.set_workspace_folders(std::span(&folder, 1));
    const auto start = Clock::now();
    workspace.initialize().get();
    state.PauseTiming();
    scan += timings->scan_ms;
    build += timings->build_ms;
    io += std::chrono::duration<double, std::milli>(timings->io_done - start).count();
    std::vector<Ref<SysMLDocument>> loaded;
    store->visit([&](const boost::urls::url_view_base&, DocumentHandleT handle) {
      loaded.emplace_back(static_cast<SysMLDocument&>(*handle.unsafe_get()));
    });
    documents = loaded.size();
    // Linked documents refer to each other: free them as the tests do.
    workspace.internal()->shutdown();
    store.reset();
    sysml::testing::untie(loaded);
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["folder_scan_ms"] = scan / runs;
  state.counters["scan_and_load_ms"] = io / runs;
  state.counters["first_build_ms"] = build / runs;
  state.counters["documents"] = static_cast<double>(documents);
}

BENCHMARK(BM_WorkspaceScanAndFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace norvex::ide
