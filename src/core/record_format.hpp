#pragma once

#include <fmt/core.h>

#include <cstdint>
#include <string_view>

namespace norvex::detail {

// The qualified name of T as the compiler spells it, found at compile time.
template <class T>
struct typename_getter {
  static constexpr std::string_view get() noexcept {
    constexpr std::string_view pretty = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "T = ";
    constexpr auto begin = pretty.find(marker) + marker.size();
    constexpr auto end = pretty.find_first_of(";]", begin);
    return pretty.substr(begin, end - begin);
  }
};

// Everything after the last ':' that precedes the first '<': drops the namespaces but keeps
// template arguments with their qualifiers.
constexpr std::string_view short_type_name(std::string_view name) noexcept {
  const auto angle = name.find('<');
  const auto head = angle == std::string_view::npos ? name : name.substr(0, angle);
  const auto colon = head.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct RecordFlags {
  bool pretty = false;
  bool with_type_name = false;
  bool full_type_name = false;
};

// A record passed to its parent's field: it is written one level deeper, with each of the
// parent's flags that is set.
template <class T>
struct NestedRecord {
  const T* value;
  std::uint8_t depth;
  RecordFlags flags;
};

// Writes a record as its type name, then its fields in braces, each as ".name = value".
struct RecordFormatter {
  fmt::detail::buffer<char>& out;
  std::uint8_t depth = 0;
  bool pretty = false;
  bool with_type_name = false;
  bool full_type_name = false;

  void begin_record(std::string_view type_name);
  void end_record();

  template <class... Args>
  void field(fmt::format_string<Args...> format, std::string_view name, Args&&... args) {
    begin_field(name);
    fmt::vformat_to(fmt::appender(out), format, fmt::make_format_args(args...));
    end_field();
  }

  template <class T>
  NestedRecord<T> nested(const T& value) const noexcept {
    return {&value, static_cast<std::uint8_t>(depth + 1), {pretty, with_type_name, full_type_name}};
  }

 private:
  void begin_field(std::string_view name);
  void end_field();
  void indent(unsigned levels);
};

// Parses the record specification: an optional '#' (type name), a second '#' (full type
// name) and an optional '?' (pretty), in this order.
constexpr auto parse_record_flags(fmt::format_parse_context& ctx, RecordFlags& flags) {
  auto it = ctx.begin();
  const auto end = ctx.end();
  if (it != end && *it == '#') {
    flags.with_type_name = true;
    ++it;
    if (it != end && *it == '#') {
      flags.full_type_name = true;
      ++it;
    }
  }
  if (it != end && *it == '?') {
    flags.pretty = true;
    ++it;
  }
  if (it != end && *it != '}') {
    ctx.on_error("invalid record format specification");
  }
  return it;
}

// Base of every record's `fmt::formatter`; the derived formatter supplies
// `static void fields(RecordFormatter &, const T &)`.
template <class T>
struct RecordFormatterBase {
  RecordFlags flags;

  constexpr auto parse(fmt::format_parse_context& ctx) { return parse_record_flags(ctx, flags); }

  auto format(const T& value, fmt::format_context& ctx) const { return write(value, 0, flags, ctx); }

  auto format(const NestedRecord<T>& nested, fmt::format_context& ctx) const {
    const RecordFlags merged{nested.flags.pretty || flags.pretty,
                             nested.flags.with_type_name || flags.with_type_name,
                             nested.flags.full_type_name || flags.full_type_name};
    return write(*nested.value, nested.depth, merged, ctx);
  }

 private:
  auto write(const T& value, std::uint8_t depth, RecordFlags used, fmt::format_context& ctx) const {
    auto& buffer = fmt::detail::get_container(ctx.out());
    RecordFormatter out{buffer, depth, used.pretty, used.with_type_name, used.full_type_name};
    out.begin_record(typename_getter<T>::get());
    fmt::formatter<T>::fields(out, value);
    out.end_record();
    return ctx.out();
  }
};

// Appends `text` with every character that fmt's debug format escapes written as its escape
// sequence (without the surrounding quotes), each preceded by `extra_backslashes` more
// backslashes so that the text survives further levels of unescaping.
void write_escaped(fmt::detail::buffer<char>& out, std::string_view text);
void write_escaped(fmt::detail::buffer<char>& out, std::string_view text, std::size_t extra_backslashes);

}  // namespace norvex::detail

template <class T>
struct fmt::formatter<norvex::detail::NestedRecord<T>> : fmt::formatter<T> {};
