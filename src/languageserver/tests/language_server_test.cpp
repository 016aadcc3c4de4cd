// The server object over a connection: every method of the table reaches what serves it, requests are
// answered and notifications are not, "shutdown" and "exit" skip the ordering; missing params; a
// released server; the text synchronisation through the store; the watchdog's exit codes; and the
// check of extension methods.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/thread_pool_executor.hpp"
#include "jsonrpc/tests/support/memory_transport.hpp"
#include "languageserver/language_server.shared.hpp"

namespace norvex {
namespace {

namespace m = protocol::lsp::methods;
namespace lsp = protocol::lsp;

// What the fakes were asked to do, in order.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(entries_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

class FakeWatchdog final : public Watchdog {
 public:
  explicit FakeWatchdog(Journal& journal) : journal_(journal) {}
  void attach(SharedLanguageServer&, const LanguageServerServices&) override {
    journal_.add("watchdog attach");
  }
  bool shutdown_requested() const override { return shutdown_; }
  void set_shutdown_requested(bool value) override { shutdown_ = value; }
  void exit(int code) override { journal_.add("exit " + std::to_string(code)); }

 private:
  Journal& journal_;
  std::atomic<bool> shutdown_{false};
};

// One fake for every shared-service interface: each operation notes its name.
class FakeServices final : public ConfigurationProvider,
                           public ExecuteCommandProvider,
                           public FileOperationsProvider,
                           public WatchedFilesProvider,
                           public WorkspaceDiagnosticProvider,
                           public WorkspaceFoldersProvider,
                           public WorkspaceSymbolProvider {
 public:
  explicit FakeServices(Journal& journal) : journal_(journal) {}

  result<void> did_change_configuration(lsp::DidChangeConfigurationParams, std::stop_token) override {
    return noted("did_change_configuration");
  }
  result<m::WorkspaceExecuteCommand::Result> execute_command(lsp::ExecuteCommandParams params,
                                                             std::stop_token) override {
    journal_.add("execute_command");
    co_return boost::json::value(params.command);
  }
  result<EditResult> will_create_files(lsp::CreateFilesParams, std::stop_token) override {
    return noted<EditResult>("will_create_files");
  }
  result<EditResult> will_rename_files(lsp::RenameFilesParams, std::stop_token) override {
    return noted<EditResult>("will_rename_files");
  }
  result<EditResult> will_delete_files(lsp::DeleteFilesParams, std::stop_token) override {
    return noted<EditResult>("will_delete_files");
  }
  result<void> did_create_files(lsp::CreateFilesParams, std::stop_token) override {
    return noted("did_create_files");
  }
  result<void> did_rename_files(lsp::RenameFilesParams, std::stop_token) override {
    return noted("did_rename_files");
  }
  result<void> did_delete_files(lsp::DeleteFilesParams, std::stop_token) override {
    return noted("did_delete_files");
  }
  result<void> on_did_change_watched_files(lsp::DidChangeWatchedFilesParams, std::stop_token) override {
    return noted("on_did_change_watched_files");
  }
  result<m::WorkspaceDiagnostic::Result> workspace_diagnostic(lsp::WorkspaceDiagnosticParams,
                                                              std::stop_token) override {
    return noted<m::WorkspaceDiagnostic::Result>("workspace_diagnostic");
  }
  result<void> did_change_workspace_folders(lsp::DidChangeWorkspaceFoldersParams, std::stop_token) override {
    return noted("did_change_workspace_folders");
  }
  result<m::WorkspaceSymbol::Result> workspace_symbol(lsp::WorkspaceSymbolParams, std::stop_token) override {
    return noted<m::WorkspaceSymbol::Result>("workspace_symbol");
  }
  result<m::WorkspaceSymbolResolve::Result> workspace_symbol_resolve(lsp::WorkspaceSymbol params,
                                                                     std::stop_token) override {
    journal_.add("workspace_symbol_resolve");
    co_return std::move(params);
  }

 private:
  template <class R = void>
  result<R> noted(const char* name) {
    journal_.add(name);
    if constexpr (std::is_void_v<R>) {
      return make_ready_result<void>();
    } else {
      return make_ready_result<R>(R{});
    }
  }

  Journal& journal_;
};

// Notes each operation with its first argument; the text synchronisation stays the base's.
class FakeServer final : public SharedLanguageServer {
 public:
  FakeServer(std::shared_ptr<Connection> connection, LanguageServerServices services, TextDocuments documents,
             Journal& journal)
      : SharedLanguageServer(std::move(connection), std::move(services), std::move(documents),
                             ServerInfo{"fake", "1.0"}),
        journal_(journal) {}

  InitializeResult initialize(const lsp::InitializeParams&) override {
    journal_.add("initialize");
    InitializeResult answer;
    answer.serverInfo.emplace();
    answer.serverInfo->name = server_name();
    return answer;
  }
  void initialized(const lsp::InitializedParams&) override { journal_.add("initialized"); }
  void visit_language_services(LanguageServicesVisitor, const lsp::InitializeParams&) override {}

  // Leaves the variant answers of the requests without value, as an assignment that threw would.
  std::atomic<bool> valueless_answers{false};

  template <class T>
  static void make_valueless(T&) {}
  template <class... A>
  static void make_valueless(std::variant<A...>& answer) {
    struct Throws {
      operator lsp::SemanticTokens() const { throw std::runtime_error("conversion"); }
    };
    if constexpr ((std::is_same_v<A, lsp::SemanticTokens> || ...)) {
      try {
        answer.template emplace<lsp::SemanticTokens>(Throws{});
      } catch (const std::runtime_error&) {
      }
    }
  }

  static std::string first_text(const boost::urls::url& url) { return std::string(url.buffer()); }
  static std::string first_text(const detail::LanguageTag& tag) {
    return tag ? std::string(tag->c_str()) : std::string("no language");
  }

#define FAKE_REQUEST(operation, method, key)                                                         \
  result<m::method::Result> operation(NORVEX_REQUEST_FIRST_ARGUMENT_##key first, m::method::Params&, \
                                      std::stop_token) override {                                    \
    journal_.add(std::string(#operation) + " " + first_text(first));                                 \
    m::method::Result answer{};                                                                      \
    if (valueless_answers) make_valueless(answer);                                                   \
    return make_ready_result<m::method::Result>(std::move(answer));                                  \
  }
  NORVEX_LANGUAGE_SERVER_REQUESTS(FAKE_REQUEST)
#undef FAKE_REQUEST

  void text_document_did_change(lsp::DidChangeTextDocumentParams& params, TextDocumentContentChanges changes,
                                std::int64_t version) override {
    journal_.add("did_change " + std::to_string(changes.changes.size()) + " changes, version " +
                 std::to_string(version));
    SharedLanguageServer::text_document_did_change(params, changes, version);
  }

 private:
  Journal& journal_;
};

#define TD R"("textDocument":{"uri":"file:///a.sysml"})"
#define RANGE R"({"start":{"line":0,"character":0},"end":{"line":0,"character":1}})"
#define POSITION R"("position":{"line":0,"character":0})"
#define OPTIONS R"("options":{"tabSize":2,"insertSpaces":true})"
#define ITEM \
  R"({"name":"p","kind":5,"uri":"file:///a.sysml","range":)" RANGE R"(,"selectionRange":)" RANGE "}"

class LanguageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto transport = jsonrpc::testing::make_memory_transport();
    peer = transport.peer;
    connection = Connection::create(
        jsonrpc::ConnectionOptions(std::move(transport.source), std::move(transport.sink), handlers, loop));
    services = std::make_shared<FakeServices>(journal);
    watchdog = std::make_shared<FakeWatchdog>(journal);
    LanguageServerServices record;
    record.configuration_service = services;
    record.command_service = services;
    record.file_operations_service = services;
    record.watchdog = watchdog;
    record.watched_files_provider = services;
    record.workspace_diagnostic_service = services;
    record.workspace_folders_service = services;
    record.workspace_symbol_service = services;
    server = std::make_shared<FakeServer>(connection, std::move(record), documents, journal);
    server->start();
    listening = connection->listen();
  }

  void TearDown() override {
    connection->dispose();
    if (listening) listening.wait();
    handlers->shutdown();
    loop->shutdown();
  }

  // Sends a request and waits for its answer.
  boost::json::object request(std::string_view method, std::optional<std::string> params) {
    const auto id = ++next_id;
    boost::json::object message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (params) message["params"] = boost::json::parse(*params);
    const auto before = peer->written_count();
    peer->send(message);
    ++messages_sent;
    const auto written = peer->wait_written(before + 1);
    EXPECT_EQ(written.size(), before + 1) << method;
    if (written.size() <= before) return {};
    return written[before].as_object();
  }

  // Sends a notification and waits until it has been handled: an ordered request sent after it is
  // answered only once every earlier call has started, and the synchronous handlers finish at their
  // start. Gives what was written for the notification itself.
  std::vector<boost::json::value> notify(std::string_view method, const std::string& params) {
    const auto before = peer->written_count();
    peer->send(
        boost::json::object{{"jsonrpc", "2.0"}, {"method", method}, {"params", boost::json::parse(params)}});
    ++messages_sent;
    for (int i = 0; i < 2000 && connection->processed_message_count() < messages_sent; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    arrivals_before_settling = connection->dispatcher().arrivals();
    request("textDocument/willSaveWaitUntil", "{" TD R"(,"reason":1})");
    auto written = peer->written();
    written.pop_back();
    return {written.begin() + static_cast<std::ptrdiff_t>(before), written.end()};
  }

  std::shared_ptr<coro::ThreadPoolExecutor> handlers =
      std::make_shared<coro::ThreadPoolExecutor>(2, "ls-handlers");
  std::shared_ptr<coro::WorkerThreadExecutor> loop = std::make_shared<coro::WorkerThreadExecutor>("ls-loop");
  std::shared_ptr<jsonrpc::testing::MemoryPeer> peer;
  std::shared_ptr<Connection> connection;
  TextDocuments documents = TextDocuments::create_mt();
  Journal journal;
  std::shared_ptr<FakeServices> services;
  std::shared_ptr<FakeWatchdog> watchdog;
  std::shared_ptr<FakeServer> server;
  result<void> listening;
  std::int64_t next_id = 0;
  std::uint64_t arrivals_before_settling = 0;
  // Messages sent to the connection so far.
  std::uint64_t messages_sent = 0;
};

TEST_F(LanguageServerTest, StartAttachesTheWatchdogFirstAndAgainAmongTheServices) {
  EXPECT_EQ(journal.take(), (std::vector<std::string>{"watchdog attach", "watchdog attach"}));
}

struct MethodCase {
  const char* method;
  bool request;
  const char* params;
  // What the server or a service noted; empty for "exit", which notes the exit itself.
  const char* served;
};

// Minimal valid params for each method, in the table's order.
const MethodCase method_cases[] = {
    {"shutdown", true, nullptr, ""},
    {"exit", false, "null", "exit 0"},
    {"initialize", true, R"({"processId":null,"rootUri":null,"capabilities":{}})", "initialize"},
    {"initialized", false, "{}", "initialized"},
    {"workspace/didChangeConfiguration", false, R"({"settings":null})", "did_change_configuration"},
    {"workspace/executeCommand", true, R"({"command":"c"})", "execute_command"},
    {"workspace/willCreateFiles", true, R"({"files":[]})", "will_create_files"},
    {"workspace/willRenameFiles", true, R"({"files":[]})", "will_rename_files"},
    {"workspace/willDeleteFiles", true, R"({"files":[]})", "will_delete_files"},
    {"workspace/didCreateFiles", false, R"({"files":[]})", "did_create_files"},
    {"workspace/didRenameFiles", false, R"({"files":[]})", "did_rename_files"},
    {"workspace/didDeleteFiles", false, R"({"files":[]})", "did_delete_files"},
    {"workspace/didChangeWatchedFiles", false, R"({"changes":[]})", "on_did_change_watched_files"},
    {"workspace/diagnostic", true, R"({"previousResultIds":[]})", "workspace_diagnostic"},
    {"workspace/didChangeWorkspaceFolders", false, R"({"event":{"added":[],"removed":[]}})",
     "did_change_workspace_folders"},
    {"workspace/symbol", true, R"({"query":""})", "workspace_symbol"},
    {"workspaceSymbol/resolve", true, R"({"name":"s","kind":5,"location":{"uri":"file:///a.sysml"}})",
     "workspace_symbol_resolve"},
    {"textDocument/prepareCallHierarchy", true, "{" TD "," POSITION "}",
     "text_document_prepare_call_hierarchy file:///a.sysml"},
    {"callHierarchy/incomingCalls", true, R"({"item":)" ITEM "}",
     "call_hierarchy_incoming_calls no language"},
    {"callHierarchy/outgoingCalls", true, R"({"item":)" ITEM "}",
     "call_hierarchy_outgoing_calls no language"},
    {"textDocument/codeAction", true, "{" TD R"(,"range":)" RANGE R"(,"context":{"diagnostics":[]}})",
     "text_document_code_action file:///a.sysml"},
    {"codeAction/resolve", true, R"({"title":"t"})", "code_action_resolve no language"},
    {"textDocument/codeLens", true, "{" TD "}", "text_document_code_lens file:///a.sysml"},
    {"codeLens/resolve", true, R"({"range":)" RANGE "}", "code_lens_resolve no language"},
    {"textDocument/completion", true, "{" TD "," POSITION "}", "text_document_completion file:///a.sysml"},
    {"completionItem/resolve", true, R"({"label":"l"})", "completion_item_resolve no language"},
    {"textDocument/declaration", true, "{" TD "," POSITION "}", "text_document_declaration file:///a.sysml"},
    {"textDocument/definition", true, "{" TD "," POSITION "}", "text_document_definition file:///a.sysml"},
    {"textDocument/diagnostic", true, "{" TD "}", "text_document_diagnostic file:///a.sysml"},
    {"textDocument/documentColor", true, "{" TD "}", "text_document_document_color file:///a.sysml"},
    {"textDocument/colorPresentation", true,
     "{" TD R"(,"color":{"red":0,"green":0,"blue":0,"alpha":1},"range":)" RANGE "}",
     "text_document_color_presentation file:///a.sysml"},
    {"textDocument/documentLink", true, "{" TD "}", "text_document_document_link file:///a.sysml"},
    {"documentLink/resolve", true, R"({"range":)" RANGE "}", "document_link_resolve no language"},
    {"textDocument/foldingRange", true, "{" TD "}", "text_document_folding_range file:///a.sysml"},
    {"textDocument/formatting", true, "{" TD "," OPTIONS "}", "text_document_formatting file:///a.sysml"},
    {"textDocument/onTypeFormatting", true, "{" TD "," POSITION R"(,"ch":"}",)" OPTIONS "}",
     "text_document_on_type_formatting file:///a.sysml"},
    {"textDocument/rangeFormatting", true, "{" TD R"(,"range":)" RANGE "," OPTIONS "}",
     "text_document_range_formatting file:///a.sysml"},
    {"textDocument/documentHighlight", true, "{" TD "," POSITION "}",
     "text_document_document_highlight file:///a.sysml"},
    {"textDocument/hover", true, "{" TD "," POSITION "}", "text_document_hover file:///a.sysml"},
    {"textDocument/implementation", true, "{" TD "," POSITION "}",
     "text_document_implementation file:///a.sysml"},
    {"textDocument/inlayHint", true, "{" TD R"(,"range":)" RANGE "}",
     "text_document_inlay_hint file:///a.sysml"},
    {"inlayHint/resolve", true, R"({"position":{"line":0,"character":0},"label":"h"})",
     "inlay_hint_resolve no language"},
    {"textDocument/inlineValue", true,
     "{" TD R"(,"range":)" RANGE R"(,"context":{"frameId":1,"stoppedLocation":)" RANGE "}}",
     "text_document_inline_value file:///a.sysml"},
    {"textDocument/linkedEditingRange", true, "{" TD "," POSITION "}",
     "text_document_linked_editing_range file:///a.sysml"},
    {"textDocument/moniker", true, "{" TD "," POSITION "}", "text_document_moniker file:///a.sysml"},
    {"textDocument/references", true, "{" TD "," POSITION R"(,"context":{"includeDeclaration":true}})",
     "text_document_references file:///a.sysml"},
    {"textDocument/prepareRename", true, "{" TD "," POSITION "}",
     "text_document_prepare_rename file:///a.sysml"},
    {"textDocument/rename", true, "{" TD "," POSITION R"(,"newName":"n"})",
     "text_document_rename file:///a.sysml"},
    {"textDocument/selectionRange", true, "{" TD R"(,"positions":[]})",
     "text_document_selection_range file:///a.sysml"},
    {"textDocument/semanticTokens/full", true, "{" TD "}",
     "text_document_semantic_tokens_full file:///a.sysml"},
    {"textDocument/semanticTokens/full/delta", true, "{" TD R"(,"previousResultId":"1"})",
     "text_document_semantic_tokens_full_delta file:///a.sysml"},
    {"textDocument/semanticTokens/range", true, "{" TD R"(,"range":)" RANGE "}",
     "text_document_semantic_tokens_range file:///a.sysml"},
    {"textDocument/signatureHelp", true, "{" TD "," POSITION "}",
     "text_document_signature_help file:///a.sysml"},
    {"textDocument/documentSymbol", true, "{" TD "}", "text_document_document_symbol file:///a.sysml"},
    {"textDocument/typeDefinition", true, "{" TD "," POSITION "}",
     "text_document_type_definition file:///a.sysml"},
    {"textDocument/prepareTypeHierarchy", true, "{" TD "," POSITION "}",
     "text_document_prepare_type_hierarchy file:///a.sysml"},
    {"typeHierarchy/supertypes", true, R"({"item":)" ITEM "}", "type_hierarchy_supertypes no language"},
    {"typeHierarchy/subtypes", true, R"({"item":)" ITEM "}", "type_hierarchy_subtypes no language"},
    {"textDocument/didOpen", false,
     R"({"textDocument":{"uri":"file:///a.sysml","languageId":"sysml","version":1,"text":"x"}})", ""},
    {"textDocument/didChange", false,
     R"({"textDocument":{"uri":"file:///a.sysml","version":2},"contentChanges":[]})",
     "did_change 0 changes, version 2"},
    {"textDocument/didClose", false, "{" TD "}", ""},
    {"textDocument/willSave", false, "{" TD R"(,"reason":1})", ""},
    {"textDocument/willSaveWaitUntil", true, "{" TD R"(,"reason":1})", ""},
    {"textDocument/didSave", false, "{" TD "}", ""},
};

TEST_F(LanguageServerTest, EveryMethodReachesWhatServesIt) {
  static_assert(std::size(method_cases) == 64);
  journal.take();
  for (const auto& each : method_cases) {
    SCOPED_TRACE(each.method);
    const auto arrivals = connection->dispatcher().arrivals();
    if (each.request) {
      const auto reply =
          request(each.method, each.params ? std::optional<std::string>(each.params) : std::nullopt);
      EXPECT_TRUE(reply.contains("result")) << boost::json::serialize(reply);
      EXPECT_FALSE(reply.contains("error")) << boost::json::serialize(reply);
    } else {
      EXPECT_TRUE(notify(each.method, each.params).empty());
    }
    const bool immediate =
        std::string_view(each.method) == "shutdown" || std::string_view(each.method) == "exit";
    const auto after = each.request ? connection->dispatcher().arrivals() : arrivals_before_settling;
    EXPECT_EQ(after - arrivals, immediate ? 0U : 1U);
    const auto noted = journal.take();
    if (*each.served == '\0') {
      EXPECT_TRUE(noted.empty()) << noted.front();
    } else {
      EXPECT_EQ(noted, std::vector<std::string>{each.served});
    }
  }
}

TEST_F(LanguageServerTest, AnswersCarryWhatServedThem) {
  EXPECT_EQ(request("workspace/executeCommand", R"({"command":"build"})")["result"],
            boost::json::value("build"));
  EXPECT_EQ(
      boost::json::serialize(request("initialize", R"({"processId":null,"rootUri":null,"capabilities":{}})")
                                 .at("result")
                                 .at("serverInfo")),
      R"({"name":"fake"})");
}

TEST_F(LanguageServerTest, AValuelessVariantAnswerIsAnInternalError) {
  server->valueless_answers = true;
  const auto reply = request("textDocument/semanticTokens/full/delta", "{" TD R"(,"previousResultId":"1"})");
  ASSERT_TRUE(reply.contains("error")) << boost::json::serialize(reply);
  EXPECT_EQ(reply.at("error").at("code"), -32603);
  EXPECT_EQ(reply.at("error").at("message"), "bad variant access");
}

TEST_F(LanguageServerTest, InitializeAnswersOnceItsSlotsHaveFinishedAndRunsThemOnce) {
  result_promise<void> slot_work;
  int slot_calls = 0;
  server->initialize_signal()->connect([&](const lsp::InitializeParams&) -> std::optional<result<void>> {
    ++slot_calls;
    return slot_work.get_result();
  });
  const auto before = peer->written_count();
  peer->send(boost::json::parse(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})"));
  EXPECT_FALSE(peer->wait_until_written(before + 1, std::chrono::milliseconds(100)));
  slot_work.set_result();
  ASSERT_TRUE(peer->wait_until_written(before + 1));
  EXPECT_TRUE(peer->written()[before].as_object().contains("result"));
  next_id = 1;
  messages_sent = 1;
  EXPECT_TRUE(
      request("initialize", R"({"processId":null,"rootUri":null,"capabilities":{}})").contains("result"));
  EXPECT_EQ(slot_calls, 1);
}

TEST_F(LanguageServerTest, MissingParamsAreInvalidParamsWithTheirLocation) {
  const auto reply = request("textDocument/hover", std::nullopt);
  ASSERT_TRUE(reply.contains("error")) << boost::json::serialize(reply);
  const auto& error = reply.at("error").as_object();
  EXPECT_EQ(error.at("code"), -32602);
  ASSERT_TRUE(error.contains("data"));
  for (const char* key : {"file", "function", "line", "column"}) {
    EXPECT_TRUE(error.at("data").as_object().contains(key)) << key;
  }
  EXPECT_EQ(journal.take().size(), 2U);  // the two attaches, nothing served
}

TEST_F(LanguageServerTest, AReleasedServerAnswersValueInitialisedResults) {
  server.reset();
  journal.take();
  const struct {
    const char* method;
    const char* params;
    const char* result;
  } cases[] = {
      {"textDocument/hover", "{" TD "," POSITION "}", "null"},
      {"documentLink/resolve", R"({"range":)" RANGE R"(,"target":"file:///b"})",
       R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}})"},
      {"textDocument/documentColor", "{" TD "}", "[]"},
      {"textDocument/semanticTokens/full/delta", "{" TD R"(,"previousResultId":"1"})", "null"},
      {"workspace/executeCommand", R"({"command":"c"})", "null"},
      {"textDocument/willSaveWaitUntil", "{" TD R"(,"reason":1})", "null"},
      {"shutdown", nullptr, "null"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.method);
    const auto reply =
        request(each.method, each.params ? std::optional<std::string>(each.params) : std::nullopt);
    ASSERT_TRUE(reply.contains("result")) << boost::json::serialize(reply);
    EXPECT_EQ(boost::json::serialize(reply.at("result")), each.result);
  }
  for (const auto& each : method_cases) {
    if (!each.request) {
      SCOPED_TRACE(each.method);
      EXPECT_TRUE(notify(each.method, each.params).empty());
    }
  }
  EXPECT_TRUE(journal.take().empty());
  EXPECT_FALSE(documents.find(boost::urls::url("file:///a.sysml")));
  EXPECT_FALSE(watchdog->shutdown_requested());
}

TEST_F(LanguageServerTest, TextSynchronisationReachesTheStoreInOrder) {
  std::vector<std::string> events;
  std::mutex events_mutex;
  auto note = [&](const char* name) {
    return [&, name](const TextDocumentChangeEvent&) {
      std::lock_guard lock(events_mutex);
      events.emplace_back(name);
    };
  };
  documents.on_open().connect(note("open"));
  documents.on_change().connect(note("change"));
  documents.on_save().connect(note("save"));
  documents.on_close().connect(note("close"));

  const boost::urls::url url("file:///a.sysml");
  // "😀" is two UTF-16 units: the edits count columns in UTF-16 until "initialize" chooses.
  notify("textDocument/didOpen",
         R"({"textDocument":{"uri":"file:///a.sysml","languageId":"sysml","version":1,"text":"a😀b\ncd"}})");
  notify("textDocument/didChange", R"({"textDocument":{"uri":"file:///a.sysml","version":2},"contentChanges":[
      {"range":{"start":{"line":0,"character":3},"end":{"line":0,"character":4}},"text":"B"},
      {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"rangeLength":1,"text":"C"}]})");
  notify("textDocument/didSave", "{" TD "}");
  const auto open = documents.find(url);
  ASSERT_TRUE(open);
  EXPECT_EQ((*open)->unsafe_get().text(), "a😀B\nCd");
  EXPECT_EQ((*open)->unsafe_get().version(), 2U);
  EXPECT_EQ((*open)->unsafe_get().language_id(), StringID("sysml"));
  notify("textDocument/didClose", "{" TD "}");
  EXPECT_FALSE(documents.find(url));
  // Opening emits a change of its own.
  EXPECT_EQ(events, (std::vector<std::string>{"open", "change", "change", "save", "close"}));
}

TEST_F(LanguageServerTest, DynamicRegistrationWaitsForTheClientsAnswer) {
  const struct {
    const char* reply_member;
    const char* reply;
    bool fails;
  } cases[] = {{"result", "null", false}, {"error", R"({"code":-32601,"message":"no"})", true}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.reply);
    const auto before = peer->written_count();
    lsp::RegistrationParams params;
    auto& registration = params.registrations.emplace_back();
    registration.id = "1";
    registration.method = "workspace/didChangeWatchedFiles";
    auto registered = server->register_capability(std::move(params));
    const auto written = peer->wait_written(before + 1);
    ASSERT_EQ(written.size(), before + 1);
    const auto& sent = written[before].as_object();
    EXPECT_EQ(sent.at("method"), "client/registerCapability");
    EXPECT_EQ(sent.at("params").at("registrations").at(0).at("method"), "workspace/didChangeWatchedFiles");
    peer->send(boost::json::object{
        {"jsonrpc", "2.0"}, {"id", sent.at("id")}, {each.reply_member, boost::json::parse(each.reply)}});
    ++messages_sent;
    if (each.fails) {
      EXPECT_ANY_THROW(registered.get());
    } else {
      EXPECT_NO_THROW(registered.get());
    }
  }
}

TEST_F(LanguageServerTest, ExitCodeFollowsShutdownAndShutdownSignalsOnce) {
  int shutdowns = 0;
  int exits = 0;
  server->shutdown_signal()->connect([&] { ++shutdowns; });
  server->exit_signal()->connect([&] { ++exits; });
  journal.take();
  const struct {
    const char* method;
    const char* noted;
  } steps[] = {{"exit", "exit 1"}, {"shutdown", nullptr}, {"shutdown", nullptr}, {"exit", "exit 0"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.method);
    if (step.noted) {
      EXPECT_TRUE(notify(step.method, "null").empty());
      EXPECT_EQ(journal.take(), std::vector<std::string>{step.noted});
    } else {
      EXPECT_TRUE(request(step.method, std::nullopt).contains("result"));
      EXPECT_TRUE(journal.take().empty());
    }
  }
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(exits, 2);
}

TEST(ExtensionCheck, SameSignatureAndKindPass) {
  const detail::ExtensionInfo info{&typeid(int(double)), detail::extension_request};
  detail::assert_extension(info, info);
  EXPECT_EQ(detail::extension_kind_name(7), "unknown");
}

TEST(ExtensionDeathTest, MismatchedKindsOrSignaturesEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const detail::ExtensionInfo request{&typeid(int(double)), detail::extension_request};
  const detail::ExtensionInfo notification{&typeid(int(double)), detail::extension_notification};
  const detail::ExtensionInfo other{&typeid(void(double)), detail::extension_request};
  EXPECT_DEATH(detail::assert_extension(request, notification),
               "Mistatched extension method kinds: request != notification");
  EXPECT_DEATH(detail::assert_extension(request, other), "Mistatched extension signatures: ");
}

}  // namespace
}  // namespace norvex
