// The throw hook: every exception thrown through `__cxa_throw` in a program that links this component
// (in every library of the process), or in a module loaded at run time that does (its own throws), has
// its thrower's stack recorded before the C++ runtime throws it. This unit declares nothing that throws:
// the compiler's own declaration of `__cxa_throw`, made at the first throw expression it meets, takes
// the type information as `void*`, as this definition does.
#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

#include "crash_reports/detail/exception_trace.hpp"

namespace {

using CxaThrow = void (*)(void*, void*, void (*)(void*));

CxaThrow next_cxa_throw() noexcept {
  static const auto next = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return next;
}

}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  norvex::crash_reports::detail::record_throw(object, static_cast<const std::type_info*>(type));
  const CxaThrow next = next_cxa_throw();
  if (next == nullptr) std::abort();
  next(object, type, destroy);
  __builtin_unreachable();
}
