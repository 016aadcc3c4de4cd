#pragma once
// Walks over the children of an element.
//
// Shape: an element hands each stored group of children to a ChildrenVisitor in one virtual call per
// group (a span of element references for single member slots and owned ends, a NodeRefVector, or a
// related-elements container); the visitor loops over the group. Element slots visit_owned_a/b/c and
// visit_all_owned fix which groups and in which order; `do_visit` adapts a typed or untyped
// AstNodeVisitor to visit_all_owned. `wrap_visitor` turns a callable into a visitor with a kind filter,
// a value filter and a projection. Nothing here allocates; a Stop answer ends a walk at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "basic_parser/visitor.hpp"
#include "sysml.model/containers.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex {
class RefCache;
}

namespace norvex::sysml {

class ChildrenVisitor {
 public:
  VisitAction action = VisitAction::Continue;
  // 0 admits every relationship; otherwise only those whose visibility code is at least this value.
  std::uint8_t min_visibility = 0;
  // When false, relationships flagged implied are skipped.
  bool include_implied = true;
  RefCache* ref_cache = nullptr;

  virtual ~ChildrenVisitor() = default;
  virtual VisitAction visit(std::span<Element* const> elements) = 0;
  virtual VisitAction visit(const NodeRefVector<Element>& vector) = 0;
  virtual VisitAction visit(const GenericRelatedElements& related) = 0;
};

// A ChildrenVisitor that calls `f(Element*)` with each element of every visited group: the elements of a
// span or node vector, the relationships of related-element rows. The element may be null.
template <class F>
class EachElementVisitor final : public ChildrenVisitor {
 public:
  explicit EachElementVisitor(F f) : f_{std::move(f)} {}
  VisitAction visit(std::span<Element* const> elements) override {
    for (Element* element : elements) f_(element);
    return action;
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override { return visit(vector.elements()); }
  VisitAction visit(const GenericRelatedElements& related) override { return visit(related.relationships()); }

 private:
  F f_;
};

// Dispatch of one stored group; an empty or absent group is skipped without calling the visitor.
VisitAction visit_one(ChildrenVisitor& visitor, const Element* element);
VisitAction visit_span(ChildrenVisitor& visitor, std::span<Element* const> elements);
VisitAction visit_node_vector(ChildrenVisitor& visitor, const NodeRefVector<Element>& vector);
VisitAction visit_related_elements(ChildrenVisitor& visitor, const GenericRelatedElements& related);

// A child as the typed walks yield it: its metaclass and the element.
template <class T>
struct TypedRef {
  Types type;
  T* element;
  friend bool operator==(const TypedRef&, const TypedRef&) = default;
};

// A relationship with its related element, as the relationship walks yield them.
template <class R, class E>
struct RelatedElement {
  Types relationship_type;
  Types element_type;
  R* relationship;
  E* element;
};

struct always_true_t {
  template <class V>
  constexpr bool operator()(const V&) const noexcept {
    return true;
  }
};
inline constexpr always_true_t always_true{};

namespace detail {

template <class F, class V>
VisitAction call_visit_callable(F& f, V&& value) {
  if constexpr (std::is_same_v<std::invoke_result_t<F&, V>, VisitAction>)
    return f(std::forward<V>(value));
  else {
    f(std::forward<V>(value));
    return VisitAction::Continue;
  }
}

// Counts every value; always continues.
struct Counter {
  std::size_t& count;
  template <class V>
  void operator()(const V&) const noexcept {
    ++count;
  }
};

// Keeps the first value and stops.
template <class T>
struct First {
  std::optional<T>& result;
  VisitAction operator()(const T& value) const {
    result = value;
    return VisitAction::Stop;
  }
};

// Keeps the value at a zero-based index and stops there.
template <class T>
struct At {
  std::size_t& index;
  std::optional<T>& result;
  VisitAction operator()(const T& value) const {
    if (index == 0) {
      result = value;
      return VisitAction::Stop;
    }
    --index;
    return VisitAction::Continue;
  }
};

// Writes every value through an output iterator; always continues.
template <class Iterator>
struct OutputAppender {
  Iterator out;
  template <class V>
  void operator()(const V& value) {
    *out++ = value;
  }
};

}  // namespace detail

// An AstNodeVisitor over elements that yields TypedRef<T> values of kinds admitted by T's subtype mask
// and accepted by the filter, projected, to a callable held by reference.
template <class T, class F, class Filter = always_true_t, class Projection = std::identity>
class TypedRefVisitor final : public AstNodeVisitor<Element> {
 public:
  explicit TypedRefVisitor(F& f, Filter filter = {}, Projection projection = {})
      : f_{f}, filter_{filter}, projection_{projection} {}

  VisitAction visit(std::span<Element* const> nodes) override {
    for (Element* node : nodes) {
      if (yield(node->type_id(), node) == VisitAction::Stop) return action = VisitAction::Stop;
    }
    return action;
  }
  VisitAction visit_typed(std::span<const Types> types, std::span<Element* const> nodes) override {
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (yield(types[i], nodes[i]) == VisitAction::Stop) return action = VisitAction::Stop;
    }
    return action;
  }

 private:
  VisitAction yield(Types type, Element* element) {
    if (!mask_admits(subtype_mask_of(metaclass_v<T>), type)) return VisitAction::Continue;
    TypedRef<T> value{type, static_cast<T*>(element)};
    if (!filter_(value)) return VisitAction::Continue;
    action = detail::call_visit_callable(f_, std::invoke(projection_, value));
    return action;
  }

  F& f_;
  [[no_unique_address]] Filter filter_;
  [[no_unique_address]] Projection projection_;
};

namespace detail {

// Whether a walk's visibility and implied settings admit the relationship.
bool membership_filter_admits(const ChildrenVisitor& visitor, const Element& relationship);
// The end a relationship walk yields: the source of an Annotation, the target of any other relationship.
Element* related_element_of(const Element& relationship);
// The owned member feature of a FeatureMembership (or subtype), or null.
Element* owned_member_feature(const Element& relationship);
// The same during an inheritance walk: null also when the feature was met before on the current path
// or is redefined by a feature met before; records the feature and what it redefines in the cache.
Element* visit_member_feature(const Element& membership, RefCache* cache);

}  // namespace detail

namespace filters {

// Rejects values whose relationship (or, for a typed child, whose element) is exactly an Annotation.
struct NotAnnotation {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return value.relationship_type != Types::Annotation;
  }
  template <class T>
  bool operator()(const TypedRef<T>& value) const noexcept {
    return value.type != Types::Annotation;
  }
};

// Accepts features that are ends, as declared or through their membership.
struct IsEnd {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& value) const noexcept {
    return value.element->flag(flags::end) || value.element->flag(flags::end_through_membership);
  }
};

}  // namespace filters

// Applies every filter left to right, each to what the ones before it passed; the first rejection
// drops the value, so stateful filters later in the list (Skip) count only values that passed the earlier
// ones.
template <class... P>
struct PredicateJoin {
  std::tuple<P...> predicates;
  template <class V>
  bool operator()(const V& value) {
    return std::apply([&](auto&... p) { return (p(value) && ...); }, predicates);
  }
};

// A ChildrenVisitor that yields (relationship, related element) pairs whose relationship is an R and
// whose related element is an E, filtered by visibility, implied flag and the value filter.
template <class R, class E, class F, class Filter = always_true_t, class Projection = std::identity>
class RelatedElementVisitor final : public ChildrenVisitor {
 public:
  explicit RelatedElementVisitor(F& f, bool implied = true, Filter filter = {}, Projection projection = {})
      : f_{f}, filter_{filter}, projection_{projection} {
    include_implied = implied;
  }

  VisitAction visit(std::span<Element* const> relationships) override {
    for (Element* r : relationships)
      if (step(r->type_id(), *r) == VisitAction::Stop) return action = VisitAction::Stop;
    return action;
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override {
    auto types = vector.types();
    auto elements = vector.elements();
    for (std::size_t i = 0; i < types.size(); ++i)
      if (step(types[i], *elements[i]) == VisitAction::Stop) return action = VisitAction::Stop;
    return action;
  }
  VisitAction visit(const GenericRelatedElements& rows) override {
    auto kinds = rows.relationship_types();
    auto element_kinds = rows.related_element_types();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (!mask_admits(subtype_mask_of(metaclass_v<R>), kinds[i])) continue;
      Element& r = *rows.relationships()[i];
      // During an inheritance walk a member feature records what it redefines before the element's kind
      // is tested, so that a feature of another kind still hides the features it redefines.
      if (ref_cache != nullptr && mask_admits(subtype_mask_of(Types::FeatureMembership), kinds[i])) {
        if (step(kinds[i], r) == VisitAction::Stop) return action = VisitAction::Stop;
        continue;
      }
      if (!mask_admits(subtype_mask_of(metaclass_v<E>), element_kinds[i])) continue;
      if (!detail::membership_filter_admits(*this, r)) continue;
      if (yield(kinds[i], r, element_kinds[i], *rows.related_elements()[i]) == VisitAction::Stop)
        return action = VisitAction::Stop;
    }
    return action;
  }

 private:
  VisitAction step(Types kind, Element& r) {
    if (!mask_admits(subtype_mask_of(metaclass_v<R>), kind)) return VisitAction::Continue;
    Element* e = nullptr;
    if (mask_admits(subtype_mask_of(Types::FeatureMembership), kind)) {
      e = ref_cache != nullptr ? detail::visit_member_feature(r, ref_cache) : detail::owned_member_feature(r);
      if (e == nullptr) return VisitAction::Continue;
    }
    if (!detail::membership_filter_admits(*this, r)) return VisitAction::Continue;
    if (e == nullptr) e = detail::related_element_of(r);
    if (e == nullptr || !mask_admits(subtype_mask_of(metaclass_v<E>), e->type_id()))
      return VisitAction::Continue;
    return yield(kind, r, e->type_id(), *e);
  }

  VisitAction yield(Types kind, Element& r, Types element_kind, Element& e) {
    RelatedElement<R, E> value{kind, element_kind, static_cast<R*>(&r), static_cast<E*>(&e)};
    if (!filter_(value)) return VisitAction::Continue;
    action = detail::call_visit_callable(f_, std::invoke(projection_, value));
    return action;
  }

  F& f_;
  [[no_unique_address]] Filter filter_;
  [[no_unique_address]] Projection projection_;
};

template <class R, class E, class F, class Filter = always_true_t, class Projection = std::identity>
RelatedElementVisitor<R, E, F, Filter, Projection> wrap_related_visitor(F& f, bool include_implied = true,
                                                                        Filter filter = {},
                                                                        Projection projection = {}) {
  return RelatedElementVisitor<R, E, F, Filter, Projection>(f, include_implied, filter, projection);
}

// Builds the typed visitor of a callable; the callable must outlive the walk.
template <class T, class F, class Filter = always_true_t, class Projection = std::identity>
TypedRefVisitor<T, F, Filter, Projection> wrap_visitor(F& f, Filter filter = {}, Projection projection = {}) {
  return TypedRefVisitor<T, F, Filter, Projection>(f, filter, projection);
}

}  // namespace norvex::sysml
