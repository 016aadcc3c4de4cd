#pragma once
// Exceptions that carry the source location of the code that raised them: the mix-in `WithSource`,
// `ExceptionWithSource<Base>` over it, and `BadOptionalAccess`, the error of a required optional value that
// is empty ("Optional has no value" unless a message names the missing part).

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvex {

class BadOptionalAccess : public std::logic_error {
 public:
  BadOptionalAccess() : std::logic_error("Optional has no value") {}
  explicit BadOptionalAccess(const std::string& message)
      : std::logic_error(message.empty() ? std::string("Optional has no value") : message) {}
};

// The place where an exception was raised. A crash report finds it through this base whatever the
// exception's own type is.
class WithSource {
 public:
  explicit WithSource(std::source_location location) noexcept : location_(location) {}

  const std::source_location& source() const noexcept { return location_; }

 private:
  std::source_location location_;
};

template <class Base>
class ExceptionWithSource : public Base, public WithSource {
 public:
  explicit ExceptionWithSource(const std::string& message,
                               std::source_location location = std::source_location::current())
      : Base(message), WithSource(location) {}
};

// Throws `ExceptionWithSource<BadOptionalAccess>` with the message (the default text when it is empty).
[[noreturn]] void throw_bad_optional_access(std::string_view message = {},
                                            std::source_location location = std::source_location::current());

}  // namespace norvex
