#include "jsonrpc/meta.hpp"

#include <fmt/format.h>

#include <boost/json/error.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/system_error.hpp>
#include <iterator>
#include <string_view>

#include "protocol/error.hpp"

namespace norvex::jsonrpc {
namespace {

class JsonRpcCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "JSON-RPC"; }

  std::string message(int value) const override {
    if (const char* text = known_message(value)) return text;
    return "JSON-RPC error";
  }

  static const char* known_message(int value) noexcept {
    switch (static_cast<ErrorCode>(value)) {
      case ErrorCode::parse_error:
        return "parse error";
      case ErrorCode::invalid_request:
        return "invalid request";
      case ErrorCode::method_not_found:
        return "method not found";
      case ErrorCode::invalid_params:
        return "invalid params";
      case ErrorCode::internal_error:
        return "internal error";
      case ErrorCode::server_not_initialized:
        return "server is not initialized";
      case ErrorCode::unknown_error_code:
        return "unknown error";
      case ErrorCode::request_cancelled:
        return "request cancelled";
      case ErrorCode::content_modified:
        return "content modified.";
      case ErrorCode::server_cancelled:
        return "server cancelled";
      case ErrorCode::request_failed:
        return "request failed";
    }
    return nullptr;
  }
};

const JsonRpcCategory& jsonrpc_category() noexcept {
  static const JsonRpcCategory category;
  return category;
}

constexpr int code_of(ErrorCode code) noexcept { return static_cast<int>(code); }

int code_of_generic(const boost::system::error_code& code, const std::stop_token& stop) noexcept {
  namespace errc = boost::system::errc;
  if (code == errc::timed_out) return code_of(ErrorCode::server_cancelled);
  if (code == errc::operation_canceled) {
    return stop.stop_possible() && stop.stop_requested() ? code_of(ErrorCode::request_cancelled)
                                                         : code_of(ErrorCode::server_cancelled);
  }
  if (code == errc::invalid_argument) return code_of(ErrorCode::invalid_params);
  return code_of(ErrorCode::internal_error);
}

// Strings of a trace keep their bytes (traces are read by people), but for the control bytes, which
// could break a line or steer a terminal.
void append_trace_string(fmt::memory_buffer& out, std::string_view text) {
  out.push_back('"');
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20) continue;
    out.append(text.substr(copied, i - copied));
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte);
    copied = i + 1;
  }
  out.append(text.substr(copied));
  out.push_back('"');
}

void append_indent(fmt::memory_buffer& out, std::size_t depth) {
  for (std::size_t i = 0; i < depth; ++i) out.append(std::string_view("  "));
}

void append_trace_text(fmt::memory_buffer& out, const boost::json::value& value, std::size_t depth) {
  switch (value.kind()) {
    case boost::json::kind::null:
      out.append(std::string_view("null"));
      return;
    case boost::json::kind::bool_:
      out.append(std::string_view(value.get_bool() ? "true" : "false"));
      return;
    case boost::json::kind::int64:
      fmt::format_to(std::back_inserter(out), "{}", value.get_int64());
      return;
    case boost::json::kind::uint64:
      fmt::format_to(std::back_inserter(out), "{}", value.get_uint64());
      return;
    case boost::json::kind::double_:
      fmt::format_to(std::back_inserter(out), "{}", value.get_double());
      return;
    case boost::json::kind::string:
      append_trace_string(out, value.get_string());
      return;
    case boost::json::kind::array: {
      const auto& array = value.get_array();
      if (array.empty()) {
        out.append(std::string_view("[]"));
        return;
      }
      out.append(std::string_view("[\n"));
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out.append(std::string_view(",\n"));
        append_indent(out, depth + 1);
        append_trace_text(out, array[i], depth + 1);
      }
      out.push_back('\n');
      append_indent(out, depth);
      out.push_back(']');
      return;
    }
    case boost::json::kind::object: {
      const auto& object = value.get_object();
      if (object.empty()) {
        out.append(std::string_view("{}"));
        return;
      }
      out.append(std::string_view("{\n"));
      bool first = true;
      for (const auto& member : object) {
        if (!first) out.append(std::string_view(",\n"));
        first = false;
        append_indent(out, depth + 1);
        out.append(boost::json::serialize(member.key()));
        out.append(std::string_view(": "));
        append_trace_text(out, member.value(), depth + 1);
      }
      out.push_back('\n');
      append_indent(out, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

boost::system::error_code make_error_code(ErrorCode code) noexcept {
  return {static_cast<int>(code), jsonrpc_category()};
}

void tag_invoke(const boost::json::value_from_tag&, boost::json::value& target, const error& object) {
  boost::json::object& json = target.emplace_object();
  json.reserve(3);
  json.emplace("code", object.code);
  json.emplace("message", object.message);
  if (!object.location) {
    if (object.data) json.emplace("data", *object.data);
    return;
  }
  boost::json::object data(json.storage());
  data.reserve(5);
  if (object.data) data.emplace("data", *object.data);
  const boost::source_location& location = *object.location;
  data.emplace("file", location.file_name());
  data.emplace("function", location.function_name());
  data.emplace("line", static_cast<std::uint64_t>(location.line()));
  data.emplace("column", static_cast<std::uint64_t>(location.column()));
  json.emplace("data", std::move(data));
}

boost::system::result<error> tag_invoke(const boost::json::try_value_to_tag<error>&,
                                        const boost::json::value& json) {
  NORVEX_PROTOCOL_CHECK_SITE(not_object);
  const boost::json::object* object = json.if_object();
  if (object == nullptr) return protocol::invalid_argument_error(not_object);

  NORVEX_PROTOCOL_CHECK_SITE(no_code);
  const boost::json::value* code = object->if_contains("code");
  if (code == nullptr) return protocol::invalid_argument_error(no_code);
  NORVEX_PROTOCOL_CHECK_SITE(bad_code);
  boost::system::error_code failure;
  const int code_value = code->to_number<int>(failure);
  if (failure) return protocol::propagate_error(failure, bad_code);

  NORVEX_PROTOCOL_CHECK_SITE(no_message);
  const boost::json::value* message = object->if_contains("message");
  if (message == nullptr) return protocol::invalid_argument_error(no_message);
  NORVEX_PROTOCOL_CHECK_SITE(bad_message);
  if (!message->is_string()) {
    return protocol::propagate_error(boost::json::make_error_code(boost::json::error::not_string),
                                     bad_message);
  }

  error result{.code = code_value, .message = std::string(message->get_string())};
  if (const boost::json::value* data = object->if_contains("data")) result.data = *data;
  return result;
}

error make_error(const boost::system::error_code& code, const std::stop_token& stop) {
  int value = code_of(ErrorCode::internal_error);
  if (code.category() == jsonrpc_category()) {
    if (JsonRpcCategory::known_message(code.value()) != nullptr) value = code.value();
  } else if (code.category() == boost::system::generic_category() ||
             code.category() == boost::system::system_category()) {
    value = code_of_generic(code, stop);
  }
  error result{.code = value, .message = code.message()};
  if (code.has_location()) result.location = code.location();
  return result;
}

error make_error(const std::exception& failure, const std::stop_token& stop) {
  if (const auto* response = dynamic_cast<const ResponseError*>(&failure)) {
    error result{.code = response->code(), .message = response->what()};
    const std::source_location& where = response->source();
    if (where.file_name() != nullptr && *where.file_name() != '\0') {
      result.location =
          boost::source_location(where.file_name(), where.line(), where.function_name(), where.column());
    }
    return result;
  }
  if (const auto* system = dynamic_cast<const boost::system::system_error*>(&failure)) {
    return make_error(system->code(), stop);
  }
  return error{.code = code_of(ErrorCode::internal_error), .message = failure.what()};
}

ResponseError::ResponseError(int code, const std::string& message, std::source_location where)
    : ExceptionWithSource<std::runtime_error>(message, where), code_(code) {}

ResponseError::ResponseError(const std::string& message, std::source_location where)
    : ResponseError(code_of(ErrorCode::request_failed), message, where) {}

RpcError::RpcError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}

RpcError::RpcError(const error& object) : RpcError(object.message, object.code) {}

RpcError::RpcError(ErrorCode code) : RpcError(make_error_code(code).message(), code_of(code)) {}

void throw_request_failed(const std::string& message, std::source_location where) {
  throw ResponseError(code_of(ErrorCode::request_failed), message, where);
}

void throw_response_error(int code, fmt::string_view format, fmt::format_args args,
                          std::source_location where) {
  fmt::basic_memory_buffer<char, 500> text;
  fmt::vformat_to(std::back_inserter(text), format, args);
  throw ResponseError(code, fmt::to_string(text), where);
}

void throw_rpc_error(const boost::json::value& error_member) {
  auto object = boost::json::try_value_to<error>(error_member);
  if (object) throw RpcError(*object);
  throw RpcError(object.error().message(), code_of(ErrorCode::invalid_params));
}

}  // namespace norvex::jsonrpc

fmt::format_context::iterator fmt::formatter<boost::json::value>::format(const boost::json::value& value,
                                                                         format_context& context) const {
  fmt::memory_buffer text;
  norvex::jsonrpc::append_trace_text(text, value, 0);
  return std::copy(text.begin(), text.end(), context.out());
}
