#pragma once
// Element: the root of every KerML and SysML metaclass class.
//
// Shape: BasicAstNode (parent, document, seven flag bytes, metaclass identifier, syntax node, comments)
// <- AstNode<SysMLTraits> (typed visits) <- Element (scoped owner, lazily derived element id under its
// own spin lock, the two name slots) <- the metaclass classes. Elements are made only by their
// document's pools (GeneratedDocument::construct) and die with them; a released element stays
// constructed, is marked not alive and can be revived. Ownership is established only by
// `take_ownership`. The flag bytes hold every boolean and small enumerated property of every
// metaclass, as the named fields of `flags` (generated from members.json) lay them out.

#include <array>
#include <atomic>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/ast_node.hpp"
#include "basic_parser/node_ref.hpp"
#include "core/contract.hpp"
#include "core/string_id.hpp"
#include "sysml.model/generated/flags.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {
class Element;
class GeneratedDocument;
class ChildrenVisitor;
class Relationship;
struct MemberRangeRef;
struct SysMLTraits {};
}  // namespace norvex::sysml

namespace norvex {

template <>
struct NodeTypeId<sysml::Element> {
  using type = sysml::Types;
};

template <class Traits>
class AstNode;

// The typed layer between the language-independent node and the SysML element classes.
template <>
class AstNode<sysml::SysMLTraits> : public BasicAstNode {
 public:
  using BasicAstNode::BasicAstNode;

  // Visits the children as untyped nodes, in the order of the typed visit.
  VisitAction do_visit(AstNodeVisitor<BasicAstNode>& visitor) const final;
  virtual VisitAction do_visit(AstNodeVisitor<sysml::Element>& visitor) const = 0;
};

}  // namespace norvex

namespace norvex::sysml {

using UUID = boost::uuids::uuid;

enum class SemaState : std::uint8_t { none = 0, active = 1, resolved = 2, cached = 3 };

class Element : public AstNode<SysMLTraits> {
 public:
  Element(GeneratedDocument& document, Types kind) noexcept;
  ~Element() override;

  Types type_id() const noexcept { return static_cast<Types>(raw_type_id()); }
  GeneratedDocument& document_ref() const noexcept;
  OptionalNodeRef<BasicAstNode> parent() const noexcept { return BasicAstNode::parent(); }
  Element* parent_element() const noexcept { return static_cast<Element*>(BasicAstNode::parent()); }
  Element* scoped_owner() const noexcept { return scoped_owner_; }

  bool is_alive() const noexcept { return !flag(flags::released); }
  // The seven flag bytes, read together; their fields are the named `flags` (generated/flags.hpp).
  std::array<std::uint8_t, 7> flag_bytes() const noexcept { return node_flags(); }
  std::uint8_t flag_byte(std::size_t i) const noexcept { return node_flags()[i]; }
  void set_flag_byte(std::size_t i, std::uint8_t value) noexcept { node_flags()[i] = value; }
  void set_flag_bits(std::size_t i, std::uint8_t mask, std::uint8_t value) noexcept {
    node_flags()[i] = static_cast<std::uint8_t>((node_flags()[i] & ~mask) | (value & mask));
  }
  // One field of the flag bytes (the named fields are in `flags`), read shifted down to its lowest bit.
  std::uint8_t field(FlagField f) const noexcept {
    return static_cast<std::uint8_t>((flag_byte(f.byte) & f.mask()) >> f.shift);
  }
  // Whether any bit of the field is set: the value of a one-bit field.
  bool flag(FlagField f) const noexcept { return (flag_byte(f.byte) & f.mask()) != 0; }
  // Writes the field alone; the other bits of its byte keep their values.
  void set_field(FlagField f, std::uint8_t value) noexcept {
    set_flag_bits(f.byte, f.mask(), static_cast<std::uint8_t>(value << f.shift));
  }
  void set_flag(FlagField f, bool value) noexcept { set_field(f, value ? 1 : 0); }

  SemaState sema_state() const noexcept { return static_cast<SemaState>(field(flags::sema_state)); }
  void set_sema_state(SemaState s) noexcept { set_field(flags::sema_state, static_cast<std::uint8_t>(s)); }
  // True in the states resolved and cached, which include the implied relationships.
  bool is_implied_included() const noexcept { return sema_state() >= SemaState::resolved; }

  // The stored identifier; nil while none was assigned.
  UUID stored_element_id() const noexcept;
  // The identifier, computed once by `derive` when none is stored. Racing readers agree on the first
  // stored value; `derive` runs outside the spin lock.
  template <class Derive>
  UUID element_id(Derive&& derive) const {
    UUID current = stored_element_id();
    if (!current.is_nil()) return current;
    UUID computed = derive(*this);
    return store_element_id_if_nil(computed);
  }
  // The identifier, derived from the element's document and path and stored when none is stored.
  UUID element_id() const;
  void set_element_id(const UUID& id) noexcept;
  std::vector<std::string> alias_ids() const { return {}; }

  std::optional<StringID> declared_name() const;
  std::optional<StringID> declared_short_name() const;
  std::optional<StringID> name() const;
  std::optional<StringID> short_name() const;
  void set_declared_name(std::optional<StringID> value);
  void set_declared_short_name(std::optional<StringID> value);
  void set_name(std::optional<StringID> value);
  void set_short_name(std::optional<StringID> value);
  // Stores a declared name (or short name) without the rename steps: no member-name index update and
  // no name-changed hook. For names derived from another element's, such as a port's conjugate.
  void store_declared_name_quietly(bool is_name, StringID value);
  // The raw slots: the empty text when nothing is stored.
  const StringID& name_slot() const noexcept { return declared_name_; }
  const StringID& short_name_slot() const noexcept { return declared_short_name_; }

  // Whether the segments name this namespace and its enclosing namespaces up to the document root.
  bool matches_qualified_name(std::span<const StringID> segments) const;
  bool matches_qualified_name(std::span<const std::string_view> segments) const;
  bool matches_qualified_name(std::span<const std::string> segments) const;

  OptionalNodeRef<Relationship> owning_relationship() const noexcept;
  OptionalNodeRef<Relationship> owning_membership() const noexcept;
  OptionalNodeRef<Element> owner() const noexcept;
  bool is_library_element() const noexcept;

  // Makes `parent` own `child`: checks that the parent is alive, that the child is not owned by another
  // parent and that both share a document, revives a released child, runs the parent and scoped-owner
  // hooks. `owner` replaces the computed scoped owner.
  static void take_ownership(Element& parent, Element& child, OptionalNodeRef<Element> owner = {});

  // Gives a released element back its construction state (not alive, names empty, no scoped owner).
  void reset() override;
  // Clears the released mark and the stored identifier: the element is alive and unattached again.
  void mark_alive() noexcept;

  VisitAction do_visit(AstNodeVisitor<Element>& visitor) const final;
  using AstNode<SysMLTraits>::do_visit;

  virtual void on_parent_changed(OptionalNodeRef<BasicAstNode> old_parent,
                                 OptionalNodeRef<BasicAstNode> new_parent);
  virtual void on_scoped_owner_changed(OptionalNodeRef<BasicAstNode> old_parent,
                                       OptionalNodeRef<BasicAstNode> new_parent,
                                       OptionalNodeRef<Element> old_owner,
                                       OptionalNodeRef<Element> new_owner);
  virtual void on_member_added(Relationship& relationship, Element& element);
  virtual void on_member_removed(Relationship& relationship, Element& element);
  // Owned relationships among which annotations and metadata are found.
  virtual VisitAction visit_owned_a(ChildrenVisitor& visitor) const = 0;
  // Owned relationships among which comments, documentation, textual representations and imports are found.
  virtual VisitAction visit_owned_b(ChildrenVisitor& visitor) const = 0;
  // Owned relationships among which owned features are found, with the class's dedicated member slots.
  virtual VisitAction visit_owned_c(ChildrenVisitor& visitor) const = 0;
  // Every owned relationship and owned related element in textual order.
  virtual VisitAction visit_all_owned(ChildrenVisitor& visitor) const = 0;
  virtual void on_name_changed(bool is_name, const StringID& old_name, const StringID& new_name);

  // The metaclass test of `is_subtype_of`.
  bool is(Types super) const { return is_subtype_of(type_id(), super); }
  template <class T>
  bool is() const {
    return is(metaclass_v<T>);
  }
  template <class T>
  T* try_cast() noexcept {
    return mask_admits(subtype_mask_of(metaclass_v<T>), type_id()) ? static_cast<T*>(this) : nullptr;
  }
  template <class T>
  const T* try_cast() const noexcept {
    return mask_admits(subtype_mask_of(metaclass_v<T>), type_id()) ? static_cast<const T*>(this) : nullptr;
  }
  template <class T>
  T& cast();
  template <class T>
  const T& cast() const {
    return const_cast<Element*>(this)->cast<T>();
  }

 protected:
  void set_parent(Element* parent) noexcept { set_parent_node(parent); }
  void set_scoped_owner(Element* owner) noexcept { scoped_owner_ = owner; }

 private:
  friend class GeneratedDocument;
  friend void detach_owned_end(Element& element, Element& old_parent);
  UUID store_element_id_if_nil(const UUID& computed) const noexcept;
  void lock_id() const noexcept;
  void unlock_id() const noexcept;
  void store_name(bool is_name, StringID value);

  Element* scoped_owner_ = nullptr;
  mutable std::atomic<std::uint32_t> id_lock_{0};
  mutable UUID element_id_{};
  StringID declared_name_;
  StringID declared_short_name_;

  // The member ranges of every element (ownedRelationship, ownedElement, ownedAnnotation, metadata,
  // documentation, comments, textualRepresentation), from the catalogue.
#include "sysml.model/generated/members/element.inc"
};

template <class T>
T& Element::cast() {
  NORVEX_POSTCONDITION(is<T>(), "Cannot cast {} to {}", type_id(), metaclass_v<T>);
  return static_cast<T&>(*this);
}

// The subtype test of an element's own metaclass.
inline bool is_subtype_of(const Element& element, Types super) {
  return is_subtype_of(element.type_id(), super);
}

// Clears the parent and scoped owner of an element owned through a relationship end, with the hooks.
void detach_owned_end(Element& element, Element& old_parent);

}  // namespace norvex::sysml
