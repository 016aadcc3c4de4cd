#pragma once
// result<T>: the outcome of an asynchronous operation, a value or the exception that ended it. This is
// the ready part: a result made with `make_ready_result` or `make_exceptional_result` is complete when
// it is returned, so `get` never waits. Operations that finish at once (a registry lookup behind an
// interface that other implementations complete later) return it.

#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace norvex {

enum class result_status : unsigned char { idle, value, exception };

template <class T>
class result {
  static_assert(!std::is_reference_v<T>, "result<T> holds values");

 public:
  // An empty result, as left behind by a move or a `get`.
  result() noexcept = default;
  result(result&& other) noexcept : state_(std::exchange(other.state_, {})) {}
  result& operator=(result&& other) noexcept {
    state_ = std::exchange(other.state_, {});
    return *this;
  }

  bool valid() const noexcept { return state_.index() != 0; }
  explicit operator bool() const noexcept { return valid(); }
  result_status status() const {
    require_valid();
    return state_.index() == 1 ? result_status::value : result_status::exception;
  }

  // The value, or the stored exception rethrown; the result is empty afterwards.
  T get() {
    require_valid();
    auto state = std::exchange(state_, {});
    if (state.index() == 2) std::rethrow_exception(std::get<2>(state));
    if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(state));
  }

 private:
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  template <class U, class... Args>
  friend result<U> make_ready_result(Args&&... args);
  template <class U>
  friend result<U> make_exceptional_result(std::exception_ptr error);

  void require_valid() const {
    if (!valid()) throw std::logic_error("result is empty");
  }

  std::variant<std::monostate, Value, std::exception_ptr> state_;
};

template <class T, class... Args>
result<T> make_ready_result(Args&&... args) {
  result<T> made;
  made.state_.template emplace<1>(std::forward<Args>(args)...);
  return made;
}

template <class T>
result<T> make_exceptional_result(std::exception_ptr error) {
  if (!error) throw std::invalid_argument("make_exceptional_result: no exception given");
  result<T> made;
  made.state_.template emplace<2>(std::move(error));
  return made;
}

}  // namespace norvex
