#pragma once
// The messages of serialization and deserialization: what a report refers to, the callback that receives
// reports, the exception that stops a run under FailAction::Fail, and the text forms
//   "{path}:{line}:{column}: serialization {severity} for {metaclass}:{element id}: {message}"
//   "{line}:{column}: deserialization {severity}: {message}"          (a source segment)
//   "{text}: deserialization {severity}: {message}"                    (a text, or a formatted item)
//   "{metaclass} ({element id}): deserialization {severity}: {message}" (an element)
// Lines and columns are printed one-based; severities 1 to 4 are "error", "warning", "information" and
// "hint", anything else "unknown".

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "basic_parser/document_segment.hpp"
#include "core/uuid.hpp"

namespace norvex::sysml {
class Element;
}

namespace norvex::sysml::serde {

// "error", "warning", "information", "hint" for 1 to 4; "unknown" otherwise.
std::string_view severity_name(std::uint8_t severity) noexcept;

// What a serialization report refers to. The serializer itself reports errors (1) only.
struct MessageContext {
  const Element* element = nullptr;
  std::uint8_t severity = 1;
};

// A non-owning reference to a callable taking (const MessageContext&, fmt::string_view, fmt::format_args);
// the callable must outlive every call. A default one discards reports.
class ReportCallback {
 public:
  using Function = void (*)(void* object, const MessageContext& context, fmt::string_view format,
                            fmt::format_args args);

  constexpr ReportCallback() noexcept = default;
  constexpr ReportCallback(void* object, Function function) noexcept : object_(object), function_(function) {}
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, ReportCallback>) ReportCallback(F& callable)
  noexcept  // NOLINT(google-explicit-constructor)
      : object_(const_cast<void*>(static_cast<const void*>(&callable))),
        function_([](void* object, const MessageContext& context, fmt::string_view format,
                     fmt::format_args args) { (*static_cast<F*>(object))(context, format, args); }) {}

  void operator()(const MessageContext& context, fmt::string_view format, fmt::format_args args) const {
    if (function_ != nullptr) function_(object_, context, format, args);
  }

 private:
  void* object_ = nullptr;
  Function function_ = nullptr;
};

// The complete message of the error that stopped a run under FailAction::Fail.
class SerializationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends the complete serialization message to the buffer. The element's document path is the
// percent-decoded path of its URL ("<source>" when empty); its line and column are those of its source
// or of its nearest owner with source (1:1 without any). Reads the element's identifier through
// Element::element_id, which stores one on an element that has none.
fmt::memory_buffer& format_serialization_message(fmt::memory_buffer& out, const MessageContext& context,
                                                 fmt::string_view format, fmt::format_args args);
std::string serialization_message(const MessageContext& context, fmt::string_view format,
                                  fmt::format_args args);
// The message and a new line on the stream; without a stream, standard error for errors and warnings and
// standard output for the rest.
void print_serialization_message(std::FILE* stream, const MessageContext& context, fmt::string_view format,
                                 fmt::format_args args);
void print_serialization_message(const MessageContext& context, fmt::string_view format,
                                 fmt::format_args args);

// A location text formatted only when the message is rendered.
struct FormattedText {
  fmt::string_view format;
  fmt::format_args args;
};

// What a deserialization message refers to: a source segment, a text, a formatted text or an element,
// with the message's severity.
struct DeserializationMessageContext {
  std::variant<DocumentSegment, std::string_view, FormattedText, const Element*> location;
  std::uint8_t severity = 1;
};

fmt::memory_buffer& write_deserialization_message(fmt::memory_buffer& out,
                                                  const DeserializationMessageContext& context,
                                                  fmt::string_view format, fmt::format_args args);
void print_deserialization_message(std::FILE* stream, const DeserializationMessageContext& context,
                                   fmt::string_view format, fmt::format_args args);
void print_deserialization_message(const DeserializationMessageContext& context, fmt::string_view format,
                                   fmt::format_args args);

}  // namespace norvex::sysml::serde
