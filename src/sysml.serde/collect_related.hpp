#pragma once
// The gatherers of the list attributes that come from lazy type walks instead of member ranges ("type",
// "featuringType", "definition", "association", ...): each appends to the accepter's scratch element list,
// in walk order, the types that its kept set admits. The caller writes the list through
// Accepter::write_reference_list and empties it.
//
// Kept sets are closures over the metamodel's generalizations, not over the model's one-parent class
// tree: "association" keeps connection and flow definitions, "interaction" and "flowDefinition" keep flow
// definitions, which the tree places below PartDefinition and ActionDefinition only.

#include "sysml.model/metaclass.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.serde/accepter.hpp"

namespace norvex::sysml::serde {

// The metaclass whose metamodel closure a collected attribute keeps.
struct KeptTypes {
  Types general;
};

// The kept set of a collected attribute by its standard name ("definition" keeps Classifier and its
// specializations); none for "type", "featuringType" and names that are not collected.
std::optional<KeptTypes> kept_types_of(std::string_view attribute) noexcept;

// Every featuring type of the feature, in walk order ("featuringType"); the walk drops implied
// relationships unless the accepter's include_implied is set.
void collect_related_elements(const Feature& feature, FeaturingTypesOptions options, Accepter& accepter);
// Every type of the heritage walk from the range's element ("type"), started with the accepter's
// include_implied; nothing when the element is null or no type.
void collect_related_elements(const HeritageRangeRef& range, Accepter& accepter);
// The same walk, keeping only the types in the metamodel closure of `kept`.
void collect_related_elements(const HeritageRangeRef& range, Accepter& accepter, KeptTypes kept);

}  // namespace norvex::sysml::serde
