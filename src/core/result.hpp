#pragma once
// result<T>: the outcome of an asynchronous operation, a value or the exception that ended it, with
// the promise that completes it (`result_promise<T>`) and the coroutine form: a function returning
// result<T> is a coroutine that starts at once on the caller's thread, or, given `coro::executor_tag`
// and an executor as its first arguments (after the object for a member function), on that executor.
//
// A result and its producer (a coroutine frame or a result_promise) share one state holding the
// outcome. Exactly one consumer takes the outcome: `get` blocks for it, `co_await` suspends until it is
// there (a completed result never suspends) and then continues on the thread that completed it. The
// state is freed by whichever side finishes last. A producer that goes away without an outcome (a
// promise never set, a coroutine an executor dropped at shutdown) leaves `errors::broken_task`.
//
// `make_ready_result` and `make_exceptional_result` make results that are complete when returned, for
// operations that finish at once behind an interface that other implementations complete later.

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace norvex {

namespace coro {
class AsyncExecutor;

// As the first parameter of a coroutine returning result<T> (after the object for a member
// function), followed by a std::shared_ptr to an executor: the coroutine starts on that executor
// instead of on the caller's thread.
struct executor_tag {};
}  // namespace coro

enum class result_status : unsigned char { idle, value, exception };

namespace errors {

// Misuse of an object that holds no state: a moved-from or consumed result, a used promise.
class empty_object : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class empty_result : public empty_object {
 public:
  using empty_object::empty_object;
};

class empty_result_promise : public empty_object {
 public:
  using empty_object::empty_object;
};

// The result of a promise was taken before.
class result_already_retrieved : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The producer of a result went away without an outcome: a promise destroyed unset, or a task that an
// executor dropped at shutdown.
class broken_task : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Work handed to a service (a timer queue) after it was shut down.
class runtime_shutdown : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace errors

template <class T>
class result;
template <class T>
class result_promise;

namespace detail {

inline constexpr const char* broken_task_message =
    "concurrencpp::result - associated task was interrupted abnormally";
inline constexpr const char* empty_result_await_message =
    "concurrencpp::result::operator co_await() - result is empty.";

std::exception_ptr broken_task_exception() noexcept;
[[noreturn]] void throw_broken_task();
[[noreturn]] void throw_null_coroutine_executor();

// Queues the resumption of a suspended coroutine on an executor. When the executor drops it (shut
// down), the coroutine is resumed all the same with *interrupted set, so that it can fail its await.
void schedule_resumption(std::shared_ptr<coro::AsyncExecutor> executor, std::coroutine_handle<> coroutine,
                         bool* interrupted);

// What the single consumer of a result runs once the outcome is there.
struct Continuation {
  void (*run)(void* context) noexcept = nullptr;
  void* context = nullptr;

  static Continuation resume(std::coroutine_handle<> coroutine) noexcept {
    return {[](void* address) noexcept { std::coroutine_handle<>::from_address(address).resume(); },
            coroutine.address()};
  }
};

// The part of a result's state that does not depend on the value type: the phase (idle, awaited by a
// registered continuation, completed), the continuation and the count of the two sides.
class ResultStateBase {
 public:
  static constexpr std::uint32_t idle_phase = 0;
  static constexpr std::uint32_t awaited_phase = 1;
  static constexpr std::uint32_t completed_phase = 2;

  ResultStateBase(const ResultStateBase&) = delete;
  ResultStateBase& operator=(const ResultStateBase&) = delete;

  bool completed() const noexcept { return phase_.load(std::memory_order_acquire) == completed_phase; }

  // Registers the consumer's continuation; false when the outcome is already there (the continuation
  // is then not kept and the caller goes on at once).
  bool try_await(Continuation continuation) noexcept {
    continuation_ = continuation;
    auto expected = idle_phase;
    return phase_.compare_exchange_strong(expected, awaited_phase, std::memory_order_acq_rel,
                                          std::memory_order_acquire);
  }

  // Withdraws a registered continuation; false when the producer has taken it (it runs, or ran).
  bool try_detach() noexcept {
    auto expected = awaited_phase;
    return phase_.compare_exchange_strong(expected, idle_phase, std::memory_order_acq_rel,
                                          std::memory_order_acquire);
  }

  // Blocks the calling thread until the outcome is there.
  void wait() const noexcept {
    for (auto phase = phase_.load(std::memory_order_acquire); phase != completed_phase;
         phase = phase_.load(std::memory_order_acquire)) {
      phase_.wait(phase, std::memory_order_acquire);
    }
  }

  // The producer's last act, after it stored the outcome: publishes it, runs or wakes the consumer and
  // gives up the producer's share.
  void complete() noexcept;

  void add_ref() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }
  // The consumer's share, given up with any continuation it left registered.
  void release_consumer() noexcept {
    try_detach();
    release();
  }

 protected:
  ResultStateBase(std::uint32_t refs, std::uint32_t phase) noexcept : phase_(phase), refs_(refs) {}
  virtual ~ResultStateBase() = default;
  virtual void destroy() noexcept = 0;

 private:
  std::atomic<std::uint32_t> phase_;
  std::atomic<std::uint32_t> refs_;
  Continuation continuation_;
};

template <class T>
class ResultState : public ResultStateBase {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  template <class... Args>
  void set_value(Args&&... args) {
    outcome_.template emplace<1>(std::forward<Args>(args)...);
  }
  void set_exception(std::exception_ptr error) noexcept { outcome_.template emplace<2>(std::move(error)); }
  bool has_outcome() const noexcept { return outcome_.index() != 0; }

  result_status status() const noexcept {
    if (!completed()) return result_status::idle;
    return outcome_.index() == 1 ? result_status::value : result_status::exception;
  }

  // The value, or the stored exception rethrown. Only once, after completion.
  T take() {
    if (outcome_.index() == 2) std::rethrow_exception(std::get<2>(outcome_));
    if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(outcome_));
  }

 protected:
  using ResultStateBase::ResultStateBase;

 private:
  std::variant<std::monostate, Stored, std::exception_ptr> outcome_;
};

// A state of its own allocation, for promises and ready results.
template <class T>
class StandaloneResultState final : public ResultState<T> {
 public:
  StandaloneResultState(std::uint32_t refs, std::uint32_t phase) noexcept : ResultState<T>(refs, phase) {}

 private:
  void destroy() noexcept override { delete this; }
};

// A state placed in front of a coroutine frame in one allocation; the block is freed when both the
// frame is gone and the consumer has let go.
template <class T>
class FrameResultState final : public ResultState<T> {
 public:
  explicit FrameResultState(std::size_t block_size) noexcept
      : ResultState<T>(1, ResultStateBase::idle_phase), block_size_(block_size) {}

 private:
  void destroy() noexcept override {
    [[maybe_unused]] const auto size = block_size_;
    this->~FrameResultState();
    // Compilers that leave sized deallocation off (clang by default) declare only the unsized form.
#if defined(__cpp_sized_deallocation)
    ::operator delete(static_cast<void*>(this), size);
#else
    ::operator delete(static_cast<void*>(this));
#endif
  }

  std::size_t block_size_;
};

// Waits for a state to complete without taking its outcome.
class [[nodiscard]] ResolveState {
 public:
  explicit ResolveState(ResultStateBase* state) noexcept : state_(state) {}
  bool await_ready() const noexcept { return state_->completed(); }
  bool await_suspend(std::coroutine_handle<> coroutine) noexcept {
    return state_->try_await(Continuation::resume(coroutine));
  }
  void await_resume() const noexcept {}

 private:
  ResultStateBase* state_;
};

template <class Promise, class T>
class ResultReturn {
 public:
  template <class U = T>
  void return_value(U&& value) {
    static_cast<Promise*>(this)->state()->set_value(std::forward<U>(value));
  }
};

template <class Promise>
class ResultReturn<Promise, void> {
 public:
  void return_void() { static_cast<Promise*>(this)->state()->set_value(); }
};

template <class T>
struct is_shared_executor : std::false_type {};
template <class E>
struct is_shared_executor<std::shared_ptr<E>>
    : std::bool_constant<std::is_base_of_v<coro::AsyncExecutor, E>> {};

// The promise of a coroutine returning result<T>.
template <class T>
class ResultPromise : public ResultReturn<ResultPromise<T>, T> {
  static constexpr std::size_t state_space =
      (sizeof(FrameResultState<T>) + __STDCPP_DEFAULT_NEW_ALIGNMENT__ - 1) /
      __STDCPP_DEFAULT_NEW_ALIGNMENT__ * __STDCPP_DEFAULT_NEW_ALIGNMENT__;

 public:
  // The state goes in front of the frame. It is completed only when the frame's memory is given back,
  // after the coroutine's parameters were destroyed, so a consumer that resumes never races with them.
  static void* operator new(std::size_t frame_size) {
    const std::size_t block_size = state_space + frame_size;
    void* block = ::operator new(block_size);
    ::new (block) FrameResultState<T>(block_size);
    return static_cast<char*>(block) + state_space;
  }
  static void operator delete(void* frame, std::size_t) noexcept { state_of(frame)->complete(); }

  ResultPromise() noexcept
      : state_(state_of(std::coroutine_handle<ResultPromise>::from_promise(*this).address())) {}

  template <class First, class... Rest>
  explicit ResultPromise(First& first, Rest&... rest)
      : executor_(tagged_executor(first, rest...)),
        state_(state_of(std::coroutine_handle<ResultPromise>::from_promise(*this).address())) {}

  ResultPromise(const ResultPromise&) = delete;
  ResultPromise& operator=(const ResultPromise&) = delete;

  ~ResultPromise() {
    if (!state_->has_outcome()) state_->set_exception(broken_task_exception());
  }

  result<T> get_return_object() noexcept {
    state_->add_ref();
    return result<T>(state_);
  }

  auto initial_suspend() noexcept {
    struct Awaiter {
      ResultPromise* promise;
      bool await_ready() const noexcept { return !promise->executor_; }
      void await_suspend(std::coroutine_handle<> coroutine) {
        schedule_resumption(std::move(promise->executor_), coroutine, &promise->interrupted_);
      }
      void await_resume() const {
        if (promise->interrupted_) throw_broken_task();
      }
    };
    return Awaiter{this};
  }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { state_->set_exception(std::current_exception()); }

  ResultState<T>* state() noexcept { return state_; }

 private:
  static FrameResultState<T>* state_of(void* frame) noexcept {
    return std::launder(reinterpret_cast<FrameResultState<T>*>(static_cast<char*>(frame) - state_space));
  }

  template <class E>
  static std::shared_ptr<coro::AsyncExecutor> checked_executor(const std::shared_ptr<E>& executor) {
    if (!executor) throw_null_coroutine_executor();
    return executor;
  }

  // The executor of an `executor_tag` coroutine: right after the tag, which comes first, or second
  // after the object of a member function.
  template <class First, class... Rest>
  static std::shared_ptr<coro::AsyncExecutor> tagged_executor(First&, Rest&... rest) {
    if constexpr (std::is_same_v<std::remove_cv_t<First>, coro::executor_tag>) {
      return executor_after_tag(rest...);
    } else if constexpr (sizeof...(Rest) >= 1) {
      return tagged_executor_second(rest...);
    } else {
      return nullptr;
    }
  }
  template <class Second, class... Rest>
  static std::shared_ptr<coro::AsyncExecutor> tagged_executor_second(Second&, Rest&... rest) {
    if constexpr (std::is_same_v<std::remove_cv_t<Second>, coro::executor_tag>) {
      return executor_after_tag(rest...);
    } else {
      return nullptr;
    }
  }
  template <class... Rest>
  static std::shared_ptr<coro::AsyncExecutor> executor_after_tag(Rest&... rest) {
    static_assert(sizeof...(Rest) >= 1, "executor_tag is followed by a std::shared_ptr to an executor");
    return checked_executor(std::get<0>(std::tie(rest...)));
  }

  std::shared_ptr<coro::AsyncExecutor> executor_;
  bool interrupted_ = false;
  FrameResultState<T>* state_;
};

}  // namespace detail

template <class T>
class [[nodiscard]] result {
  static_assert(!std::is_reference_v<T>, "result<T> holds values");

 public:
  using value_type = T;
  using promise_type = detail::ResultPromise<T>;

  // An empty result, as left behind by a move, a `get` or a `co_await`.
  result() noexcept = default;
  result(result&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  result& operator=(result&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
  }
  ~result() { reset(); }

  bool valid() const noexcept { return state_ != nullptr; }
  explicit operator bool() const noexcept { return valid(); }

  result_status status() const {
    require_valid("result::status() - result is empty.");
    return state_->status();
  }

  // Blocks until the outcome is there.
  void wait() const {
    require_valid("result::wait() - result is empty.");
    state_->wait();
  }

  // Blocks until the outcome is there and returns the value or rethrows the exception; the result is
  // empty afterwards.
  T get() {
    require_valid("result::get() - result is empty.");
    state_->wait();
    Owner owner{std::exchange(state_, nullptr)};
    return owner.state->take();
  }

  class [[nodiscard]] Awaiter {
   public:
    explicit Awaiter(detail::ResultState<T>* state) noexcept : state_(state) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      if (state_) state_->release_consumer();
    }

    bool await_ready() const noexcept { return state_->completed(); }
    bool await_suspend(std::coroutine_handle<> coroutine) noexcept {
      return state_->try_await(detail::Continuation::resume(coroutine));
    }
    T await_resume() {
      Owner owner{std::exchange(state_, nullptr)};
      return owner.state->take();
    }

   private:
    detail::ResultState<T>* state_;
  };

  // Takes the outcome when it is there; the result is empty afterwards.
  Awaiter operator co_await() & { return Awaiter(take_for_await()); }
  Awaiter operator co_await() && { return Awaiter(take_for_await()); }

  // Waits for the outcome without taking it: the result stays valid and complete.
  detail::ResolveState resolve() & {
    require_valid("result::resolve() - result is empty.");
    return detail::ResolveState(state_);
  }

  // For the combinators, which wait on results of any type.
  detail::ResultStateBase* state_base() const noexcept { return state_; }

 private:
  friend class detail::ResultPromise<T>;
  friend class result_promise<T>;
  template <class U, class... Args>
  friend result<U> make_ready_result(Args&&... args);
  template <class U>
  friend result<U> make_exceptional_result(std::exception_ptr error);

  struct Owner {
    detail::ResultState<T>* state;
    ~Owner() { state->release(); }
  };

  explicit result(detail::ResultState<T>* state) noexcept : state_(state) {}

  void require_valid(const char* message) const {
    if (!state_) throw errors::empty_result(message);
  }
  detail::ResultState<T>* take_for_await() {
    require_valid(detail::empty_result_await_message);
    return std::exchange(state_, nullptr);
  }
  void reset() noexcept {
    if (state_) std::exchange(state_, nullptr)->release_consumer();
  }

  detail::ResultState<T>* state_ = nullptr;
};

// The producer's side of a result that is completed by hand. Setting it, or destroying it unset (which
// leaves `errors::broken_task`), completes the result; the promise is empty afterwards.
template <class T>
class result_promise {
 public:
  result_promise() : state_(new detail::StandaloneResultState<T>(1, detail::ResultStateBase::idle_phase)) {}
  result_promise(result_promise&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)), retrieved_(std::exchange(other.retrieved_, false)) {}
  result_promise& operator=(result_promise&& other) noexcept {
    if (this != &other) {
      abandon();
      state_ = std::exchange(other.state_, nullptr);
      retrieved_ = std::exchange(other.retrieved_, false);
    }
    return *this;
  }
  ~result_promise() { abandon(); }

  explicit operator bool() const noexcept { return state_ != nullptr; }

  // The result this promise completes; only once.
  result<T> get_result() {
    if (!state_) throw errors::empty_result_promise("result_promise::get_result() - empty result_promise.");
    if (retrieved_)
      throw errors::result_already_retrieved("result_promise::get_result() - result already retrieved.");
    retrieved_ = true;
    state_->add_ref();
    return result<T>(state_);
  }

  template <class... Args>
  void set_result(Args&&... args) {
    if (!state_)
      throw errors::empty_result_promise(
          "concurrencpp::result_promise::set_result() - empty result_promise.");
    state_->set_value(std::forward<Args>(args)...);
    finish();
  }

  void set_exception(std::exception_ptr error) {
    if (!error) throw std::invalid_argument("result_promise::set_exception() - no exception given.");
    if (!state_)
      throw errors::empty_result_promise("result_promise::set_exception() - empty result_promise.");
    state_->set_exception(std::move(error));
    finish();
  }

  // Completes the result with what the call returns or throws.
  template <class F, class... Args>
  void set_from_function(F&& function, Args&&... args) {
    if (!state_)
      throw errors::empty_result_promise("result_promise::set_from_function() - empty result_promise.");
    try {
      if constexpr (std::is_void_v<T>) {
        std::invoke(std::forward<F>(function), std::forward<Args>(args)...);
        state_->set_value();
      } else {
        state_->set_value(std::invoke(std::forward<F>(function), std::forward<Args>(args)...));
      }
    } catch (...) {
      state_->set_exception(std::current_exception());
    }
    finish();
  }

 private:
  void finish() noexcept { std::exchange(state_, nullptr)->complete(); }
  void abandon() noexcept {
    if (!state_) return;
    state_->set_exception(detail::broken_task_exception());
    finish();
  }

  detail::StandaloneResultState<T>* state_;
  bool retrieved_ = false;
};

template <class T, class... Args>
result<T> make_ready_result(Args&&... args) {
  auto* state = new detail::StandaloneResultState<T>(1, detail::ResultStateBase::completed_phase);
  try {
    state->set_value(std::forward<Args>(args)...);
  } catch (...) {
    delete state;
    throw;
  }
  return result<T>(state);
}

template <class T>
result<T> make_exceptional_result(std::exception_ptr error) {
  if (!error) throw std::invalid_argument("make_exceptional_result: no exception given");
  auto* state = new detail::StandaloneResultState<T>(1, detail::ResultStateBase::completed_phase);
  state->set_exception(std::move(error));
  return result<T>(state);
}

}  // namespace norvex
