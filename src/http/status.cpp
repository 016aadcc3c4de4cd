#include "http/status.hpp"

#include <fmt/format.h>

#include <boost/system/error_category.hpp>
#include <string>

namespace norvex::http {
namespace {

class HttpCategory final : public boost::system::error_category {
 public:
  // A fixed identifier keeps the category one category even if two copies of the library meet in a process.
  constexpr HttpCategory() noexcept : boost::system::error_category(0x9e7a3c51d0b84f62ULL) {}

  const char* name() const noexcept override { return "http"; }

  using boost::system::error_category::message;
  std::string message(int value) const override { return fmt::format("status code {}", value); }
};

class ClientCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "http client"; }

  std::string message(int value) const override {
    switch (static_cast<ClientError>(value)) {
      case ClientError::response_head_too_long:
        return "response head too long";
    }
    return fmt::format("http client error {}", value);
  }
};

}  // namespace

std::error_code make_error_code(ClientError error) noexcept {
  static const ClientCategory category;
  return {static_cast<int>(error), category};
}

std::error_code make_error_code(HttpStatus status) noexcept {
  static constinit const HttpCategory category;
  return {static_cast<int>(status), static_cast<const std::error_category&>(category)};
}

}  // namespace norvex::http
