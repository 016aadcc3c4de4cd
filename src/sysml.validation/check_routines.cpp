#include "sysml.validation/check_routines.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/class/membership.hpp"
#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml::detail {

DiagnosticArgs args_on(const Element& element) {
  DiagnosticArgs args;
  args.segment = NodeSegmentSource{&element};
  return args;
}
namespace {

const Element& named_element(const Element& element) {
  if (element.is(Types::OwningMembership)) {
    if (const Element* member = static_cast<const Membership&>(element).owned_member_element())
      return *member;
  }
  return element;
}

// A note on the whole element, in its own document.
DiagnosticRelatedInformation note_at(const Element& element, std::string message) {
  const BasicDocument& document = element.document_ref();
  return DiagnosticRelatedInformation{.uri = document.url(),
                                      .segment = DocumentSegment::from_node(element),
                                      .message = std::move(message),
                                      .depth = 0,
                                      .document = &document};
}

}  // namespace

DiagnosticArgs args_at(const Element& element) {
  DiagnosticArgs args;
  args.segment = NodeSegmentSource{&element};
  return args;
}

DocumentSegment name_segment(const Element& element, std::optional<std::string_view> name) {
  const Element& named = named_element(element);
  const std::optional<StringID> declared = named.declared_name();
  const std::optional<StringID> short_name = named.declared_short_name();
  bool use_short = false;
  if (!declared.has_value() && short_name.has_value()) {
    use_short = !name.has_value() || *short_name == *name;
  } else if (name.has_value() && short_name.has_value()) {
    use_short = !(declared.has_value() && *declared == *name) && *short_name == *name;
  }
  return DocumentSegment::from_node_field(named, use_short ? "declaredShortName" : "declaredName", 0);
}

OptionalNodeRef<const Element> check_at_most_one(const GenericRelatedElements& rows,
                                                 const char* relationship_mask, const AtMostOneReport& report,
                                                 OptionalNodeRef<const Element> first) {
  const auto kinds = rows.relationship_types();
  const auto relationships = rows.relationships();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!mask_admits(relationship_mask, kinds[i])) continue;
    const Element& relationship = *relationships[i];
    if (!first.has_value()) {
      first = &relationship;
      continue;
    }
    DiagnosticArgs args = args_at(relationship);
    args.related_information.push_back(note_at(
        *first,
        fmt::format(fmt::runtime(messages::check_at_most_one::first_declared_here.text()), report.noun)));
    report.context.report(std::move(args), report.message);
  }
  return first;
}

void check_at_most_one_heritage(const Type& type, ValidationContext<SysMLTraits> context, Types relationship,
                                std::string_view noun, std::optional<StringID> code) {
  const auto& heritage = type.heritage_container();
  const auto kinds = heritage.relationship_types();
  const auto relationships = heritage.relationships();
  const Element* first = nullptr;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != relationship) continue;
    if (first == nullptr) {
      first = relationships[i];
      continue;
    }
    DiagnosticArgs args = args_at(*relationships[i]);
    if (code.has_value()) args.code = *code;
    args.related_information.push_back(note_at(
        *first, fmt::format(fmt::runtime(messages::check_at_most_one_heritage::previous_here.text()), noun)));
    context.report(std::move(args), messages::check_at_most_one_heritage::at_most_one_allowed, noun);
  }
}

void report_not_one(const NotOneRelationship& state, ValidationContext<SysMLTraits> context,
                    const Message<0>& message) {
  if (state.count != 1) return;
  NORVEX_POSTCONDITION(state.last.has_value());
  context.report(args_at(*state.last), message);
}

std::span<const Type*> most_specific_types(std::span<const Type*> types) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const Type* candidate = types[i];
    const auto specializes_candidate = [&](const Type* other) { return other->specializes(*candidate); };
    // Entries already kept sit in [0, kept); entries not yet visited in (i, size).
    const bool dropped =
        std::any_of(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(kept),
                    specializes_candidate) ||
        std::any_of(types.begin() + static_cast<std::ptrdiff_t>(i) + 1, types.end(), specializes_candidate);
    if (!dropped) types[kept++] = candidate;
  }
  return types.first(kept);
}

void check_usage_reference(const Feature& usage, ValidationContext<SysMLTraits> context,
                           const char* allowed_mask, const Message<0>& message) {
  const Relationship* subsetting = usage.owned_reference_subsetting();
  if (subsetting == nullptr) return;
  const Element* target = subsetting->target_element();
  // An unresolved reference was reported by linking already, and one that names no feature has no
  // metaclass to test here.
  if (target == nullptr || in_placeholder_document(*target) || !target->is(Types::Feature)) return;
  const Feature& referenced = static_cast<const Feature&>(*target);
  const Feature* feature_target = referenced.feature_target();
  const Types kind =
      referenced.type_id() == Types::Feature ? feature_target->type_id() : referenced.type_id();
  if (mask_admits(allowed_mask, kind)) return;
  DiagnosticArgs args;
  args.segment = NodeFieldSegmentSource{subsetting, "target", 0};
  const BasicDocument& document = feature_target->document_ref();
  args.related_information.push_back(DiagnosticRelatedInformation{
      .uri = document.url(),
      .segment = name_segment(*feature_target),
      .message = fmt::format(fmt::runtime(messages::check_usage_reference::referenced_declared_here.text()),
                             feature_target->type_id()),
      .depth = 0,
      .document = &document});
  context.report(std::move(args), message);
}

void check_owning_type(const Element& element, ValidationContext<SysMLTraits> context,
                       const char* allowed_mask, const Message<0>& message) {
  const Element* owner = element.parent_element();
  if (owner == nullptr || mask_admits(allowed_mask, owner->type_id())) return;
  context.report(args_at(element), message);
}

void check_library_specialization(const Type& type, ValidationContext<SysMLTraits> context,
                                  const char* forbidden_mask, const Message<0>& message) {
  const auto& heritage = type.heritage_container();
  const auto general_kinds = heritage.related_element_types();
  const auto relationships = heritage.relationships();
  std::vector<DiagnosticRelatedInformation> notes;
  for (std::size_t i = 0; i < general_kinds.size(); ++i) {
    if (!mask_admits(forbidden_mask, general_kinds[i])) continue;
    const Element& relationship = *relationships[i];
    if (notes.empty() && static_cast<const Relationship&>(relationship).is_implied()) return;
    notes.push_back(
        note_at(relationship,
                fmt::format(fmt::runtime(messages::check_library_specialization::specialized_here.text()),
                            general_kinds[i])));
  }
  if (notes.empty()) return;
  DiagnosticArgs args = args_at(type);
  args.related_information = std::move(notes);
  context.report(std::move(args), message);
}

TypeScratchSets type_scratch_sets() {
  thread_local TypeSet first;
  thread_local TypeSet second;
  first.clear();
  second.clear();
  return {first, second};
}

bool specializes_library_type(std::optional<bool>& memo, const Type& type, const Type* library,
                              std::span<const std::string_view> path) {
  if (!memo.has_value()) memo = library != nullptr ? type.specializes(*library) : type.specializes(path);
  return *memo;
}

bool is_library_element(const Element& element, const Element* library,
                        std::span<const std::string_view> path) {
  if (library != nullptr) return &element == library;
  return element.matches_qualified_name(path);
}

}  // namespace norvex::sysml::detail

namespace norvex::sysml::detail {

void insert_featuring_types(bool owning_if_variable, TypeSet& set, const Feature& feature) {
  if (owning_if_variable && feature.is_variable()) {
    if (const Type* owning = feature.owning_type()) set.insert(owning);
    return;
  }
  auto featuring = featuring_types_stream(feature, {});
  while (auto next = featuring.next()) {
    if (next->type != nullptr) set.insert(next->type);
  }
}

FeaturingTypesComparison compare_featuring_types(bool owning_if_variable, const Feature& first,
                                                 const Feature& second) {
  auto [a, b] = type_scratch_sets();
  insert_featuring_types(owning_if_variable, a, first);
  insert_featuring_types(owning_if_variable, b, second);
  FeaturingTypesComparison result{a.size(), b.size(), a.size() == b.size()};
  if (result.equal) {
    result.equal = std::ranges::all_of(a, [&b](const Type* type) { return b.contains(type); });
  }
  a.clear();
  b.clear();
  return result;
}

}  // namespace norvex::sysml::detail
