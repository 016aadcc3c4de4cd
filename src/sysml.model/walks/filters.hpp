#pragma once
// Filters and projections of the related-element walks. A filter is a predicate on the offered
// (relationship, element) pair; several run left to right in a PredicateJoin. A projection turns a pair
// that passed into what the callable receives: the pair itself, another element, a text, or a lazy range
// of elements that the callable visits.
//
// Replacing steps, which put another element in the pair's place (the referenced feature, the value
// expression, the included use case), come in two halves: the projection that finds the element, and the
// filter of the same name that passes exactly the pairs for which the projection finds one. So a Skip
// after the filter counts only pairs that will be replaced, and the finding is written once.

#include <cstdint>
#include <optional>
#include <string_view>

#include "sysml.model/element_children.hpp"
#include "sysml.model/feature_direction.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/searches.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

class IncludeUseCaseUsage;
class UseCaseUsage;

namespace detail {

// The kind code of a RequirementConstraintMembership (0 assumption, 1 requirement).
std::uint8_t constraint_kind_code(const Element& membership) noexcept;
// The body of a Comment or Documentation.
std::string_view comment_body(const Element& comment) noexcept;
// The range of a concern's (or requirement's) stakeholder parameters.
MemberRangeRef stakeholder_range(const Element& concern) noexcept;
// The use case an include-use-case usage includes, or null (declared beside the model accessor).
UseCaseUsage* included_use_case(const Element& include) noexcept;

inline const Element* replaced_element(const Element* element) noexcept { return element; }
template <class T>
const Element* replaced_element(const TypedRef<T>& ref) noexcept {
  return ref.element;
}

}  // namespace detail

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

// The elements a relationship owns, annotations left out, as a lazy range.
struct OwnedElementRange {
  const Element* relationship = nullptr;

  // The step of the nested typed walk: passes each owned child that is no Annotation to `f`.
  template <class F>
  struct Nested {
    F& f;
    VisitAction operator()(Types kind, Element* child) const {
      if (child == nullptr || kind == Types::Annotation) return VisitAction::Continue;
      return detail::call_visit_callable(f, static_cast<const Element*>(child));
    }
  };

  template <class F>
  VisitAction visit(F&& f) const {
    if (relationship == nullptr) return VisitAction::Continue;
    return for_each_child(*relationship, Nested<std::remove_reference_t<F>>{f});
  }
};

// The stakeholder parameters of one concern, as a lazy range; `include_implied` is the flag of the
// stakeholder range.
struct StakeholderRange {
  const Element* concern = nullptr;

  template <class F>
  VisitAction visit(F&& f) const;
};

namespace projections {

// The range of the offered feature's types.
struct FeatureTypes {
  template <class R, class E>
  FeatureTypeRange operator()(const RelatedElement<R, E>& value) const noexcept {
    return {static_cast<const Feature*>(value.element)};
  }
};

// The referenced feature of the offered feature: the feature of its first ReferenceSubsetting.
struct ReferencedFeature {
  template <class R, class E>
  TypedRef<Feature> operator()(const RelatedElement<R, E>& value) const noexcept {
    Feature* referenced = static_cast<const Feature*>(value.element)->referenced_feature();
    return {referenced != nullptr ? referenced->type_id() : Types::Feature, referenced};
  }
};

// The value expression of the offered feature (or parameter).
struct ArgumentExpression {
  template <class R, class E>
  Element* operator()(const RelatedElement<R, E>& value) const noexcept {
    return static_cast<const Feature*>(value.element)->feature_value_expression();
  }
};

// The use case that an include-use-case usage includes: the feature its ReferenceSubsetting refers to
// (the last chaining feature of a chain), or the include itself without one; null when that is no use
// case.
struct IncludedUseCase {
  template <class R, class E>
  UseCaseUsage* operator()(const RelatedElement<R, E>& value) const noexcept {
    return value.element != nullptr ? detail::included_use_case(*value.element) : nullptr;
  }
};

// The elements owned through the offered relationship, annotations left out.
struct OwnedElements {
  template <class R, class E>
  OwnedElementRange operator()(const RelatedElement<R, E>& value) const noexcept {
    return {value.relationship};
  }
};

// The body text of the offered documentation.
struct DocumentationText {
  template <class R, class E>
  std::string_view operator()(const RelatedElement<R, E>& value) const noexcept {
    return detail::comment_body(*value.element);
  }
};

// The stakeholder parameters of the offered (framed) concern.
struct Stakeholders {
  template <class R, class E>
  StakeholderRange operator()(const RelatedElement<R, E>& value) const noexcept {
    return {value.element};
  }
};

}  // namespace projections

namespace filters {

// Passes the pairs for which the replacing projection finds an element.
template <class Projection>
struct Replacing {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return detail::replaced_element(Projection{}(value)) != nullptr;
  }
};

// Passes features with an owned ReferenceSubsetting (the first one) to a Feature.
struct ReferencedFeature : Replacing<projections::ReferencedFeature> {};

// Passes features that have a value expression.
struct Argument : Replacing<projections::ArgumentExpression> {};

// Passes parameters owned through exactly a ParameterMembership (not a subtype: a return parameter is no
// operand) that have a value expression.
struct Operand {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return value.relationship_type == Types::ParameterMembership && Argument{}(value);
  }
};

// Passes include-use-case usages that include a use case.
struct IncludedUseCase : Replacing<projections::IncludedUseCase> {};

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

// Passes features that have a direction (in, inout or out).
struct IsDirected {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return static_cast<const Feature*>(value.element)->direction().has_value();
  }
};

// Passes composite features.
struct IsComposite {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return static_cast<const Feature*>(value.element)->is_composite();
  }
};

// Passes pairs whose relationship is one of `Kinds` or a subtype of one. A view that admits several kinds
// without a common class of their own walks their nearest common base with this filter.
template <Types... Kinds>
struct RelationshipKinds {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return (mask_admits(subtype_mask_of(Kinds), value.relationship_type) || ...);
  }
};

// Passes pairs whose related element is one of `Kinds` or a subtype of one.
template <Types... Kinds>
struct ElementKinds {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return (mask_admits(subtype_mask_of(Kinds), value.element_type) || ...);
  }
};

// Passes requirement constraint memberships of one kind: 0 assumptions, 1 requirements.
template <std::uint8_t K>
struct ConstraintKind {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return detail::constraint_kind_code(*value.relationship) == K;
  }
};

}  // namespace filters

template <class F>
VisitAction StakeholderRange::visit(F&& f) const {
  if (concern == nullptr) return VisitAction::Continue;
  const MemberRangeRef range = detail::stakeholder_range(*concern);
  // Hands each stakeholder PartUsage on as the outer callable's element.
  struct Nested {
    std::remove_reference_t<F>& f;
    VisitAction operator()(const RelatedElement<StakeholderMembership, PartUsage>& row) const {
      return detail::call_visit_callable(f, static_cast<const Element*>(row.element));
    }
  } nested{f};
  RelatedElementVisitor<StakeholderMembership, PartUsage, Nested> visitor(nested, range.include_implied);
  visit_member_range(range, visitor);
  return visitor.action;
}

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
