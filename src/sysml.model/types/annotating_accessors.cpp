#include "sysml.model/types/annotating_accessors.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

const GenericRelatedElements* annotation_container(const Element& element) noexcept {
  if (const auto* e = element.try_cast<AnnotatingElement>()) return &e->annotations();
  if (const auto* e = element.try_cast<MetadataFeature>()) return &e->annotations();
  if (const auto* e = element.try_cast<MetadataUsage>()) return &e->annotations();
  return nullptr;
}

Annotation* owning_annotating_relationship(const Element& element) noexcept {
  Element* parent = element.parent_element();
  return parent != nullptr && parent->type_id() == Types::Annotation ? static_cast<Annotation*>(parent)
                                                                     : nullptr;
}

std::span<Element* const> owned_annotating_relationships(const Element& element) noexcept {
  const GenericRelatedElements* container = annotation_container(element);
  return container != nullptr ? container->relationships() : std::span<Element* const>{};
}

std::vector<Element*> annotations(const Element& element) {
  if (Annotation* owning = owning_annotating_relationship(element)) return {owning};
  auto owned = owned_annotating_relationships(element);
  return {owned.begin(), owned.end()};
}

std::vector<Element*> annotated_elements(const Element& element) {
  const GenericRelatedElements* container = annotation_container(element);
  const Types type = element.type_id();
  if (container != nullptr && !container->empty() && type != Types::Documentation &&
      type != Types::TextualRepresentation) {
    auto annotated = container->related_elements();
    return {annotated.begin(), annotated.end()};
  }
  Element* owner = element.scoped_owner();
  if (owner != nullptr && (owner->is(Types::Namespace) || owner->is(Types::Relationship))) return {owner};
  return {};
}

Type* metadata_definition(const MetadataUsage& usage) {
  return first_supertype_where(usage, [](const Type& t) { return t.type_id() == Types::MetadataDefinition; });
}

Type* metadata_metaclass(const MetadataFeature& feature) {
  return first_supertype_where(feature, [](const Type& t) {
    return t.type_id() == Types::Metaclass || t.type_id() == Types::MetadataDefinition;
  });
}

}  // namespace norvex::sysml
