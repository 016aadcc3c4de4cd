// The connection: construction, the reading loop, the processing of one message (envelope checks,
// calls, responses), replies, the traced and untraced writes, request sending and disposal.
#include "jsonrpc/connection.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/errc.hpp>
#include <boost/throw_exception.hpp>
#include <cmath>
#include <exception>
#include <limits>
#include <source_location>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/coro.hpp"
#include "core/thread_pool_executor.hpp"
#include "crash_reports/crash_handlers.hpp"
#include "protocol/records.hpp"

namespace norvex {

namespace jsonrpc {
namespace {

// A worker thread that is let go on one of its own threads (the last task that held it ends there) is
// destroyed on a thread of its own instead: an executor never joins itself.
std::shared_ptr<coro::AsyncExecutor> make_worker(std::string name) {
  return std::shared_ptr<coro::AsyncExecutor>(
      new coro::WorkerThreadExecutor(std::move(name)), [](coro::AsyncExecutor* executor) {
        auto* worker = static_cast<coro::WorkerThreadExecutor*>(executor);
        if (worker->runs_this_thread()) {
          std::thread([worker] { delete worker; }).detach();
        } else {
          delete worker;
        }
      });
}

}  // namespace

ConnectionOptions::ConnectionOptions(std::unique_ptr<Source> source, std::unique_ptr<Sink> sink)
    : ConnectionOptions(std::move(source), std::move(sink), make_worker("jsonrpc-handler"),
                        make_worker("jsonrpc-conn")) {}

ConnectionOptions::ConnectionOptions(std::unique_ptr<Source> source, std::unique_ptr<Sink> sink,
                                     std::shared_ptr<coro::AsyncExecutor> handler_executor,
                                     std::shared_ptr<coro::AsyncExecutor> executor)
    : source(std::move(source)),
      sink(std::move(sink)),
      handler_executor(std::move(handler_executor)),
      executor(std::move(executor)) {}

ConnectionOptions::ConnectionOptions(std::pair<std::unique_ptr<Source>, std::unique_ptr<Sink>> transport)
    : ConnectionOptions(std::move(transport.first), std::move(transport.second)) {}

}  // namespace jsonrpc

namespace {

using id_type = Connection::id_type;
using message_meta = Connection::message_meta;
using MessageKind = Connection::MessageKind;
using time_point = std::chrono::time_point<Connection::clock_type>;

constexpr double two_to_63 = 9223372036854775808.0;
constexpr double two_to_64 = 18446744073709551616.0;

// The id alternatives of a JSON value, tried in their order; nothing for a kind no id can be.
std::optional<id_type> read_id(const boost::json::value& json) {
  switch (json.kind()) {
    case boost::json::kind::null:
      return id_type{};
    case boost::json::kind::int64:
      return id_type{std::in_place_index<1>, json.get_int64()};
    case boost::json::kind::uint64: {
      const auto value = json.get_uint64();
      if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return id_type{std::in_place_index<1>, static_cast<std::int64_t>(value)};
      }
      return id_type{std::in_place_index<2>, value};
    }
    case boost::json::kind::double_: {
      const double value = json.get_double();
      if (std::isfinite(value) && std::trunc(value) == value) {
        if (value >= -two_to_63 && value < two_to_63) {
          return id_type{std::in_place_index<1>, static_cast<std::int64_t>(value)};
        }
        if (value >= 0 && value < two_to_64)
          return id_type{std::in_place_index<2>, static_cast<std::uint64_t>(value)};
      }
      return id_type{std::in_place_index<3>, value};
    }
    case boost::json::kind::string: {
      const auto& text = json.get_string();
      return id_type{std::in_place_index<4>, std::pmr::string(text.data(), text.size())};
    }
    default:
      return std::nullopt;
  }
}

boost::json::value id_json(const id_type& id) {
  return std::visit(
      [](const auto& value) -> boost::json::value {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::pmr::string>) {
          return boost::json::string(value.data(), value.size());
        } else {
          return value;
        }
      },
      id);
}

// The in-flight key of a request's id: the key a cancellation of that id looks up.
Connection::request_key key_of(id_type id) {
  switch (id.index()) {
    case 1:
      return jsonrpc::normalize_key(std::get<1>(id));
    case 2:
      return jsonrpc::normalize_key(std::get<2>(id));
    case 3:
      return jsonrpc::normalize_key(std::get<3>(id));
    default:
      return std::move(std::get<4>(id));
  }
}

TraceValue trace_value_of(protocol::TraceValues value) noexcept {
  switch (value) {
    case protocol::TraceValues::Messages:
      return TraceValue::messages;
    case protocol::TraceValues::Verbose:
      return TraceValue::verbose;
    default:
      return TraceValue::off;
  }
}

// What a sender whose stop came before the response completes with.
const boost::json::value& cancelled_response() {
  static const boost::json::value error = boost::json::value_from(
      jsonrpc::make_error(jsonrpc::make_error_code(jsonrpc::ErrorCode::request_cancelled), {}));
  return error;
}

// The id as trace lines show it: integers in decimal, strings in double quotes, anything else null.
void append_id(fmt::memory_buffer& out, const id_type& id) {
  switch (id.index()) {
    case 1:
      fmt::format_to(std::back_inserter(out), "{}", std::get<1>(id));
      break;
    case 2:
      fmt::format_to(std::back_inserter(out), "{}", std::get<2>(id));
      break;
    case 4:
      fmt::format_to(std::back_inserter(out), "\"{}\"", std::get<4>(id));
      break;
    default:
      fmt::format_to(std::back_inserter(out), "null");
  }
}

void append_meta(fmt::memory_buffer& out, const message_meta& meta) {
  static constexpr std::string_view prefixes[] = {"", "reply:", "response:", "error:"};
  const auto kind = static_cast<std::size_t>(meta.kind);
  if (kind < std::size(prefixes)) out.append(prefixes[kind]);
  out.append(meta.method);
  if (meta.id.index() != 0) {
    out.append(std::string_view(" ("));
    append_id(out, meta.id);
    out.push_back(')');
  }
  if (meta.kind == MessageKind::reply) fmt::format_to(std::back_inserter(out), " {} ms", meta.elapsed_ms);
}

std::int32_t elapsed_since(time_point arrival) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Connection::clock_type::now() - arrival).count();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(elapsed, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::size_t Connection::RequestKeyHash::operator()(const request_key& key) const noexcept {
  const std::size_t seed = key.index() * 0x9E3779B97F4A7C15ULL;
  return std::visit(
      [seed](const auto& value) -> std::size_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::pmr::string>) {
          return seed ^ std::hash<std::string_view>{}(value);
        } else if constexpr (std::is_same_v<T, double>) {
          return seed ^ std::hash<double>{}(value == 0 ? 0.0 : value);
        } else {
          return seed ^ std::hash<T>{}(value);
        }
      },
      key);
}

struct Connection::Impl {
  using connection_ptr = std::shared_ptr<Connection>;

  // One line of the traffic trace, formatted only when the logger takes the level. The payload is
  // shown for warnings and worse, with the logger at trace level, or when the peer asked for verbose
  // tracing.
  static void log_traffic(const Connection& connection, spdlog::level::level_enum level,
                          std::string_view arrow, const message_meta& meta, const boost::json::value* payload,
                          std::source_location where = std::source_location::current()) {
    const auto logger = connection.logger();
    if (!logger || !logger->should_log(level)) return;
    fmt::memory_buffer line;
    line.append(arrow);
    append_meta(line, meta);
    if (payload != nullptr && (level > spdlog::level::info || logger->level() == spdlog::level::trace ||
                               connection.trace() == TraceValue::verbose)) {
      fmt::format_to(std::back_inserter(line), ":\n{}", *payload);
    }
    logger->log(spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), where.function_name()},
                level, spdlog::string_view_t(line.data(), line.size()));
  }

  // The records of the writing road carry these two locations, one beside each function that raises
  // them, by which the log sink knows not to forward them: a failed write forwarded through the same
  // output would fail again, and the peer's own trace would go back to it.
  static constexpr std::source_location write_failure_site = std::source_location::current();
  static void log_write_failure(const Connection& connection, std::string_view what) {
    if (const auto logger = connection.logger()) {
      logger->log(
          spdlog::source_loc{write_failure_site.file_name(), static_cast<int>(write_failure_site.line()),
                             write_failure_site.function_name()},
          spdlog::level::err, "Failed to write message: {}", what);
    }
  }

  // Writes the peer's own trace to the connection's log; never forwarded back.
  static constexpr std::source_location peer_trace_site = std::source_location::current();
  static void vlog_trace_notification(const Connection& connection, spdlog::level::level_enum level,
                                      fmt::string_view format, fmt::format_args args) {
    const auto logger = connection.logger();
    if (!logger || !logger->should_log(level)) return;
    const auto text = fmt::vformat(format, args);
    logger->log(spdlog::source_loc{peer_trace_site.file_name(), static_cast<int>(peer_trace_site.line()),
                                   peer_trace_site.function_name()},
                level, spdlog::string_view_t(text));
  }

  static bool raised_at(const spdlog::source_loc& source, const std::source_location& site) noexcept {
    return source.line == static_cast<int>(site.line()) && source.filename != nullptr &&
           std::string_view(source.filename) == site.file_name() && source.funcname != nullptr &&
           std::string_view(source.funcname) == site.function_name();
  }
  static bool raised_by_writing(const spdlog::source_loc& source) noexcept {
    return raised_at(source, write_failure_site) || raised_at(source, peer_trace_site);
  }

  // Writes one message under the write lock, without a trace line.
  static result<void> sink(std::shared_ptr<const Connection> connection, message_type message) {
    try {
      auto lock = co_await connection->write_lock_.lock(connection->executor_);
      co_await connection->sink_->write(std::move(message));
    } catch (const std::exception& failure) {
      log_write_failure(*connection, failure.what());
      throw;
    }
  }

  // Traces, then writes. "$/logTrace" messages are traced only as error replies.
  static result<void> sink(std::shared_ptr<const Connection> connection, const message_meta& meta,
                           message_type message) {
    try {
      if (meta.method != "$/logTrace" || meta.kind == MessageKind::error) {
        const boost::json::value* payload = nullptr;
        if (const auto* object = message.if_object(); object != nullptr && !meta.payload_key.empty()) {
          payload = object->if_contains(meta.payload_key);
        }
        log_traffic(*connection, meta.kind == MessageKind::error ? spdlog::level::err : spdlog::level::debug,
                    "--> ", meta, payload);
      }
      return sink(std::move(connection), std::move(message));
    } catch (const std::exception& failure) {
      log_write_failure(*connection, failure.what());
      throw;
    }
  }

  static boost::json::value make_result_message(const id_type& id, boost::json::value result) {
    return boost::json::object{{"jsonrpc", "2.0"}, {"id", id_json(id)}, {"result", std::move(result)}};
  }
  static boost::json::value make_error_message(const id_type& id, boost::json::value error) {
    return boost::json::object{{"jsonrpc", "2.0"}, {"id", id_json(id)}, {"error", std::move(error)}};
  }

  static result<void> reply_result(connection_ptr connection, std::string_view method, const id_type& id,
                                   time_point arrival, boost::json::value value) {
    const message_meta meta{method, id, elapsed_since(arrival), MessageKind::reply, "result"};
    return sink(std::move(connection), meta, make_result_message(id, std::move(value)));
  }

  static result<void> reply_error(connection_ptr connection, std::string_view method, const id_type& id,
                                  time_point arrival, const jsonrpc::error& error) {
    const message_meta meta{method, id, elapsed_since(arrival), MessageKind::error, "error"};
    return sink(std::move(connection), meta, make_error_message(id, boost::json::value_from(error)));
  }

  static result<void> reply_invalid_request(connection_ptr connection, std::string_view method,
                                            const id_type& id, time_point arrival) {
    return reply_error(
        std::move(connection), method, id, arrival,
        jsonrpc::make_error(jsonrpc::make_error_code(jsonrpc::ErrorCode::invalid_request), {}));
  }

  // The registration of a request in the in-flight table, ended by a task on the connection's
  // executor so that the handler's thread never erases.
  class InFlight {
   public:
    InFlight(connection_ptr connection, request_key key)
        : connection_(std::move(connection)), key_(std::move(key)) {}
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    ~InFlight() { end(); }

    void end() noexcept {
      if (!connection_) return;
      auto connection = std::move(connection_);
      try {
        const auto executor = connection->executor_;
        executor->post([connection = std::move(connection), key = std::move(key_)]() mutable {
          try {
            connection->in_flight_.erase(key);
          } catch (...) {
          }
        });
      } catch (...) {
      }
    }

   private:
    connection_ptr connection_;
    request_key key_;
  };

  static result<void> process_method(Connection* raw, id_type id, std::string_view method,
                                     boost::json::value params, time_point arrival) {
    const auto connection = raw->shared_from_this();
    const bool notification = id.index() == 0;
    if (method != "$/logTrace") {
      log_traffic(*connection, spdlog::level::debug, "<-- ",
                  message_meta{method, id, 0, MessageKind::call, "params"}, &params);
    }

    // Emplaced, not assigned: the move assignment of std::stop_source in GCC 12's library drops a
    // reference too many.
    std::optional<std::stop_source> stop;
    std::optional<InFlight> registration;
    if (!notification) {
      stop.emplace();
      auto key = key_of(id);
      connection->in_flight_.try_emplace(key, *stop);
      registration.emplace(connection, std::move(key));
    }

    // Named: GCC 12 destroys a temporary of a conditional inside an awaited expression twice.
    std::stop_token token = stop ? stop->get_token() : std::stop_token();
    auto outcome =
        co_await connection->dispatcher_.dispatch(notification, method, std::move(params), std::move(token));

    if (stop && stop->stop_requested()) {
      const auto cancelled = jsonrpc::make_error(
          jsonrpc::make_error_code(jsonrpc::ErrorCode::request_cancelled), stop->get_token());
      co_await reply_error(connection, method, id, arrival, cancelled);
      registration->end();
      co_return;
    }
    if (registration) registration->end();
    stop.reset();

    if (notification) {
      // Nothing answers a notification; its failure goes to the log.
      if (const auto* failure = std::get_if<jsonrpc::error>(&outcome)) {
        if (const auto logger = connection->logger()) {
          logger->error("Notification {} failed ({}): {}", method, failure->code, failure->message);
        }
      }
      co_return;
    }
    if (auto* failure = std::get_if<jsonrpc::error>(&outcome)) {
      co_await reply_error(connection, method, id, arrival, *failure);
    } else {
      co_await reply_result(connection, method, id, arrival, std::move(std::get<0>(outcome)));
    }
  }

  static void process_response(Connection* connection, const id_type& id, response_type response) {
    std::optional<std::uint64_t> number;
    if (id.index() == 2) {
      number = std::get<2>(id);
    } else if (id.index() == 1 && std::get<1>(id) >= 0) {
      number = static_cast<std::uint64_t>(std::get<1>(id));
    }
    if (!number) {
      const auto& payload = response ? *response : response.error();
      log_traffic(*connection, spdlog::level::info, "<-- ",
                  message_meta{"<unknown method>", id, 0, MessageKind::response, {}}, &payload);
      return;
    }
    const auto entry = connection->pending_.find(*number);
    // An entry whose promise is gone was completed by a cancellation or by disposal: the answer is late.
    if (entry == connection->pending_.end() || !entry->second) return;
    // Taken out first: completing it resumes the sender, which lets go of the entry.
    auto promise = std::move(entry->second);
    promise.set_result(std::move(response));
  }

  static void process_error(Connection* connection, const id_type& id, boost::json::value error) {
    if (const auto logger = connection->logger()) {
      const auto object = boost::json::try_value_to<jsonrpc::error>(error);
      fmt::memory_buffer text;
      append_id(text, id);
      logger->error("<-- Error ({}): {:s}", std::string_view(text.data(), text.size()),
                    object ? std::string_view(object->message) : std::string_view("invalid error object"));
    }
    process_response(connection, id, std::unexpected(std::move(error)));
  }

  static result<void> process_call(Connection* connection, message_type message, time_point arrival) {
    const auto invalid = [&] {
      return reply_invalid_request(connection->shared_from_this(), "error", id_type{}, arrival);
    };
    auto* object = message.if_object();
    if (object == nullptr) co_return co_await invalid();
    const auto* version = object->if_contains("jsonrpc");
    if (version == nullptr || !version->is_string() || version->get_string() != "2.0")
      co_return co_await invalid();

    id_type id;
    if (const auto* raw_id = object->if_contains("id")) {
      // An id of a kind no id can be makes the message invalid rather than a notification.
      auto converted = read_id(*raw_id);
      if (!converted) co_return co_await invalid();
      id = std::move(*converted);
    }
    if (const auto* method = object->if_contains("method")) {
      if (!method->is_string()) co_return co_await invalid();
      const auto* member = object->if_contains("params");
      auto params = member != nullptr ? *member : boost::json::value();
      co_return co_await process_method(connection, std::move(id), method->get_string(), std::move(params),
                                        arrival);
    }
    if (const auto* value = object->if_contains("result")) {
      process_response(connection, id, response_type(*value));
      co_return;
    }
    if (const auto* error = object->if_contains("error")) {
      process_error(connection, id, *error);
      co_return;
    }
    co_return co_await invalid();
  }

  static result<void> handle_message(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                     std::weak_ptr<Connection> weak,
                                     boost::system::result<boost::json::value> message, time_point arrival) {
    const auto connection = weak.lock();
    if (!connection) co_return;
    struct Count {
      Connection& connection;
      ~Count() { connection.processed_.fetch_add(1, std::memory_order_acq_rel); }
    } count{*connection};

    if (!message) {
      // Named: GCC 12 destroys some temporaries of an awaited expression twice.
      const jsonrpc::error failure{.code = static_cast<std::int32_t>(jsonrpc::ErrorCode::parse_error),
                                   .message = message.error().what()};
      co_await reply_error(connection, "error", id_type{}, arrival, failure);
      co_return;
    }
    auto& value = *message;
    if (value.is_object()) {
      co_await process_call(connection.get(), std::move(value), arrival);
    } else if (value.is_array()) {
      auto& batch = value.get_array();
      std::vector<result<void>> results;
      results.reserve(batch.size());
      for (auto& element : batch) results.push_back(process_call(connection.get(), element, arrival));
      if (!results.empty()) co_await coro::when_all(connection->executor_, results.begin(), results.end());
    } else {
      co_await reply_invalid_request(connection, "error", id_type{}, arrival);
    }
  }

  static result<void> listen(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                             std::shared_ptr<Connection> connection) {
    auto expected = idle;
    if (!connection->state_.compare_exchange_strong(expected, listening, std::memory_order_acq_rel)) {
      boost::throw_with_location(std::runtime_error("JSON-RPC is already listening"));
    }
    int purge = 0;
    while (connection->state_.load(std::memory_order_acquire) == listening) {
      auto message = co_await connection->source_->read();
      connection->received_.fetch_add(1, std::memory_order_acq_rel);
      const auto arrival = clock_type::now();
      connection->tasks_.push_back(handle_message(coro::executor_tag{}, connection->executor_, connection,
                                                  std::move(message), arrival));
      if (purge == 20) {
        connection->tasks_.remove_if(
            [](const result<void>& task) { return task.status() != result_status::idle; });
        purge = 0;
      } else {
        ++purge;
      }
    }
  }

  static result<void> await_listen(std::shared_ptr<Connection> connection) {
    try {
      co_await listen(coro::executor_tag{}, connection->executor_, connection);
    } catch (...) {
      if (!connection->is_disposed()) throw;
    }
  }

  // Completes every pending request with the rejection of disposal and closes the transport; on the
  // connection's executor, where the pending table lives.
  static void finish_dispose(Connection& connection) {
    static const boost::json::value rejection = boost::json::value_from(
        jsonrpc::error{.code = static_cast<std::int32_t>(jsonrpc::ErrorCode::server_cancelled),
                       .message = "Pending response rejected since connection got disposed"});
    std::vector<result_promise<response_type>> promises;
    for (auto& [id, promise] : connection.pending_) {
      if (promise) promises.push_back(std::move(promise));
    }
    for (auto& promise : promises) promise.set_result(std::unexpected(rejection));
    connection.source_->close();
    connection.sink_->close();
  }

  // The connection's own methods; each handler holds only the connection, which owns the dispatcher.
  static void register_builtin_methods(Connection& connection) {
    auto& dispatcher = connection.dispatcher_;
    Connection* self = &connection;
    dispatcher.register_method(
        "$/setTrace",
        Dispatcher::normalize_any_handler<void, protocol::SetTraceParams>(
            [self](protocol::SetTraceParams params) { self->set_trace(trace_value_of(params.value)); }),
        1);
    dispatcher.register_method("$/logTrace",
                               Dispatcher::normalize_any_handler<void, protocol::LogTraceParams>(
                                   [self](protocol::LogTraceParams params) {
                                     const std::string_view message(params.message);
                                     if (params.verbose) {
                                       const std::string_view verbose(*params.verbose);
                                       vlog_trace_notification(*self, spdlog::level::info, "{}\n{}",
                                                               fmt::make_format_args(message, verbose));
                                     } else {
                                       vlog_trace_notification(*self, spdlog::level::info, "{}",
                                                               fmt::make_format_args(message));
                                     }
                                   }),
                               1);
    // An unknown id, or a request that has finished, is no error.
    dispatcher.register_method("$/cancelRequest",
                               Dispatcher::normalize_any_handler<void, protocol::CancelParams>(
                                   [self](protocol::CancelParams params) {
                                     self->in_flight_.visit(jsonrpc::normalize_key(std::move(params.id)),
                                                            [](auto& entry) { entry.second.request_stop(); });
                                   }),
                               1);
  }

  // Hands a forwarded log record to the untraced writer on the connection's executor.
  static void post_untraced(const std::shared_ptr<Connection>& connection, message_type message) {
    connection->executor_->post([connection, message = std::move(message)]() mutable {
      auto written = sink(std::shared_ptr<const Connection>(connection), std::move(message));
    });
  }

  // On the connection's executor: completes a request that is still pending as cancelled and tells the
  // peer. Nothing when the response, the rejection of disposal or an earlier stop came first.
  static void cancel_pending(const std::shared_ptr<Connection>& connection, std::uint64_t id) {
    const auto entry = connection->pending_.find(id);
    if (entry == connection->pending_.end() || !entry->second) return;
    auto promise = std::move(entry->second);
    protocol::CancelParams params;
    params.id = id;
    auto sent = send(connection, "$/cancelRequest", jsonrpc::write_value(params));
    promise.set_result(std::unexpected(cancelled_response()));
  }

  static result<void> send(std::shared_ptr<Connection> connection, std::string_view method,
                           boost::json::value params) {
    boost::json::value message =
        boost::json::object{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    const message_meta meta{method, {}, 0, MessageKind::call, "params"};
    co_await sink(std::move(connection), meta, std::move(message));
  }
};

std::shared_ptr<Connection> Connection::create(jsonrpc::ConnectionOptions options) {
  auto connection = std::make_shared<Connection>(construct_t{}, std::move(options));
  connection->log_sink_->set_connection(connection);
  if (connection->logger_) connection->logger_->sinks().push_back(connection->log_sink_);
  return connection;
}

Connection::Connection(construct_t, jsonrpc::ConnectionOptions&& options)
    : source_(std::move(options.source)),
      sink_(std::move(options.sink)),
      dispatcher_(std::move(options.handler_executor)),
      logger_(std::move(options.logger)),
      log_sink_(std::make_shared<LogSink>(options.trace)) {
  if (!options.executor) std::terminate();
  // The connection's tasks run one at a time, whatever the executor given.
  executor_ = std::make_shared<coro::SerialExecutor>(std::move(options.executor), "jsonrpc-connection");
  dispatcher_.set_logger(logger_);
  Impl::register_builtin_methods(*this);
}

Connection::~Connection() = default;

std::shared_ptr<spdlog::logger> Connection::logger() const {
  std::lock_guard lock(logger_mutex_);
  return logger_;
}

void Connection::set_logger(std::shared_ptr<spdlog::logger> logger) {
  std::shared_ptr<spdlog::logger> previous;
  {
    std::lock_guard lock(logger_mutex_);
    previous = std::exchange(logger_, logger);
  }
  if (previous != logger) {
    if (previous) std::erase(previous->sinks(), std::shared_ptr<spdlog::sinks::sink>(log_sink_));
    if (logger) logger->sinks().push_back(log_sink_);
  }
  dispatcher_.set_logger(std::move(logger));
}

void Connection::throw_undecodable_result(std::string_view method, const boost::system::error_code& error) {
  throw jsonrpc::RpcError(fmt::format("The result of {:s} does not decode: {:s}", method, error.what()),
                          static_cast<int>(jsonrpc::ErrorCode::invalid_params));
}

Connection::LogSink::LogSink(TraceValue trace) : trace_(trace) { set_level(spdlog::level::trace); }

void Connection::LogSink::set_connection(std::weak_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  connection_ = std::move(connection);
}

void Connection::LogSink::sink_it_(const spdlog::details::log_msg& record) {
  if (Impl::raised_by_writing(record.source)) return;
  if (trace() == TraceValue::off) return;
  if (crash_reports::is_crashing()) return;
  const auto connection = connection_.lock();
  if (!connection) return;
  spdlog::memory_buf_t text;
  formatter_->format(record, text);
  std::string_view line(text.data(), text.size());
  // Whatever line end the pattern gives, the peer gets one "\r\n".
  if (line.ends_with("\r\n")) {
    line.remove_suffix(2);
  } else if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  boost::json::string message(line);
  message.append("\r\n");
  boost::json::value notification =
      boost::json::object{{"jsonrpc", "2.0"},
                          {"method", "$/logTrace"},
                          {"params", boost::json::object{{"message", std::move(message)}}}};
  try {
    Impl::post_untraced(connection, std::move(notification));
  } catch (...) {
    // The executor has shut down: the connection is going, and so is its peer.
  }
}

std::shared_ptr<coro::AsyncExecutor> Connection::handler_executor() const {
  const auto& executor = dispatcher_.handler_executor();
  if (!executor) std::terminate();
  return executor;
}

void Connection::close_sink() { sink_->close(); }

result<void> Connection::listen() { return Impl::await_listen(shared_from_this()); }

void Connection::dispose() {
  if (state_.exchange(disposed, std::memory_order_acq_rel) == disposed) return;
  in_flight_.erase_if([](auto& entry) {
    entry.second.request_stop();
    return true;
  });
  if (executor_->shutdown_requested()) {
    Impl::finish_dispose(*this);
    return;
  }
  executor_->post([self = shared_from_this()] { Impl::finish_dispose(*self); });
}

result<void> Connection::send_notification(std::string_view method, boost::json::value params) {
  return Impl::send(shared_from_this(), method, std::move(params));
}

result<void> Connection::vsend_notification(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                            std::shared_ptr<Connection> connection, std::string_view method,
                                            boost::json::value params) {
  co_await Impl::send(std::move(connection), method, std::move(params));
}

result<void> Connection::vsend_progress(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                        std::shared_ptr<Connection> connection, request_key token,
                                        boost::json::value value) {
  boost::json::value token_json = std::visit(
      [](const auto& alternative) -> boost::json::value {
        if constexpr (std::is_same_v<std::decay_t<decltype(alternative)>, std::pmr::string>) {
          return boost::json::string(alternative.data(), alternative.size());
        } else {
          return alternative;
        }
      },
      token);
  static constexpr std::string_view method = "$/progress";
  boost::json::value params =
      boost::json::object{{"token", std::move(token_json)}, {"value", std::move(value)}};
  co_await Impl::send(std::move(connection), method, std::move(params));
}

boost::json::value Connection::make_request_message(std::string_view method, const id_type& id,
                                                    boost::json::value params) {
  return boost::json::object{
      {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}, {"id", id_json(id)}};
}

result<Connection::response_type> Connection::vsend_request(
    coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>, std::shared_ptr<Connection> connection,
    std::string_view method, boost::json::value params, std::optional<std::stop_token> stop) {
  co_await coro::resume_on(connection->executor_);
  if (stop && stop->stop_requested()) co_return std::unexpected(cancelled_response());
  const std::uint64_t id = connection->next_request_id_++;
  result_promise<response_type> promise;
  auto response = promise.get_result();
  connection->pending_.emplace(id, std::move(promise));
  connection->pending_count_.fetch_add(1, std::memory_order_acq_rel);
  // The entry leaves the table on the connection's executor, whichever thread this coroutine ends on.
  struct Pending {
    std::shared_ptr<Connection> connection;
    std::uint64_t id;
    ~Pending() {
      try {
        const auto executor = connection->executor_;
        executor->post([connection = std::move(connection), id = id] {
          connection->pending_.erase(id);
          connection->pending_count_.fetch_sub(1, std::memory_order_acq_rel);
        });
      } catch (...) {
      }
    }
  } pending{connection, id};

  const message_meta meta{method, id_type{std::in_place_index<2>, id}, 0, MessageKind::call, "params"};
  auto request = make_request_message(method, id_type{std::in_place_index<2>, id}, std::move(params));
  co_await Impl::sink(connection, meta, std::move(request));

  // Armed once the request is out, so that "$/cancelRequest" never overtakes it.
  const auto cancel = [weak = std::weak_ptr<Connection>(connection), id] {
    if (const auto connection = weak.lock()) {
      try {
        connection->executor_->post([connection, id] { Impl::cancel_pending(connection, id); });
      } catch (...) {
      }
    }
  };
  std::optional<std::stop_callback<decltype(cancel)>> on_stop;
  if (stop) on_stop.emplace(*stop, cancel);
  auto answer = co_await std::move(response);
  on_stop.reset();
  Impl::log_traffic(*connection, spdlog::level::debug, "<-- ",
                    message_meta{method, id_type{std::in_place_index<2>, id}, 0, MessageKind::response, {}},
                    answer ? &*answer : &answer.error());
  co_return answer;
}

}  // namespace norvex
