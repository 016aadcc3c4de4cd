#pragma once
// `Connection`: one JSON-RPC 2.0 connection to one peer over a message `jsonrpc::Source` and
// `jsonrpc::Sink`. It reads messages in a loop, checks each envelope, runs calls through its
// `Dispatcher`, writes replies one at a time through a traced write, sends its own requests and
// notifications and matches the responses, and on disposal rejects its pending requests and stops the
// peer's requests in progress. Everything that touches the call order, the request ids or the table of
// pending requests runs on the connection's executor, which runs one task at a time. Its own methods:
// "$/setTrace" and "$/logTrace" (the trace setting and the forwarding of its log to the peer through
// `Connection::LogSink`), "$/cancelRequest" (stops a request in progress). Typed requests go out through
// `send_request`, which reads the result, or the peer's error as `jsonrpc::RpcError`.

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/system/result.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/async_lock.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/coro.hpp"
#include "core/executor.hpp"
#include "core/result.hpp"
#include "jsonrpc/dispatcher.hpp"
#include "protocol/types.hpp"

namespace norvex {

enum class TraceValue : std::uint8_t { off = 0, messages = 1, verbose = 2 };

namespace jsonrpc {

// Where a connection reads its messages: each `read` yields the next decoded message or the decoding
// error. One read at a time.
class Source {
 public:
  virtual ~Source() = default;
  virtual result<boost::system::result<boost::json::value>> read() = 0;
  // Releases the underlying reader; a read in progress or later fails.
  virtual void close() = 0;
};

// Where a connection writes its messages, one at a time.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual result<void> write(boost::json::value message) = 0;
  virtual void close() = 0;
};

// What a connection is made from. Without executors of its own it makes two worker threads, one for
// the handlers and one for the connection.
struct ConnectionOptions {
  ConnectionOptions(std::unique_ptr<Source> source, std::unique_ptr<Sink> sink);
  ConnectionOptions(std::unique_ptr<Source> source, std::unique_ptr<Sink> sink,
                    std::shared_ptr<coro::AsyncExecutor> handler_executor,
                    std::shared_ptr<coro::AsyncExecutor> executor);
  explicit ConnectionOptions(std::pair<std::unique_ptr<Source>, std::unique_ptr<Sink>> transport);

  ConnectionOptions& with_logger(std::shared_ptr<spdlog::logger> logger) & {
    this->logger = std::move(logger);
    return *this;
  }
  ConnectionOptions&& with_logger(std::shared_ptr<spdlog::logger> logger) && {
    return std::move(with_logger(std::move(logger)));
  }
  ConnectionOptions& with_trace(TraceValue value) & {
    trace = value;
    return *this;
  }
  ConnectionOptions&& with_trace(TraceValue value) && { return std::move(with_trace(value)); }

  std::unique_ptr<Source> source;
  std::unique_ptr<Sink> sink;
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<coro::AsyncExecutor> handler_executor;
  // Runs the reading loop, the processing of messages, request senders and writes. It may run tasks
  // in parallel: the connection puts its own one-at-a-time executor on top of it.
  std::shared_ptr<coro::AsyncExecutor> executor;
  TraceValue trace = TraceValue::off;
};

}  // namespace jsonrpc

class alignas(64) Connection : public std::enable_shared_from_this<Connection> {
  struct construct_t {
    explicit construct_t() = default;
  };

 public:
  // The id of an incoming call; `std::monostate` marks a notification.
  using id_type = std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::pmr::string>;
  // The key of a request in progress: both integer ids as the same 64 unsigned bits.
  using request_key = protocol::ProgressToken;
  using message_type = boost::json::value;
  using clock_type = std::chrono::steady_clock;
  // A response's "result", or the raw "error" of an error response.
  using response_type = std::expected<boost::json::value, boost::json::value>;

  enum class MessageKind : std::uint8_t { call = 0, reply = 1, response = 2, error = 3 };

  // What the trace line of one message shows.
  struct message_meta {
    std::string_view method;
    id_type id;
    std::int32_t elapsed_ms = 0;
    MessageKind kind = MessageKind::call;
    std::string_view payload_key;
  };

  struct Impl;

  // The spdlog sink that forwards the log records of the connection's logger to the peer as
  // "$/logTrace" notifications while the trace setting is not off; it holds the setting. It never
  // forwards while a crash is being reported, once the connection is gone, or records that the
  // connection raises on its own writing road (a failed write, the peer's own trace), so that a broken
  // output cannot feed on itself. The writes are posted to the connection's executor: logging never
  // waits for the peer and never writes under the sink's lock.
  class LogSink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    explicit LogSink(TraceValue trace);

    TraceValue trace() const noexcept { return trace_.load(std::memory_order_acquire); }
    TraceValue exchange_trace(TraceValue value) noexcept {
      return trace_.exchange(value, std::memory_order_acq_rel);
    }
    void set_connection(std::weak_ptr<Connection> connection);

   protected:
    void sink_it_(const spdlog::details::log_msg& record) override;
    void flush_() override {}

   private:
    std::weak_ptr<Connection> connection_;
    std::atomic<TraceValue> trace_;
  };

  static std::shared_ptr<Connection> create(jsonrpc::ConnectionOptions options);
  Connection(construct_t, jsonrpc::ConnectionOptions&& options);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs the reading loop until the connection is disposed or reading fails.
  result<void> listen();
  // Rejects the pending requests, stops the peer's requests in progress, closes source and sink.
  void dispose();

  Dispatcher& dispatcher() noexcept { return dispatcher_; }
  const Dispatcher& dispatcher() const noexcept { return dispatcher_; }

  std::shared_ptr<spdlog::logger> logger() const;
  void set_logger(std::shared_ptr<spdlog::logger> logger);
  const std::shared_ptr<coro::AsyncExecutor>& executor() const noexcept { return executor_; }
  std::shared_ptr<coro::AsyncExecutor> handler_executor() const;

  bool has_pending_requests() const noexcept { return pending_count_.load(std::memory_order_acquire) != 0; }
  bool is_listening() const noexcept { return state_.load(std::memory_order_acquire) == listening; }
  bool is_disposed() const noexcept { return state_.load(std::memory_order_acquire) == disposed; }
  TraceValue trace() const noexcept { return log_sink_->trace(); }
  // Exchanges the trace setting; the previous one.
  TraceValue set_trace(TraceValue value) noexcept { return log_sink_->exchange_trace(value); }
  const std::shared_ptr<LogSink>& log_sink() const noexcept { return log_sink_; }
  std::uint64_t received_message_count() const noexcept { return received_.load(std::memory_order_acquire); }
  std::uint64_t processed_message_count() const noexcept {
    return processed_.load(std::memory_order_acquire);
  }
  void close_sink();

  // Sends a notification {"jsonrpc", "method", "params"}.
  result<void> send_notification(std::string_view method, boost::json::value params);
  template <class P>
  requires(!std::is_convertible_v<const P&, boost::json::value>) result<void> send_notification(
      std::string_view method, const P& params) {
    return send_notification(method, boost::json::value_from(params));
  }
  static result<void> vsend_notification(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                         std::shared_ptr<Connection> connection, std::string_view method,
                                         boost::json::value params);
  static result<void> vsend_progress(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                     std::shared_ptr<Connection> connection, request_key token,
                                     boost::json::value value);
  // Sends a request with the next id and waits for its response. It always runs on the connection's
  // executor, whichever executor is given: ids and the pending table are touched there only. When
  // `stop` is stopped before the response has come, "$/cancelRequest" goes to the peer (nothing at
  // all when the stop came before the request was written) and the sender completes at once with the
  // error {"code": -32800, "message": "request cancelled"}; the peer's late answer is dropped.
  static result<response_type> vsend_request(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                             std::shared_ptr<Connection> connection, std::string_view method,
                                             boost::json::value params,
                                             std::optional<std::stop_token> stop = std::nullopt);
  // Sends a typed request: the params are written and the result read through the protocol's
  // conversions; `R` = `void` ignores the result. An error response, the rejection at disposal and a
  // cancellation fail with `jsonrpc::RpcError` of the peer's code and message (-32602 for an error
  // member that is no error object, or for a result that does not decode).
  template <class R, class P>
  static result<R> send_request(std::shared_ptr<Connection> connection, std::string method, P params,
                                std::optional<std::stop_token> stop = std::nullopt) {
    auto json = jsonrpc::write_value<P>(params);
    const auto executor = connection->executor_;
    auto response = co_await vsend_request(coro::executor_tag{}, executor, std::move(connection), method,
                                           std::move(json), std::move(stop));
    if (!response) jsonrpc::throw_rpc_error(response.error());
    if constexpr (!std::is_void_v<R>) {
      auto value = jsonrpc::read_value<R>(*response);
      if (!value) throw_undecodable_result(method, value.error());
      co_return std::move(*value);
    }
  }
  // {"jsonrpc", "method", "params", "id"}.
  static boost::json::value make_request_message(std::string_view method, const id_type& id,
                                                 boost::json::value params);

 private:
  static constexpr std::uint8_t idle = 0;
  static constexpr std::uint8_t listening = 1;
  static constexpr std::uint8_t disposed = 3;

  struct RequestKeyHash {
    std::size_t operator()(const request_key& key) const noexcept;
  };

  [[noreturn]] static void throw_undecodable_result(std::string_view method,
                                                    const boost::system::error_code& error);

  std::unique_ptr<jsonrpc::Source> source_;
  std::unique_ptr<jsonrpc::Sink> sink_;
  Dispatcher dispatcher_;
  std::uint64_t next_request_id_ = 1;
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::uint64_t> processed_{0};
  std::atomic<std::uint8_t> state_{idle};
  mutable std::mutex logger_mutex_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<LogSink> log_sink_;
  std::unordered_map<std::uint64_t, result_promise<response_type>> pending_;
  std::atomic<std::int64_t> pending_count_{0};
  ConcurrentFlatMap<request_key, std::stop_source, RequestKeyHash> in_flight_;
  std::list<result<void>> tasks_;
  // The executors the options made on their own, released off their own threads.
  std::shared_ptr<coro::AsyncExecutor> owned_handler_executor_;
  std::shared_ptr<coro::AsyncExecutor> owned_executor_;
  std::shared_ptr<coro::AsyncExecutor> executor_;
  mutable coro::AsyncLock write_lock_;
};

}  // namespace norvex
