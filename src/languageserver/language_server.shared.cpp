// The server object, its registration of the method table, the four lifecycle handlers, the
// conversion of "textDocument/didChange" and the check of extension methods.
#include "languageserver/language_server.shared.hpp"

#include <array>
#include <memory_resource>
#include <utility>

#include "core/contract.hpp"
#include "core/string_id.hpp"
#include "languageserver/detail/connectors.hpp"
#include "languageserver/detail/method_table.hpp"

namespace norvex {

void IBasicService::on_initialize(SharedLanguageServer&, const protocol::lsp::InitializeParams&,
                                  boost::json::value&) {}
void IBasicService::on_initialized(SharedLanguageServer&, const protocol::lsp::InitializedParams&) {}
void ISharedService::attach(SharedLanguageServer&, const LanguageServerServices&) {}

struct SharedLanguageServer::Impl {
  static void start_shared(SharedLanguageServer& server);
};

namespace {

// The present shared services in record order; the watchdog is always among them.
template <class F>
void for_each_service(const LanguageServerServices& services, F&& f) {
  auto call = [&](const auto& service) {
    if (service) f(*service);
  };
  call(services.configuration_service);
  call(services.command_service);
  call(services.file_operations_service);
  call(services.watchdog);
  call(services.watched_files_provider);
  call(services.workspace_diagnostic_service);
  call(services.workspace_folders_service);
  call(services.workspace_symbol_service);
  for (const auto& service : services.extra_services) call(service);
}

template <class Tag>
void change_in(const TextDocuments& documents, const boost::urls::url& url,
               TextDocumentContentChanges changes, std::int64_t version) {
  std::array<std::byte, 1024> buffer;
  std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
  std::pmr::vector<TextDocumentEdit<Tag>> edits(&arena);
  edits.reserve(changes.changes.size());
  for (const auto& change : changes.changes) {
    auto& edit = edits.emplace_back();
    edit.text = change.text;
    if (change.range) {
      edit.range = Range<Tag>{{change.range->start.line, change.range->start.character},
                              {change.range->end.line, change.range->end.character}};
    }
  }
  documents.change_content(url, std::span<const TextDocumentEdit<Tag>>(edits),
                           static_cast<std::uint64_t>(version));
}

}  // namespace

SharedLanguageServer::SharedLanguageServer(std::shared_ptr<Connection> connection,
                                           LanguageServerServices services, TextDocuments text_documents,
                                           ServerInfo info)
    : connection_(std::move(connection)),
      services_(std::move(services)),
      text_documents_(std::move(text_documents)),
      initialize_signal_(std::make_shared<InitializeSignal>()),
      initialized_signal_(std::make_shared<InitializedSignal>()),
      shutdown_signal_(std::make_shared<LifecycleSignal>()),
      exit_signal_(std::make_shared<LifecycleSignal>()),
      server_name_(std::move(info.name)),
      server_version_(std::move(info.version)),
      opened_signal_(text_documents_.on_open().state()),
      closed_signal_(text_documents_.on_close().state()),
      moved_signal_(text_documents_.on_move().state()) {
  NORVEX_PRECONDITION(services_.watchdog != nullptr);
}

SharedLanguageServer::~SharedLanguageServer() = default;

void SharedLanguageServer::on_start() {}
void SharedLanguageServer::initialized(const protocol::lsp::InitializedParams&) {}

void SharedLanguageServer::text_document_did_change(protocol::lsp::DidChangeTextDocumentParams& params,
                                                    TextDocumentContentChanges changes,
                                                    std::int64_t version) {
  const auto& url = params.textDocument.uri;
  switch (changes.encoding) {
    case position_encodings::utf8:
      change_in<Utf8Tag>(text_documents_, url, changes, version);
      break;
    case position_encodings::utf32:
      change_in<Utf32Tag>(text_documents_, url, changes, version);
      break;
    default:
      change_in<Utf16Tag>(text_documents_, url, changes, version);
      break;
  }
}

void SharedLanguageServer::text_document_did_open(protocol::lsp::DidOpenTextDocumentParams& params) {
  auto& item = params.textDocument;
  text_documents_.open(item.uri, StringID(std::string_view(item.languageId)), std::move(item.text),
                       static_cast<std::uint64_t>(item.version));
}

void SharedLanguageServer::text_document_did_close(protocol::lsp::DidCloseTextDocumentParams& params) {
  text_documents_.close(params.textDocument.uri);
}

void SharedLanguageServer::text_document_will_save(protocol::lsp::WillSaveTextDocumentParams& params) {
  text_documents_.will_save(params.textDocument.uri, params.reason);
}

std::optional<SharedLanguageServer::TextEdits> SharedLanguageServer::text_document_will_save_wait_until(
    protocol::lsp::WillSaveTextDocumentParams& params) {
  return text_documents_.will_save_wait_until(params.textDocument.uri, params.reason);
}

void SharedLanguageServer::text_document_did_save(protocol::lsp::DidSaveTextDocumentParams& params) {
  text_documents_.save(params.textDocument.uri);
}

void SharedLanguageServer::start() {
  Impl::start_shared(*this);
  on_start();
}

result<void> SharedLanguageServer::listen() {
  auto listening = connection_->listen();
  if (!listening) throw errors::empty_result(detail::empty_result_await_message);
  co_await std::move(listening);
}

result<void> SharedLanguageServer::register_capability(protocol::lsp::RegistrationParams params) {
  co_await Connection::send_request<void>(connection_, "client/registerCapability", std::move(params));
}

result<void> SharedLanguageServer::unregister_capability(protocol::lsp::UnregistrationParams params) {
  co_await Connection::send_request<void>(connection_, "client/unregisterCapability", std::move(params));
}

void SharedLanguageServer::Impl::start_shared(SharedLanguageServer& server) {
  if (auto watchdog = server.services_.watchdog) watchdog->attach(server, server.services_);
  for_each_service(server.services_,
                   [&](ISharedService& service) { service.attach(server, server.services_); });
  detail::method_table::register_slice_0(server);
  detail::method_table::register_slice_1(server);
  detail::method_table::register_slice_2(server);
  detail::method_table::register_slice_3(server);
}

namespace detail {

namespace method_table {

void forward_did_change(SharedLanguageServer& server, protocol::lsp::DidChangeTextDocumentParams& params) {
  std::array<std::byte, 1024> buffer;
  std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
  std::pmr::vector<TextDocumentContentChange> changes(&arena);
  changes.reserve(params.contentChanges.size());
  for (const auto& change : params.contentChanges) {
    changes.push_back(std::visit(
        [](const auto& event) {
          if constexpr (std::is_same_v<std::decay_t<decltype(event)>,
                                       protocol::lsp::TextDocumentContentChangeEvent0>) {
            return TextDocumentContentChange{event.text, event.range};
          } else {
            return TextDocumentContentChange{event.text, std::nullopt};
          }
        },
        change));
  }
  server.text_document_did_change(params, TextDocumentContentChanges{changes, server.position_encoding()},
                                  params.textDocument.version);
}

std::shared_ptr<Dispatcher::Method> connect_shutdown(SharedLanguageServer& server) {
  return Dispatcher::normalize_any_handler<void, void>([weak = server.weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    self->watchdog()->set_shutdown_requested(true);
    const auto signal = self->shutdown_signal();
    signal->emit();
    // A second "shutdown" emits to nobody.
    signal->disconnect_all();
  });
}

std::shared_ptr<Dispatcher::Method> connect_exit(SharedLanguageServer& server) {
  return Dispatcher::normalize_any_handler<void, void>([weak = server.weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    self->exit_signal()->emit();
    const auto watchdog = self->watchdog();
    watchdog->exit(watchdog->shutdown_requested() ? 0 : 1);
  });
}

namespace {

// Awaits what the slots of a lifecycle signal handed back, in connection order, then disconnects them
// all so that they run once.
template <class Signal, class Params>
result<void> emit_and_await(std::shared_ptr<Signal> signal, const Params& params) {
  std::vector<result<void>> pending;
  const auto snapshot = signal->snapshot();
  for (const auto& slot : snapshot.slots()) {
    auto started = (*static_cast<typename Signal::Slot*>(slot.get()))(params);
    if (started) pending.push_back(std::move(*started));
  }
  signal->disconnect_all();
  for (auto& each : pending) co_await await_operation<void>(std::move(each));
}

result<SharedLanguageServer::InitializeResult> run_initialize(ServerRef weak,
                                                              protocol::lsp::InitializeParams params) {
  const auto self = weak.lock();
  if (!self) co_return SharedLanguageServer::InitializeResult{};
  auto answer = self->initialize(params);
  co_await emit_and_await(self->initialize_signal(), params);
  co_return answer;
}

result<void> run_initialized(ServerRef weak, protocol::lsp::InitializedParams params) {
  const auto self = weak.lock();
  if (!self) co_return;
  for_each_service(self->services(), [&](ISharedService& service) { service.on_initialized(*self, params); });
  self->initialized(params);
  co_await emit_and_await(self->initialized_signal(), params);
}

}  // namespace

std::shared_ptr<Dispatcher::Method> connect_initialize(SharedLanguageServer& server) {
  return Dispatcher::normalize_async_handler<SharedLanguageServer::InitializeResult,
                                             protocol::lsp::InitializeParams>(
      [weak = server.weak_from_this()](protocol::lsp::InitializeParams params, std::stop_token) {
        return run_initialize(weak, std::move(params));
      });
}

std::shared_ptr<Dispatcher::Method> connect_initialized(SharedLanguageServer& server) {
  return Dispatcher::normalize_async_handler<void, protocol::lsp::InitializedParams>(
      [weak = server.weak_from_this()](protocol::lsp::InitializedParams params, std::stop_token) {
        return run_initialized(weak, std::move(params));
      });
}

}  // namespace method_table

std::string_view extension_kind_name(std::uint8_t kind) noexcept {
  switch (kind) {
    case extension_request:
      return "request";
    case extension_notification:
      return "notification";
    default:
      return "unknown";
  }
}

void assert_extension(ExtensionInfo extension, ExtensionInfo expected) {
  NORVEX_POSTCONDITION(*extension.signature == *expected.signature,
                       "Mistatched extension signatures: {} != {}", extension.signature->name(),
                       expected.signature->name());
  NORVEX_POSTCONDITION(extension.kind == expected.kind, "Mistatched extension method kinds: {} != {}",
                       extension_kind_name(extension.kind), extension_kind_name(expected.kind));
}

}  // namespace detail

}  // namespace norvex
