#pragma once
// FunctionRef: a non-owning reference to a callable (a function object or a function), for callbacks
// that are passed down a call and not stored.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace norvex::fs {

template <class Signature>
class FunctionRef;

// A non-owning reference to a callable: the callable's address and a function pointer that calls it. A
// function object must outlive every call through the reference; a function is referred to directly.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& callable)
  noexcept  // NOLINT: implicit by design, like a function pointer
  {
    using Target = std::remove_reference_t<F>;
    if constexpr (std::is_function_v<Target>) {
      // A function has no object address: keep the function pointer itself.
      target_.function = reinterpret_cast<void (*)()>(&callable);
      call_ = [](Target_ target, Args... args) -> R {
        return std::invoke(reinterpret_cast<Target*>(target.function), std::forward<Args>(args)...);
      };
    } else {
      target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
      call_ = [](Target_ target, Args... args) -> R {
        return std::invoke(*static_cast<Target*>(target.object), std::forward<Args>(args)...);
      };
    }
  }

  R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

 private:
  union Target_ {
    void* object;
    void (*function)();
  };

  Target_ target_;
  R (*call_)(Target_, Args...);
};

}  // namespace norvex::fs
