#pragma once
// Filters and adaptors of the filtered related-element walks: predicates on the offered (relationship,
// feature) pair that run left to right in a PredicateJoin, and adaptors that keep the answer.

#include <cstdint>
#include <optional>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/searches.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

namespace filters {

// Passes features with an owned ReferenceSubsetting (the first one) to a Feature.
struct ReferencedFeature {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return static_cast<const Feature*>(value.element)->referenced_feature() != nullptr;
  }
};

// Rejects the first `count` pairs that reach it.
struct Skip {
  std::uint64_t count = 0;
  template <class V>
  bool operator()(const V&) noexcept {
    if (count == 0) return true;
    --count;
    return false;
  }
};

// Passes features whose direction is the given one or inout.
struct WithDirection {
  FeatureDirectionKind kind = FeatureDirectionKind::in;
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return is_direction(*static_cast<const Feature*>(value.element), kind);
  }
};

// Passes features that have a value expression.
struct Argument {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return static_cast<const Feature*>(value.element)->feature_value_expression() != nullptr;
  }
};

}  // namespace filters

// Applies every predicate left to right; the first rejection stops, so stateful predicates later in the
// list count only pairs that passed the earlier ones.
template <class... P>
struct PredicateChain {
  std::tuple<P...> predicates;
  template <class V>
  bool operator()(const V& value) {
    return std::apply([&](auto&... p) { return (p(value) && ...); }, predicates);
  }
};

// The types of a feature as a lazy range: each visit walks them afresh (for_each_feature_type).
struct FeatureTypeRange {
  const Feature* feature = nullptr;

  template <class F>
  void visit(F&& f) const {
    if (feature != nullptr) for_each_feature_type(*feature, f);
  }
  std::optional<TypedRefOfType> first() const {
    std::optional<TypedRefOfType> result;
    visit([&result](TypedRefOfType type) {
      result = type;
      return VisitAction::Stop;
    });
    return result;
  }
};

namespace projections {

// The range of the offered feature's types.
struct FeatureTypes {
  template <class R, class E>
  FeatureTypeRange operator()(const RelatedElement<R, E>& value) const noexcept {
    return {static_cast<const Feature*>(value.element)};
  }
};

// The referenced feature of the offered feature.
struct ReferencedFeature {
  template <class R, class E>
  TypedRef<Feature> operator()(const RelatedElement<R, E>& value) const noexcept {
    Feature* referenced = static_cast<const Feature*>(value.element)->referenced_feature();
    return {referenced != nullptr ? referenced->type_id() : Types::Feature, referenced};
  }
};

// The value expression of the offered feature.
struct ArgumentExpression {
  template <class R, class E>
  Element* operator()(const RelatedElement<R, E>& value) const noexcept {
    return static_cast<const Feature*>(value.element)->feature_value_expression();
  }
};

}  // namespace projections

namespace detail {

// Over ranges of feature types: keeps the first type of the first range that has one, and stops there;
// an empty range lets the walk go on.
struct FirstType {
  std::optional<TypedRefOfType>& result;
  VisitAction operator()(const FeatureTypeRange& types) const {
    result = types.first();
    return result.has_value() ? VisitAction::Stop : VisitAction::Continue;
  }
};

// Keeps the first value for which the predicate holds, and stops there.
template <class T, class P>
struct FindIf {
  P predicate;
  std::optional<T>& result;
  VisitAction operator()(const T& value) {
    if (!predicate(value)) return VisitAction::Continue;
    result = value;
    return VisitAction::Stop;
  }
};

}  // namespace detail

}  // namespace norvex::sysml
