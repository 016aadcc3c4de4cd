#pragma once

#include <fmt/core.h>

#include <source_location>
#include <string_view>
#include <typeinfo>

// Checked invariants. A failed check never returns: it hands the condition text, the
// location and an optional message to the process-wide contract handler. A passing check
// costs one comparison; the message arguments are captured by reference and formatted only
// by the handler.
#define NORVEX_PRECONDITION(expression, ...)                                                            \
  do {                                                                                                  \
    if (!(expression)) [[unlikely]]                                                                     \
      ::norvex::detail::contract_violation("Precondition failed: " #expression,                         \
                                           std::source_location::current() __VA_OPT__(, ) __VA_ARGS__); \
  } while (false)

#define NORVEX_POSTCONDITION(expression, ...)                                                           \
  do {                                                                                                  \
    if (!(expression)) [[unlikely]]                                                                     \
      ::norvex::detail::contract_violation("Postcondition failed: " #expression,                        \
                                           std::source_location::current() __VA_OPT__(, ) __VA_ARGS__); \
  } while (false)

namespace norvex::detail {

// The four values are passed by value; a handler may return (the caller then terminates),
// throw, or end the process itself.
using ContractHandler = void (*)(std::string_view condition, std::source_location location,
                                 fmt::string_view message, fmt::format_args args);

[[noreturn, gnu::cold]] void vcontract_violation(std::string_view condition, std::source_location location,
                                                 fmt::string_view message, fmt::format_args args);

[[noreturn, gnu::cold]] void contract_violation(std::string_view condition, std::source_location location);

[[noreturn, gnu::cold]] void contract_violation(std::string_view condition, std::source_location location,
                                                fmt::string_view message);

template <typename... Args>
[[noreturn, gnu::cold, gnu::noinline]] void contract_violation(std::string_view condition,
                                                               std::source_location location,
                                                               fmt::format_string<Args...> message,
                                                               Args&&... args) {
  vcontract_violation(condition, location, message, fmt::make_format_args(args...));
}

// Installed atomically; statically initialised to the default handler so that checks work
// before any dynamic initialisation. A null handler installs the default one.
ContractHandler get_contract_handler() noexcept;
ContractHandler set_contract_handler(ContractHandler handler) noexcept;

// Reports that a type-erased holder of `stored` was asked for `requested`: a failed
// "holds<T>()" precondition naming both types, the stored one first. Never returns; only a
// failure to allocate the two names throws (std::bad_alloc) instead.
[[noreturn, gnu::cold]] void raise_invalid_cast(
    const std::type_info& stored, const std::type_info& requested,
    std::source_location location = std::source_location::current());

// Writes the report of a failed check to standard error and the crash logger, then ends the
// process with exit code 1 without running exit handlers.
[[noreturn]] void default_contract_handler(std::string_view condition, std::source_location location,
                                           fmt::string_view message, fmt::format_args args);

// Writes a fatal text and a line feed to standard error and, when one is set, to the crash
// reporter's logger at the critical level.
void report_fatal_message(std::string_view text);

// The file name as reported: without the build's source root and the one '/' after it.
std::string_view strip_source_root(std::string_view file, std::string_view root) noexcept;

}  // namespace norvex::detail
