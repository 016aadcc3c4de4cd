// The throw hook: every exception thrown through `__cxa_throw` in a program that links this component
// (in every library of the process), or in a module loaded at run time that does (its own throws), has
// its thrower's stack recorded before the C++ runtime throws it. This unit declares nothing that throws.
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

#include "crash_reports/detail/exception_trace.hpp"

// Clang's AddressSanitizer runtime is linked statically into the executable and intercepts
// `__cxa_throw` through a weak definition, to unpoison the stack that a throw unwinds: a strong one
// here would silently replace it (its lookup of the next definition skips the executable), and throws
// from uninstrumented libraries would leave stale poison behind, which shows up later as false stack
// overflows. Such builds (the libFuzzer targets) keep the sanitizer's hook; their exceptions show the
// stack where the report asks for it instead of the thrower's. GCC's sanitizer runtime is a shared
// library that this hook reaches as the next definition, so GCC builds keep both.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVEX_THROW_HOOK_LEFT_TO_SANITIZER 1
#endif
#endif

#ifndef NORVEX_THROW_HOOK_LEFT_TO_SANITIZER

namespace {

// The type information's parameter as the compiler has declared it before this definition: clang
// holds it to <cxxabi.h>'s declaration, GCC to its own, made at the first throw expression it meets,
// which takes `void*`.
#if defined(__clang__)
using ThrownType = std::type_info;
#else
using ThrownType = void;
#endif

using CxaThrow = void (*)(void*, ThrownType*, void (*)(void*));

CxaThrow next_cxa_throw() noexcept {
  static const auto next = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return next;
}

}  // namespace

// `gnu::noreturn` rather than the standard attribute, which must be on the first declaration.
extern "C" [[gnu::noreturn]] void __cxa_throw(void* object, ThrownType* type, void (*destroy)(void*)) {
  norvex::crash_reports::detail::record_throw(object, static_cast<const std::type_info*>(type));
  const CxaThrow next = next_cxa_throw();
  if (next == nullptr) std::abort();
  next(object, type, destroy);
  __builtin_unreachable();
}

#endif
