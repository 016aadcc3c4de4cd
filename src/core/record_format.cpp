#include "core/record_format.hpp"

#include <fmt/format.h>

namespace norvex::detail {

void RecordFormatter::indent(unsigned levels) {
  out.push_back('\n');
  for (unsigned i = 0; i < levels; ++i) {
    out.push_back(' ');
    out.push_back(' ');
  }
}

void RecordFormatter::begin_record(std::string_view type_name) {
  if (with_type_name) {
    const auto name = full_type_name ? type_name : short_type_name(type_name);
    out.append(name.data(), name.data() + name.size());
    out.push_back(' ');
  }
  out.push_back('{');
  if (!pretty) {
    out.push_back(' ');
  }
}

void RecordFormatter::begin_field(std::string_view name) {
  if (pretty) {
    indent(depth + 1u);
  }
  out.push_back('.');
  out.append(name.data(), name.data() + name.size());
  constexpr std::string_view equals = " = ";
  out.append(equals.data(), equals.data() + equals.size());
}

void RecordFormatter::end_field() {
  out.push_back(',');
  if (!pretty) {
    out.push_back(' ');
  }
}

void RecordFormatter::end_record() {
  if (pretty) {
    indent(depth);
  }
  out.push_back('}');
}

void write_escaped(fmt::detail::buffer<char>& out, std::string_view text) { write_escaped(out, text, 0); }

void write_escaped(fmt::detail::buffer<char>& out, std::string_view text, std::size_t extra_backslashes) {
  // fmt's debug form escapes every backslash of the text, so each backslash in it starts
  // exactly one escape sequence; the extra backslashes go in front of those.
  fmt::memory_buffer quoted;
  fmt::format_to(fmt::appender(quoted), "{:?}", text);
  const std::string_view escaped(quoted.data() + 1, quoted.size() - 2);
  std::size_t i = 0;
  while (i < escaped.size()) {
    const auto next = escaped.find('\\', i);
    const auto run_end = next == std::string_view::npos ? escaped.size() : next;
    out.append(escaped.data() + i, escaped.data() + run_end);
    if (next == std::string_view::npos) {
      break;
    }
    for (std::size_t k = 0; k < extra_backslashes; ++k) {
      out.push_back('\\');
    }
    out.push_back('\\');
    out.push_back(escaped[next + 1]);
    i = next + 2;
  }
}

}  // namespace norvex::detail
