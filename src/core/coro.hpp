#pragma once
// The combinators of the coroutine layer: `spawn` (run a callable as a coroutine on an executor),
// `resume_on` (continue the awaiting coroutine on an executor), `when_all` (wait for every result of a
// list) and `when_any` (wait for the first). The two `when_` forms are lazy: nothing waits until their
// lazy_result is awaited. They never take the outcomes out of the results they are given: the
// results come back complete (`when_all`) or with at least one complete (`when_any`), and the caller
// reads them.

#include <array>
#include <atomic>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/executor.hpp"
#include "core/lazy_result.hpp"
#include "core/result.hpp"

namespace norvex::coro {

// Suspends the awaiting coroutine and resumes it as a task of `executor` (the inline executor resumes
// it at once). When the executor drops the task (shut down), the await fails with errors::broken_task.
class [[nodiscard]] ResumeOn {
 public:
  explicit ResumeOn(std::shared_ptr<AsyncExecutor> executor) noexcept : executor_(std::move(executor)) {}

  bool await_ready() const noexcept { return false; }
  // The frame lets go of the executor while it is queued there, so that an executor nobody else holds
  // can be destroyed (dropping the resumption) instead of being kept alive by its own queue.
  void await_suspend(std::coroutine_handle<> coroutine) {
    norvex::detail::schedule_resumption(std::move(executor_), coroutine, &interrupted_);
  }
  void await_resume() const {
    if (interrupted_) norvex::detail::throw_broken_task();
  }

 private:
  std::shared_ptr<AsyncExecutor> executor_;
  bool interrupted_ = false;
};

template <class E>
requires std::is_base_of_v<AsyncExecutor, E> ResumeOn resume_on(std::shared_ptr<E> executor) {
  if (!executor) throw std::invalid_argument("concurrencpp::resume_on - given executor is null.");
  return ResumeOn(std::move(executor));
}

namespace detail {

template <class R>
struct awaited_value {
  using type = R;
  static constexpr bool awaitable = false;
};
template <class T>
struct awaited_value<result<T>> {
  using type = T;
  static constexpr bool awaitable = true;
};
template <class T>
struct awaited_value<lazy_result<T>> {
  using type = T;
  static constexpr bool awaitable = true;
};

template <class F, class... Args>
using spawned_call_t = std::invoke_result_t<F&, Args&...>;

// The executor is taken by reference: the promise copies it and gives it up once the coroutine is
// queued, so the queued frame does not keep its executor alive.
template <class T, class F, class... Args>
result<T> spawned(executor_tag, const std::shared_ptr<AsyncExecutor>&, F function, Args... args) {
  using R = spawned_call_t<F, Args...>;
  if constexpr (awaited_value<R>::awaitable) {
    if constexpr (std::is_void_v<T>) {
      co_await std::invoke(function, args...);
    } else {
      co_return co_await std::invoke(function, args...);
    }
  } else if constexpr (std::is_void_v<T>) {
    std::invoke(function, args...);
    co_return;
  } else {
    co_return std::invoke(function, args...);
  }
}

}  // namespace detail

// Runs `function(args...)` as a task of `executor`, the callable and the arguments copied into the
// coroutine. When the call returns a result<T> or a lazy_result<T>, that is awaited (still on the
// executor) and its outcome becomes the spawned result's. A null executor throws std::invalid_argument
// at once; a task the executor drops completes the result with errors::broken_task.
template <class E, class F, class... Args>
requires std::is_base_of_v<AsyncExecutor, E>
auto spawn(std::shared_ptr<E> executor, F&& function, Args&&... args) {
  using R = detail::spawned_call_t<std::decay_t<F>, std::decay_t<Args>...>;
  using T = typename detail::awaited_value<R>::type;
  return detail::spawned<T>(executor_tag{}, std::shared_ptr<AsyncExecutor>(std::move(executor)),
                            std::decay_t<F>(std::forward<F>(function)),
                            std::decay_t<Args>(std::forward<Args>(args))...);
}

template <class Sequence>
struct when_any_result {
  // The position of a result that had completed; the others may still be running.
  std::size_t index = 0;
  Sequence results;
};

namespace detail {

void require_resume_executor(const std::shared_ptr<AsyncExecutor>& executor, const char* combinator);
void require_results(std::span<norvex::detail::ResultStateBase* const> states, const char* combinator);

// Waits until one of the states completes; its position is the await's value. Registers a
// continuation on each state and withdraws the others once one has fired.
class AnyAwaiter {
 public:
  explicit AnyAwaiter(std::span<norvex::detail::ResultStateBase* const> states) noexcept : states_(states) {}
  AnyAwaiter(const AnyAwaiter&) = delete;
  AnyAwaiter& operator=(const AnyAwaiter&) = delete;
  ~AnyAwaiter();

  bool await_ready() noexcept;
  bool await_suspend(std::coroutine_handle<> coroutine);
  std::size_t await_resume() noexcept;

 private:
  struct Context;
  void withdraw() noexcept;

  std::span<norvex::detail::ResultStateBase* const> states_;
  Context* context_ = nullptr;
  std::size_t registered_ = 0;
  std::size_t index_ = 0;
};

template <class Sequence, std::size_t N>
lazy_result<Sequence> when_all_states(std::shared_ptr<AsyncExecutor> resume_executor, Sequence results,
                                      std::array<norvex::detail::ResultStateBase*, N> states) {
  for (auto* state : states) co_await norvex::detail::ResolveState(state);
  co_await ResumeOn(std::move(resume_executor));
  co_return std::move(results);
}

template <class T>
lazy_result<std::vector<result<T>>> when_all_vector(std::shared_ptr<AsyncExecutor> resume_executor,
                                                    std::vector<result<T>> results) {
  if (results.empty()) co_return std::move(results);
  for (auto& one : results) co_await one.resolve();
  co_await ResumeOn(std::move(resume_executor));
  co_return std::move(results);
}

template <class Sequence, class States>
lazy_result<when_any_result<Sequence>> when_any_states(std::shared_ptr<AsyncExecutor> resume_executor,
                                                       Sequence results, States states) {
  const std::size_t index = co_await AnyAwaiter(std::span<norvex::detail::ResultStateBase* const>(states));
  co_await ResumeOn(std::move(resume_executor));
  co_return when_any_result<Sequence>{index, std::move(results)};
}

}  // namespace detail

// Waits for every result, in order, then continues on `resume_executor`; gives back the results, each
// complete. A failed result does not end the wait: its exception stays in it for the caller.
template <class E, class... T>
requires std::is_base_of_v<AsyncExecutor, E> lazy_result<std::tuple<result<T>...>> when_all(
    std::shared_ptr<E> resume_executor, result<T>... results) {
  std::shared_ptr<AsyncExecutor> executor = std::move(resume_executor);
  detail::require_resume_executor(executor, "when_all");
  std::array<norvex::detail::ResultStateBase*, sizeof...(T)> states{results.state_base()...};
  detail::require_results(states, "when_all");
  return detail::when_all_states(std::move(executor), std::tuple<result<T>...>(std::move(results)...),
                                 states);
}

// The same over a range; its results are moved out of it.
template <class E, std::input_iterator Iterator>
requires std::is_base_of_v<AsyncExecutor, E>
auto when_all(std::shared_ptr<E> resume_executor, Iterator begin, Iterator end) {
  using Result = typename std::iterator_traits<Iterator>::value_type;
  using T = typename Result::value_type;
  std::shared_ptr<AsyncExecutor> executor = std::move(resume_executor);
  detail::require_resume_executor(executor, "when_all");
  std::vector<result<T>> results(std::make_move_iterator(begin), std::make_move_iterator(end));
  std::vector<norvex::detail::ResultStateBase*> states;
  states.reserve(results.size());
  for (const auto& one : results) states.push_back(one.state_base());
  detail::require_results(states, "when_all");
  return detail::when_all_vector<T>(std::move(executor), std::move(results));
}

// Waits until one of the results is complete, then continues on `resume_executor`; gives back the
// position of a complete one (the first in order when several are) and all the results. The others
// are left as they are: still running ones can be awaited again or dropped.
template <class E, class... T>
requires(std::is_base_of_v<AsyncExecutor, E> && sizeof...(T) > 0)
    lazy_result<when_any_result<std::tuple<result<T>...>>> when_any(std::shared_ptr<E> resume_executor,
                                                                    result<T>... results) {
  std::shared_ptr<AsyncExecutor> executor = std::move(resume_executor);
  detail::require_resume_executor(executor, "when_any");
  std::array<norvex::detail::ResultStateBase*, sizeof...(T)> states{results.state_base()...};
  detail::require_results(states, "when_any");
  return detail::when_any_states(std::move(executor), std::tuple<result<T>...>(std::move(results)...),
                                 states);
}

template <class E, std::input_iterator Iterator>
requires std::is_base_of_v<AsyncExecutor, E>
auto when_any(std::shared_ptr<E> resume_executor, Iterator begin, Iterator end) {
  using Result = typename std::iterator_traits<Iterator>::value_type;
  using T = typename Result::value_type;
  std::shared_ptr<AsyncExecutor> executor = std::move(resume_executor);
  detail::require_resume_executor(executor, "when_any");
  if (begin == end) throw std::invalid_argument("when_any - given range contains no results.");
  std::vector<result<T>> results(std::make_move_iterator(begin), std::make_move_iterator(end));
  std::vector<norvex::detail::ResultStateBase*> states;
  states.reserve(results.size());
  for (const auto& one : results) states.push_back(one.state_base());
  detail::require_results(states, "when_any");
  return detail::when_any_states(std::move(executor), std::move(results), std::move(states));
}

}  // namespace norvex::coro
