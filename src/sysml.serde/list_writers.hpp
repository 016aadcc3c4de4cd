#pragma once
// The list writers of Accepter: a list attribute is collected into the context's scratch element list
// (or text list) by a model visitor and then written in one call, and the scratch list is left empty on
// every way out, so the next list never sees stale entries. Included by the per-metaclass writers.

#include <span>

#include "sysml.serde/accepter.hpp"

namespace norvex::sysml::serde {

namespace detail {

// Empties a scratch list when the list writer ends, also by an exception.
template <class List>
struct ScratchGuard {
  List& list;
  ~ScratchGuard() { list.clear(); }
};
template <class List>
ScratchGuard(List&) -> ScratchGuard<List>;

}  // namespace detail

template <class Functor, class R, class E, class Filter, class Projection>
void Accepter::write_related_list(const Element& element, const AttributeKey& key,
                                  const Visitable<R, E, Filter, Projection>& range) {
  auto& list = context_->element_list;
  detail::ScratchGuard guard{list};
  MemberRangeRef walked = range.range();
  walked.include_implied = options_.include_implied;
  Functor functor{this};
  Visitable<R, E, Filter, Projection>{walked, range.filter(), range.projection()}.visit(functor);
  write_reference_list(element, key, list);
}

template <class First, class Second>
void Accepter::write_element_range(const Element& element, const AttributeKey& key, const First& first,
                                   const Second& second) {
  auto& list = context_->element_list;
  detail::ScratchGuard guard{list};
  for (const Element* item : first) list.push_back(item);
  for (const Element* item : second) list.push_back(item);
  write_reference_list(element, key, list);
}

template <class View>
void Accepter::write_element_range(const Element& element, const AttributeKey& key, const View& view) {
  auto& list = context_->element_list;
  detail::ScratchGuard guard{list};
  for (const Element* item : view.elements()) list.push_back(item);
  write_reference_list(element, key, list);
}

}  // namespace norvex::sysml::serde
