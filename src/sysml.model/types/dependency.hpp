#pragma once
// Dependency: a relationship between lists of client and supplier elements. It owns neither end: each
// end list holds (element, reference link) rows, so every client and supplier resolves on its own.
// The prefix container holds the metadata written before the declaration and the body vector the
// relationships written in its body; neither end list is ever visited as a child.

#include <cstddef>
#include <span>

#include "core/soa.hpp"
#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

class Dependency;

// A view of one end list of a dependency. Edits register and unregister the reference of each row.
template <bool Mutable>
class DependencyEndsAccessor {
 public:
  using DependencyRef = std::conditional_t<Mutable, Dependency&, const Dependency&>;
  DependencyEndsAccessor(DependencyRef dependency, RelationshipEnd end) noexcept
      : dependency_{&dependency}, end_{end} {}

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::span<Element* const> elements() const noexcept;
  // Null when the list was never allocated.
  Element* const* begin() const noexcept;
  Element* const* end() const noexcept;
  // The element at `index`; std::out_of_range past the end.
  Element* at(std::size_t index) const;
  // The element at `index`, or null past the end.
  Element* get(std::size_t index) const noexcept;
  RelationshipEnd which() const noexcept { return end_; }

  // Appends a referenced end; std::logic_error when the dependency is released.
  void push_back(Element& element, NameID name = NameID::Regular) requires Mutable;
  // Replaces the element at `index` and returns the previous one (its reference is undone);
  // std::out_of_range past the end.
  Element* replace_at(std::size_t index, Element& element, NameID name = NameID::Regular) requires Mutable;
  bool remove_at(std::size_t index) requires Mutable;
  // Removes the first row holding `element`.
  bool remove(const Element& element) requires Mutable;
  void clear() requires Mutable;

  friend bool operator==(const DependencyEndsAccessor& a, const DependencyEndsAccessor& b) noexcept {
    return a.dependency_ == b.dependency_ && a.end_ == b.end_;
  }

 private:
  std::conditional_t<Mutable, Dependency*, const Dependency*> dependency_;
  RelationshipEnd end_;
};

class Dependency : public Relationship {
 public:
  // The metadata written before the declaration, each owned through an annotation of the dependency.
  using PrefixesContainer = RelatedElements<Kinds<Annotation>, Kinds<MetadataFeature, MetadataUsage>>;
  // One end list: rows of (element, reference link), grown to the next power of two when full.
  using EndList = SOA<Element*, ReferenceLink>;

  using Relationship::Relationship;
  ~Dependency() override;

  DependencyEndsAccessor<true> clients() noexcept { return {*this, RelationshipEnd::Source}; }
  DependencyEndsAccessor<false> clients() const noexcept { return {*this, RelationshipEnd::Source}; }
  DependencyEndsAccessor<true> suppliers() noexcept { return {*this, RelationshipEnd::Target}; }
  DependencyEndsAccessor<false> suppliers() const noexcept { return {*this, RelationshipEnd::Target}; }
  EndList& end_list(RelationshipEnd end) noexcept {
    return end == RelationshipEnd::Source ? clients_ : suppliers_;
  }
  const EndList& end_list(RelationshipEnd end) const noexcept {
    return end == RelationshipEnd::Source ? clients_ : suppliers_;
  }
  // Registers a reference from this dependency to `element` at the given end.
  ReferenceLink link_end(Element& element, RelationshipEnd end, NameID name);
  // Undoes the reference of one row.
  void unlink_end(Element& element, ReferenceLink& link);

  PrefixesContainer& prefixes() noexcept { return prefixes_; }
  const PrefixesContainer& prefixes() const noexcept { return prefixes_; }
  NodeRefVector<Element>& body() noexcept { return body_; }
  const NodeRefVector<Element>& body() const noexcept { return body_; }

  // A dependency has no single end element: its ends are the two lists.
  Element* source_element() const noexcept override { return nullptr; }
  Element* target_element() const noexcept override { return nullptr; }
  void set_related_element(Element& element, RelatedElementOptions options) override;
  void remove_target(bool keep) override;
  // Drops the first row of the named end that holds a vanished element, or takes its changed link.
  void do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                std::optional<ReferenceLink> link) override;

  VisitAction visit_owned_a(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_b(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  PrefixesContainer prefixes_;
  EndList clients_;
  EndList suppliers_;
  NodeRefVector<Element> body_;
};

}  // namespace norvex::sysml
