#pragma once

// What a crash report says about an exception: the stack at the place where it was thrown, where in
// the source it was raised, and a visit of a stored exception. Every throw that goes through
// `__cxa_throw` in a program or module that links this component records the thrower's stack (raw
// addresses, resolved only when asked for); a handler that runs after the stack has been unwound, a
// terminate handler called from a catch block for instance, still finds the frames that threw.

#include <boost/assert/source_location.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <typeinfo>

#include "crash_reports/detail/crash_context.hpp"

namespace norvex::crash_reports::detail {

// The stack at the throw of the active exception, innermost frame (the thrower) first. The record
// is kept by the thread that threw, for its last few throws; an exception that this thread did not
// throw through `__cxa_throw` (one thrown on another thread and rethrown here, one made by
// `std::make_exception_ptr`) gets the stack of the caller instead, as a rethrow here would record
// it. Empty when no exception is active.
Trace current_exception_trace();

// Rethrows `exception` and passes it to `visit` as a `std::exception`, or null when it is of another
// type. A null `exception` is not visited.
void visit_exception(const std::exception_ptr& exception, void (*visit)(void* data, const std::exception*),
                     void* data);

boost::source_location to_boost_location(const std::source_location& location) noexcept;

// Where an exception was raised: the location of a `norvex::WithSource`, of an exception thrown by
// `boost::throw_with_location`, or the throw information of a `boost::exception` (missing texts
// empty, a line or column that is not positive 0); otherwise an empty location.
boost::source_location exception_source_location(const std::exception& exception) noexcept;
// The location only for a `norvex::WithSource`.
std::optional<boost::source_location> exception_with_source_location(
    const std::exception& exception) noexcept;

// `current_exception_trace` rendered as crash reports render traces; printed with colour when the
// stream is a terminal.
void format_current_exception_trace(ReportBuffer& out, bool colour);
void print_current_exception_trace(std::FILE* stream);

// A type name as a program spells it; the mangled name unchanged when it cannot be undone.
std::string demangle(const std::string& mangled);

// Records the calling thread's stack for the exception object being thrown; the throw hook's step.
void record_throw(const void* object, const std::type_info* type) noexcept;

}  // namespace norvex::crash_reports::detail
