#pragma once
// Type: a namespace that classifies, with its declaration group.
//
// Shape: Namespace plus the declared-multiplicity member slot, the heritage list (specializations and
// conjugations with their general types) and the type-relationship list (featurings, invertings,
// chainings, unionings, intersectings, differencings, disjoinings), and a record of the document's
// type-table arena taken on first use. Slot 14 visits the declaration group; slot 12 visits the
// prefixes, the declaration group and the body.

#include "sysml.model/generated/class/namespace.hpp"

namespace norvex::sysml {

struct TypeNameTable;

class Type : public Namespace {
 public:
  using HeritageContainer = RelatedElements<Kinds<Specialization, Conjugation>, Kinds<Type>>;
  using TypeRelationshipsContainer = RelatedElements<
      Kinds<TypeFeaturing, FeatureInverting, FeatureChaining, Intersecting, Unioning, Disjoining, Differencing>,
      Kinds<Type>>;

  using Namespace::Namespace;

  HeritageContainer& heritage_container() noexcept { return heritage_; }
  const HeritageContainer& heritage_container() const noexcept { return heritage_; }
  TypeRelationshipsContainer& type_relationships_container() noexcept { return type_relationships_; }
  const TypeRelationshipsContainer& type_relationships_container() const noexcept { return type_relationships_; }
  Relationship* declared_multiplicity_member() const noexcept { return declared_multiplicity_member_; }
  void set_declared_multiplicity_member(Relationship* membership) noexcept { declared_multiplicity_member_ = membership; }

  // The type's record in the document's type-table arena, taken on first use.
  TypeNameTable& type_name_table();
  TypeNameTable* type_name_table_if_any() const noexcept { return type_name_table_; }

  virtual VisitAction visit_type_owned(ChildrenVisitor& visitor) const;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 protected:
  VisitAction visit_declaration_group(ChildrenVisitor& visitor, bool heritage_first) const;

 private:
  Relationship* declared_multiplicity_member_ = nullptr;
  HeritageContainer heritage_;
  TypeRelationshipsContainer type_relationships_;
  TypeNameTable* type_name_table_ = nullptr;
};

}  // namespace norvex::sysml
