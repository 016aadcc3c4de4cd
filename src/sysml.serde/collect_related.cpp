#include "sysml.serde/collect_related.hpp"

#include <array>
#include <utility>

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml::serde {
namespace {

void collect(const HeritageRangeRef& range, Accepter& accepter, const char* mask) {
  if (range.element == nullptr) return;
  const auto* type = range.element->try_cast<Type>();
  if (type == nullptr) return;
  HeritageStream walk = heritage_stream(*type, accepter.options().include_implied);
  for (auto entry = walk.pop(); entry; entry = walk.pop()) {
    if (mask == nullptr || mask_admits(mask, entry->general_type)) accepter.append(entry->general);
  }
}

}  // namespace

std::optional<KeptTypes> kept_types_of(std::string_view attribute) noexcept {
  static constexpr std::array<std::pair<std::string_view, Types>, 16> kept{{
      {"definition", Types::Classifier},
      {"payloadType", Types::Classifier},
      {"occurrenceDefinition", Types::OccurrenceDefinition},
      {"behavior", Types::Behavior},
      {"actionDefinition", Types::Behavior},
      {"stateDefinition", Types::Behavior},
      {"itemDefinition", Types::Structure},
      {"partDefinition", Types::PartDefinition},
      {"attributeDefinition", Types::DataType},
      {"connectionDefinition", Types::AssociationStructure},
      {"allocationDefinition", Types::AllocationDefinition},
      {"interfaceDefinition", Types::InterfaceDefinition},
      {"portDefinition", Types::PortDefinition},
      {"association", Types::Association},
      {"interaction", Types::Interaction},
      {"flowDefinition", Types::Interaction},
  }};
  for (const auto& [name, general] : kept)
    if (name == attribute) return KeptTypes{general};
  return std::nullopt;
}

void collect_related_elements(const Feature& feature, FeaturingTypesOptions options, Accepter& accepter) {
  options.include_implied = accepter.options().include_implied;
  auto walk = featuring_types_stream(feature, options);
  while (auto found = walk.next()) accepter.append(found->type);
}

void collect_related_elements(const HeritageRangeRef& range, Accepter& accepter) {
  collect(range, accepter, nullptr);
}

void collect_related_elements(const HeritageRangeRef& range, Accepter& accepter, KeptTypes kept) {
  collect(range, accepter, metamodel_mask_of(kept.general));
}

}  // namespace norvex::sysml::serde
