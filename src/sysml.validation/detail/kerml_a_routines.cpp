#include "sysml.validation/detail/kerml_a_routines.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.stdlib/implicit_specializations.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml::detail {
namespace {

// The associations and connectors whose concrete elements carry related elements of their own.
constexpr KindMask association_or_connector = connector_kinds.with(
    {Types::Association, Types::AssociationStructure, Types::Interaction, Types::ConnectionDefinition,
     Types::AllocationDefinition, Types::InterfaceDefinition, Types::FlowDefinition});

constexpr KindMask connector_form{Types::Connector, Types::Flow, Types::Succession, Types::SuccessionFlow,
                                  Types::BindingConnector};
constexpr KindMask usage_form{
    Types::ConnectionUsage,  Types::InterfaceUsage,          Types::FlowUsage,
    Types::AllocationUsage,  Types::BindingConnectorAsUsage, Types::SuccessionFlowUsage,
    Types::SuccessionAsUsage};

std::size_t related_feature_count_of(const Type& type) {
  if (connector_form.admits(type.type_id()))
    return related_feature_count_raw(static_cast<const Connector&>(type));
  if (usage_form.admits(type.type_id()))
    return related_feature_count(static_cast<const ConnectorAsUsage&>(type));
  return 0;
}

constexpr std::array<std::string_view, 2> binary_link_path{"Links", "BinaryLink"};

}  // namespace

DiagnosticRelatedInformation note(const Element& element, DocumentSegment segment, std::string message,
                                  std::uint8_t depth) {
  const BasicDocument& document = element.document_ref();
  return DiagnosticRelatedInformation{
      .uri = document.url(), .segment = segment, .message = std::move(message), .depth = depth};
}

DiagnosticRelatedInformation note_on(const Element& element, std::string message, std::uint8_t depth) {
  return note(element, DocumentSegment::from_node(element), std::move(message), depth);
}

std::size_t implicit_supertype_index(std::span<const std::string_view> path) noexcept {
  const auto names = stdlib::implicit_supertype_qualified_names();
  return static_cast<std::size_t>(
      std::ranges::find_if(names, [&](const auto& name) { return std::ranges::equal(name, path); }) -
      names.begin());
}

const Type* cached_implicit_supertype(ValidationContext<SysMLTraits> context, std::size_t index) {
  const stdlib::Cached* cache = context.data().cache;
  if (cache == nullptr) return nullptr;
  const auto supertypes = cache->implicit_supertypes();
  return index < supertypes.size() ? supertypes[index].get() : nullptr;
}

void check_binary_specialization(const Type& type, ValidationContext<SysMLTraits> context,
                                 const Message<0>& message, bool fewer_allowed) {
  std::size_t ends = 0;
  std::vector<DiagnosticRelatedInformation> notes;
  const Visitable<FeatureMembership, Feature, filters::IsEnd> owned_ends{
      member_ranges::owned_end_feature(type)};
  owned_ends.visit([&](const RelatedElement<FeatureMembership, Feature>& end) {
    if (ends++ >= 2) {
      notes.push_back(note_on(
          *end.element, std::string(messages::check_binary_specialization::extraneous_end_here.text())));
    }
  });
  if (notes.empty() && (fewer_allowed || ends >= 2)) return;
  DiagnosticArgs args = args_on(type);
  args.related_information = std::move(notes);
  context.report(std::move(args), message);
}

void check_binary_link_specialization(const Type& type, ValidationContext<SysMLTraits> context,
                                      const Message<0>& message) {
  if (is_binary(type)) return;
  static const std::size_t binary_link_index = implicit_supertype_index(binary_link_path);
  const Type* binary_link = cached_implicit_supertype(context, binary_link_index);
  const bool specializes =
      binary_link != nullptr ? type.specializes(*binary_link) : type.specializes(std::span(binary_link_path));
  if (!specializes) return;
  check_binary_specialization(type, context, message, true);
}

bool has_two_related_elements(const Type& type) {
  std::size_t count = related_feature_count_of(type);
  if (count >= 2) return true;
  const auto& children = type.children();
  const auto kinds = children.related_element_types();
  const auto members = children.related_elements();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (members[i] == nullptr || !is_subtype_of(kinds[i], Types::Feature)) continue;
    const auto* feature = members[i]->try_cast<Feature>();
    if (feature == nullptr || !feature->is_end()) continue;
    if (++count >= 2) return true;
  }
  return false;
}

void check_related_types(const Type& type, ValidationContext<SysMLTraits> context,
                         const Message<0>& message) {
  if (is_abstract(type) || has_two_related_elements(type)) return;
  auto walk = type.heritage_stream(true);
  while (auto entry = walk.pop()) {
    const Type* general = entry->general;
    if (general == nullptr) continue;
    if (has_two_related_elements(*general)) return;
    if (association_or_connector.admits(general->type_id()) && !is_abstract(*general)) return;
  }
  context.report(args_on(type), message);
}

RedefinedFeatures collect_redefined_features(const Feature& feature) {
  RedefinedFeatures result;
  const Feature* reading = &feature;
  for (std::size_t next = 0;;) {
    const auto& heritage = reading->heritage_container();
    const auto kinds = heritage.relationship_types();
    const auto generals = heritage.related_elements();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] != Types::Redefinition || generals[i] == nullptr) continue;
      const auto* redefined = generals[i]->try_cast<Feature>();
      // A redefinition of something other than a feature can only come from a malformed model file.
      if (redefined == nullptr) continue;
      if (std::ranges::find(result, redefined) == result.end()) result.push_back(redefined);
    }
    if (next == result.size()) break;
    reading = result[next++];
  }
  return result;
}

}  // namespace norvex::sysml::detail
