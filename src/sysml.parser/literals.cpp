#include "sysml.parser/literals.hpp"

#include <string_view>

namespace norvex::sysml {

namespace {

template <class T, class Parse>
T read_literal(SourceFileBuilder& builder, const CstNode& node, std::string_view type_name, Parse parse) {
  const std::string_view text = builder.node_text(node);
  const ParsedValue<T> parsed = parse(text);
  if (!parsed) {
    DiagnosticArgs args{DocumentSegment::from_cst(node), DiagnosticCode(std::string_view("parsing-error")),
                        DiagnosticSeverity::error};
    builder.report(args, "Failed to parse {:?} as {}: {}", text, type_name, parsed.error());
    return T{};
  }
  if (parsed->truncated) {
    DiagnosticArgs args{DocumentSegment::from_cst(node),
                        DiagnosticCode(std::string_view("truncation-warning")), DiagnosticSeverity::warning};
    builder.report(args, "{:?} does not fit into {}, value is truncated to {}", text, type_name,
                   parsed->value);
  }
  return parsed->value;
}

}  // namespace

std::uint64_t parse_as_u64(SourceFileBuilder& builder, const CstNode& node) {
  return read_literal<std::uint64_t>(builder, node, "64bit unsigned integer",
                                     [](std::string_view text) { return norvex::parse_as_u64(text); });
}

std::int64_t parse_as_i64(SourceFileBuilder& builder, const CstNode& node) {
  return read_literal<std::int64_t>(builder, node, "64bit integer",
                                    [](std::string_view text) { return norvex::parse_as_i64(text); });
}

double parse_as_double(SourceFileBuilder& builder, const CstNode& node, std::chars_format format) {
  return read_literal<double>(builder, node, "double", [format](std::string_view text) {
    return norvex::parse_as_double(text, format);
  });
}

bool parse_as_bool(SourceFileBuilder& builder, const CstNode& node, BooleanCase letter_case) {
  const std::string_view text = builder.node_text(node);
  const ParsedValue<bool> parsed = norvex::parse_as_bool(text, letter_case);
  if (!parsed) {
    DiagnosticArgs args{DocumentSegment::from_cst(node), DiagnosticCode(std::string_view("parsing-error")),
                        DiagnosticSeverity::error};
    builder.report(args, "Failed to parse {:?} as boolean: {}", text, parsed.error());
    return false;
  }
  return parsed->value;
}

}  // namespace norvex::sysml
