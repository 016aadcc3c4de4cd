// The one deadline of the client: an asynchronous operation raced against a steady timer. asio 1.22 has no
// `cancel_after`, so this is written once here and wraps every wait on the network.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/error.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace norvex::http::detail {

// Now plus `timeout`, held at the clock's limits instead of overflowing.
std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds timeout);

template <class Handler, class... Values>
struct DeadlineState {
  DeadlineState(const asio::any_io_executor& executor, Handler handler)
      : timer(executor), handler(std::move(handler)) {}

  void on_timer() {
    if (completed) return;
    expired = true;
    signal.emit(asio::cancellation_type::terminal);
  }

  void on_operation(std::error_code error, Values... values) {
    completed = true;
    timer.cancel();
    if (error && expired) error = asio::error::timed_out;
    // Released before the call, so that nothing the handler owns outlives its stage.
    Handler call = std::move(*handler);
    handler.reset();
    call(error, std::move(values)...);
  }

  asio::steady_timer timer;
  asio::cancellation_signal signal;
  std::optional<Handler> handler;
  bool expired = false;
  bool completed = false;
};

// Starts the operation that `initiation` begins with the handler it is given, bound to a cancellation slot,
// and arms the timer. When the timer wins, a terminal cancellation is emitted on the slot; the operation
// then completes (normally with operation_aborted) and its error is reported as timed_out. `handler` is
// called exactly once, with the operation's completion values `(std::error_code, Values...)`, and only
// after the operation has completed, so whatever the operation uses (a buffer, a socket) is free again.
template <class... Values, class Initiation, class Handler>
void start_with_deadline(const asio::any_io_executor& executor, std::chrono::milliseconds timeout,
                         Initiation&& initiation, Handler handler) {
  auto state = std::make_shared<DeadlineState<Handler, Values...>>(executor, std::move(handler));
  state->timer.expires_at(deadline_after(timeout));
  state->timer.async_wait([state](const std::error_code&) { state->on_timer(); });
  std::forward<Initiation>(initiation)(
      asio::bind_cancellation_slot(state->signal.slot(), [state](std::error_code error, Values... values) {
        state->on_operation(error, std::move(values)...);
      }));
}

}  // namespace norvex::http::detail
