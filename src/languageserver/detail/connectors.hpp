#pragma once
// The handler connectors of the language server's methods: each makes the handler of one table row
// around a weak reference to the server and registers it on the connection's dispatcher. A handler
// locks the server per call; a server that is gone, or a shared service that is absent, answers the
// method's value-initialised result and drops notifications, without error.

#include <algorithm>
#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "jsonrpc/dispatcher.hpp"
#include "languageserver/language_server.shared.hpp"

namespace norvex::detail::method_table {

using ServerRef = std::weak_ptr<SharedLanguageServer>;

template <class R>
result<R> ready_default() {
  if constexpr (std::is_void_v<R>) {
    return make_ready_result<void>();
  } else {
    return make_ready_result<R>(R{});
  }
}

// Thrown for a result that holds a variant without value, which no JSON answer can say; the reply is
// then an internal error with this text rather than the library's wording.
class BadVariantAccess final : public std::bad_variant_access {
 public:
  const char* what() const noexcept override { return "bad variant access"; }
};

template <class T>
struct may_hold_variant : std::false_type {};
template <class... A>
struct may_hold_variant<std::variant<A...>> : std::true_type {};
template <class T>
struct may_hold_variant<std::optional<T>> : may_hold_variant<T> {};
template <class T, class A>
struct may_hold_variant<std::vector<T, A>> : may_hold_variant<T> {};

// Whether a variant of the result, or of its optional or list levels, is without value.
template <class T>
bool has_valueless_variant(const T& value) {
  if constexpr (!may_hold_variant<T>::value) {
    return false;
  } else if constexpr (requires { value.valueless_by_exception(); }) {
    return value.valueless_by_exception() ||
           std::visit([](const auto& alternative) { return has_valueless_variant(alternative); }, value);
  } else if constexpr (requires { value.has_value(); }) {
    return value && has_valueless_variant(*value);
  } else {
    return std::ranges::any_of(value, [](const auto& element) { return has_valueless_variant(element); });
  }
}

template <class R>
result<R> await_operation(result<R> pending) {
  if (!pending) throw errors::empty_result(empty_result_await_message);
  if constexpr (std::is_void_v<R>) {
    co_await std::move(pending);
  } else {
    R value = co_await std::move(pending);
    if (has_valueless_variant(value)) throw BadVariantAccess();
    co_return value;
  }
}

// Turns the content changes into the list the server's `text_document_did_change` takes, in the
// server's column unit; the list lives on the stack unless it is long.
void forward_did_change(SharedLanguageServer& server, protocol::lsp::DidChangeTextDocumentParams& params);

// Document and item requests: `Op` is the server's operation; its first argument is the document's URL
// or the item's language tag.
template <class Method, auto Op>
struct DocumentRequestHandler {
  using R = typename Method::Result;
  using P = typename Method::Params;

  ServerRef server;

  result<R> operator()(P params, std::stop_token stop) const {
    return run(server, std::move(params), std::move(stop));
  }

  static result<R> run(ServerRef weak, P params, std::stop_token stop) {
    const auto self = weak.lock();
    if (!self) co_return R{};
    if constexpr (std::is_invocable_v<decltype(Op), SharedLanguageServer&, const boost::urls::url&, P&,
                                      std::stop_token>) {
      co_return co_await await_operation<R>(((*self).*Op)(params.textDocument.uri, params, std::move(stop)));
    } else {
      co_return co_await await_operation<R>(((*self).*Op)(LanguageTag(), params, std::move(stop)));
    }
  }
};

// Workspace requests and notifications: `Service` is the member of the services record, `Op` its
// operation. The server and the service stay held until the operation has completed.
template <class Method, auto Service, auto Op>
struct SharedHandler {
  using R = typename Method::Result;
  using P = typename Method::Params;

  ServerRef server;

  result<R> operator()(P params, std::stop_token stop) const {
    return run(server, std::move(params), std::move(stop));
  }

  static result<R> run(ServerRef weak, P params, std::stop_token stop) {
    const auto self = weak.lock();
    if (!self) return ready_default<R>();
    auto service = self->services().*Service;
    if (!service) return ready_default<R>();
    return hold(self, service, ((*service).*Op)(std::move(params), std::move(stop)));
  }

  // The parameters keep the server and the service alive in the frame until the operation completes.
  template <class S>
  static result<R> hold([[maybe_unused]] std::shared_ptr<SharedLanguageServer> self,
                        [[maybe_unused]] std::shared_ptr<S> service, result<R> pending) {
    if constexpr (std::is_void_v<R>) {
      co_await await_operation<R>(std::move(pending));
    } else {
      co_return co_await await_operation<R>(std::move(pending));
    }
  }
};

template <class Method, auto Service, auto Op>
std::shared_ptr<Dispatcher::Method> connect_shared_request_handler(SharedLanguageServer& server) {
  return Dispatcher::normalize_async_handler<typename Method::Result, typename Method::Params>(
      SharedHandler<Method, Service, Op>{server.weak_from_this()});
}

template <class Method, auto Service, auto Op>
std::shared_ptr<Dispatcher::Method> connect_shared_notification_handler(SharedLanguageServer& server) {
  static_assert(std::is_void_v<typename Method::Result>);
  return Dispatcher::normalize_async_handler<void, typename Method::Params>(
      SharedHandler<Method, Service, Op>{server.weak_from_this()});
}

template <class Method, auto Op>
std::shared_ptr<Dispatcher::Method> connect_request_handler(SharedLanguageServer& server) {
  return Dispatcher::normalize_async_handler<typename Method::Result, typename Method::Params>(
      DocumentRequestHandler<Method, Op>{server.weak_from_this()});
}

// The text-synchronisation methods: plain calls, complete when the server's operation returns.
template <class Method, auto Op>
std::shared_ptr<Dispatcher::Method> connect_document_lifecycle_handler(SharedLanguageServer& server) {
  using R = typename Method::Result;
  using P = typename Method::Params;
  return Dispatcher::normalize_any_handler<R, P>([weak = server.weak_from_this()](P params) -> R {
    const auto self = weak.lock();
    if constexpr (std::is_void_v<R>) {
      if (!self) return;
      if constexpr (Op == nullptr) {
        forward_did_change(*self, params);
      } else {
        ((*self).*Op)(params);
      }
    } else {
      if (!self) return R{};
      return ((*self).*Op)(params);
    }
  });
}

// The four lifecycle methods that belong to no family.
std::shared_ptr<Dispatcher::Method> connect_shutdown(SharedLanguageServer& server);
std::shared_ptr<Dispatcher::Method> connect_exit(SharedLanguageServer& server);
std::shared_ptr<Dispatcher::Method> connect_initialize(SharedLanguageServer& server);
std::shared_ptr<Dispatcher::Method> connect_initialized(SharedLanguageServer& server);

}  // namespace norvex::detail::method_table
