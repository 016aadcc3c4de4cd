#include "sysml.model/types/annotation.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

bool is_annotating_kind(Types type) noexcept {
  return is_subtype_of(type, Types::AnnotatingElement) || is_subtype_of(type, Types::MetadataFeature) ||
         is_subtype_of(type, Types::MetadataUsage);
}

namespace {

bool annotates(const Element* element) noexcept {
  return element != nullptr && is_annotating_kind(element->type_id());
}

// The `about` rows of an annotating owner; null for an owner that keeps none.
GenericRelatedElements* about_of(Element& owner) noexcept {
  if (auto* e = owner.try_cast<AnnotatingElement>()) return &e->annotations();
  if (auto* e = owner.try_cast<MetadataFeature>()) return &e->annotations();
  if (auto* e = owner.try_cast<MetadataUsage>()) return &e->annotations();
  return nullptr;
}

}  // namespace

Element* Annotation::annotated_element() const noexcept {
  if (annotated_.node != nullptr) return annotated_.node;
  Element* owner = parent_element();
  return owner != nullptr && !annotates(owner) ? owner : nullptr;
}

Element* Annotation::owning_annotated_element() const noexcept {
  if (annotated_.node != nullptr) return nullptr;
  return parent_element();
}

Element* Annotation::annotating_element() const noexcept {
  if (annotating_.node != nullptr) return annotating_.node;
  Element* owner = parent_element();
  return annotates(owner) ? owner : nullptr;
}

Element* Annotation::owning_annotating_element() const noexcept {
  Element* owner = parent_element();
  return annotates(owner) ? owner : nullptr;
}

bool Annotation::try_set_annotated_element(Element& element, NameID name) {
  // An annotation not yet attached to any owner takes the reference too, so that readers may set the
  // ends before the owner; an owner that is the annotated element refuses it.
  Element* owner = parent_element();
  if (owner != nullptr && !annotates(owner)) return false;
  release_end(annotated_.node, annotated_.link, false);
  annotated_.clear();
  check_alive_referent();
  annotated_ = {&element, make_link(element, RelationshipEnd::Target, name)};
  return true;
}

void Annotation::set_owned_annotating_element(Element& element) {
  Element::take_ownership(*this, element);
  annotating_ = {&element, ReferenceLink::none()};
}

void Annotation::set_related_element(Element& element, RelatedElementOptions options) {
  if (options.owned() && annotates(&element)) {
    set_owned_annotating_element(element);
    return;
  }
  (void)try_set_annotated_element(element, options.name);
}

void Annotation::remove_target(bool keep) {
  Element* owner = parent_element();
  if (annotates(owner) || (owner == nullptr && annotated_.node != nullptr)) {
    release_end(annotated_.node, annotated_.link, keep);
    annotated_.clear();
    return;
  }
  if (annotating_.node != nullptr) {
    release_end(annotating_.node, annotating_.link, keep);
    annotating_.clear();
  }
}

void Annotation::do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                          std::optional<ReferenceLink> link) {
  if (annotated_.node != &target) return refuse_link(target, link);
  if (!update_end(annotated_.node, annotated_.link, link)) return;
  // The annotated element is gone: point the annotation (and its row in the owner's about list) at the
  // placeholder, keeping the name id so that the name can be resolved again.
  NodeRef<Element> placeholder = placeholder_element_reference();
  Element* owner = parent_element();
  if (owner != nullptr) {
    if (GenericRelatedElements* about = about_of(*owner)) {
      if (auto row = about->find_relationship(*this)) {
        about->column<1>()[*row] = placeholder->type_id();
        about->column<3>()[*row] = placeholder.get();
      }
    }
  }
  (void)try_set_annotated_element(*placeholder, name_of(metadata));
}

VisitAction Annotation::visit_owned_a(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction Annotation::visit_owned_b(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction Annotation::visit_owned_c(ChildrenVisitor& visitor) const { return visitor.action; }

VisitAction Annotation::visit_all_owned(ChildrenVisitor& visitor) const {
  if (annotating_.owned()) return visit_one(visitor, annotating_.node);
  return visitor.action;
}

void Annotation::reset() {
  drop_link(annotated_);
  annotating_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml
