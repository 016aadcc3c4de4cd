#pragma once
// lazy_result<T>: a coroutine that does not start until it is awaited. Awaiting it runs it on the
// awaiting thread up to its first suspension; when it finishes, the awaiting coroutine continues where
// it finished. The lazy_result owns the coroutine: destroying one that was never awaited destroys the
// coroutine without running it. `run` starts it at once and gives an ordinary result<T>.

#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/result.hpp"

namespace norvex {

template <class T>
class [[nodiscard]] lazy_result {
  static_assert(!std::is_reference_v<T>, "lazy_result<T> holds values");
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  using value_type = T;

  class promise_type : public detail::ResultReturn<promise_type, T> {
   public:
    lazy_result get_return_object() noexcept {
      return lazy_result(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Awaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept {
          return self.promise().continuation_;
        }
        void await_resume() const noexcept {}
      };
      return Awaiter{};
    }
    void unhandled_exception() noexcept { outcome_.template emplace<2>(std::current_exception()); }

    promise_type* state() noexcept { return this; }
    template <class... Args>
    void set_value(Args&&... args) {
      outcome_.template emplace<1>(std::forward<Args>(args)...);
    }

   private:
    friend class lazy_result;
    std::coroutine_handle<> continuation_;
    std::variant<std::monostate, Stored, std::exception_ptr> outcome_;
  };

  lazy_result() noexcept = default;
  lazy_result(lazy_result&& other) noexcept : coroutine_(std::exchange(other.coroutine_, {})) {}
  lazy_result& operator=(lazy_result&& other) noexcept {
    if (this != &other) {
      if (coroutine_) coroutine_.destroy();
      coroutine_ = std::exchange(other.coroutine_, {});
    }
    return *this;
  }
  ~lazy_result() {
    if (coroutine_) coroutine_.destroy();
  }

  bool valid() const noexcept { return static_cast<bool>(coroutine_); }
  explicit operator bool() const noexcept { return valid(); }

  class [[nodiscard]] Awaiter {
   public:
    explicit Awaiter(std::coroutine_handle<promise_type> coroutine) noexcept : coroutine_(coroutine) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      if (coroutine_) coroutine_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
      coroutine_.promise().continuation_ = awaiting;
      return coroutine_;
    }
    // The frame goes before the awaiting coroutine goes on, its parameters with it.
    T await_resume() {
      auto outcome = std::move(coroutine_.promise().outcome_);
      std::exchange(coroutine_, {}).destroy();
      if (outcome.index() == 2) std::rethrow_exception(std::get<2>(outcome));
      if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(outcome));
    }

   private:
    std::coroutine_handle<promise_type> coroutine_;
  };

  // Starts the coroutine and takes it; the lazy_result is empty afterwards.
  Awaiter operator co_await() & { return Awaiter(take()); }
  Awaiter operator co_await() && { return Awaiter(take()); }

  // Starts the coroutine now; its outcome arrives through the returned result.
  result<T> run() && {
    take_for_run();
    return run_lazy(std::move(*this));
  }

 private:
  explicit lazy_result(std::coroutine_handle<promise_type> coroutine) noexcept : coroutine_(coroutine) {}

  std::coroutine_handle<promise_type> take() {
    if (!coroutine_) throw errors::empty_result("lazy_result::operator co_await() - result is empty.");
    return std::exchange(coroutine_, {});
  }
  void take_for_run() const {
    if (!coroutine_) throw errors::empty_result("lazy_result::run() - result is empty.");
  }

  static result<T> run_lazy(lazy_result self) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(self);
    } else {
      co_return co_await std::move(self);
    }
  }

  std::coroutine_handle<promise_type> coroutine_;
};

}  // namespace norvex
