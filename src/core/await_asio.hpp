#pragma once
// await_asio: the bridge from asio's coroutines to the layer's results. The asio awaitable runs on the
// given asio executor (an io_context's, for example, where the streams of `fs` are registered), and
// its value, or the exception it ends with, completes the returned result<T>. A coroutine that awaits
// that result continues on the asio thread that finished the operation. An operation that its
// execution context destroys before it finishes leaves errors::broken_task.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <exception>
#include <type_traits>
#include <utility>

#include "core/result.hpp"

namespace norvex::coro {

template <class T, class Executor>
result<T> await_asio(const Executor& executor, asio::awaitable<T> operation) {
  result_promise<T> promise;
  auto outcome = promise.get_result();
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(executor, std::move(operation),
                   [promise = std::move(promise)](std::exception_ptr error) mutable {
                     if (error) {
                       promise.set_exception(std::move(error));
                     } else {
                       promise.set_result();
                     }
                   });
  } else {
    asio::co_spawn(executor, std::move(operation),
                   [promise = std::move(promise)](std::exception_ptr error, T value) mutable {
                     if (error) {
                       promise.set_exception(std::move(error));
                     } else {
                       promise.set_result(std::move(value));
                     }
                   });
  }
  return outcome;
}

}  // namespace norvex::coro
