// An edit of a standard-library file that other files depend on, re-checked through the workspace
// with the real pipeline and the conservative lifecycle, gives every document the diagnostics of a
// fresh build of the edited texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "basic_ide/tests/workspace_support.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

#if defined(__SANITIZE_THREAD__)
// Linking the library holds the locks of hundreds of documents at once, more than the thread sanitizer's
// lock-order tracker holds per thread; lock order is checked by the fake-stage tests.
extern "C" const char* __tsan_default_options() { return "detect_deadlocks=0"; }
#endif

namespace norvex::ide {
namespace {

using namespace std::chrono_literals;

std::string url_text(const basic_shared_document_t& document) {
  return std::string(document.unsafe_get()->url().buffer());
}

// Every diagnostic of every stage of each document of the result, sorted, by URL.
void record_diagnostics(const ExecutionResult& result, std::map<std::string, std::string>& into) {
  for (std::size_t i = 0; i < result.documents.size(); ++i) {
    std::vector<std::string> lines;
    const DiagnosticResults& results = result.diagnostics[i];
    for (const auto* list : {&results.parser, &results.sema, &results.validation}) {
      for (const Diagnostic& diagnostic : *list) {
        lines.push_back(fmt::format("{} {}:{} {}", diagnostic.code ? code_text(*diagnostic.code) : "-",
                                    diagnostic.segment.range.start.line,
                                    diagnostic.segment.range.start.character, diagnostic.message));
      }
    }
    std::ranges::sort(lines);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    into[url_text(result.documents[i])] = std::move(text);
  }
}

basic_shared_document_t store_document(const DocumentOptions& options) {
  auto document = make_document_mt(options);
  return make_shared_document(*document);
}

TEST(WorkspaceLibrary, AnEditedLibraryLineRechecksLikeAFreshBuild) {
  const std::filesystem::path shared = NORVEX_SHARED_DATA;
  const auto files = sysml::testing::model_files(shared / "sysml.library");
  ASSERT_FALSE(files.empty());
  const auto edited_file =
      std::ranges::find_if(files, [](const auto& p) { return p.filename() == "Parts.sysml"; });
  ASSERT_NE(edited_file, files.end());
  const std::string text = sysml::testing::read_text(*edited_file);
  const std::string_view line_text = "abstract part def Part :> Item";
  const std::size_t at = text.find(line_text);
  ASSERT_NE(at, std::string::npos);
  const auto line = static_cast<std::uint64_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  const std::uint64_t column = at - (text.rfind('\n', at) + 1);
  std::string edited = text;
  edited.replace(at, line_text.size(), "abstract part def Part2 :> Item");

  // The store with the library, as the workspace's initial scan leaves it.
  auto sample = sysml::testing::model_document(*edited_file, "", DocumentTier::Project);
  const LanguageOptions options{&store_document, &sample->model_type(), &typeid(std::shared_mutex)};
  auto store = std::make_shared<GenericDocuments>(sysml::sysml_language_id(), options);
  store->register_language(sysml::kerml_language_id(), options);
  std::vector<Ref<SysMLDocument>> documents;
  std::vector<basic_shared_document_t> handles;
  for (const auto& path : files) {
    documents.push_back(
        sysml::testing::model_document(path, sysml::testing::read_text(path), DocumentTier::Project));
    handles.push_back(make_shared_document(*documents.back()));
    store->insert(handles.back(), documents.back()->url());
  }

  auto graph = std::make_shared<DocumentGraph>();
  auto clock = std::make_shared<coro::ManualClock>();
  auto coro_executor = std::make_shared<coro::ManualExecutor>();
  auto reporter = std::make_shared<testing::Recorder>();
  std::mutex mutex;
  std::map<std::string, std::string> rechecked;
  std::size_t reported_documents = 0;
  reporter->on_report = [&](ExecutionResult& result) {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(result.exception);
    reported_documents += result.documents.size();
    record_diagnostics(result, rechecked);
  };
  Executor executor(4);
  WorkspaceFeatures features{.text_documents = std::make_shared<TextDocuments>(TextDocuments::create_mt()),
                             .documents = store,
                             .executor = executor,
                             .pipeline = sysml::make_pipeline(),
                             .workspace_documents = make_null_initializer(),
                             .lifecycle = make_conservative_sema_lifecycle(graph),
                             .coro_executor = coro_executor,
                             .graph = graph,
                             .timers = std::make_shared<coro::TimerQueue>(clock),
                             .reporter = reporter};
  auto manager = std::make_shared<WorkspaceManagerInternal>(std::move(features), WorkspaceOptions{});
  manager->connect();
  {
    std::lock_guard lock(manager->write_mutex);
    manager->build(std::nullopt, ScheduleDocuments{handles, {}, {}, {}, nullptr}, std::nullopt, {});
  }
  ASSERT_TRUE(reporter->wait_for(1));
  {
    std::lock_guard lock(mutex);
    reported_documents = 0;
  }

  boost::urls::url url(documents[static_cast<std::size_t>(edited_file - files.begin())]->url());
  const TextDocumentEditUtf8 change{"abstract part def Part2 :> Item",
                                    RangeUtf8{{line, column}, {line, column + line_text.size()}}};
  manager->change(url, 2, std::span(&change, 1));
  auto validated = manager->get(url, RequestLevel::Validated);
  for (int i = 0; i < 600000 && validated.status() == result_status::idle; ++i) {
    coro_executor->run_all();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(validated.status(), result_status::value);
  executor.wait_for_all();
  coro_executor->run_all();
  EXPECT_EQ(documents[static_cast<std::size_t>(edited_file - files.begin())]
                ->text_document()
                ->lock_shared()
                ->text(),
            edited);
  {
    std::lock_guard lock(mutex);
    // The edit reached beyond the edited file.
    EXPECT_GT(reported_documents, 10u);
  }

  std::vector<Ref<SysMLDocument>> fresh_documents;
  for (const auto& path : files) {
    fresh_documents.push_back(sysml::testing::model_document(
        path, path == *edited_file ? edited : sysml::testing::read_text(path), DocumentTier::Project));
  }
  auto fresh_handles = sysml::testing::handles_of(fresh_documents);
  auto fresh_schedule = sysml::make_pipeline()->schedule({fresh_handles, {}, {}, {}, nullptr}, {});
  ASSERT_TRUE(fresh_schedule.has_value());
  ExecutionResult fresh = executor.run(std::move(*fresh_schedule), {}).get();
  ASSERT_FALSE(fresh.exception);
  std::map<std::string, std::string> expected;
  record_diagnostics(fresh, expected);
  ASSERT_EQ(rechecked.size(), expected.size());
  for (const auto& [document_url, diagnostics] : expected)
    EXPECT_EQ(rechecked.at(document_url), diagnostics) << document_url;

  manager->shutdown();
  coro_executor->run_all();
  EXPECT_EQ(manager.use_count(), 1);
  manager.reset();
  store.reset();
  handles.clear();
  fresh_handles.clear();
  sysml::testing::untie(documents);
  sysml::testing::untie(fresh_documents);
}

}  // namespace
}  // namespace norvex::ide
