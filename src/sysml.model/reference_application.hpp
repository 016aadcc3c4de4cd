#pragma once
// Writing resolved references into the referencing ends of relationships, and putting the placeholders
// back on reset. Every user-level outcome (a kind mismatch, an end already set, an end that does not
// hold the expected element, an end that cannot be chained) is a result; only broken internal
// invariants are contract failures. An end that already holds another element is restored before
// `ReferenceAlreadySet` is returned, so a refused application leaves the model unchanged. Callers hold
// the document's write lock.

#include <cstdint>
#include <expected>
#include <optional>

#include "basic_parser/node_ref.hpp"
#include "sysml.model/reference_errors.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

class Element;
class Feature;
class Relationship;
namespace detail {
class TypeRelationship;
}

struct ReferenceInfo {
  RelationshipEnd end = RelationshipEnd::Target;
  NameID name = NameID::Regular;
  // Carried into the results unchanged.
  std::uint8_t extra = 0;
  friend bool operator==(const ReferenceInfo&, const ReferenceInfo&) = default;
};

struct ReferenceContext {
  // The relationship's position in its parent's container, when known; a search hint only.
  std::optional<std::uint32_t> index;
  ReferenceInfo info;
};

struct ReferenceOk {
  NodeRef<Element> element;
  ReferenceInfo info;
};

using ReferenceResult = std::expected<ReferenceOk, ReferenceError>;
using ResetReferenceResult = std::expected<void, UnexpectedDifferentReference>;

// Writes `reference` into the end of `relationship` that `context.info.end` names; `force` overwrites
// an end that already holds a resolved element.
ReferenceResult apply_reference_to(Relationship& relationship, TypedRef<Element> reference,
                                   const ReferenceContext& context, bool force);
// The same for a type relationship declared as a namespace member (not owned by a Type).
ReferenceResult apply_member_relationship_reference_to(detail::TypeRelationship& relationship,
                                                       Element& referent, ReferenceInfo info, bool force);
// Installs an owned feature chain as the end `info.end` of a type relationship declared as a member.
std::expected<ReferenceOk, NotChainableError> apply_member_relationship_chaining_to(
    detail::TypeRelationship& relationship, Feature& chain, ReferenceInfo info);
// Puts the placeholder back where `expected` is referenced.
ResetReferenceResult reset_reference_to(Relationship& relationship, Element& expected);

}  // namespace norvex::sysml
