// The workspace manager's document operations as an editor and the file watcher drive them, on a manual
// clock: each case is a script of operations and the trace of signals, results and states it must give.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basic_ide/tests/workspace_support.hpp"
#include "basic_ide/workspace/filesystem_search.hpp"
#include "basic_ide/workspace/workspace_manager.hpp"

namespace norvex::ide {
namespace {

using namespace testing;
namespace fsys = std::filesystem;

// Independent documents when `keep` is false; closed documents stay loaded when it is true.
class DocumentLifecycle final : public LifecycleManager {
 public:
  void on_open(const basic_shared_document_t&) override {}
  void on_move(const boost::urls::url_view_base&, const boost::urls::url_view_base&) override {}
  bool can_close(Ref<BasicDocument>) override { return !keep; }
  MaybeFuture<void> before_build(WorkspaceLifecycleContext&, std::span<const Ref<BasicDocument>>,
                                 std::span<const Ref<BasicDocument>>, std::stop_token) override {
    return {};
  }
  MaybeFuture<void> on_build(const Executor&, std::span<const basic_shared_document_t>,
                             std::stop_token) override {
    return {};
  }
  bool keep = false;
};

std::string stem_of(const boost::urls::url_view_base& url) {
  const std::string path(url.path());
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  return path.substr(slash + 1,
                     dot == std::string::npos || dot < slash ? std::string::npos : dot - slash - 1);
}

std::string stem_of(const shared_text_document_t& text) { return stem_of(text->lock_shared()->url()); }

inline std::string outcome(result<void>& r) { return failure_of(r); }

template <class T>
std::string outcome(result<std::optional<T>>& r) {
  if (r.status() == result_status::idle) return "pending";
  try {
    auto handle = r.get();
    return handle ? stem_of(handle->unsafe_get()->url()) : "none";
  } catch (const fsys::filesystem_error&) {
    return "io error";
  } catch (const std::exception& error) {
    return error.what();
  }
}

class WorkspaceDocumentsTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    dir = fsys::temp_directory_path() / fmt::format("norvex-documents-{}", ::getpid());
    fsys::remove_all(dir);
    fsys::create_directories(dir / "ws");
    auto owned_lifecycle = std::make_unique<DocumentLifecycle>();
    life = owned_lifecycle.get();
    auto source = sysml::ide::make_filesystem_documents(sysml::ide::default_search_options());
    fs::path_to_file_url(source->folders.emplace_back(), (dir / "ws").string());
    workspace.emplace(make_features(std::move(source), std::move(owned_lifecycle)), WorkspaceOptions{});
    manager = workspace->internal();
    workspace->opened()->connect(
        [this](TextDocumentChangeEvent e) { trace.push_back("opened " + stem_of(e.document)); });
    workspace->closed()->connect(
        [this](TextDocumentChangeEvent e) { trace.push_back("closed " + stem_of(e.document)); });
    workspace->removed()->connect(
        [this](TextDocumentChangeEvent e) { trace.push_back("removed " + stem_of(e.document)); });
    workspace->moved()->connect([this](const TextDocumentMoveEvent& e) {
      trace.push_back("moved " + stem_of(e.src) + ">" + stem_of(e.dst) + " " + stem_of(e.document));
    });
    workspace->text_documents()->on_save().connect(
        [this](TextDocumentChangeEvent e) { trace.push_back("saved " + stem_of(e.document)); });
  }

  void TearDown() override {
    workspace.reset();
    WorkspaceTest::TearDown();
    fsys::remove_all(dir);
  }

  boost::urls::url url(const std::string& name) const {
    boost::urls::url out;
    fs::path_to_file_url(out, (dir / "ws" / (name + ".sysml")).string());
    return out;
  }

  template <class T>
  std::string wait(result<T>& r) {
    for (int i = 0; i < 60000 && r.status() == result_status::idle; ++i) {
      coro_executor->run_all();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return outcome(r);
  }

  std::string state() {
    std::vector<std::string> stored, texts, open;
    store->visit([&](const boost::urls::url_view_base& u, DocumentHandleT) { stored.push_back(stem_of(u)); });
    workspace->text_documents()->visit_urls([&](const boost::urls::url& u) { texts.push_back(stem_of(u)); });
    manager->open_documents.cvisit_all([&](const auto& entry) {
      open.push_back(stem_of(entry.first.unsafe_get()->url()) + (entry.second.closing ? " closing" : ""));
    });
    for (auto* list : {&stored, &texts, &open}) std::ranges::sort(*list);
    return fmt::format("store[{}] texts[{}] open[{}]", fmt::join(stored, " "), fmt::join(texts, " "),
                       fmt::join(open, ","));
  }

  void run(std::string_view script) {
    std::istringstream lines{std::string(script)};
    std::string line;
    while (std::getline(lines, line, ';')) {
      std::istringstream words(line);
      std::string op, a, b;
      words >> op >> a >> b;
      try {
        step(op, a, b);
      } catch (const std::exception& error) {
        trace.push_back(op + " threw " + error.what());
      }
    }
  }

  void step(const std::string& op, const std::string& a, const std::string& b) {
    if (op == "open") {
      workspace->open(TextDocumentData{url(a), StringID("sysml"), std::pmr::string(b), 1, nullptr},
                      DocumentTier::Project);
    } else if (op == "change") {
      const TextDocumentEditUtf8 edit{b, std::nullopt};
      workspace->change(url(a), std::span(&edit, 1), 2);
    } else if (op == "close") {
      const auto erased = workspace->close(url(a));
      if (erased) trace.push_back("erased " + a);
    } else if (op == "remove") {
      const auto erased = workspace->remove(url(a));
      if (erased) trace.push_back("erased " + a);
    } else if (op == "save") {
      workspace->save(url(a));
    } else if (op == "move") {
      workspace->move(url(a), url(b));
    } else if (op == "tick") {
      tick(std::chrono::milliseconds(std::stoi(a)));
    } else if (op == "settle") {
      settle();
    } else if (op == "file") {
      std::ofstream(dir / "ws" / (a + ".sysml"), std::ios::binary) << b;
    } else if (op == "unlink") {
      fsys::remove(dir / "ws" / (a + ".sysml"));
    } else if (op == "create") {
      auto r = workspace->create_in_workspace(url(a), StringID("sysml"));
      trace.push_back("create " + wait(r));
    } else if (op == "update") {
      auto r = workspace->update_contents(url(a));
      trace.push_back("update " + wait(r));
    } else if (op == "state") {
      trace.push_back(state());
    } else if (op == "text") {
      const auto found = store->find(url(a));
      trace.push_back(
          "text " + a + "=" +
          (found ? std::string(found->unsafe_get()->text_document()->lock_shared()->text()) : "-"));
    } else if (op == "version") {
      trace.push_back(fmt::format("version {}", manager->write_version.load()));
    } else if (op == "isopen") {
      const auto found = store->find(url(a));
      trace.push_back(fmt::format("isopen {}={}", a, found && workspace->is_open(*found->unsafe_get())));
    } else {
      FAIL() << "unknown step " << op;
    }
  }

  fsys::path dir;
  DocumentLifecycle* life = nullptr;
  std::optional<WorkspaceManager> workspace;
  std::vector<std::string> trace;
};

struct Case {
  const char* name;
  bool keep;
  const char* script;
  std::vector<std::string> expected;
};

TEST_F(WorkspaceDocumentsTest, OperationsGiveTheirSignalsAndStates) {
  const std::vector<Case> cases{
      {"an open completes after the close delay",
       false,
       "open a x; state; isopen a; tick 99; tick 1; settle; text a",
       {"store[a] texts[a] open[a]", "isopen a=true", "opened a", "text a=x"}},
      {"a close within 2 ms drops the document silently",
       false,
       "open a x; tick 1; close a; state; tick 200",
       {"erased a", "store[] texts[] open[]"}},
      {"a close after 2 ms is delayed",
       false,
       "open a x; tick 2; close a; state; tick 99; tick 1; state",
       {"removed a", "erased a", "store[] texts[] open[a closing]", "closed a", "store[] texts[] open[]"}},
      {"a kept document stays loaded after its close",
       true,
       "open a x; tick 100; close a; state; isopen a; tick 100; state",
       {"opened a", "store[a] texts[a] open[a closing]", "isopen a=false", "closed a",
        "store[a] texts[a] open[]"}},
      {"a project document outside the folders leaves even when kept",
       true,
       "open ../out x; tick 100; close ../out; tick 100; state",
       {"opened out", "removed out", "erased ../out", "closed out", "store[] texts[] open[]"}},
      {"a close and an open of the same text move the document",
       true,
       "open a x; tick 100; close a; open b x; state; tick 200; isopen b",
       {"opened a", "moved a>b b", "store[b] texts[b] open[b]", "isopen b=true"}},
      {"a closed document that left the store is not moved",
       false,
       "open a x; tick 100; close a; open b x; state; tick 100; state",
       {"opened a", "removed a", "erased a", "store[b] texts[b] open[a closing,b]", "closed a", "opened b",
        "store[b] texts[b] open[b]"}},
      {"another text is no move",
       true,
       "open a x; tick 100; close a; open b y; tick 100; state",
       {"opened a", "closed a", "opened b", "store[a b] texts[a b] open[b]"}},
      {"a move onto an occupied URL opens there and completes the old close",
       true,
       "open a x; open c y; tick 100; close a; open c x; tick 100; settle; text c; text a",
       {"opened a", "opened c", "closed a", "text c=x", "text a=x"}},
      {"of several closing documents the last closed moves, the others close",
       true,
       "open a x; open b x; tick 100; close a; tick 1; close b; open c x; state; tick 100; state",
       {"opened a", "opened b", "moved b>c c", "store[a c] texts[a c] open[a closing,c]", "closed a",
        "store[a c] texts[a c] open[c]"}},
      {"reopening a closing document calls its close off",
       true,
       "open a x; tick 100; close a; open a x; tick 200; state",
       {"opened a", "opened a", "store[a] texts[a] open[a]"}},
      {"remove takes the document out at once with both signals",
       true,
       "open a x; tick 100; remove a; state",
       {"opened a", "removed a", "closed a", "erased a", "store[] texts[] open[]"}},
      {"move carries document and text",
       false,
       "open a x; tick 100; move a b; state; settle; text b",
       {"opened a", "moved a>b b", "store[b] texts[b] open[b]", "text b=x"}},
      {"save reaches the text registry", false, "open a x; save a", {"saved a"}},
      {"a change is built",
       false,
       "open a x; tick 100; change a y; settle; text a",
       {"opened a", "text a=y"}},
      {"a change of an unknown URL", false, "change z y", {"change threw bad optional access"}},
      {"opening the same built text again only signals",
       false,
       "open a x; tick 100; settle; version; open a x; version; open a z; version; settle; text a",
       {"opened a", "version 1", "opened a", "version 1", "version 3", "text a=z"}},
      {"a created file is read and stored without a build",
       false,
       "file a x; create a; version; state; text a",
       {"create a", "version 0", "store[a] texts[a] open[]", "text a=x"}},
      {"creating a stored document does not read the file",
       false,
       "open a x; create a; text a",
       {"create a", "text a=x"}},
      {"a file that cannot be read fails its creation",
       false,
       "create a; state",
       {"create io error", "store[] texts[] open[]"}},
      {"a file outside the folders is not created",
       false,
       "file ../out x; create ../out; state",
       {"create none", "store[] texts[] open[]"}},
      {"an updated file is recorded and built",
       false,
       "file a x; create a; file a y; update a; settle; text a",
       {"create a", "update a", "text a=y"}},
      {"an unchanged file records nothing",
       false,
       "file a x; create a; update a; version",
       {"create a", "update a", "version 0"}},
      {"an update that cannot read fails",
       false,
       "file a x; create a; unlink a; update a; version",
       {"create a", "update io error", "version 0"}},
      {"an update of an unknown document", false, "update a", {"update none"}},
      {"a deleted file leaves the workspace",
       false,
       "file a x; create a; remove a; state",
       {"create a", "removed a", "closed a", "erased a", "store[] texts[] open[]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    life->keep = c.keep;
    trace.clear();
    run(c.script);
    EXPECT_EQ(trace, c.expected);
    // Leave nothing behind for the next case.
    std::vector<boost::urls::url> urls;
    store->visit([&](const boost::urls::url_view_base& u, DocumentHandleT) { urls.emplace_back(u); });
    for (const auto& u : urls) workspace->remove(u);
    settle();
    tick(500ms);
    manager->open_documents.clear();
    workspace->text_documents()->visit_urls([&](const boost::urls::url& u) { urls.push_back(u); });
    for (const auto& u : urls) workspace->text_documents()->close(u);
    for (const auto& entry : fsys::directory_iterator(dir / "ws")) fsys::remove_all(entry.path());
    fsys::remove(dir / "out.sysml");
    manager->write_version = 0;
    manager->started_version = 0;
    manager->completed_version = 0;
  }
}

// A file the scan loads at the URL of a stored document gives that document the loaded text, its language
// and the scanned tier; every stored document, loaded or not, is built as the first version.
TEST_F(WorkspaceDocumentsTest, TheScanReusesStoredDocumentsAndBuildsEveryDocument) {
  std::ofstream(dir / "ws" / "b.sysml", std::ios::binary) << "on disk";
  std::ofstream(dir / "ws" / "skipped.txt", std::ios::binary) << "not a model";
  const DocumentHandleT b = workspace->open(
      TextDocumentData{url("b"), StringID("sysml"), std::pmr::string("in the editor"), 1, nullptr},
      DocumentTier::External);
  auto stored_only = add("c");
  WorkspaceFolder folder;
  fs::path_to_file_url(folder.uri, (dir / "ws").string());
  workspace->set_workspace_folders(std::span(&folder, 1));
  auto initialized = workspace->initialize();
  EXPECT_EQ(wait(initialized), "");
  EXPECT_EQ(sink->count("Found: "), 1u);
  EXPECT_EQ(sink->count("Workspace scan completed in "), 1u);
  std::size_t stored = 0;
  store->visit([&](const boost::urls::url_view_base&, DocumentHandleT) { ++stored; });
  EXPECT_EQ(stored, 2u);
  const auto found = store->find(url("b"));
  ASSERT_TRUE(found);
  EXPECT_TRUE(HandleEqual{}(*found, b));
  const BasicDocument& document = *b.unsafe_get();
  EXPECT_EQ(document.document_tier(), DocumentTier::Project);
  EXPECT_EQ(document.text_document()->lock_shared()->text(), "on disk");
  EXPECT_GE(document.build_state(), BuildState::Built);
  EXPECT_GE(stored_only->build_state(), BuildState::Built);
  EXPECT_EQ(reporter->count(), 1u);
}

TEST_F(WorkspaceDocumentsTest, WithoutSourcesTheScanStillBuildsTheStore) {
  auto a = add("a");
  auto initialized = workspace->initialize();
  EXPECT_EQ(wait(initialized), "");
  EXPECT_EQ(a->build_state(), BuildState::Validated);
  EXPECT_EQ(reporter->count(), 1u);
}

TEST_F(WorkspaceDocumentsTest, OtherSchemesAreNeverReadFromDisk) {
  for (const char* text : {"untitled:Untitled-1", "git:/ws/a.sysml"}) {
    auto created = workspace->create(boost::urls::url(text), StringID("sysml"), DocumentTier::Project);
    EXPECT_EQ(wait(created), "none") << text;
    auto updated = workspace->update_contents(boost::urls::url(text));
    EXPECT_EQ(wait(updated), "none") << text;
  }
}

TEST_F(WorkspaceDocumentsTest, AccessorsDefaultTheirDelays) {
  workspace->set_close_delay(20ms);
  workspace->set_write_delay(1ms);
  EXPECT_EQ(workspace->close_delay(), 20ms);
  EXPECT_EQ(workspace->write_delay(), 1ms);
  workspace->set_close_delay(std::nullopt);
  workspace->set_write_delay(std::nullopt);
  EXPECT_EQ(workspace->close_delay(), 100ms);
  EXPECT_EQ(workspace->write_delay(), 5ms);
  protocol::lsp::InitializeParams params;
  workspace->set_workspace_folders(params);
  EXPECT_TRUE(workspace->workspace_folders().empty());
  params.workspaceFolders.emplace();
  params.workspaceFolders->emplace_back().name = "ws";
  workspace->set_workspace_folders(params);
  ASSERT_EQ(workspace->workspace_folders().size(), 1u);
  workspace->set_workspace_folders(protocol::lsp::InitializeParams{});
  EXPECT_EQ(workspace->workspace_folders().size(), 1u);
}

}  // namespace
}  // namespace norvex::ide
