// A small IDE workspace over a model library and a folder of models, as a language server runs one:
//
//   norvex_basic_ide_workspace_example LIBRARY_FOLDER WORKSPACE_FOLDER
//
// It scans both folders, builds every model file as the first workspace version, then opens the first
// model of the workspace folder as an editor would, types a comment into it and waits until the edit is
// validated. The workspace's log (scan time, one timing report per build) and a line per build result
// (documents and diagnostics) go to standard output; the last line counts the stored documents.

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>

#include "basic_ide/workspace/filesystem_search.hpp"
#include "basic_ide/workspace/workspace_manager.hpp"
#include "core/thread_pool_executor.hpp"
#include "fs/paths.hpp"
#include "sysml.model/document.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.pipeline/make_pipeline.hpp"

#if defined(__SANITIZE_THREAD__)
// Linking the library holds the locks of hundreds of documents at once, more than the thread sanitizer's
// lock-order tracker holds per thread.
extern "C" const char* __tsan_default_options() { return "detect_deadlocks=0"; }
#endif

namespace {

using namespace norvex;

basic_shared_document_t store_document(const DocumentOptions& options) {
  return make_shared_document(*make_document_mt(options));
}

// Receives every build result, as a language server's diagnostics publisher would.
class PrintingReporter final : public ide::ExecutionReporter {
 public:
  void report(ExecutionResult result) override {
    std::size_t diagnostics = 0;
    for (const DiagnosticResults& results : result.diagnostics)
      diagnostics += results.parser.size() + results.sema.size() + results.validation.size();
    std::printf("Built %zu documents with %zu diagnostics\n", result.documents.size(), diagnostics);
    std::fflush(stdout);
    std::lock_guard lock(mutex_);
    ++reports_;
    changed_.notify_all();
  }

  void wait_for(std::size_t reports) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reports_ >= reports; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t reports_ = 0;
};

std::optional<std::filesystem::path> first_model(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> models;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".sysml") models.push_back(entry.path());
  }
  if (models.empty()) return std::nullopt;
  return *std::ranges::min_element(models);
}

int run(const std::filesystem::path& library, const std::filesystem::path& folder) {
  // The store makes SysML and KerML documents.
  const Ref<SysMLDocument> sample = make_document_mt(DocumentOptions{});
  const LanguageOptions options{&store_document, &sample->model_type(), &typeid(std::shared_mutex)};
  auto store = std::make_shared<GenericDocuments>(sysml::sysml_language_id(), options);
  store->register_language(sysml::kerml_language_id(), options);

  auto logger =
      std::make_shared<spdlog::logger>("workspace", std::make_shared<spdlog::sinks::stdout_sink_mt>());
  logger->set_level(spdlog::level::info);
  logger->set_pattern("[%l] %v");

  auto graph = std::make_shared<DocumentGraph>();
  auto reporter = std::make_shared<PrintingReporter>();
  std::vector<std::unique_ptr<ide::WorkspaceResource>> resources;
  resources.push_back(sysml::ide::make_filesystem_resource(library));
  ide::WorkspaceManager workspace(
      ide::WorkspaceFeatures{
          .text_documents = std::make_shared<TextDocuments>(TextDocuments::create_mt()),
          .documents = store,
          .executor = Executor(4),
          .pipeline = sysml::make_pipeline(),
          .workspace_documents = sysml::ide::make_filesystem_documents(sysml::ide::default_search_options()),
          .lifecycle = ide::make_conservative_sema_lifecycle(graph),
          .coro_executor = std::make_shared<coro::ThreadPoolExecutor>(1, "workspace"),
          .resources = std::move(resources),
          .logger = logger,
          .graph = graph,
          .reporter = reporter},
      ide::WorkspaceOptions{});
  ide::WorkspaceFolder workspace_folder;
  fs::path_to_file_url(workspace_folder.uri, std::filesystem::absolute(folder).string());
  workspace_folder.name = "models";
  workspace.set_workspace_folders(std::span(&workspace_folder, 1));

  workspace.initialize().get();

  if (const auto model = first_model(folder)) {
    std::ifstream in(*model, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    boost::urls::url url;
    fs::path_to_file_url(url, std::filesystem::absolute(*model).string());
    workspace.open(TextDocumentData{url, sysml::sysml_language_id(), std::pmr::string(text), 1, nullptr},
                   DocumentTier::Project);
    const TextDocumentEditUtf8 typed{"\n// typed in the editor\n", RangeUtf8{{0, 0}, {0, 0}}};
    workspace.change(url, std::span(&typed, 1), 2);
    workspace.get(url, RequestLevel::Validated).get();
    // The edited document is validated before its build reports back.
    reporter->wait_for(2);
  }
  std::size_t documents = 0;
  store->visit([&](const boost::urls::url_view_base&, basic_shared_document_t) { ++documents; });
  std::printf("%zu documents in the workspace\n", documents);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY_FOLDER WORKSPACE_FOLDER\n", argv[0]);
    return 2;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
