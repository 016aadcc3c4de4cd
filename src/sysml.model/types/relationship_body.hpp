#pragma once
// The body of a relationship: the elements it owns between the braces after its declaration, beside
// any end element it owns. Memberships, imports, type relationships and dependencies have one. An
// attached element is owned by the relationship (its parent and owner); an annotating element enters
// wrapped in an owned Annotation, which owns it. Removing an element detaches it and releases it in
// its document, unless it is extracted: then it survives without an owner for the caller to keep (an
// extracted annotation entry gives up only its annotating element; the annotation is released).

#include <cstddef>
#include <optional>

#include "sysml.model/containers.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

class Relationship;
class Annotation;

// The metaclasses a body admits.
struct RelationshipChildren {
  // Namespaces, dependencies and the specialization-like relationships.
  static bool check_element_type_is_valid(Types type) noexcept;
  // Comments, documentation, textual representations and metadata.
  static bool check_annotating_element_type_is_valid(Types type) noexcept;
};

// An annotation entry: the annotation and the annotating element it owns.
struct AnnotationEntry {
  Annotation* annotation;
  Element* annotating_element;
};

class RelationshipBody {
 public:
  using size_type = NodeRefVector<Element>::size_type;

  RelationshipBody(Relationship& relationship, NodeRefVector<Element>& body) noexcept
      : relationship_{&relationship}, body_{&body} {}

  Relationship& relationship() const noexcept { return *relationship_; }
  const NodeRefVector<Element>& elements() const noexcept { return *body_; }
  size_type size() const noexcept { return body_->size(); }
  bool empty() const noexcept { return body_->size() == 0; }
  // The entry at the index; a contract failure when the index is not below the size.
  TypedRef<Element> operator[](size_type index) const;
  std::optional<TypedRef<Element>> at(size_type index) const noexcept;

  // Constructs an element of the kind in the relationship's document and attaches it.
  TypedRef<Element> create_owned_related_element(Types kind) const;
  // The same, refusing (a contract failure) a kind that a body does not admit.
  TypedRef<Element> create_owned_related_element_checked(Types kind) const;
  TypedRef<Element> add_owned_related_element(Element& element) const;
  TypedRef<Element> add_owned_related_element_checked(Element& element) const;
  // Makes the relationship own the element without entering it in the body.
  void adopt_end(Element& element) const;

  // Constructs an annotating element of the kind and an Annotation that owns it, and attaches the
  // annotation.
  AnnotationEntry create_owned_annotation(Types kind) const;
  AnnotationEntry create_owned_annotation_checked(Types kind) const;
  // Constructs only the Annotation, which takes ownership of the given annotating element.
  AnnotationEntry create_owned_annotation(Element& annotating_element) const;
  // Attaches an existing annotation and makes it own the annotating element.
  AnnotationEntry add_owned_annotation(Annotation& annotation, Element& annotating_element) const;

  // Detach and remove one entry; null when the index is out of range or the element is not there.
  Element* remove_owned_related_element_at(size_type index, bool extract = false) const;
  Element* remove_owned_related_element(Element& element, bool extract = false) const;
  // Detaches and releases every element in order, then empties the body (keeping its storage).
  void clear_owned_related_elements() const;

 private:
  TypedRef<Element> attach(Element& element) const;
  void detach(Element& element, bool extract) const;
  AnnotationEntry attach_annotation(Annotation& annotation, Element& annotating_element) const;

  Relationship* relationship_;
  NodeRefVector<Element>* body_;
};

// The body of a relationship, when its metaclass has one.
std::optional<RelationshipBody> body_of(Relationship& relationship) noexcept;

}  // namespace norvex::sysml
