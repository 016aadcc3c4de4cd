#pragma once
// `Dispatcher`: the method table of a JSON-RPC connection and the gate through which every incoming
// call reaches its handler. Methods flagged `immediate` run at once; every other call starts its
// handler in arrival order, through a chain of pooled hand-over slots (`DispatchSlot`), and then runs
// concurrently with the others. Unknown methods are answered -32601 (null for "$/" names) and
// announced on two signals.

#include <spdlog/logger.h>

#include <atomic>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/result.hpp>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/concurrent_flat_map.hpp"
#include "core/executor.hpp"
#include "core/lock_free_pool.hpp"
#include "core/result.hpp"
#include "core/signal.hpp"
#include "jsonrpc/meta.hpp"
#include "protocol/types.hpp"

namespace norvex {

namespace jsonrpc {

// The one key of a request id or a progress token, whichever side meets it: a non-negative integer
// is the unsigned alternative, a negative one the signed alternative, a double with an integral value
// in range is the integer of that value; other doubles and strings stay as they are. So 7, 7.0 and
// 7U are one key, -3 and -3.0 are one key, "7" is another.
protocol::ProgressToken normalize_key(protocol::ProgressToken key) noexcept;

// Reads and writes go through the per-type entry points that argument-dependent lookup finds beside
// the type (`read_json`/`write_json` with a `std::type_identity<T>` tag), so that each type's
// conversion is instantiated once where the protocol defines it; types without such a pair use the
// JSON library's generic conversions.
template <class T>
concept has_json_entry_points = requires(const boost::json::value& json, const T& value) {
  { read_json(std::type_identity<T>{}, json) } -> std::same_as<boost::system::result<T>>;
  {
    write_json(std::type_identity<T>{}, value, boost::json::storage_ptr())
    } -> std::same_as<boost::json::value>;
};

template <class T>
boost::system::result<T> read_value(const boost::json::value& json) {
  if constexpr (has_json_entry_points<T>) {
    return read_json(std::type_identity<T>{}, json);
  } else {
    return boost::json::try_value_to<T>(json);
  }
}

template <class T>
boost::json::value write_value(const T& value) {
  if constexpr (has_json_entry_points<T>) {
    return write_json(std::type_identity<T>{}, value, boost::json::storage_ptr());
  } else {
    return boost::json::value_from(value);
  }
}

}  // namespace jsonrpc

class Dispatcher {
 public:
  // What one call yields: its JSON result or an error object.
  using outcome_type = std::variant<boost::json::value, jsonrpc::error>;

  class BoundMethod;

  // A registered method. Derived classes set `bind` and add their own data; `immediate` is written by
  // registration (bit 0: the method's calls do not wait for their turn).
  class Method {
   public:
    using bind_function = boost::system::result<std::unique_ptr<BoundMethod>> (*)(
        const Method& method, const boost::json::value& params);

    Method() noexcept = default;
    explicit Method(bind_function bind) noexcept : bind(bind) {}
    Method(const Method&) = delete;
    Method& operator=(const Method&) = delete;
    virtual ~Method() = default;

    bool is_immediate() const noexcept { return (immediate.load(std::memory_order_acquire) & 1U) != 0; }

    bind_function bind = nullptr;
    // Atomic because registration may flag a method object that running calls are reading.
    std::atomic<std::uint8_t> immediate{0};
  };

  // One call bound to its decoded params.
  class BoundMethod {
   public:
    using invoke_function = result<outcome_type> (*)(BoundMethod& bound, std::stop_token stop);

    BoundMethod(const Method* method, invoke_function invoke) noexcept : method(method), invoke(invoke) {}
    BoundMethod(const BoundMethod&) = delete;
    BoundMethod& operator=(const BoundMethod&) = delete;
    virtual ~BoundMethod() = default;

    const Method* method;
    invoke_function invoke;
  };

  // The hand-over record between an ordered call and its successor. `waiter` holds `unreleased` while
  // the call has not passed its turn, 0 once it has, or the address of the successor's wait record.
  // It has a cache line of its own: successors on other threads spin on nothing but this word.
  struct alignas(64) DispatchSlot {
    static constexpr std::uint64_t unreleased = 0xFFFFFFF1;
    std::atomic<std::uint64_t> waiter{unreleased};
  };

  // The params of a method as its handler takes them: nothing for `void`, else the one record.
  template <class P>
  using args_tuple = std::conditional_t<std::is_void_v<P>, std::tuple<>, std::tuple<P>>;

  template <class R, class P>
  struct handler_signature {
    using type = result<R>(P, std::stop_token);
  };
  template <class R>
  struct handler_signature<R, void> {
    using type = result<R>(std::stop_token);
  };

  template <class R, class P>
  class BoundTypedMethod;

  // A method whose handler takes one params record `P` (or none, for `void`: any "params" is then
  // accepted without being read) and yields `R` (`void` answers null). The handler is called from
  // several threads at once and never changes after registration.
  template <class R, class P = void>
  class TypedMethod final : public Method {
   public:
    using handler_type = std::function<typename handler_signature<R, P>::type>;

    explicit TypedMethod(handler_type&& handler) : Method(&bind_call), handler(std::move(handler)) {}

    const handler_type handler;

   private:
    static boost::system::result<std::unique_ptr<BoundMethod>> bind_call(const Method& method,
                                                                         const boost::json::value& params) {
      auto args = deserialize_args<P>(params);
      if (!args) return args.error();
      return std::unique_ptr<BoundMethod>(
          new BoundTypedMethod<R, P>(static_cast<const TypedMethod&>(method), std::move(*args)));
    }
  };

  // One call of a `TypedMethod` with its decoded params, which the call moves into the handler.
  template <class R, class P>
  class BoundTypedMethod final : public BoundMethod {
   public:
    BoundTypedMethod(const TypedMethod<R, P>& method, args_tuple<P>&& args)
        : BoundMethod(&method, &invoke_call), args(std::move(args)) {}

    args_tuple<P> args;

   private:
    // A coroutine, so that a handler that throws before its first suspension fails the call the same
    // way as one that throws later.
    static result<outcome_type> invoke_call(BoundMethod& bound, std::stop_token stop) {
      auto& self = static_cast<BoundTypedMethod&>(bound);
      const auto& method = static_cast<const TypedMethod<R, P>&>(*self.method);
      auto started = std::apply(
          [&](auto&... args) { return method.handler(std::move(args)..., std::move(stop)); }, self.args);
      if (!started) throw errors::empty_result(norvex::detail::empty_result_await_message);
      if constexpr (std::is_void_v<R>) {
        co_await std::move(started);
        co_return boost::json::value();
      } else {
        const R value = co_await std::move(started);
        co_return jsonrpc::write_value<R>(value);
      }
    }
  };

  // Decodes the params of a method: `void` takes nothing and accepts anything, a record is read from
  // the whole "params" value (null when the message had none). A failure is the conversion's own code.
  template <class P>
  static boost::system::result<args_tuple<P>> deserialize_args(const boost::json::value& params) {
    if constexpr (std::is_void_v<P>) {
      return std::tuple<>();
    } else {
      auto record = jsonrpc::read_value<P>(params);
      if (!record) return record.error();
      return std::tuple<P>(std::move(*record));
    }
  }

  // A method whose handler forwards each call to `handler`, a callable with the params record (none
  // for `void`) and the stop token that returns `result<R>`.
  template <class R, class P, class F>
  static std::shared_ptr<Method> normalize_async_handler(F&& handler) {
    using Fn = std::decay_t<F>;
    if constexpr (std::is_void_v<P>) {
      static_assert(std::is_invocable_r_v<result<R>, const Fn&, std::stop_token>);
      return std::make_shared<TypedMethod<R, P>>(
          [fn = Fn(std::forward<F>(handler))](std::stop_token stop) { return fn(std::move(stop)); });
    } else {
      static_assert(std::is_invocable_r_v<result<R>, const Fn&, P, std::stop_token>);
      return std::make_shared<TypedMethod<R, P>>(
          [fn = Fn(std::forward<F>(handler))](P params, std::stop_token stop) {
            return fn(std::move(params), std::move(stop));
          });
    }
  }

  // A method around a plain handler that returns `R` (or nothing) at once; it may take the stop token
  // after the params. Its result is complete when the handler returns, holding what it threw.
  template <class R, class P, class F>
  static std::shared_ptr<Method> normalize_any_handler(F&& handler) {
    using Fn = std::decay_t<F>;
    auto call = [fn = Fn(std::forward<F>(handler))](auto&&... args) -> result<R> {
      try {
        if constexpr (std::is_void_v<R>) {
          invoke_plain(fn, std::forward<decltype(args)>(args)...);
          return make_ready_result<void>();
        } else {
          return make_ready_result<R>(invoke_plain(fn, std::forward<decltype(args)>(args)...));
        }
      } catch (...) {
        return make_exceptional_result<R>(std::current_exception());
      }
    };
    if constexpr (std::is_void_v<P>) {
      return normalize_async_handler<R, P>(
          [call = std::move(call)](std::stop_token stop) { return call(std::move(stop)); });
    } else {
      return normalize_async_handler<R, P>([call = std::move(call)](P params, std::stop_token stop) {
        return call(std::move(stop), std::move(params));
      });
    }
  }

  using SlotPool = LockFreePool<DispatchSlot>;
  using ProgressKey = protocol::ProgressToken;
  using UnknownMethodSignal = detail::SignalState<void(std::string_view, boost::json::value)>;
  using UnhandledProgressSignal = detail::SignalState<void(ProgressKey, boost::json::value)>;

  static constexpr std::uint64_t slot_pool_capacity = 32;

  // `handler_executor` runs every call; a null one ends the process.
  explicit Dispatcher(std::shared_ptr<coro::AsyncExecutor> handler_executor);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  ~Dispatcher();

  // Registers `method` under `name` (copied), replacing a method registered there before; writes the
  // flag into the method object. Safe while calls are being dispatched: calls already bound keep the
  // method they were bound to.
  void register_method(std::string_view name, std::shared_ptr<Method> method, std::uint8_t immediate = 0);
  // Registers the method that receives the "value" of every "$/progress" report carrying `token`
  // (normalised, as the reports' tokens are); it runs inside the report's call, whatever its flag.
  void register_progress_method(ProgressKey token, std::shared_ptr<Method> method,
                                std::uint8_t immediate = 0);

  // Finds the method and runs the call; the part up to the start of the handling runs on the caller's
  // thread before this returns. `name` must stay valid until the result completes. Never called by
  // two threads at once: the arrival order is the order of these calls.
  result<outcome_type> dispatch(bool notification, std::string_view name, boost::json::value params,
                                std::stop_token stop);

  std::shared_ptr<UnknownMethodSignal> unknown_request_signal() const { return unknown_request_; }
  std::shared_ptr<UnknownMethodSignal> unknown_notification_signal() const { return unknown_notification_; }
  std::shared_ptr<UnhandledProgressSignal> unhandled_progress_signal() const { return unhandled_progress_; }

  // Receives the two ordering trace lines; may be null.
  void set_logger(std::shared_ptr<spdlog::logger> logger);
  const std::shared_ptr<coro::AsyncExecutor>& handler_executor() const noexcept;

  // Ordered calls that have passed their turn, and ordered calls dispatched so far.
  std::uint64_t turn() const noexcept;
  std::uint64_t arrivals() const noexcept { return next_sequence_.load(std::memory_order_acquire); }
  // Slots idle in the pool.
  std::uint64_t pooled_slots() const noexcept;

  struct Ordering;
  class ProgressMethod;
  class BoundProgressMethod;

 private:
  // Calls `fn` with the params (when any) and, when it takes one, the stop token.
  template <class Fn, class... Params>
  static decltype(auto) invoke_plain(const Fn& fn, std::stop_token stop, Params&&... params) {
    if constexpr (std::is_invocable_v<const Fn&, Params..., std::stop_token>) {
      return fn(std::forward<Params>(params)..., std::move(stop));
    } else {
      return fn(std::forward<Params>(params)...);
    }
  }

  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  std::shared_ptr<Ordering> ordering_;
  // Written by the one dispatching thread; atomic so that other threads may read the count.
  std::atomic<std::uint64_t> next_sequence_{0};
  SlotPool::Handle last_slot_;
  ConcurrentFlatMap<std::string, std::shared_ptr<Method>, StringHash, std::equal_to<>> methods_;
  ConcurrentFlatMap<ProgressKey, std::shared_ptr<Method>> progress_methods_;
  std::shared_ptr<UnknownMethodSignal> unknown_request_;
  std::shared_ptr<UnknownMethodSignal> unknown_notification_;
  std::shared_ptr<UnhandledProgressSignal> unhandled_progress_;
};

}  // namespace norvex
