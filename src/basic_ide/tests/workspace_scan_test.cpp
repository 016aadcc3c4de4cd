// The workspace scan over the shared data: the standard library as a resource and the example models as
// a workspace folder load every model file once, and the first version builds them all.

#include <gtest/gtest.h>

#include <filesystem>
#include <shared_mutex>
#include <thread>

#include "basic_ide/tests/workspace_support.hpp"
#include "basic_ide/workspace/filesystem_search.hpp"
#include "basic_ide/workspace/workspace_manager.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

// Under the thread sanitizer, the options that linking the library needs are set once for this test
// program, in workspace_library_test.cpp.

namespace norvex::ide {
namespace {

using namespace std::chrono_literals;

basic_shared_document_t store_document(const DocumentOptions& options) {
  return make_shared_document(*make_document_mt(options));
}

TEST(WorkspaceScan, TheLibraryAndTheModelsLoadOnceAndBuild) {
  const std::filesystem::path shared = NORVEX_SHARED_DATA;
  const std::size_t files = sysml::testing::model_files(shared / "sysml.library").size() +
                            sysml::testing::model_files(shared / "models").size();
  ASSERT_GT(files, 100u);

  const Ref<SysMLDocument> sample = make_document_mt(DocumentOptions{});
  const LanguageOptions options{&store_document, &sample->model_type(), &typeid(std::shared_mutex)};
  auto store = std::make_shared<GenericDocuments>(sysml::sysml_language_id(), options);
  store->register_language(sysml::kerml_language_id(), options);
  auto sink = std::make_shared<testing::LogSink>();
  auto logger = std::make_shared<spdlog::logger>("workspace", sink);
  logger->set_level(spdlog::level::debug);
  auto graph = std::make_shared<DocumentGraph>();
  auto coro_executor = std::make_shared<coro::ManualExecutor>();
  auto reporter = std::make_shared<testing::Recorder>();
  Executor executor(2);
  std::vector<std::unique_ptr<WorkspaceResource>> resources;
  resources.push_back(sysml::ide::make_filesystem_resource(shared / "sysml.library"));
  std::optional<WorkspaceManager> workspace;
  workspace.emplace(
      WorkspaceFeatures{
          .text_documents = std::make_shared<TextDocuments>(TextDocuments::create_mt()),
          .documents = store,
          .executor = executor,
          .pipeline = sysml::make_pipeline(),
          .workspace_documents = sysml::ide::make_filesystem_documents(std::span<const SearchEntry>{}),
          .lifecycle = make_conservative_sema_lifecycle(graph),
          .coro_executor = coro_executor,
          .resources = std::move(resources),
          .logger = logger,
          .graph = graph,
          .timers = std::make_shared<coro::TimerQueue>(std::make_shared<coro::ManualClock>()),
          .reporter = reporter},
      WorkspaceOptions{});
  WorkspaceFolder folder;
  fs::path_to_file_url(folder.uri, (shared / "models").string());
  folder.name = "models";
  workspace->set_workspace_folders(std::span(&folder, 1));

  auto initialized = workspace->initialize();
  for (int i = 0; i < 600000 && initialized.status() == result_status::idle; ++i) {
    coro_executor->run_all();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(initialized.status(), result_status::value);
  executor.wait_for_all();
  coro_executor->run_all();

  std::vector<Ref<SysMLDocument>> documents;
  std::size_t unbuilt = 0;
  store->visit([&](const boost::urls::url_view_base&, DocumentHandleT handle) {
    auto& document = static_cast<SysMLDocument&>(*handle.unsafe_get());
    documents.emplace_back(document);
    if (!document.text_document() || document.build_state() < BuildState::Built) ++unbuilt;
  });
  EXPECT_EQ(documents.size(), files);
  EXPECT_EQ(sink->count("Found: "), files);
  EXPECT_EQ(unbuilt, 0u);
  EXPECT_EQ(sink->count("Workspace scan completed in "), 1u);
  EXPECT_EQ(sink->count("Workspace IO completed"), 1u);
  EXPECT_EQ(sink->count("Workspace version 1 completed"), 1u);
  EXPECT_EQ(reporter->count(), 1u);
  // A model file below the folder belongs to the workspace; a library file does not.
  const auto* source = static_cast<const FilesystemWorkspaceDocuments*>(
      workspace->internal()->features.workspace_documents.get());
  boost::urls::url inside, outside;
  fs::path_to_file_url(inside, sysml::testing::model_files(shared / "models").front().string());
  fs::path_to_file_url(outside, sysml::testing::model_files(shared / "sysml.library").front().string());
  EXPECT_TRUE(source->contains(inside));
  EXPECT_FALSE(source->contains(outside));

  auto internal = workspace->internal();
  workspace.reset();
  internal->shutdown();
  coro_executor->run_all();
  internal.reset();
  store.reset();
  sysml::testing::untie(documents);
}

// The example program over the shared data prints the scan, a build report and a result line for the
// first version and for the typed edit, and counts every model file.
TEST(WorkspaceExample, RunsOverTheSharedModels) {
  const std::filesystem::path shared = NORVEX_SHARED_DATA;
  const std::size_t files = sysml::testing::model_files(shared / "sysml.library").size() +
                            sysml::testing::model_files(shared / "models").size();
  // The program leaves its linked documents to the end of the process.
  const std::string command =
      fmt::format("ASAN_OPTIONS=detect_leaks=0 '{}/norvex_basic_ide_workspace_example' '{}' '{}' 2>&1",
                  NORVEX_TEST_PROGRAM_DIR, (shared / "sysml.library").string(), (shared / "models").string());
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  EXPECT_NE(output.find("[info] Workspace scan completed in "), std::string::npos) << output;
  EXPECT_NE(output.find("[info] Workspace version 1 completed in "), std::string::npos) << output;
  EXPECT_NE(output.find(fmt::format("Built {} documents with ", files)), std::string::npos) << output;
  EXPECT_NE(output.find("[info] Workspace version 2 completed in "), std::string::npos) << output;
  EXPECT_NE(output.find(fmt::format("{} documents in the workspace\n", files)), std::string::npos) << output;
}

}  // namespace
}  // namespace norvex::ide
