#pragma once
// Namespace: an element with members.
//
// Shape: two related-elements containers, the prefixes (metadata written before the declaration) and
// the children (memberships and imports in textual order), an index from member name to membership
// that is created on first use from the document's memory resource and kept current by the member
// hooks and by the rename steps of Element, and the list of the imports among the children, kept by the
// same hooks, so that a lookup through a namespace of many members never scans them for its imports.

#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "basic_parser/document.hpp"
#include "sysml.model/containers.hpp"
#include "sysml.model/member_name_table.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

class ImportStream;
struct MemberRangeRef;

class Namespace : public Element {
 public:
  using ChildrenContainer =
      RelatedElements<Kinds<MembershipImport, NamespaceImport, Membership>, Kinds<Element>>;
  using PrefixesContainer = RelatedElements<Kinds<OwningMembership>, Kinds<MetadataFeature, MetadataUsage>>;
  using MemberNames = ::norvex::detail::MemberNameTable;

  Namespace(GeneratedDocument& document, Types kind) noexcept;
  ~Namespace() override;

  ChildrenContainer& children() noexcept { return children_; }
  const ChildrenContainer& children() const noexcept { return children_; }
  PrefixesContainer& prefixes() noexcept { return prefixes_; }
  const PrefixesContainer& prefixes() const noexcept { return prefixes_; }

  // Views over the namespace's memberships; visiting one walks the model afresh.
  MemberRangeRef owned_membership() const noexcept;
  MemberRangeRef owned_member() const noexcept;
  MemberRangeRef owned_import() const noexcept;
  // Own (and, for a type, inherited) memberships followed by imported ones.
  MemberRangeRef membership() const noexcept;
  MemberRangeRef member() const noexcept;
  MemberRangeRef imported_membership() const noexcept;

  using ImportStream = ::norvex::sysml::ImportStream;
  // The walk over what the namespace imports; with `exposes_only`, only its exposes start it.
  ImportStream import_stream(bool exposes_only) const;

  // The imports and exposes among the children, in row order.
  std::span<Relationship* const> owned_imports() const noexcept;

  // The member-name index; absent until the namespace has named members.
  const MemberNames* member_names() const noexcept { return member_names_; }
  OptionalNodeRef<Relationship> find_member(const StringID& name) const noexcept;
  // Drops `old_name -> membership` when present and adds `new_name -> membership`.
  void rename_member(Relationship& membership, std::optional<StringID> old_name,
                     std::optional<StringID> new_name);

  void on_member_added(Relationship& relationship, Element& element) override;
  void on_member_removed(Relationship& relationship, Element& element) override;

  VisitAction visit_owned_a(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_b(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  void drop_member_names() noexcept;
  using ImportList = std::pmr::vector<Relationship*>;
  // The import list, made on first use from the document's memory resource.
  ImportList& import_list();
  void drop_imports() noexcept;
  // Reads the imports of the children afresh, for a change that was not an append.
  void collect_imports();
  // The first member other than `except` whose membership carries the name, or null.
  Relationship* other_member_named(const StringID& name, const Relationship& except) const noexcept;

  PrefixesContainer prefixes_;
  ChildrenContainer children_;
  MemberNames* member_names_ = nullptr;
  // Absent until the first import is added.
  ImportList* imports_ = nullptr;
};

}  // namespace norvex::sysml
