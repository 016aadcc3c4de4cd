#pragma once
// Relationship: the interface behind every relationship metaclass.
//
// Shape: Element's slots plus the owning related element, the source and target ends, the setter of
// the related element (owned or referenced, slot 20), the removal of the target (slot 21) and the end
// hooks. Visibility (flags::visibility, 3 = not written) and isImplied (flags::implied) live in the
// element header. `release_end` is the one way an end lets go of its element:
// an owned element is detached from the relationship and, unless kept, released to the document; a
// referenced element only loses its link.

#include <optional>
#include <utility>

#include "sysml.model/containers.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

class Type;

class Relationship : public Element {
 public:
  using Element::Element;

  // The element that owns the relationship and is one of its ends, when there is one.
  virtual Element* owning_related_element() const noexcept;
  virtual Element* source_element() const noexcept = 0;
  virtual Element* target_element() const noexcept = 0;
  // Gives the relationship its related element, owning or referencing it.
  virtual void set_related_element(Element& element, RelatedElementOptions options) = 0;
  // Lets go of the target (released unless `keep` when owned) and empties the end.
  virtual void remove_target(bool keep) = 0;
  virtual void on_end_attached(Element& element);
  virtual void on_end_detached(Element& element);

  // The stored visibility, or the metaclass default when it was never written.
  VisibilityKind visibility() const noexcept;
  bool has_visibility() const noexcept { return field(flags::visibility) != flags::visibility_unset; }
  // True when no visibility was written and the metaclass default applies.
  bool has_default_visibility() const noexcept { return !has_visibility(); }
  // Writes the visibility (none: back to the default); an expose keeps its protected visibility and
  // answers false.
  bool set_visibility(std::optional<VisibilityKind> visibility) noexcept;
  bool is_implied() const noexcept { return flag(flags::implied); }
  void set_implied(bool implied) noexcept { set_flag(flags::implied, implied); }

 protected:
  // Lets go of one end's element (see the header comment). The caller empties the end afterwards.
  void release_end(Element* element, ReferenceLink& link, bool keep);
  // Registers a reference from this relationship to `element` at the given end.
  ReferenceLink make_link(Element& element, RelationshipEnd end, NameID name);
  // Unregisters this relationship's reference to `element`.
  void unlink_element(Element& element, ReferenceLink& link);
  // Checks that the relationship itself is alive before it references anything.
  void check_alive_referent() const;
  // Makes a target end reference `element`, dropping the link the end held before.
  template <class T>
  void reference_target(OwnedNodeReference<T>& end, T& element, NameID name) {
    check_alive_referent();
    drop_link(end);
    end = {&element, make_link(element, RelationshipEnd::Target, name)};
  }
  // Drops the link of a referencing end and empties it; the element it named is left as it is.
  template <class T>
  void drop_link(OwnedNodeReference<T>& end) {
    if (end.referenced()) unlink_element(*end.node, end.link);
    end.clear();
  }
  // Answers a confirmation for a link that no end holds any more: its record is dropped again.
  void refuse_link(BasicAstNode& node, std::optional<ReferenceLink> link);
  // Applies a changed or vanished link to an end; true when the end was emptied.
  bool update_end(Element*& node, ReferenceLink& link, std::optional<ReferenceLink> incoming);
  // What the target of a relationship owned by a type names once its element vanished: the placeholder
  // of `declared`, with its link; the row of the owning type's heritage or type-relationship list that
  // mirrors this relationship changes with it, so walks never meet the old element. A relationship
  // declared on its own (owned through a membership) gets none: its emptied end stays empty, which
  // every reader answers as a missing end.
  std::optional<std::pair<Type*, ReferenceLink>> placeholder_for_vanished_target(Types declared,
                                                                                 ReferenceMetadata metadata);
};

}  // namespace norvex::sysml
