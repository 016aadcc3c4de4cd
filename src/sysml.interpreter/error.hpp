#pragma once
// The error of the built-in functions and the run-time operations on values: a static code
// ("type-error", "value-error", "internal-error") and a message formatted at the point of failure.

#include <fmt/format.h>

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "sysml.interpreter/messages.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml::vm {

struct Error {
  std::string_view code;
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

template <class... Args>
Error make_error(std::string_view code, fmt::format_string<Args...> format, Args&&... args) {
  return Error{code, fmt::format(format, std::forward<Args>(args)...)};
}

inline Error type_error(std::string_view message) {
  return Error{messages::type_error, std::string{message}};
}
inline Error value_error(std::string_view message) {
  return Error{messages::value_error, std::string{message}};
}
// A checked accessor's failure as the wrappers report it: "type-error", "Cannot cast {} to {}".
inline Error cast_failure(CastError error) { return Error{messages::type_error, format_cast_error(error)}; }

using BuiltinResult = std::expected<Value, Error>;

}  // namespace norvex::sysml::vm
