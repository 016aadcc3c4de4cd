#pragma once
// Searches of a namespace's children for the first row of given kinds, lookups built on them, the
// types of a feature, and union handles that view an element as the first of several metaclasses
// whose set holds its kind.

#include <cstddef>
#include <optional>
#include <tuple>
#include <variant>

#include "core/contract.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

class Namespace;
class Type;
class Usage;
class Feature;

// The first row whose relationship kind is admitted by `relationships` (a subtype mask) and whose
// related kind is admitted by `related` (null admits every kind).
std::optional<std::size_t> find_first_row(const GenericRelatedElements& rows, const char* relationships,
                                          const char* related = nullptr) noexcept;
std::optional<RelatedElement<Element, Element>> row_at(const GenericRelatedElements& rows,
                                                       std::optional<std::size_t> index) noexcept;

// The first row whose relationship is of the kind or one of its subtypes, as (relationship, element).
std::optional<RelatedElement<Element, Element>> find_first_of_kind(const GenericRelatedElements& rows,
                                                                   Types relationship) noexcept;

std::optional<RelatedElement<Element, Element>> first_subject_membership(const Namespace& ns) noexcept;
std::optional<RelatedElement<Element, Element>> first_objective_requirement(const Namespace& ns) noexcept;
std::optional<RelatedElement<Element, Element>> first_owned_multiplicity(const Namespace& ns) noexcept;
std::optional<std::size_t> first_result_parameter(const Namespace& ns) noexcept;

// The subject parameter of a case or requirement (definition or usage): the one among its own
// children, else that of the first case or requirement among its supertypes that has one. A
// satisfy-requirement usage with a subject slot has the slot's reference usage, or none.
Usage* subject_parameter(const Namespace& ns);

// Calls `f(TypedRef<Type>)` for each type of the feature: the targets of its typings, reached directly
// or through its subsettings, chainings, conjugations and implied specializations by features, without
// the supertypes of those types. Stops when `f` answers Stop.
template <class F>
void for_each_feature_type(const Type& feature, F&& f);
// The same walk over the declared relationships only: implied specializations, typings and subsettings
// are passed over.
template <class F>
void for_each_declared_feature_type(const Type& feature, F&& f);

// The first row whose relationship is a FeatureTyping or a ConjugatedPortTyping, in row order; none when
// there is none. Result typing, classification and the printer read a type's typing through it.
std::optional<RelatedElement<Element, Element>> first_feature_typing(
    const GenericRelatedElements& rows) noexcept;

// The type of the first FeatureTyping (or ConjugatedPortTyping) among the feature's own heritage rows,
// or null.
Type* first_feature_typing_type(const Feature& feature) noexcept;

// The first type of the feature that is a function, predicate, calculation, constraint, requirement,
// case or viewpoint definition.
const Type* function_like_type(const Type& feature);

// A handle on an element viewed as the first alternative whose metaclass set holds its kind; empty for
// a null element or one that no alternative admits.
template <class... Alternatives>
class UnionRef {
 public:
  UnionRef() noexcept = default;
  explicit UnionRef(Element* element) noexcept {
    if (element != nullptr) (try_alternative<Alternatives>(*element) || ...);
  }

  bool has_value() const noexcept { return element_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  Element* get() const noexcept { return element_; }
  // The index of the alternative that holds the element.
  std::size_t index() const noexcept { return index_; }
  template <class T>
  T* get_if() const noexcept {
    constexpr std::size_t wanted = index_of<T>();
    return has_value() && index_ == wanted ? static_cast<T*>(element_) : nullptr;
  }

 private:
  template <class T>
  static constexpr std::size_t index_of() noexcept {
    std::size_t i = 0, found = sizeof...(Alternatives);
    ((std::is_same_v<T, Alternatives> ? (found = i, ++i) : ++i), ...);
    return found;
  }
  template <class T>
  bool try_alternative(Element& element) noexcept {
    if (!element.is(metaclass_v<T>)) return false;
    element_ = &element;
    index_ = index_of<T>();
    return true;
  }

  Element* element_ = nullptr;
  std::size_t index_ = 0;
};

// The same when an element outside every alternative is a broken contract.
template <class... Alternatives>
UnionRef<Alternatives...> required_union(Element* element) {
  UnionRef<Alternatives...> self(element);
  NORVEX_POSTCONDITION(self.has_value());
  return self;
}

}  // namespace norvex::sysml

#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

template <class F>
void for_each_feature_type(const Type& feature, F&& f) {
  HeritageStream walk(feature, HeritageOptions{1, 1, 1});
  while (auto type = walk.next_type()) {
    if (detail::call_visit_callable(f, *type) == VisitAction::Stop) return;
  }
}

template <class F>
void for_each_declared_feature_type(const Type& feature, F&& f) {
  HeritageStream walk(feature, HeritageOptions{1, 0, 1});
  while (auto type = walk.next_type()) {
    if (detail::call_visit_callable(f, *type) == VisitAction::Stop) return;
  }
}

}  // namespace norvex::sysml
