#include "sysml.serde/messages.hpp"

#include <boost/url/decode_view.hpp>
#include <boost/url/pct_string_view.hpp>

#include "fs/paths.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml::serde {
namespace {

constexpr std::string_view severity_names[] = {"error", "warning", "information", "hint"};

// The percent-decoded path of the element's document URL, "<source>" when it is empty.
void append_document_path(fmt::memory_buffer& out, const Element& element) {
  const std::string_view encoded = fs::url_path_view(element.document_ref().url());
  if (encoded.empty()) {
    out.append(std::string_view("<source>"));
    return;
  }
  const auto checked = boost::urls::make_pct_string_view(encoded);
  if (!checked) {
    out.append(encoded);
    return;
  }
  for (const char c : **checked) out.push_back(c);
}

void append_message(fmt::memory_buffer& out, fmt::string_view format, fmt::format_args args) {
  fmt::vformat_to(fmt::appender(out), format, args);
}

void print_line(std::FILE* stream, const fmt::memory_buffer& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

std::FILE* stream_for(std::uint8_t severity) { return severity < 3 ? stderr : stdout; }

}  // namespace

std::string_view severity_name(std::uint8_t severity) noexcept {
  return severity >= 1 && severity <= 4 ? severity_names[severity - 1] : std::string_view("unknown");
}

fmt::memory_buffer& format_serialization_message(fmt::memory_buffer& out, const MessageContext& context,
                                                 fmt::string_view format, fmt::format_args args) {
  const Element& element = *context.element;
  append_document_path(out, element);
  const DocumentSegment segment = DocumentSegment::from_node(element);
  fmt::format_to(fmt::appender(out), ":{}:{}: serialization {} for {}:{}: ", segment.range.start.line + 1,
                 segment.range.start.character + 1, severity_name(context.severity), element.type_id(),
                 element.element_id());
  append_message(out, format, args);
  return out;
}

std::string serialization_message(const MessageContext& context, fmt::string_view format,
                                  fmt::format_args args) {
  fmt::memory_buffer out;
  return fmt::to_string(format_serialization_message(out, context, format, args));
}

void print_serialization_message(std::FILE* stream, const MessageContext& context, fmt::string_view format,
                                 fmt::format_args args) {
  fmt::memory_buffer out;
  print_line(stream, format_serialization_message(out, context, format, args));
}

void print_serialization_message(const MessageContext& context, fmt::string_view format,
                                 fmt::format_args args) {
  print_serialization_message(stream_for(context.severity), context, format, args);
}

fmt::memory_buffer& write_deserialization_message(fmt::memory_buffer& out,
                                                  const DeserializationMessageContext& context,
                                                  fmt::string_view format, fmt::format_args args) {
  const std::string_view severity = severity_name(context.severity);
  std::visit(
      [&](const auto& location) {
        using T = std::decay_t<decltype(location)>;
        auto to = fmt::appender(out);
        if constexpr (std::is_same_v<T, DocumentSegment>) {
          fmt::format_to(to, "{}:{}: deserialization {}: ", location.range.start.line + 1,
                         location.range.start.character + 1, severity);
        } else if constexpr (std::is_same_v<T, std::string_view>) {
          fmt::format_to(to, "{}: deserialization {}: ", location, severity);
        } else if constexpr (std::is_same_v<T, FormattedText>) {
          fmt::vformat_to(to, location.format, location.args);
          fmt::format_to(to, ": deserialization {}: ", severity);
        } else {
          fmt::format_to(to, "{} ({}): deserialization {}: ", location->type_id(), location->element_id(),
                         severity);
        }
      },
      context.location);
  append_message(out, format, args);
  return out;
}

void print_deserialization_message(std::FILE* stream, const DeserializationMessageContext& context,
                                   fmt::string_view format, fmt::format_args args) {
  fmt::memory_buffer out;
  print_line(stream, write_deserialization_message(out, context, format, args));
}

void print_deserialization_message(const DeserializationMessageContext& context, fmt::string_view format,
                                   fmt::format_args args) {
  print_deserialization_message(stream_for(context.severity), context, format, args);
}

}  // namespace norvex::sysml::serde
