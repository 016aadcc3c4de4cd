// HTTP statuses as error codes: the `http` error category, in which a request reports a final status that is
// neither a success nor a followed redirect; and the `http client` category of the client's own failures that
// no system error names.
#pragma once

#include <cstdint>
#include <system_error>

namespace norvex::http {

// The number of a response's start line. No status is named: the client only compares numbers.
enum class HttpStatus : std::int32_t {};

// The status as its own value in the `http` category, whose message reads "status code {}". The category is
// one object for the process; its view as a `std::error_category` comes from Boost.System.
std::error_code make_error_code(HttpStatus status) noexcept;

enum class ClientError : std::int32_t {
  // The response head did not end within the client's read limit.
  response_head_too_long = 1,
};

std::error_code make_error_code(ClientError error) noexcept;

}  // namespace norvex::http
