#pragma once
// `SharedLanguageServer`: the language-independent half of the language server. It owns the
// connection, the shared (workspace-wide) services, the text-document store and the lifecycle signals;
// it declares one operation per document request, which the language-specific server implements, and
// keeps the six text-synchronisation operations over the store itself. `start` registers the server's
// methods on the connection's dispatcher (the table lives in `detail/method_table.hpp`). Below them:
// the service bases `IBasicService` and `ISharedService`, the shared-service interfaces the methods are
// served by, the `Watchdog` interface, and the check of extension methods that several languages add
// under one name.

#include <boost/json/string.hpp>
#include <boost/json/value.hpp>
#include <boost/url/url.hpp>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/protocol_types.hpp"
#include "core/result.hpp"
#include "core/signal.hpp"
#include "fs/function_ref.hpp"
#include "jsonrpc/connection.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "protocol.lsp/methods.hpp"

namespace norvex {

class SharedLanguageServer;
struct LanguageServerServices;
// The services of one language; defined with the capabilities built from them.
struct BasicLanguageServices;

// Column units of positions exchanged with the client; UTF-16 until "initialize" chooses.
namespace position_encodings {
inline constexpr std::uint8_t utf8 = 0;
inline constexpr std::uint8_t utf16 = 1;
inline constexpr std::uint8_t utf32 = 2;
}  // namespace position_encodings

// Base of every service. Both operations do nothing unless overridden.
class IBasicService {
 public:
  virtual ~IBasicService() = default;
  // `experimental` starts out null and becomes the capabilities' "experimental" member.
  virtual void on_initialize(SharedLanguageServer& server, const protocol::lsp::InitializeParams& params,
                             boost::json::value& experimental);
  virtual void on_initialized(SharedLanguageServer& server, const protocol::lsp::InitializedParams& params);
};

// Base of every shared service: it is told about the server when the server starts.
class ISharedService : public IBasicService {
 public:
  virtual void attach(SharedLanguageServer& server, const LanguageServerServices& services);
};

// Keeps the flag of "shutdown" and performs the exit that "exit" asks for.
class Watchdog : public ISharedService {
 public:
  virtual bool shutdown_requested() const = 0;
  virtual void set_shutdown_requested(bool value) = 0;
  virtual void exit(int code) = 0;
};

// The shared services that serve workspace methods. Each operation takes its params and the stop
// token by value.
class ConfigurationProvider : public ISharedService {
 public:
  virtual result<void> did_change_configuration(protocol::lsp::DidChangeConfigurationParams params,
                                                std::stop_token stop) = 0;
};

class ExecuteCommandProvider : public ISharedService {
 public:
  virtual result<protocol::lsp::methods::WorkspaceExecuteCommand::Result> execute_command(
      protocol::lsp::ExecuteCommandParams params, std::stop_token stop) = 0;
};

class FileOperationsProvider : public ISharedService {
 public:
  using EditResult = protocol::lsp::methods::WorkspaceWillCreateFiles::Result;
  virtual result<EditResult> will_create_files(protocol::lsp::CreateFilesParams params,
                                               std::stop_token stop) = 0;
  virtual result<EditResult> will_rename_files(protocol::lsp::RenameFilesParams params,
                                               std::stop_token stop) = 0;
  virtual result<EditResult> will_delete_files(protocol::lsp::DeleteFilesParams params,
                                               std::stop_token stop) = 0;
  virtual result<void> did_create_files(protocol::lsp::CreateFilesParams params, std::stop_token stop) = 0;
  virtual result<void> did_rename_files(protocol::lsp::RenameFilesParams params, std::stop_token stop) = 0;
  virtual result<void> did_delete_files(protocol::lsp::DeleteFilesParams params, std::stop_token stop) = 0;
};

class WatchedFilesProvider : public ISharedService {
 public:
  virtual result<void> on_did_change_watched_files(protocol::lsp::DidChangeWatchedFilesParams params,
                                                   std::stop_token stop) = 0;
};

class WorkspaceDiagnosticProvider : public ISharedService {
 public:
  virtual result<protocol::lsp::methods::WorkspaceDiagnostic::Result> workspace_diagnostic(
      protocol::lsp::WorkspaceDiagnosticParams params, std::stop_token stop) = 0;
};

class WorkspaceFoldersProvider : public ISharedService {
 public:
  virtual result<void> did_change_workspace_folders(protocol::lsp::DidChangeWorkspaceFoldersParams params,
                                                    std::stop_token stop) = 0;
};

class WorkspaceSymbolProvider : public ISharedService {
 public:
  virtual result<protocol::lsp::methods::WorkspaceSymbol::Result> workspace_symbol(
      protocol::lsp::WorkspaceSymbolParams params, std::stop_token stop) = 0;
  virtual result<protocol::lsp::methods::WorkspaceSymbolResolve::Result> workspace_symbol_resolve(
      protocol::lsp::WorkspaceSymbol params, std::stop_token stop) = 0;
};

// The shared services of a server; every member but `watchdog` may be empty.
struct LanguageServerServices {
  std::shared_ptr<ConfigurationProvider> configuration_service;
  std::shared_ptr<ExecuteCommandProvider> command_service;
  std::shared_ptr<FileOperationsProvider> file_operations_service;
  std::shared_ptr<Watchdog> watchdog;
  std::shared_ptr<WatchedFilesProvider> watched_files_provider;
  std::shared_ptr<WorkspaceDiagnosticProvider> workspace_diagnostic_service;
  std::shared_ptr<WorkspaceFoldersProvider> workspace_folders_service;
  std::shared_ptr<WorkspaceSymbolProvider> workspace_symbol_service;
  // Take part in the server's start and initialization but serve no method.
  std::vector<std::shared_ptr<ISharedService>> extra_services;
};

struct ServerInfo {
  std::pmr::string name;
  std::pmr::string version;
};

// One content change of "textDocument/didChange": `text` points into the params; a change without
// range replaces the whole text.
struct TextDocumentContentChange {
  std::string_view text;
  std::optional<protocol::Range> range;
};

// The changes of one "textDocument/didChange" with the column unit their ranges count in.
struct TextDocumentContentChanges {
  std::span<const TextDocumentContentChange> changes;
  std::uint8_t encoding = position_encodings::utf16;
};

// The 41 document and item requests in slot order: operation, method, and the first argument (`uri`:
// the document's URL; `language`: the language tag the item carried).
#define NORVEX_LANGUAGE_SERVER_REQUESTS(X)                                              \
  X(text_document_prepare_call_hierarchy, TextDocumentPrepareCallHierarchy, uri)        \
  X(call_hierarchy_incoming_calls, CallHierarchyIncomingCalls, language)                \
  X(call_hierarchy_outgoing_calls, CallHierarchyOutgoingCalls, language)                \
  X(text_document_code_action, TextDocumentCodeAction, uri)                             \
  X(code_action_resolve, CodeActionResolve, language)                                   \
  X(text_document_code_lens, TextDocumentCodeLens, uri)                                 \
  X(code_lens_resolve, CodeLensResolve, language)                                       \
  X(text_document_document_color, TextDocumentDocumentColor, uri)                       \
  X(text_document_color_presentation, TextDocumentColorPresentation, uri)               \
  X(text_document_completion, TextDocumentCompletion, uri)                              \
  X(completion_item_resolve, CompletionItemResolve, language)                           \
  X(text_document_declaration, TextDocumentDeclaration, uri)                            \
  X(text_document_definition, TextDocumentDefinition, uri)                              \
  X(text_document_diagnostic, TextDocumentDiagnostic, uri)                              \
  X(text_document_document_link, TextDocumentDocumentLink, uri)                         \
  X(document_link_resolve, DocumentLinkResolve, language)                               \
  X(text_document_folding_range, TextDocumentFoldingRange, uri)                         \
  X(text_document_formatting, TextDocumentFormatting, uri)                              \
  X(text_document_on_type_formatting, TextDocumentOnTypeFormatting, uri)                \
  X(text_document_range_formatting, TextDocumentRangeFormatting, uri)                   \
  X(text_document_document_highlight, TextDocumentDocumentHighlight, uri)               \
  X(text_document_hover, TextDocumentHover, uri)                                        \
  X(text_document_implementation, TextDocumentImplementation, uri)                      \
  X(text_document_inlay_hint, TextDocumentInlayHint, uri)                               \
  X(inlay_hint_resolve, InlayHintResolve, language)                                     \
  X(text_document_inline_value, TextDocumentInlineValue, uri)                           \
  X(text_document_linked_editing_range, TextDocumentLinkedEditingRange, uri)            \
  X(text_document_moniker, TextDocumentMoniker, uri)                                    \
  X(text_document_references, TextDocumentReferences, uri)                              \
  X(text_document_prepare_rename, TextDocumentPrepareRename, uri)                       \
  X(text_document_rename, TextDocumentRename, uri)                                      \
  X(text_document_selection_range, TextDocumentSelectionRange, uri)                     \
  X(text_document_semantic_tokens_full, TextDocumentSemanticTokensFull, uri)            \
  X(text_document_semantic_tokens_full_delta, TextDocumentSemanticTokensFullDelta, uri) \
  X(text_document_semantic_tokens_range, TextDocumentSemanticTokensRange, uri)          \
  X(text_document_signature_help, TextDocumentSignatureHelp, uri)                       \
  X(text_document_document_symbol, TextDocumentDocumentSymbol, uri)                     \
  X(text_document_type_definition, TextDocumentTypeDefinition, uri)                     \
  X(text_document_prepare_type_hierarchy, TextDocumentPrepareTypeHierarchy, uri)        \
  X(type_hierarchy_supertypes, TypeHierarchySupertypes, language)                       \
  X(type_hierarchy_subtypes, TypeHierarchySubtypes, language)

namespace detail {
// The language an item carried through the client, or nothing.
using LanguageTag = std::optional<boost::json::string>;
}  // namespace detail

#define NORVEX_REQUEST_FIRST_ARGUMENT_uri const boost::urls::url&
#define NORVEX_REQUEST_FIRST_ARGUMENT_language ::norvex::detail::LanguageTag

class SharedLanguageServer : public std::enable_shared_from_this<SharedLanguageServer> {
 public:
  using InitializeResult = protocol::lsp::methods::Initialize::Result;
  using InitializeSignal =
      detail::SignalState<std::optional<result<void>>(const protocol::lsp::InitializeParams&)>;
  using InitializedSignal =
      detail::SignalState<std::optional<result<void>>(const protocol::lsp::InitializedParams&)>;
  using LifecycleSignal = detail::SignalState<void()>;
  using ChangeSignal = TextDocuments::ChangeSignal::State;
  using MoveSignal = TextDocuments::MoveSignal::State;
  using TextEdits = std::pmr::vector<protocol::TextEdit>;
  using LanguageServicesVisitor = fs::FunctionRef<void(const BasicLanguageServices&)>;

  struct Impl;

  // An empty `services.watchdog` is a broken contract.
  SharedLanguageServer(std::shared_ptr<Connection> connection, LanguageServerServices services,
                       TextDocuments text_documents, ServerInfo info);
  SharedLanguageServer(const SharedLanguageServer&) = delete;
  SharedLanguageServer& operator=(const SharedLanguageServer&) = delete;
  virtual ~SharedLanguageServer();

  virtual InitializeResult initialize(const protocol::lsp::InitializeParams& params) = 0;
  // Called by `start` once every method is registered.
  virtual void on_start();
  virtual void initialized(const protocol::lsp::InitializedParams& params);
  // Calls `visitor` once with the services of each language.
  virtual void visit_language_services(LanguageServicesVisitor visitor,
                                       const protocol::lsp::InitializeParams& params) = 0;

#define NORVEX_DECLARE_REQUEST(operation, method, key)                                           \
  virtual result<protocol::lsp::methods::method::Result> operation(                              \
      NORVEX_REQUEST_FIRST_ARGUMENT_##key first, protocol::lsp::methods::method::Params& params, \
      std::stop_token stop) = 0;
  NORVEX_LANGUAGE_SERVER_REQUESTS(NORVEX_DECLARE_REQUEST)
#undef NORVEX_DECLARE_REQUEST

  // The text synchronisation, forwarded to the store by default.
  virtual void text_document_did_change(protocol::lsp::DidChangeTextDocumentParams& params,
                                        TextDocumentContentChanges changes, std::int64_t version);
  virtual void text_document_did_open(protocol::lsp::DidOpenTextDocumentParams& params);
  virtual void text_document_did_close(protocol::lsp::DidCloseTextDocumentParams& params);
  virtual void text_document_will_save(protocol::lsp::WillSaveTextDocumentParams& params);
  virtual std::optional<TextEdits> text_document_will_save_wait_until(
      protocol::lsp::WillSaveTextDocumentParams& params);
  virtual void text_document_did_save(protocol::lsp::DidSaveTextDocumentParams& params);

  // Attaches the shared services, registers the methods, then calls `on_start`. Called once.
  void start();
  // Completes when the connection's read loop ends.
  result<void> listen();
  // Ask the client to add or remove dynamic registrations; fail with the client's error.
  result<void> register_capability(protocol::lsp::RegistrationParams params);
  result<void> unregister_capability(protocol::lsp::UnregistrationParams params);

  std::shared_ptr<Connection> connection() const { return connection_; }
  std::shared_ptr<Watchdog> watchdog() const { return services_.watchdog; }
  const LanguageServerServices& services() const noexcept { return services_; }
  LanguageServerServices& services() noexcept { return services_; }
  TextDocuments text_documents() const { return text_documents_; }
  std::shared_ptr<InitializeSignal> initialize_signal() const { return initialize_signal_; }
  std::shared_ptr<InitializedSignal> initialized_signal() const { return initialized_signal_; }
  std::shared_ptr<LifecycleSignal> shutdown_signal() const { return shutdown_signal_; }
  std::shared_ptr<LifecycleSignal> exit_signal() const { return exit_signal_; }
  std::shared_ptr<ChangeSignal> opened_signal() const { return opened_signal_; }
  std::shared_ptr<ChangeSignal> closed_signal() const { return closed_signal_; }
  std::shared_ptr<MoveSignal> moved_signal() const { return moved_signal_; }
  std::uint8_t position_encoding() const noexcept { return position_encoding_; }
  std::string_view server_name() const noexcept { return server_name_; }
  std::string_view server_version() const noexcept { return server_version_; }

 protected:
  // Written by "initialize" only, before the client sends document requests.
  void set_position_encoding(std::uint8_t encoding) noexcept { position_encoding_ = encoding; }

 private:
  std::shared_ptr<Connection> connection_;
  LanguageServerServices services_;
  TextDocuments text_documents_;
  std::shared_ptr<InitializeSignal> initialize_signal_;
  std::shared_ptr<InitializedSignal> initialized_signal_;
  std::shared_ptr<LifecycleSignal> shutdown_signal_;
  std::shared_ptr<LifecycleSignal> exit_signal_;
  std::uint8_t position_encoding_ = position_encodings::utf16;
  std::pmr::string server_name_;
  std::pmr::string server_version_;
  std::shared_ptr<ChangeSignal> opened_signal_;
  std::shared_ptr<ChangeSignal> closed_signal_;
  std::shared_ptr<MoveSignal> moved_signal_;
};

namespace detail {

// What a language service says of an extension method it adds: the handler's signature R(P) and the
// method's kind (0 request, 1 notification).
struct ExtensionInfo {
  const std::type_info* signature = nullptr;
  std::uint8_t kind = 0;
};

inline constexpr std::uint8_t extension_request = 0;
inline constexpr std::uint8_t extension_notification = 1;

// "request", "notification", or "unknown".
std::string_view extension_kind_name(std::uint8_t kind) noexcept;

// Ends the process through the contract handler when a second language adds a method of the same name
// with another signature or kind; `extension` is what the first one added.
void assert_extension(ExtensionInfo extension, ExtensionInfo expected);

}  // namespace detail

}  // namespace norvex
