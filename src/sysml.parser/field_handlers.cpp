// The field handlers of the model builder that write scalar properties: declared names, note bodies,
// string literals and their three uses, literal numbers and booleans, visibility (with the rule for
// exposes and filter packages), and the six keyword enumerations.

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.parser/keywords.hpp"
#include "sysml.parser/literals.hpp"
#include "sysml.parser/model_builder.hpp"
#include "sysml.parser/util/comment_lines.hpp"
#include "sysml.parser/util/strings.hpp"

namespace norvex::sysml {

namespace {

DiagnosticArgs internal_error(const CstNode& node) {
  return DiagnosticArgs{DocumentSegment::from_cst(node), DiagnosticCode(std::string_view("internal-error")),
                        DiagnosticSeverity::error};
}

// The body text of a note: its lines joined, trailing whitespace dropped, and leading whitespace too
// when it is a single line.
std::string_view note_body(fmt::memory_buffer& lines, std::string_view text) {
  join_comment_lines(lines, text, comment_body_settings);
  std::string_view body = trim_trailing_comment_whitespace(std::string_view(lines.data(), lines.size()));
  if (body.find('\n') == std::string_view::npos) body = trim_comment_whitespace(body);
  return body;
}

template <class Enumeration>
std::optional<Enumeration> as_enumerator(std::optional<std::uint8_t> value) {
  return value ? std::optional<Enumeration>(static_cast<Enumeration>(*value)) : std::nullopt;
}

}  // namespace

void ModelBuilder::report_unsupported_field(std::string_view label, Types kind, const CstNode& child) {
  DiagnosticArgs args = internal_error(child);
  report(args, "I don't know how to parse field '{}' for {}", label, type_name(kind));
}

Element* ModelBuilder::read_declared_name(Element& element, const CstNode& child) {
  element.set_declared_name(parse_as_identifier(node_text(child), escape_reporter(), child.start_byte()));
  return nullptr;
}

Element* ModelBuilder::read_declared_short_name(Element& element, const CstNode& child) {
  element.set_declared_short_name(
      parse_as_identifier(node_text(child), escape_reporter(), child.start_byte()));
  return nullptr;
}

Element* ModelBuilder::read_comment_body(Element& element, const CstNode& child) {
  fmt::memory_buffer lines;
  element.cast<Comment>().set_body(note_body(lines, node_text(child)));
  return nullptr;
}

Element* ModelBuilder::read_representation_body(Element& element, const CstNode& child) {
  fmt::memory_buffer lines;
  element.cast<TextualRepresentation>().set_body(note_body(lines, node_text(child)));
  return nullptr;
}

fmt::memory_buffer ModelBuilder::read_string_literal(const CstNode& child) {
  std::string_view text = node_text(child);
  std::size_t start = child.start_byte();
  if (text.starts_with('"')) {
    const bool closed = text.size() > 1 && text.ends_with('"');
    text.remove_prefix(1);
    ++start;
    if (closed) text.remove_suffix(1);
  } else if (text.ends_with('"')) {
    text.remove_suffix(1);
  }
  fmt::memory_buffer value;
  unescape_to(value, text, escape_reporter(), start);
  return value;
}

Element* ModelBuilder::read_language(Element& element, const CstNode& child) {
  const fmt::memory_buffer value = read_string_literal(child);
  element.cast<TextualRepresentation>().set_language(StringID(std::string_view(value.data(), value.size())));
  return nullptr;
}

Element* ModelBuilder::read_locale(Element& element, const CstNode& child) {
  const fmt::memory_buffer value = read_string_literal(child);
  element.cast<Comment>().set_locale(std::string_view(value.data(), value.size()));
  return nullptr;
}

Element* ModelBuilder::read_literal_string_value(Element& element, const CstNode& child) {
  const fmt::memory_buffer value = read_string_literal(child);
  element.cast<LiteralString>().set_value(std::string_view(value.data(), value.size()));
  return nullptr;
}

Element* ModelBuilder::read_literal_rational(Element& element, const CstNode& child) {
  element.cast<LiteralRational>().set_value(parse_as_double(*this, child));
  return nullptr;
}

Element* ModelBuilder::read_literal_integer(Element& element, const CstNode& child) {
  element.cast<LiteralInteger>().set_value(parse_as_u64(*this, child));
  return nullptr;
}

Element* ModelBuilder::read_literal_boolean(Element& element, const CstNode& child) {
  element.cast<LiteralBoolean>().set_value(parse_as_bool(*this, child));
  return nullptr;
}

std::optional<std::uint8_t> ModelBuilder::read_keyword_of(const KeywordEnumeration& enumeration,
                                                          const CstNode& child, std::string_view text) {
  if (const auto value = read_keyword(enumeration, text)) return value;
  DiagnosticArgs args = internal_error(child);
  report(args, "Cannot interpret '{}' as {}", text, enumeration.type_name);
  return std::nullopt;
}

std::optional<FeatureDirectionKind> ModelBuilder::read_feature_direction(const CstNode& child,
                                                                         std::string_view text) {
  return as_enumerator<FeatureDirectionKind>(read_keyword_of(feature_direction_keywords, child, text));
}

std::optional<VisibilityKind> ModelBuilder::read_visibility_kind(const CstNode& child,
                                                                 std::string_view text) {
  return as_enumerator<VisibilityKind>(read_keyword_of(visibility_keywords, child, text));
}

std::optional<PortionKind> ModelBuilder::read_portion_kind(const CstNode& child, std::string_view text) {
  return as_enumerator<PortionKind>(read_keyword_of(portion_kind_keywords, child, text));
}

std::optional<StateSubactionKind> ModelBuilder::read_state_subaction_kind(const CstNode& child,
                                                                          std::string_view text) {
  return as_enumerator<StateSubactionKind>(read_keyword_of(state_subaction_keywords, child, text));
}

std::optional<TriggerKind> ModelBuilder::read_trigger_kind(const CstNode& child, std::string_view text) {
  return as_enumerator<TriggerKind>(read_keyword_of(trigger_keywords, child, text));
}

std::optional<ExplicitOperator> ModelBuilder::read_explicit_operator(const CstNode& child,
                                                                     std::string_view text) {
  if (const auto op = read_operator_keyword(text)) return op;
  DiagnosticArgs args = internal_error(child);
  report(args, "Cannot interpret '{}' as {}", text, explicit_operator_type_name);
  return std::nullopt;
}

Element* ModelBuilder::read_visibility(Element& element, const CstNode& child) {
  if (const auto visibility = read_visibility_kind(child, node_text(child)))
    (void)element.cast<Relationship>().set_visibility(*visibility);
  return nullptr;
}

Element* ModelBuilder::report_expose_visibility(Element& /*element*/, const CstNode& child) {
  static const StringID code("expose-visibility");
  static const StringID source("norvex");
  DiagnosticArgs args{DocumentSegment::from_cst(child), DiagnosticCode(code), DiagnosticSeverity::warning};
  args.source = source;
  report(args,
         "Unexpected visibility is ignored, Expose is implicitly `protected`. This is an error in Pilot "
         "implementation.");
  return nullptr;
}

Element* ModelBuilder::apply_filter_visibility(Element& element, const CstNode& /*child*/) {
  // The import of a filter package (the package that a filtered import owns as its target) is public.
  const Element* package = element.parent_element();
  const Element* filtered =
      package != nullptr && package->is(Types::Namespace) ? package->parent_element() : nullptr;
  if (filtered != nullptr && filtered->is(Types::NamespaceImport))
    (void)element.cast<Relationship>().set_visibility(VisibilityKind::Public);
  return nullptr;
}

Element* ModelBuilder::assign_direction(Element& element, const CstNode& child) {
  if (const auto direction = read_feature_direction(child, node_text(child)))
    element.cast<Feature>().set_direction(*direction);
  return nullptr;
}

Element* ModelBuilder::assign_operator(Element& element, const CstNode& child) {
  if (const auto op = read_explicit_operator(child, node_text(child)))
    (void)element.cast<OperatorExpression>().set_operator_kind(to_operator(*op));
  return nullptr;
}

Element* ModelBuilder::assign_portion_kind(Element& element, const CstNode& child) {
  if (const auto kind = read_portion_kind(child, node_text(child))) set_portion_kind(element, *kind);
  return nullptr;
}

Element* ModelBuilder::assign_requirement_constraint_kind(Element& element, const CstNode& child) {
  const auto keyword = child.child(0);
  if (!keyword) return nullptr;
  const auto kind = node_text(*keyword) == "assume" ? RequirementConstraintKind::assumption
                                                    : RequirementConstraintKind::requirement;
  (void)set_requirement_constraint_kind(element.cast<RequirementConstraintMembership>(), kind);
  return nullptr;
}

Element* ModelBuilder::assign_state_subaction_kind(Element& element, const CstNode& child) {
  if (const auto kind = read_state_subaction_kind(child, node_text(child)))
    set_state_subaction_kind(element.cast<StateSubactionMembership>(), *kind);
  return nullptr;
}

Element* ModelBuilder::assign_trigger_kind(Element& element, const CstNode& child) {
  if (const auto kind = read_trigger_kind(child, node_text(child)))
    set_trigger_kind(element.cast<TriggerInvocationExpression>(), *kind);
  return nullptr;
}

}  // namespace norvex::sysml
