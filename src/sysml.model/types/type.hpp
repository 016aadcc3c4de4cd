#pragma once
// Type: a namespace that classifies, with its declaration group.
//
// Shape: Namespace plus the declared-multiplicity member slot (from the catalogue), the heritage list
// (specializations and conjugations with their general types) and the type-relationship list (featurings,
// invertings, chainings, unionings, intersectings, differencings, disjoinings), and a record of the
// document's redefined-name-list arena taken on first use. Slot 14 visits the declaration group; slot 12
// visits the prefixes, the declaration group and the body.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/generated/class/namespace.hpp"
#include "sysml.model/member_accessor.hpp"

namespace norvex::sysml {

struct RedefinedNameList;
class HeritageStream;
struct HeritageOptions;
struct MemberRangeRef;
struct DirectedMemberRange;

class Type : public Namespace {
 public:
  using HeritageContainer = RelatedElements<Kinds<Specialization, Conjugation>, Kinds<Type>>;
  using TypeRelationshipsContainer = RelatedElements<Kinds<TypeFeaturing, FeatureInverting, FeatureChaining,
                                                           Intersecting, Unioning, Disjoining, Differencing>,
                                                     Kinds<Type>>;

  using Namespace::Namespace;

  HeritageContainer& heritage_container() noexcept { return heritage_; }
  const HeritageContainer& heritage_container() const noexcept { return heritage_; }
  TypeRelationshipsContainer& type_relationships_container() noexcept { return type_relationships_; }
  const TypeRelationshipsContainer& type_relationships_container() const noexcept {
    return type_relationships_;
  }

  using HeritageStream = ::norvex::sysml::HeritageStream;
  // The walk over the supertypes, resolving chains and deduplicating.
  HeritageStream heritage_stream(bool include_implied) const;
  HeritageStream heritage_stream_with(HeritageOptions options) const;

  MemberRangeRef owned_specialization() const noexcept;
  MemberRangeRef owned_feature_membership() const noexcept;
  MemberRangeRef owned_feature() const noexcept;
  MemberRangeRef feature_membership() const noexcept;
  MemberRangeRef inherited_membership() const noexcept;
  MemberRangeRef inherited_feature() const noexcept;
  MemberRangeRef type_relationships_range() const noexcept;
  DirectedMemberRange owned_input() const noexcept;
  DirectedMemberRange owned_output() const noexcept;
  // The features of the type, or of the type it is conjugated from (through conjugation chains, each
  // conjugation flipping the direction), that are inputs or outputs.
  DirectedMemberRange input() const;
  DirectedMemberRange output() const;

  // Whether a Conjugation or PortConjugation is among the heritage.
  bool is_conjugated() const noexcept;
  // The first Conjugation or PortConjugation of the heritage, or null.
  Relationship* owned_conjugator() const noexcept;
  // The declared multiplicity when it is a MultiplicityRange; in KerML documents, else the first
  // multiplicity owned in the body.
  Element* multiplicity() const noexcept;

  // Whether the type is `other` or reaches it through its supertypes; conformance resolves feature
  // chains, specialization does not.
  bool specializes_with(const Type& other, bool resolve_chains) const;
  bool conforms(const Type& other) const { return specializes_with(other, true); }
  bool specializes(const Type& other) const { return specializes_with(other, false); }
  // The same against a qualified name from a document root.
  bool conforms(std::span<const StringID> path) const;
  bool conforms(std::span<const std::string_view> path) const;
  bool conforms(std::span<const std::string> path) const;
  bool specializes(std::span<const StringID> path) const;
  bool specializes(std::span<const std::string_view> path) const;
  bool specializes(std::span<const std::string> path) const;
  // The direction of a feature as seen from this type: flipped when the feature's owning type is
  // reached through an odd number of conjugations; empty when it is not reached at all.
  std::optional<FeatureDirectionKind> direction_of(const Feature& feature) const;

  // The type's record in the document's redefined-name-list arena, taken on first use.
  RedefinedNameList& redefined_names();
  RedefinedNameList* redefined_names_if_any() const noexcept { return redefined_names_; }

  // The declaration group: the declared multiplicity, the heritage and the type relationships.
  virtual VisitAction visit_type_owned(ChildrenVisitor& visitor) const;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  // Empties the lists (keeping their blocks) and the slots, and gives the redefined-name list back.
  void reset() override;

 protected:
  VisitAction visit_declaration_group(ChildrenVisitor& visitor, bool heritage_first) const;

 private:
  HeritageContainer heritage_;
  TypeRelationshipsContainer type_relationships_;
  RedefinedNameList* redefined_names_ = nullptr;

#include "sysml.model/generated/members/type.inc"
};

}  // namespace norvex::sysml
