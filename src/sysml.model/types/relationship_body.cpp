#include "sysml.model/types/relationship_body.hpp"

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

bool RelationshipChildren::check_element_type_is_valid(Types type) noexcept {
  if (static_cast<std::size_t>(type) >= metaclass_count) return false;
  return is_subtype_of(type, Types::Namespace) || type == Types::Dependency ||
         is_subtype_of(type, Types::Specialization) || is_subtype_of(type, Types::Conjugation) ||
         type == Types::TypeFeaturing || type == Types::FeatureInverting || type == Types::Disjoining;
}

bool RelationshipChildren::check_annotating_element_type_is_valid(Types type) noexcept {
  if (static_cast<std::size_t>(type) >= metaclass_count) return false;
  return is_subtype_of(type, Types::AnnotatingElement) || type == Types::MetadataFeature ||
         type == Types::MetadataUsage;
}

TypedRef<Element> RelationshipBody::operator[](size_type index) const {
  NORVEX_PRECONDITION(index < size(), "Index {} is out of bounds for size {}", index, size());
  return {body_->types()[index], body_->elements()[index]};
}

std::optional<TypedRef<Element>> RelationshipBody::at(size_type index) const noexcept {
  if (index >= size()) return std::nullopt;
  return TypedRef<Element>{body_->types()[index], body_->elements()[index]};
}

TypedRef<Element> RelationshipBody::attach(Element& element) const {
  Relationship& r = *relationship_;
  body_->push_back(element, NodeRefVector<Element>::allocator_type(r.document_ref().memory_resource()));
  Element::take_ownership(r, element, &r);
  r.on_end_attached(element);
  return {element.type_id(), &element};
}

TypedRef<Element> RelationshipBody::create_owned_related_element(Types kind) const {
  return attach(relationship_->document_ref().construct(kind));
}

TypedRef<Element> RelationshipBody::create_owned_related_element_checked(Types type) const {
  NORVEX_PRECONDITION(RelationshipChildren::check_element_type_is_valid(type),
                      "Invalid relationship owned related element type {}", type);
  return create_owned_related_element(type);
}

TypedRef<Element> RelationshipBody::add_owned_related_element(Element& element) const {
  return attach(element);
}

TypedRef<Element> RelationshipBody::add_owned_related_element_checked(Element& element) const {
  const Types type = element.type_id();
  NORVEX_PRECONDITION(RelationshipChildren::check_element_type_is_valid(type),
                      "Invalid relationship owned related element type {}", type);
  return attach(element);
}

void RelationshipBody::adopt_end(Element& element) const {
  Element::take_ownership(*relationship_, element, relationship_);
  relationship_->on_end_attached(element);
}

AnnotationEntry RelationshipBody::attach_annotation(Annotation& annotation,
                                                    Element& annotating_element) const {
  attach(annotation);
  annotation.set_related_element(annotating_element, RelatedElementOptions::owning());
  return {&annotation, &annotating_element};
}

AnnotationEntry RelationshipBody::create_owned_annotation(Types kind) const {
  GeneratedDocument& document = relationship_->document_ref();
  Element& annotating = document.construct(kind);
  return attach_annotation(document.create<Annotation>(), annotating);
}

AnnotationEntry RelationshipBody::create_owned_annotation_checked(Types type) const {
  NORVEX_PRECONDITION(RelationshipChildren::check_annotating_element_type_is_valid(type),
                      "Invalid relationship owned annotating element type {}", type);
  return create_owned_annotation(type);
}

AnnotationEntry RelationshipBody::create_owned_annotation(Element& annotating_element) const {
  return attach_annotation(relationship_->document_ref().create<Annotation>(), annotating_element);
}

AnnotationEntry RelationshipBody::add_owned_annotation(Annotation& annotation,
                                                       Element& annotating_element) const {
  return attach_annotation(annotation, annotating_element);
}

void RelationshipBody::detach(Element& element, bool extract) const {
  Relationship& r = *relationship_;
  GeneratedDocument& document = r.document_ref();
  if (auto* annotation = element.try_cast<Annotation>();
      annotation != nullptr && annotation->annotating_end().owned()) {
    // Only the annotating element can be extracted; the annotation goes either way.
    annotation->remove_target(extract);
    detach_owned_end(*annotation, r);
    document.release_element(*annotation);
  } else {
    detach_owned_end(element, r);
    if (!extract) document.release_element(element);
  }
  r.on_end_detached(element);
}

Element* RelationshipBody::remove_owned_related_element_at(size_type index, bool extract) const {
  if (index >= size()) return nullptr;
  Element* element = body_->elements()[index];
  detach(*element, extract);
  body_->erase_at(index);
  return element;
}

Element* RelationshipBody::remove_owned_related_element(Element& element, bool extract) const {
  OptionalNodeRef<Element> removed = body_->remove_element(element);
  if (!removed) return nullptr;
  detach(element, extract);
  return &element;
}

void RelationshipBody::clear_owned_related_elements() const {
  for (Element* element : body_->elements()) detach(*element, false);
  body_->clear();
}

std::optional<RelationshipBody> body_of(Relationship& relationship) noexcept {
  if (auto* membership = relationship.try_cast<Membership>())
    return RelationshipBody{relationship, membership->owned_relationships_list()};
  if (auto* import = relationship.try_cast<Import>())
    return RelationshipBody{relationship, import->owned_relationships_list()};
  if (relationship.type_id() == Types::Dependency)
    return RelationshipBody{relationship, static_cast<Dependency&>(relationship).body()};
  if (is_subtype_of(relationship.type_id(), Types::Specialization) ||
      is_subtype_of(relationship.type_id(), Types::Conjugation) ||
      relationship.type_id() == Types::TypeFeaturing || relationship.type_id() == Types::FeatureInverting ||
      relationship.type_id() == Types::Disjoining)
    return RelationshipBody{relationship,
                            static_cast<detail::TypeRelationship&>(relationship).owned_relationships_list()};
  return std::nullopt;
}

}  // namespace norvex::sysml
