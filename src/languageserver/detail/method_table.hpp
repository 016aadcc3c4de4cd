#pragma once
// The methods of the language server in registration order, one row each: method, kind, connector,
// what serves it, whether its calls skip the ordering, and the connector's variable steps. Params and
// result types come from the protocol's method structs by name; registration is made from this table,
// in a few slices, each instantiated in a unit of its own to keep the units small.

#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "languageserver/detail/connectors.hpp"
#include "languageserver/language_server.shared.hpp"
#include "protocol.lsp/methods.hpp"

namespace norvex::detail::method_table {

enum class Kind : std::uint8_t { request, notification };

enum class Connector : std::uint8_t {
  lifecycle,            // made by the registration itself: "shutdown", "exit", "initialize", "initialized"
  shared_request,       // a workspace request served by a shared service
  shared_notification,  // a workspace notification served by a shared service
  request,              // a document or item request served by the server
  document_lifecycle,   // a text-synchronisation method, served at once by the server
};

// The answer of a request whose server is gone or whose service is absent.
enum class WhenGone : std::uint8_t { value_initialised };
// Where the language of the call comes from.
enum class LanguageFrom : std::uint8_t { none };
// Which items of the result get the language tag.
enum class Tagged : std::uint8_t { none };

// What serves a row: an operation of the server, an operation of a shared service, or the lifecycle
// handler itself.
template <auto Op>
struct Server {};
template <auto Service, auto Op>
struct Shared {};
struct Itself {};

// The two methods that carry no params or result of the protocol's method table.
struct Shutdown {
  static constexpr std::string_view name = "shutdown";
  using Params = void;
  using Result = void;
};
struct Exit {
  static constexpr std::string_view name = "exit";
  using Params = void;
  using Result = void;
};

template <class Method>
inline constexpr bool is_known_method =
    boost::mp11::mp_contains<protocol::lsp::methods::All, Method>::value ||
    std::is_same_v<Method, Shutdown> || std::is_same_v<Method, Exit>;

template <class Method, Kind K, Connector C, class ServedBy, bool Immediate = false,
          WhenGone Gone = WhenGone::value_initialised, LanguageFrom Language = LanguageFrom::none,
          Tagged Tags = Tagged::none>
struct Row {
  static_assert(is_known_method<Method>, "the method is not one of the protocol's methods");
  static_assert(K == Kind::request || std::is_void_v<typename Method::Result>,
                "a notification has no result");
  static_assert(K == Kind::notification || !std::is_void_v<typename Method::Result> ||
                    std::is_same_v<Method, Shutdown>,
                "a request has a result");
  using method = Method;
  using served_by = ServedBy;
  static constexpr Kind kind = K;
  static constexpr Connector connector = C;
  static constexpr bool immediate = Immediate;
  static constexpr WhenGone when_gone = Gone;
  static constexpr LanguageFrom language = Language;
  static constexpr Tagged tagged = Tags;
};

namespace m = protocol::lsp::methods;
using S = SharedLanguageServer;
using Services = LanguageServerServices;
constexpr auto request = Kind::request;
constexpr auto notification = Kind::notification;
constexpr auto lifecycle = Connector::lifecycle;
constexpr auto shared_request = Connector::shared_request;
constexpr auto shared_notification = Connector::shared_notification;
constexpr auto document_request = Connector::request;
constexpr auto document_lifecycle = Connector::document_lifecycle;

// clang-format off
using Table = boost::mp11::mp_list<
  Row<Shutdown, request, lifecycle, Itself, true>,
  Row<Exit, notification, lifecycle, Itself, true>,
  Row<m::Initialize, request, lifecycle, Itself>,
  Row<m::Initialized, notification, lifecycle, Itself>,
  Row<m::WorkspaceDidChangeConfiguration, notification, shared_notification, Shared<&Services::configuration_service, &ConfigurationProvider::did_change_configuration>>,
  Row<m::WorkspaceExecuteCommand, request, shared_request, Shared<&Services::command_service, &ExecuteCommandProvider::execute_command>>,
  Row<m::WorkspaceWillCreateFiles, request, shared_request, Shared<&Services::file_operations_service, &FileOperationsProvider::will_create_files>>,
  Row<m::WorkspaceWillRenameFiles, request, shared_request, Shared<&Services::file_operations_service, &FileOperationsProvider::will_rename_files>>,
  Row<m::WorkspaceWillDeleteFiles, request, shared_request, Shared<&Services::file_operations_service, &FileOperationsProvider::will_delete_files>>,
  Row<m::WorkspaceDidCreateFiles, notification, shared_notification, Shared<&Services::file_operations_service, &FileOperationsProvider::did_create_files>>,
  Row<m::WorkspaceDidRenameFiles, notification, shared_notification, Shared<&Services::file_operations_service, &FileOperationsProvider::did_rename_files>>,
  Row<m::WorkspaceDidDeleteFiles, notification, shared_notification, Shared<&Services::file_operations_service, &FileOperationsProvider::did_delete_files>>,
  Row<m::WorkspaceDidChangeWatchedFiles, notification, shared_notification, Shared<&Services::watched_files_provider, &WatchedFilesProvider::on_did_change_watched_files>>,
  Row<m::WorkspaceDiagnostic, request, shared_request, Shared<&Services::workspace_diagnostic_service, &WorkspaceDiagnosticProvider::workspace_diagnostic>>,
  Row<m::WorkspaceDidChangeWorkspaceFolders, notification, shared_notification, Shared<&Services::workspace_folders_service, &WorkspaceFoldersProvider::did_change_workspace_folders>>,
  Row<m::WorkspaceSymbol, request, shared_request, Shared<&Services::workspace_symbol_service, &WorkspaceSymbolProvider::workspace_symbol>>,
  Row<m::WorkspaceSymbolResolve, request, shared_request, Shared<&Services::workspace_symbol_service, &WorkspaceSymbolProvider::workspace_symbol_resolve>>,
  Row<m::TextDocumentPrepareCallHierarchy, request, document_request, Server<&S::text_document_prepare_call_hierarchy>>,
  Row<m::CallHierarchyIncomingCalls, request, document_request, Server<&S::call_hierarchy_incoming_calls>>,
  Row<m::CallHierarchyOutgoingCalls, request, document_request, Server<&S::call_hierarchy_outgoing_calls>>,
  Row<m::TextDocumentCodeAction, request, document_request, Server<&S::text_document_code_action>>,
  Row<m::CodeActionResolve, request, document_request, Server<&S::code_action_resolve>>,
  Row<m::TextDocumentCodeLens, request, document_request, Server<&S::text_document_code_lens>>,
  Row<m::CodeLensResolve, request, document_request, Server<&S::code_lens_resolve>>,
  Row<m::TextDocumentCompletion, request, document_request, Server<&S::text_document_completion>>,
  Row<m::CompletionItemResolve, request, document_request, Server<&S::completion_item_resolve>>,
  Row<m::TextDocumentDeclaration, request, document_request, Server<&S::text_document_declaration>>,
  Row<m::TextDocumentDefinition, request, document_request, Server<&S::text_document_definition>>,
  Row<m::TextDocumentDiagnostic, request, document_request, Server<&S::text_document_diagnostic>>,
  Row<m::TextDocumentDocumentColor, request, document_request, Server<&S::text_document_document_color>>,
  Row<m::TextDocumentColorPresentation, request, document_request, Server<&S::text_document_color_presentation>>,
  Row<m::TextDocumentDocumentLink, request, document_request, Server<&S::text_document_document_link>>,
  Row<m::DocumentLinkResolve, request, document_request, Server<&S::document_link_resolve>>,
  Row<m::TextDocumentFoldingRange, request, document_request, Server<&S::text_document_folding_range>>,
  Row<m::TextDocumentFormatting, request, document_request, Server<&S::text_document_formatting>>,
  Row<m::TextDocumentOnTypeFormatting, request, document_request, Server<&S::text_document_on_type_formatting>>,
  Row<m::TextDocumentRangeFormatting, request, document_request, Server<&S::text_document_range_formatting>>,
  Row<m::TextDocumentDocumentHighlight, request, document_request, Server<&S::text_document_document_highlight>>,
  Row<m::TextDocumentHover, request, document_request, Server<&S::text_document_hover>>,
  Row<m::TextDocumentImplementation, request, document_request, Server<&S::text_document_implementation>>,
  Row<m::TextDocumentInlayHint, request, document_request, Server<&S::text_document_inlay_hint>>,
  Row<m::InlayHintResolve, request, document_request, Server<&S::inlay_hint_resolve>>,
  Row<m::TextDocumentInlineValue, request, document_request, Server<&S::text_document_inline_value>>,
  Row<m::TextDocumentLinkedEditingRange, request, document_request, Server<&S::text_document_linked_editing_range>>,
  Row<m::TextDocumentMoniker, request, document_request, Server<&S::text_document_moniker>>,
  Row<m::TextDocumentReferences, request, document_request, Server<&S::text_document_references>>,
  Row<m::TextDocumentPrepareRename, request, document_request, Server<&S::text_document_prepare_rename>>,
  Row<m::TextDocumentRename, request, document_request, Server<&S::text_document_rename>>,
  Row<m::TextDocumentSelectionRange, request, document_request, Server<&S::text_document_selection_range>>,
  Row<m::TextDocumentSemanticTokensFull, request, document_request, Server<&S::text_document_semantic_tokens_full>>,
  Row<m::TextDocumentSemanticTokensFullDelta, request, document_request, Server<&S::text_document_semantic_tokens_full_delta>>,
  Row<m::TextDocumentSemanticTokensRange, request, document_request, Server<&S::text_document_semantic_tokens_range>>,
  Row<m::TextDocumentSignatureHelp, request, document_request, Server<&S::text_document_signature_help>>,
  Row<m::TextDocumentDocumentSymbol, request, document_request, Server<&S::text_document_document_symbol>>,
  Row<m::TextDocumentTypeDefinition, request, document_request, Server<&S::text_document_type_definition>>,
  Row<m::TextDocumentPrepareTypeHierarchy, request, document_request, Server<&S::text_document_prepare_type_hierarchy>>,
  Row<m::TypeHierarchySupertypes, request, document_request, Server<&S::type_hierarchy_supertypes>>,
  Row<m::TypeHierarchySubtypes, request, document_request, Server<&S::type_hierarchy_subtypes>>,
  Row<m::TextDocumentDidOpen, notification, document_lifecycle, Server<&S::text_document_did_open>>,
  // The content changes are converted before the server's `text_document_did_change` sees them.
  Row<m::TextDocumentDidChange, notification, document_lifecycle, Server<nullptr>>,
  Row<m::TextDocumentDidClose, notification, document_lifecycle, Server<&S::text_document_did_close>>,
  Row<m::TextDocumentWillSave, notification, document_lifecycle, Server<&S::text_document_will_save>>,
  Row<m::TextDocumentWillSaveWaitUntil, request, document_lifecycle, Server<&S::text_document_will_save_wait_until>>,
  Row<m::TextDocumentDidSave, notification, document_lifecycle, Server<&S::text_document_did_save>>>;
// clang-format on

inline constexpr std::size_t row_count = boost::mp11::mp_size<Table>::value;
static_assert(row_count == 64);

template <class Row>
std::shared_ptr<Dispatcher::Method> connect_row(SharedLanguageServer& server, Itself) {
  using Method = typename Row::method;
  if constexpr (std::is_same_v<Method, Shutdown>) {
    return connect_shutdown(server);
  } else if constexpr (std::is_same_v<Method, Exit>) {
    return connect_exit(server);
  } else if constexpr (std::is_same_v<Method, m::Initialize>) {
    return connect_initialize(server);
  } else {
    static_assert(std::is_same_v<Method, m::Initialized>);
    return connect_initialized(server);
  }
}

template <class Row, auto Op>
std::shared_ptr<Dispatcher::Method> connect_row(SharedLanguageServer& server, Server<Op>) {
  if constexpr (Row::connector == Connector::document_lifecycle) {
    return connect_document_lifecycle_handler<typename Row::method, Op>(server);
  } else {
    static_assert(Row::connector == Connector::request);
    return connect_request_handler<typename Row::method, Op>(server);
  }
}

template <class Row, auto Service, auto Op>
std::shared_ptr<Dispatcher::Method> connect_row(SharedLanguageServer& server, Shared<Service, Op>) {
  if constexpr (Row::connector == Connector::shared_request) {
    return connect_shared_request_handler<typename Row::method, Service, Op>(server);
  } else {
    static_assert(Row::connector == Connector::shared_notification);
    return connect_shared_notification_handler<typename Row::method, Service, Op>(server);
  }
}

template <class Row>
std::shared_ptr<Dispatcher::Method> make_method(SharedLanguageServer& server) {
  static_assert(Row::when_gone == WhenGone::value_initialised && Row::language == LanguageFrom::none &&
                    Row::tagged == Tagged::none,
                "the connectors take no other steps yet");
  static_assert((Row::connector == Connector::lifecycle) == std::is_same_v<typename Row::served_by, Itself>);
  return connect_row<Row>(server, typename Row::served_by{});
}

// Registers rows [First, Last) of the table, in order.
template <std::size_t First, std::size_t Last>
void register_slice(SharedLanguageServer& server) {
  auto& dispatcher = server.connection()->dispatcher();
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Last - First>>([&](auto index) {
    using Row = boost::mp11::mp_at_c<Table, First + decltype(index)::value>;
    dispatcher.register_method(Row::method::name, make_method<Row>(server), Row::immediate ? 1 : 0);
  });
}

// The slices, each defined in a unit of its own.
inline constexpr std::size_t slice_ends[] = {17, 32, 48, 64};
void register_slice_0(SharedLanguageServer& server);
void register_slice_1(SharedLanguageServer& server);
void register_slice_2(SharedLanguageServer& server);
void register_slice_3(SharedLanguageServer& server);

}  // namespace norvex::detail::method_table
