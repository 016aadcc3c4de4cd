#pragma once
// Accessors shared by the annotating elements (comments, documentation, textual representations and
// metadata): their annotations from either side, the elements they annotate, and the definitions of
// metadata found through the heritage walk.

#include <span>
#include <vector>

namespace norvex::sysml {

class Element;
class Annotation;
class Type;
class GenericRelatedElements;
class MetadataFeature;
class MetadataUsage;

// The annotations an annotating element owns; null for an element that keeps none.
const GenericRelatedElements* annotation_container(const Element& element) noexcept;
// The parent when it is exactly an Annotation.
Annotation* owning_annotating_relationship(const Element& element) noexcept;
// The owning annotation alone when there is one, else the owned annotations.
std::vector<Element*> annotations(const Element& element);
std::span<Element* const> owned_annotating_relationships(const Element& element) noexcept;
// The annotated elements of the owned annotations (never for documentation and textual
// representations), else the owner when it is a namespace or relationship.
std::vector<Element*> annotated_elements(const Element& element);

// The first supertype that is exactly a MetadataDefinition.
Type* metadata_definition(const MetadataUsage& usage);
// The first supertype that is a Metaclass or MetadataDefinition.
Type* metadata_metaclass(const MetadataFeature& feature);

}  // namespace norvex::sysml
