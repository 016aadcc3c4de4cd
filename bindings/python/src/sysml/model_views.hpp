#pragma once

// Lazy views over the model's member ranges: a `Visitable<R, E, Filter, Projection>` of the model seen
// as a `LazyIterator` source. Items are the pairs (relationship, element) that the model's walk keeps;
// a view shows either their related elements or their relationships, converted by `element_to_python`
// with one document object per `collect`. Every operation walks the model afresh.

#include <nanobind/nanobind.h>

#include <functional>
#include <source_location>
#include <utility>

#include "shared/type_erasure/views.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml/conversion.hpp"

namespace norvex::py {

namespace nb = nanobind;

// Which end of a kept pair a view shows.
enum class PairEnd : std::uint8_t { related_element, relationship };

// A kept pair, remembered with the end it shows.
template <class R, class E, PairEnd End>
struct ViewItem {
  sysml::RelatedElement<R, E> pair;

  sysml::Element& shown() const {
    if constexpr (End == PairEnd::related_element) {
      return *pair.element;
    } else {
      return *pair.relationship;
    }
  }
  sysml::Element& operator*() const { return shown(); }
};

// The frame's item steps answer true to go on; the model's walks answer `VisitAction`.
template <class R, class E, class Filter, PairEnd End>
struct ModelRange {
  using item_type = ViewItem<R, E, End>;
  sysml::Visitable<R, E, Filter> visitable;

  template <class F>
  void visit(F&& f) const {
    visitable.visit([&](const sysml::RelatedElement<R, E>& pair) {
      return f(item_type{pair}) ? VisitAction::Continue : VisitAction::Stop;
    });
  }
};

template <class R, class E, PairEnd End>
struct ItemConversion<ViewItem<R, E, End>> : ElementItemConversion<sysml::Element> {};

// The getter of a view: `Range` of the owner (a `MemberRangeRef` from a model accessor), walked for
// the pairs of R and E that pass `Filter`.
template <class Owner, auto Range, class R, class E, class Filter = sysml::always_true_t,
          PairEnd End = PairEnd::related_element>
struct MemberView {
  ModelRange<R, E, Filter, End> operator()(Owner& owner) const {
    return {sysml::Visitable<R, E, Filter>(std::invoke(Range, owner))};
  }
};

// The check a binder makes when it registers such a view: the table's owner and range types are the ones
// it means (a mismatch is reported on standard error, and registration goes on).
template <class Owner, auto Range, class R, class E, class Filter = sysml::always_true_t,
          PairEnd End = PairEnd::related_element>
void check_member_view_types(std::source_location location = std::source_location::current()) {
  using View = MemberView<Owner, Range, R, E, Filter, End>;
  vtables::check_types<Owner, ModelRange<R, E, Filter, End>>(LazyIteratorTable<Owner, View>::ops, location);
}

// A property getter of such a view: a `LazyIterator` holding the owner's object.
template <class Owner, auto Range, class R, class E, class Filter = sysml::always_true_t,
          PairEnd End = PairEnd::related_element>
nb::object member_view_getter(nb::handle self) {
  return make_lazy_iterator<Owner, MemberView<Owner, Range, R, E, Filter, End>>(self,
                                                                                nb::rv_policy::reference);
}

}  // namespace norvex::py
