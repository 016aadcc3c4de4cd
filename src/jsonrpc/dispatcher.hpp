#pragma once
// `Dispatcher`: the method table of a JSON-RPC connection and the gate through which every incoming
// call reaches its handler. Methods flagged `immediate` run at once; every other call starts its
// handler in arrival order, through a chain of pooled hand-over slots (`DispatchSlot`), and then runs
// concurrently with the others. Unknown methods are answered -32601 (null for "$/" names) and
// announced on two signals.

#include <spdlog/logger.h>

#include <atomic>
#include <boost/json/value.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "core/concurrent_flat_map.hpp"
#include "core/executor.hpp"
#include "core/lock_free_pool.hpp"
#include "core/result.hpp"
#include "core/signal.hpp"
#include "jsonrpc/meta.hpp"

namespace norvex {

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

  using SlotPool = LockFreePool<DispatchSlot>;
  using ProgressKey = std::variant<std::int64_t, std::uint64_t, double, std::pmr::string>;
  using UnknownMethodSignal = detail::SignalState<void(std::string_view, boost::json::value)>;
  using UnhandledProgressSignal = detail::SignalState<void(ProgressKey, boost::json::value)>;

  static constexpr std::uint64_t slot_pool_capacity = 32;

  // `handler_executor` runs every call; a null one ends the process.
  explicit Dispatcher(std::shared_ptr<coro::AsyncExecutor> handler_executor);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  ~Dispatcher();

  // Registers `method` under `name` (copied), replacing a method registered there before; writes the
  // flag into the method object. Safe while calls are being dispatched.
  void register_method(std::string_view name, std::shared_ptr<Method> method, std::uint8_t immediate = 0);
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
  std::uint64_t arrivals() const noexcept { return next_sequence_; }
  // Slots idle in the pool.
  std::uint64_t pooled_slots() const noexcept;

  struct Ordering;

 private:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  std::shared_ptr<Ordering> ordering_;
  std::uint64_t next_sequence_ = 0;
  SlotPool::Handle last_slot_;
  ConcurrentFlatMap<std::string, std::shared_ptr<Method>, StringHash, std::equal_to<>> methods_;
  ConcurrentFlatMap<ProgressKey, std::shared_ptr<Method>> progress_methods_;
  std::shared_ptr<UnknownMethodSignal> unknown_request_;
  std::shared_ptr<UnknownMethodSignal> unknown_notification_;
  std::shared_ptr<UnhandledProgressSignal> unhandled_progress_;
};

}  // namespace norvex
