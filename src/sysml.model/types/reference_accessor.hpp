#pragma once
// Typed views of one end of a type relationship: the specific or general side of a specialization,
// subsetting or typing, the featuring side of a featuring, the two sides of an inverting. A view reads
// the end as the metaclass of its property and sets it only through the relationship, which links a
// referenced element or owns an owned one, so an end never holds an element its reference does not
// know of. A relationship owned by a type takes its ends from that type's declaration: its views read,
// and refuse every change (empty results, nothing changed).

#include <span>

#include "basic_parser/node_ref.hpp"
#include "sysml.model/references.hpp"

namespace norvex::sysml {

class Element;
class Type;
class Feature;
class Classifier;

namespace detail {
class TypeRelationship;
}  // namespace detail

// One end of a type relationship, typed to T (Type, Feature or Classifier).
template <class T>
class ReferenceAccessor {
 public:
  ReferenceAccessor(detail::TypeRelationship& relationship, OwnedNodeReference<Type>& end) noexcept
      : relationship_{&relationship}, end_{&end} {}

  detail::TypeRelationship& relationship() const noexcept { return *relationship_; }
  // Whether this is the source end, which the owner stands in for while it is empty.
  bool is_source() const noexcept;
  // The end's element when it is a T; for an empty source end, the owner when it is a Type that is a T.
  // The Type view takes a stored element whatever it is.
  OptionalNodeRef<T> get() const noexcept;
  // False while the relationship is owned by a type.
  bool modifiable() const noexcept;
  // References `element` from the end, linking it; the element it held before is let go (released when
  // the relationship owned it).
  OptionalNodeRef<T> try_set(T& element, NameID name = NameID::Regular) const;
  // Makes the relationship own `element` at the end.
  OptionalNodeRef<T> try_set_owned(T& element) const;

  friend bool operator==(const ReferenceAccessor&, const ReferenceAccessor&) = default;

 protected:
  detail::TypeRelationship* relationship_;
  OwnedNodeReference<Type>* end_;
};

// An end that may also be an owned feature chaining other features.
template <class T>
class ChainedReferenceAccessor : public ReferenceAccessor<T> {
 public:
  using ReferenceAccessor<T>::ReferenceAccessor;

  // Makes the end own a Feature that chains `chain` in order, reusing a chain it owns already.
  OptionalNodeRef<Feature> try_set_chain(std::span<Feature* const> chain) const;
};

extern template class ReferenceAccessor<Type>;
extern template class ReferenceAccessor<Feature>;
extern template class ReferenceAccessor<Classifier>;
extern template class ChainedReferenceAccessor<Type>;
extern template class ChainedReferenceAccessor<Feature>;

// A new Feature in the document of `context` that chains `chain` in order, owned by nothing yet: for
// the containers that append a relationship owning a chain.
Feature& make_feature_chain(Element& context, std::span<Feature* const> chain);

}  // namespace norvex::sysml
