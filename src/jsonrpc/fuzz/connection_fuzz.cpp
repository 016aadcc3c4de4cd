// Fuzz target of the connection: arbitrary bytes go through the message decoder into a connection with
// a few registered methods (ordered, immediate, failing, typed, a progress method), beside the
// connection's own typed methods, over the in-memory transport and manual executors. Every malformed frame
// must be answered -32700 and every message that is no valid request, notification or response -32600, both
// with "id" null; every request must get one reply with its id; nothing else may be written (no notification
// is ever answered).
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "core/executor.hpp"
#include "jsonrpc/connection.hpp"
#include "jsonrpc/lsp.hpp"
#include "jsonrpc/tests/support/memory_transport.hpp"
#include "jsonrpc/tests/support/test_methods.hpp"
#include "protocol/records.hpp"

namespace {

using norvex::Dispatcher;
using norvex::result;

struct Expected {
  std::size_t replies = 0;
  std::size_t parse_errors = 0;
  std::size_t invalid = 0;
};

bool valid_id(const boost::json::value& id) { return id.is_null() || id.is_number() || id.is_string(); }

void classify(const boost::json::value& message, Expected& expected) {
  const auto* object = message.if_object();
  const auto invalid = [&] {
    ++expected.replies;
    ++expected.invalid;
  };
  if (object == nullptr) return invalid();
  const auto* version = object->if_contains("jsonrpc");
  if (version == nullptr || !version->is_string() || version->get_string() != "2.0") return invalid();
  const auto* id = object->if_contains("id");
  if (id != nullptr && !valid_id(*id)) return invalid();
  if (const auto* method = object->if_contains("method")) {
    if (!method->is_string()) return invalid();
    if (id != nullptr && !id->is_null()) ++expected.replies;
    return;
  }
  if (object->contains("result") || object->contains("error")) return;
  invalid();
}

void expect_reply(const boost::json::value& reply, Expected& seen) {
  const auto* object = reply.if_object();
  if (object == nullptr || object->size() != 3) std::abort();
  const auto* version = object->if_contains("jsonrpc");
  const auto* id = object->if_contains("id");
  if (version == nullptr || *version != "2.0" || id == nullptr) std::abort();
  if (object->contains("result")) return;
  const auto* error = object->if_contains("error");
  if (error == nullptr || !error->is_object()) std::abort();
  const auto code = error->at("code").to_number<std::int64_t>();
  if (code == -32700 || code == -32600) {
    if (!id->is_null()) std::abort();
    ++(code == -32700 ? seen.parse_errors : seen.invalid);
  }
}

// Coroutine handlers as plain functions: GCC 12 gives coroutine lambdas of one function clashing names.
result<Dispatcher::outcome_type> echo(boost::json::value params, std::stop_token) { co_return params; }
result<Dispatcher::outcome_type> now(boost::json::value, std::stop_token) { co_return boost::json::value(1); }
result<Dispatcher::outcome_type> fail(boost::json::value, std::stop_token) {
  throw std::runtime_error("fails");
  co_return boost::json::value();
}

void register_methods(Dispatcher& dispatcher) {
  using norvex::jsonrpc::testing::make_method;
  dispatcher.register_method(
      "echo", make_method(&echo, [](const boost::json::value& params) { return !params.is_number(); }));
  dispatcher.register_method("now", make_method(&now), 1);
  dispatcher.register_method("fail", make_method(&fail));
  dispatcher.register_method(
      "typed",
      Dispatcher::normalize_any_handler<std::optional<norvex::protocol::ProgressToken>,
                                        norvex::protocol::CancelParams>(
          [](norvex::protocol::CancelParams params) -> std::optional<norvex::protocol::ProgressToken> {
            if (params.id.index() == 3) return std::nullopt;
            return norvex::jsonrpc::normalize_key(std::move(params.id));
          }));
  dispatcher.register_progress_method(
      std::pmr::string("tok"), Dispatcher::normalize_any_handler<void, norvex::protocol::LogTraceParams>(
                                   [](norvex::protocol::LogTraceParams) {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto handlers = std::make_shared<norvex::coro::ManualExecutor>("fuzz-handlers");
  auto loop = std::make_shared<norvex::coro::ManualExecutor>("fuzz-loop");
  auto transport = norvex::jsonrpc::testing::make_memory_transport();
  auto connection = norvex::Connection::create(norvex::jsonrpc::ConnectionOptions(
      std::move(transport.source), std::move(transport.sink), handlers, loop));
  register_methods(connection->dispatcher());
  auto listening = connection->listen();
  const auto settle = [&] {
    while (loop->run_all() + handlers->run_all() > 0) {
    }
  };
  settle();

  Expected expected;
  norvex::jsonrpc::MessageDecoder decoder;
  auto decoded = decoder.decode(std::string_view(reinterpret_cast<const char*>(data), size));
  for (;;) {
    if (!decoded) {
      ++expected.replies;
      ++expected.parse_errors;
      transport.peer->send_error(decoded.error());
    } else if (*decoded) {
      const auto& message = **decoded;
      if (const auto* batch = message.if_array()) {
        for (const auto& element : *batch) classify(element, expected);
      } else {
        classify(message, expected);
      }
      transport.peer->send(message);
    } else {
      break;
    }
    settle();
    decoded = decoder.decode({});
  }
  settle();

  const auto written = transport.peer->written();
  if (written.size() != expected.replies) std::abort();
  Expected seen;
  for (const auto& reply : written) expect_reply(reply, seen);
  if (seen.parse_errors != expected.parse_errors || seen.invalid != expected.invalid) std::abort();

  connection->dispose();
  settle();
  listening.wait();
  loop->shutdown();
  handlers->shutdown();
  return 0;
}
