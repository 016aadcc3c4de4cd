// The dispatcher: method look-up, the unknown-method answers and the two handling coroutines, the
// ordered one keeping the arrival order through the hand-over slots.
#include "jsonrpc/dispatcher.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <coroutine>
#include <exception>
#include <limits>
#include <utility>

#include "protocol/records.hpp"

namespace norvex {

// What the calls share with the dispatcher and keep alive after it: the turn counter, the executor,
// the slot pool and the logger, and the slot of the last ordered call once the dispatcher is gone
// (that call still releases its turn on it).
struct Dispatcher::Ordering {
  std::atomic<std::uint64_t> turn{0};
  std::shared_ptr<coro::AsyncExecutor> executor;
  SlotPool pool{slot_pool_capacity};
  SlotPool::Handle orphan;

  std::shared_ptr<spdlog::logger> logger() const {
    std::lock_guard lock(logger_mutex);
    return logger_;
  }
  void set_logger(std::shared_ptr<spdlog::logger> logger) {
    std::lock_guard lock(logger_mutex);
    logger_ = std::move(logger);
  }

 private:
  mutable std::mutex logger_mutex;
  std::shared_ptr<spdlog::logger> logger_;
};

namespace {

using Ordering = Dispatcher::Ordering;
using DispatchSlot = Dispatcher::DispatchSlot;
using outcome_type = Dispatcher::outcome_type;

// What a call that waits for its turn leaves in its predecessor's slot.
struct TurnWait {
  std::coroutine_handle<> coroutine;
  bool interrupted = false;
};

// Passes a call's turn on, once: when asked, or when the call's coroutine ends or is destroyed before
// it did. The slot's word is exchanged before the turn counter moves, so that a successor that skips
// the slot because the counter says all earlier calls have passed never gives back a slot whose
// owner has still to write it.
class TurnRelease {
 public:
  TurnRelease(std::shared_ptr<Ordering> ordering, DispatchSlot* own, std::uint64_t sequence) noexcept
      : ordering_(std::move(ordering)), own_(own), sequence_(sequence) {}
  TurnRelease(TurnRelease&& other) noexcept
      : ordering_(std::move(other.ordering_)),
        own_(std::exchange(other.own_, nullptr)),
        sequence_(other.sequence_) {}
  TurnRelease(const TurnRelease&) = delete;
  TurnRelease& operator=(const TurnRelease&) = delete;
  TurnRelease& operator=(TurnRelease&&) = delete;
  ~TurnRelease() { release(); }

  void release() noexcept {
    auto* own = std::exchange(own_, nullptr);
    if (own == nullptr) return;
    const auto old = own->waiter.exchange(0, std::memory_order_acq_rel);
    ordering_->turn.fetch_add(1, std::memory_order_acq_rel);
    if (old == 0 || old == DispatchSlot::unreleased) return;
    auto* wait = std::bit_cast<TurnWait*>(static_cast<std::uintptr_t>(old));
    if (const auto logger = ordering_->logger()) {
      logger->trace("Resuming handling of deferred {}", sequence_ + 1);
    }
    norvex::detail::schedule_resumption(ordering_->executor, wait->coroutine, &wait->interrupted);
  }

 private:
  std::shared_ptr<Ordering> ordering_;
  DispatchSlot* own_;
  std::uint64_t sequence_;
};

// Suspends until the predecessor has released its slot; goes on at once when it already has.
class TurnAwaiter {
 public:
  explicit TurnAwaiter(DispatchSlot& previous) noexcept : previous_(previous) {}

  bool await_ready() const noexcept {
    return previous_.waiter.load(std::memory_order_acquire) != DispatchSlot::unreleased;
  }
  bool await_suspend(std::coroutine_handle<> coroutine) noexcept {
    wait_.coroutine = coroutine;
    auto expected = DispatchSlot::unreleased;
    return previous_.waiter.compare_exchange_strong(
        expected, static_cast<std::uint64_t>(std::bit_cast<std::uintptr_t>(&wait_)),
        std::memory_order_acq_rel, std::memory_order_acquire);
  }
  void await_resume() const {
    if (wait_.interrupted) norvex::detail::throw_broken_task();
  }

 private:
  DispatchSlot& previous_;
  TurnWait wait_;
};

// Params that do not decode are the caller's fault, whatever the conversion that refused them: -32602
// with the code's message and the location of the failed check.
jsonrpc::error bind_error(const boost::system::error_code& code, const std::stop_token& stop) {
  auto error = jsonrpc::make_error(code, stop);
  error.code = static_cast<std::int32_t>(jsonrpc::ErrorCode::invalid_params);
  return error;
}

// Awaits a started call and maps its failures to error objects; what is no std::exception passes on.
result<outcome_type> finish_call(result<outcome_type> started, std::stop_token stop) {
  try {
    co_return co_await std::move(started);
  } catch (const std::exception& failure) {
    co_return jsonrpc::make_error(failure, stop);
  }
}

// Starts the handler: an eager coroutine runs up to its first suspension before this returns.
std::variant<result<outcome_type>, jsonrpc::error> start_call(Dispatcher::BoundMethod& bound,
                                                              const std::stop_token& stop) {
  try {
    auto started = bound.invoke(bound, stop);
    if (!started) throw errors::empty_result(norvex::detail::empty_result_await_message);
    return started;
  } catch (const std::exception& failure) {
    return jsonrpc::make_error(failure, stop);
  }
}

boost::system::result<std::unique_ptr<Dispatcher::BoundMethod>> bind_params(
    const Dispatcher::Method& method, const boost::json::value& params,
    std::optional<jsonrpc::error>& failure, const std::stop_token& stop) {
  try {
    auto bound = method.bind(method, params);
    if (!bound) failure = bind_error(bound.error(), stop);
    return bound;
  } catch (const std::exception& error) {
    failure = jsonrpc::make_error(error, stop);
    return boost::system::error_code();
  }
}

result<outcome_type> handle_unordered(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                      std::shared_ptr<Dispatcher::Method> method, boost::json::value params,
                                      std::stop_token stop) {
  std::optional<jsonrpc::error> failure;
  auto bound = bind_params(*method, params, failure, stop);
  if (failure) co_return std::move(*failure);
  auto started = start_call(**bound, stop);
  if (auto* error = std::get_if<jsonrpc::error>(&started)) co_return std::move(*error);
  co_return co_await finish_call(std::move(std::get<0>(started)), std::move(stop));
}

// Binds, waits for the call's turn (a call whose params failed to bind waits as well, so that it never
// lets its successor overtake its predecessors), starts the handler unless the call was cancelled
// meanwhile, and passes the turn on once the handler has started: the successor's handler never
// begins before this one has run up to its first suspension. The handlers then overlap.
result<outcome_type> handle_ordered(coro::executor_tag, std::shared_ptr<coro::AsyncExecutor>,
                                    std::shared_ptr<Ordering> ordering,
                                    std::shared_ptr<Dispatcher::Method> method, std::string_view name,
                                    boost::json::value params, std::stop_token stop, std::uint64_t sequence,
                                    Dispatcher::SlotPool::Handle previous, TurnRelease release) {
  std::optional<jsonrpc::error> failure;
  auto bound = bind_params(*method, params, failure, stop);

  if (previous && ordering->turn.load(std::memory_order_acquire) < sequence) {
    TurnAwaiter awaiter(*previous);
    if (!awaiter.await_ready()) {
      if (const auto logger = ordering->logger()) {
        logger->trace("Suspending {} ({}), not its turn yet\n", name, sequence);
      }
      co_await awaiter;
    }
  }
  previous.give_back();

  if (failure || stop.stop_requested()) {
    release.release();
    if (failure) co_return std::move(*failure);
    co_return jsonrpc::make_error(jsonrpc::make_error_code(jsonrpc::ErrorCode::request_cancelled), stop);
  }
  auto started = start_call(**bound, stop);
  release.release();
  if (auto* error = std::get_if<jsonrpc::error>(&started)) co_return std::move(*error);
  co_return co_await finish_call(std::move(std::get<0>(started)), std::move(stop));
}

}  // namespace

namespace jsonrpc {

protocol::ProgressToken normalize_key(protocol::ProgressToken key) noexcept {
  constexpr double two_to_63 = 9223372036854775808.0;
  constexpr double two_to_64 = 18446744073709551616.0;
  switch (key.index()) {
    case 0: {
      const auto value = std::get<0>(key);
      if (value >= 0) return static_cast<std::uint64_t>(value);
      return key;
    }
    case 2: {
      const double value = std::get<2>(key);
      if (!std::isfinite(value) || std::trunc(value) != value) return key;
      if (value >= 0 && value < two_to_64) return static_cast<std::uint64_t>(value);
      if (value < 0 && value >= -two_to_63) return static_cast<std::int64_t>(value);
      return key;
    }
    default:
      return key;
  }
}

}  // namespace jsonrpc

// "$/progress": routes each report's value to the method registered for its token, or offers the
// report on the unhandled-progress signal. The dispatcher outlives every call it runs.
class Dispatcher::ProgressMethod final : public Method {
 public:
  explicit ProgressMethod(const Dispatcher& dispatcher) : Method(&bind_call), dispatcher_(dispatcher) {}

 private:
  friend class Dispatcher::BoundProgressMethod;

  static boost::system::result<std::unique_ptr<BoundMethod>> bind_call(const Method& method,
                                                                       const boost::json::value& params);

  const Dispatcher& dispatcher_;
};

class Dispatcher::BoundProgressMethod final : public BoundMethod {
 public:
  BoundProgressMethod(const ProgressMethod& method, protocol::ProgressParams&& params)
      : BoundMethod(&method, &invoke_call),
        token_(jsonrpc::normalize_key(std::move(params.token))),
        value_(std::move(params.value)) {}

 private:
  static result<outcome_type> invoke_call(BoundMethod& bound, std::stop_token stop);

  ProgressKey token_;
  boost::json::value value_;
};

boost::system::result<std::unique_ptr<Dispatcher::BoundMethod>> Dispatcher::ProgressMethod::bind_call(
    const Method& method, const boost::json::value& params) {
  auto decoded = jsonrpc::read_value<protocol::ProgressParams>(params);
  if (!decoded) return jsonrpc::make_error_code(jsonrpc::ErrorCode::invalid_params);
  return std::unique_ptr<BoundMethod>(
      std::make_unique<BoundProgressMethod>(static_cast<const ProgressMethod&>(method), std::move(*decoded)));
}

result<Dispatcher::outcome_type> Dispatcher::BoundProgressMethod::invoke_call(BoundMethod& bound,
                                                                              std::stop_token stop) {
  auto& self = static_cast<BoundProgressMethod&>(bound);
  const auto& dispatcher = static_cast<const ProgressMethod*>(self.method)->dispatcher_;
  std::shared_ptr<Method> target;
  dispatcher.progress_methods_.cvisit(self.token_, [&](const auto& entry) { target = entry.second; });
  if (!target) {
    dispatcher.unhandled_progress_->emit(self.token_, self.value_);
    co_return boost::json::value();
  }
  std::optional<jsonrpc::error> failure;
  auto report = bind_params(*target, self.value_, failure, stop);
  if (failure) co_return std::move(*failure);
  auto started = start_call(**report, stop);
  if (auto* error = std::get_if<jsonrpc::error>(&started)) co_return std::move(*error);
  co_return co_await finish_call(std::move(std::get<0>(started)), std::move(stop));
}

Dispatcher::Dispatcher(std::shared_ptr<coro::AsyncExecutor> handler_executor)
    : ordering_(std::make_shared<Ordering>()),
      unknown_request_(std::make_shared<UnknownMethodSignal>()),
      unknown_notification_(std::make_shared<UnknownMethodSignal>()),
      unhandled_progress_(std::make_shared<UnhandledProgressSignal>()) {
  if (!handler_executor) std::terminate();
  ordering_->executor = std::move(handler_executor);
  register_method("$/progress", std::make_shared<ProgressMethod>(*this));
}

Dispatcher::~Dispatcher() { ordering_->orphan = std::move(last_slot_); }

void Dispatcher::register_method(std::string_view name, std::shared_ptr<Method> method,
                                 std::uint8_t immediate) {
  method->immediate.store(immediate, std::memory_order_release);
  methods_.insert_or_assign(std::string(name), std::move(method));
}

void Dispatcher::register_progress_method(ProgressKey token, std::shared_ptr<Method> method,
                                          std::uint8_t immediate) {
  method->immediate.store(immediate, std::memory_order_release);
  progress_methods_.insert_or_assign(jsonrpc::normalize_key(std::move(token)), std::move(method));
}

void Dispatcher::set_logger(std::shared_ptr<spdlog::logger> logger) {
  ordering_->set_logger(std::move(logger));
}

const std::shared_ptr<coro::AsyncExecutor>& Dispatcher::handler_executor() const noexcept {
  return ordering_->executor;
}

std::uint64_t Dispatcher::turn() const noexcept { return ordering_->turn.load(std::memory_order_acquire); }

std::uint64_t Dispatcher::pooled_slots() const noexcept { return ordering_->pool.size(); }

result<Dispatcher::outcome_type> Dispatcher::dispatch(bool notification, std::string_view name,
                                                      boost::json::value params, std::stop_token stop) {
  std::shared_ptr<Method> method;
  methods_.cvisit(name, [&](const auto& entry) { method = entry.second; });

  if (!method) {
    if (name.size() >= 2 && name.starts_with("$/")) co_return boost::json::value(nullptr);
    (notification ? unknown_notification_ : unknown_request_)->emit(name, params);
    co_return jsonrpc::error{.code = static_cast<std::int32_t>(jsonrpc::ErrorCode::method_not_found),
                             .message = fmt::format("Method {:s} not found", name)};
  }
  const auto& executor = ordering_->executor;
  if (!executor) std::terminate();
  if (method->is_immediate()) {
    co_return co_await handle_unordered(coro::executor_tag{}, executor, std::move(method), std::move(params),
                                        std::move(stop));
  }

  auto own = ordering_->pool.borrow();
  own->waiter.store(DispatchSlot::unreleased, std::memory_order_relaxed);
  DispatchSlot* own_slot = own.get();
  auto previous = std::exchange(last_slot_, std::move(own));
  const auto sequence = next_sequence_.fetch_add(1, std::memory_order_acq_rel);
  co_return co_await handle_ordered(coro::executor_tag{}, executor, ordering_, std::move(method), name,
                                    std::move(params), std::move(stop), sequence, std::move(previous),
                                    TurnRelease(ordering_, own_slot, sequence));
}

}  // namespace norvex
