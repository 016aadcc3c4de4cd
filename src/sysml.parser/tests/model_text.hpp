#pragma once
// Text forms of a built model for the builder's tests: the properties that the S-expression dump leaves
// out (flags that differ from a new element's, visibility, direction, kinds, operators, literal values,
// note and comment texts), the notes attached to elements and references, and a compact form of
// diagnostics. Each is deterministic, one line per element or diagnostic, in the dump's pre-order.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/operator_names.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.parser/document_builder.hpp"

namespace norvex::sysml::testing {

// The elements below the root in the order of the dump.
inline std::vector<const Element*> preorder(const Element& root) {
  std::vector<const Element*> out;
  std::vector<const Element*> stack{&root};
  while (!stack.empty()) {
    const Element* element = stack.back();
    stack.pop_back();
    out.push_back(element);
    std::vector<const Element*> children;
    for_each_child(*element, [&](Types, Element* child) {
      children.push_back(child);
      return VisitAction::Continue;
    });
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

inline std::string label(const Element& element) {
  std::string out(type_name(element.type_id()));
  if (auto name = element.name()) fmt::format_to(std::back_inserter(out), " {}", name->view());
  return out;
}

struct FlagFact {
  Types owner;
  FlagField field;
  std::string_view label;
};

inline const std::vector<FlagFact>& flag_facts() {
  static const std::vector<FlagFact> facts{
      {Types::Type, flags::abstract, "abstract"},
      {Types::Type, flags::sufficient, "sufficient"},
      {Types::Feature, flags::composite, "composite"},
      {Types::Feature, flags::ordered, "ordered"},
      {Types::Feature, flags::nonunique, "nonunique"},
      {Types::Feature, flags::portion, "portion"},
      {Types::Feature, flags::constant, "constant"},
      {Types::Feature, flags::variable, "variable"},
      {Types::Feature, flags::derived, "derived"},
      {Types::Feature, flags::end, "end"},
      {Types::Feature, flags::variant, "variant"},
      {Types::OccurrenceDefinition, flags::individual, "individual"},
      {Types::OccurrenceUsage, flags::individual, "individual"},
      {Types::Import, flags::import_all, "all"},
      {Types::Import, flags::import_recursive, "recursive"},
      {Types::StateDefinition, flags::parallel, "parallel"},
      {Types::StateUsage, flags::parallel, "parallel"},
      {Types::Definition, flags::variation, "variation"},
      {Types::Usage, flags::variation, "variation"},
      {Types::Invariant, flags::negated, "negated"},
      {Types::AssertConstraintUsage, flags::negated, "negated"},
      {Types::SatisfyRequirementUsage, flags::negated, "negated"},
      {Types::LibraryPackage, flags::standard, "standard"},
      {Types::Membership, flags::initial_node, "initial"},
      {Types::FeatureValue, flags::feature_value_initial, "initial"},
      {Types::FeatureValue, flags::feature_value_default, "default"},
  };
  return facts;
}

inline std::vector<std::string> facts_of(const Element& element) {
  std::vector<std::string> facts;
  const auto defaults = construction_flags_of(element.type_id());
  for (const FlagFact& fact : flag_facts()) {
    if (!element.is(fact.owner)) continue;
    const bool value = element.flag(fact.field);
    const bool initial = (defaults[fact.field.byte] & fact.field.mask()) != 0;
    if (value != initial)
      facts.emplace_back(value ? std::string(fact.label) : fmt::format("not-{}", fact.label));
  }
  const auto visibility_default =
      (defaults[flags::visibility.byte] & flags::visibility.mask()) >> flags::visibility.shift;
  if (auto* relationship = element.try_cast<Relationship>();
      relationship != nullptr && element.field(flags::visibility) != visibility_default) {
    static constexpr std::string_view names[]{"private", "protected", "public"};
    facts.push_back(fmt::format("visibility={}", names[static_cast<int>(relationship->visibility())]));
  }
  if (auto* feature = element.try_cast<Feature>()) {
    static constexpr std::string_view names[]{"in", "inout", "out"};
    if (auto direction = feature->explicit_direction())
      facts.push_back(fmt::format("direction={}", names[static_cast<int>(*direction)]));
  }
  if (element.is(Types::OccurrenceUsage)) {
    if (auto kind = portion_kind(element))
      facts.push_back(fmt::format("portion={}", *kind == PortionKind::timeslice ? "timeslice" : "snapshot"));
  }
  if (element.type_id() == Types::OperatorExpression)
    facts.push_back(fmt::format("operator={:?}",
                                operator_name(element.cast<OperatorExpression>().operator_kind()).view()));
  if (element.is(Types::RequirementConstraintMembership))
    facts.push_back(element.field(flags::membership_kind) == 0 ? "assumption" : "requirement");
  if (element.is(Types::StateSubactionMembership)) {
    static constexpr std::string_view names[]{"entry", "do", "exit", "?"};
    facts.push_back(fmt::format("kind={}", names[element.field(flags::membership_kind)]));
  }
  if (element.is(Types::TransitionFeatureMembership)) {
    static constexpr std::string_view names[]{"trigger", "guard", "effect", "?"};
    facts.push_back(fmt::format("kind={}", names[element.field(flags::membership_kind)]));
  }
  if (element.is(Types::TriggerInvocationExpression)) {
    static constexpr std::string_view names[]{"when", "at", "after", "?"};
    facts.push_back(fmt::format("kind={}", names[element.field(flags::trigger_kind)]));
  }
  if (auto* literal = element.try_cast<LiteralString>())
    facts.push_back(fmt::format("value={:?}", literal->value()));
  if (auto* literal = element.try_cast<LiteralInteger>())
    facts.push_back(fmt::format("value={}", literal->value()));
  if (auto* literal = element.try_cast<LiteralRational>())
    facts.push_back(fmt::format("value={}", literal->value()));
  if (auto* literal = element.try_cast<LiteralBoolean>())
    facts.push_back(fmt::format("value={}", literal->value()));
  if (auto* comment = element.try_cast<Comment>()) {
    if (auto locale = comment->locale()) facts.push_back(fmt::format("locale={:?}", *locale));
    facts.push_back(fmt::format("body={:?}", comment->body()));
  }
  if (auto* representation = element.try_cast<TextualRepresentation>()) {
    facts.push_back(fmt::format("language={:?}", representation->language().view()));
    facts.push_back(fmt::format("body={:?}", representation->body()));
  }
  return facts;
}

// One line per element that has facts: its position in the pre-order, its label and its facts.
inline std::string facts(const Element& root) {
  std::string out;
  const auto elements = preorder(root);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto list = facts_of(*elements[i]);
    if (list.empty()) continue;
    fmt::format_to(std::back_inserter(out), "{} {}: {}\n", i, label(*elements[i]), fmt::join(list, " "));
  }
  return out;
}

inline std::string note_line(const AstComment& note) {
  std::string out = fmt::format("{}", note.position);
  if (!note.name.empty()) fmt::format_to(std::back_inserter(out), " {}", note.name.view());
  fmt::format_to(std::back_inserter(out), " {:?}", std::string_view(note.text));
  return out;
}

// The notes of every element (by pre-order position) and of every reference (by index).
inline std::string notes(const SysMLDocument& document) {
  std::string out;
  const auto elements = preorder(*document.root());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    for (const AstComment& note : static_cast<const BasicAstNode*>(elements[i])->comments())
      fmt::format_to(std::back_inserter(out), "{} {}: {}\n", i, label(*elements[i]), note_line(note));
  }
  const ParseResult* result = document.parse_result();
  for (std::size_t i = 0; result != nullptr && i < result->references.size(); ++i) {
    for (const AstComment& note : norvex::detail::comments_of(result->references[i].comments))
      fmt::format_to(std::back_inserter(out), "Reference#{}: {}\n", i, note_line(note));
  }
  return out;
}

// "line:column severity code: message", positions one-based.
inline std::string diagnostics_text(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    fmt::format_to(std::back_inserter(out), "{}:{} {} {}: {}\n", d.segment.range.start.line + 1,
                   d.segment.range.start.character + 1,
                   d.severity == DiagnosticSeverity::error ? "error" : "warning",
                   d.code ? code_text(*d.code) : "-", d.message);
  }
  return out;
}

// A document built from text, with the diagnostics of its build.
struct Built {
  basic_shared_document_t handle;
  std::vector<Diagnostic> diagnostics;

  SysMLDocument& document() const { return static_cast<SysMLDocument&>(*handle.unsafe_get()); }
  const Element& root() const { return *document().root(); }
};

inline Built build_text(std::string_view text, bool kerml = false, bool notes = false) {
  DiagnosticList list;
  auto handle = create_document(text, kerml, false, BuildOptions{list.reporter(), notes});
  return Built{std::move(handle), std::move(list.diagnostics())};
}

}  // namespace norvex::sysml::testing
