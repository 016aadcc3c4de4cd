#pragma once
// The JSON-RPC error object (`error`) with its JSON form both ways, the JSON-RPC and LSP error codes
// (`ErrorCode`, category "JSON-RPC"), the one mapping of error codes and exceptions to error objects
// (`make_error`), the exceptions of the connection (`ResponseError`, thrown by handlers; `RpcError`,
// thrown by senders of requests when the peer answers with an error) and the text of a JSON value in
// traffic traces (the fmt formatter of `boost::json::value`).

#include <fmt/core.h>

#include <boost/assert/source_location.hpp>
#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <type_traits>

#include "core/exceptions.hpp"

namespace norvex::jsonrpc {

enum class ErrorCode : std::int32_t {
  parse_error = -32700,
  invalid_request = -32600,
  method_not_found = -32601,
  invalid_params = -32602,
  internal_error = -32603,
  server_not_initialized = -32002,
  unknown_error_code = -32001,
  request_cancelled = -32800,
  content_modified = -32801,
  server_cancelled = -32802,
  request_failed = -32803,
};

// A code of the JSON-RPC category, whose message is the code's text ("parse error", "content
// modified.", ...; "JSON-RPC error" for a value outside the table).
boost::system::error_code make_error_code(ErrorCode code) noexcept;

// The error object of a reply. `location`, where the error was raised, is written into "data" and
// never read back.
struct error {
  std::int32_t code = 0;
  std::string message;
  std::optional<boost::json::value> data;
  std::optional<boost::source_location> location;
};

// {"code", "message"} and, when there is data or a location, "data": the data itself, or, with a
// location, the object {"data"?, "file", "function", "line", "column"}.
void tag_invoke(const boost::json::value_from_tag&, boost::json::value& target, const error& object);

// Requires an object with an exact 32-bit "code" and a string "message"; "data" is copied as it is.
// Failures are error codes located at their check, never exceptions.
boost::system::result<error> tag_invoke(const boost::json::try_value_to_tag<error>&,
                                        const boost::json::value& json);

// The error object of a failed call whose failure is an error code. JSON-RPC codes keep their value
// (-32603 outside the table); generic and system codes map timed_out to -32802, operation_canceled to
// -32800 when `stop` has been asked to stop and -32802 otherwise, invalid_argument to -32602; all else
// is -32603. The message is the code's message, the location the code's own.
error make_error(const boost::system::error_code& code, const std::stop_token& stop);

// The error object of a call that failed with an exception: a `ResponseError` keeps its code, message
// and location (when it names a file), a `boost::system::system_error` is the error object of its code
// (as above, with `stop`), any other exception is -32603 with its `what()`.
error make_error(const std::exception& failure, const std::stop_token& stop = {});

// Thrown by a method handler to answer its request with this code and message.
class ResponseError : public ExceptionWithSource<std::runtime_error> {
 public:
  ResponseError(int code, const std::string& message,
                std::source_location where = std::source_location::current());
  // Code -32803 (request failed).
  explicit ResponseError(const std::string& message,
                         std::source_location where = std::source_location::current());

  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Thrown by the sender of a request when the peer answers with an error.
class RpcError : public std::runtime_error {
 public:
  RpcError(const std::string& message, int code);
  explicit RpcError(const error& object);
  // The code with the JSON-RPC category's message for it.
  explicit RpcError(ErrorCode code);

  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Throws `ResponseError(-32803, message, where)`.
[[noreturn]] void throw_request_failed(const std::string& message,
                                       std::source_location where = std::source_location::current());

// Throws `ResponseError(code, the formatted message, where)`.
[[noreturn]] void throw_response_error(int code, fmt::string_view format, fmt::format_args args,
                                       std::source_location where = std::source_location::current());

// Throws the `RpcError` of the "error" member of an error response: its code and message, or, when the
// member is no error object, -32602 with the reason.
[[noreturn]] void throw_rpc_error(const boost::json::value& error_member);

}  // namespace norvex::jsonrpc

template <>
struct boost::system::is_error_code_enum<norvex::jsonrpc::ErrorCode> : std::true_type {};

// The text of a JSON value in traffic traces: one member or element per line, indented by two blanks
// per level; strings between double quotes with their bytes as they are, but for control bytes, which
// are written "\u00XX" so that a peer cannot start a log line of its own; keys as JSON strings. Only the
// format spec "{}" is accepted.
template <>
struct fmt::formatter<boost::json::value> {
  constexpr format_parse_context::iterator parse(format_parse_context& context) {
    const auto it = context.begin();
    if (it != context.end() && *it != '}') throw format_error("a JSON value takes no format spec");
    return it;
  }
  format_context::iterator format(const boost::json::value& value, format_context& context) const;
};
