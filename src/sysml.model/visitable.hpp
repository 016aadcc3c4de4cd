#pragma once
// Visitable: the typed member range that property accessors return. It pairs a MemberRangeRef with
// the state of its filter; visiting it yields the (relationship, element) pairs of the range whose
// relationship is an R and whose element is an E, that pass the filter, projected for the callable.
// The range's skip count drops that many passing pairs first. Each visit is a fresh walk.

#include <functional>
#include <tuple>

#include "sysml.model/member_range.hpp"
#include "sysml.model/visitors.hpp"
#include "sysml.model/walks/filters.hpp"

namespace norvex::sysml {

template <class R, class E, class Filter = always_true_t, class Projection = std::identity>
class Visitable {
 public:
  constexpr Visitable(MemberRangeRef range, Filter filter = {}, Projection projection = {}) noexcept
      : range_{range}, filter_{filter}, projection_{projection} {}

  const MemberRangeRef& range() const noexcept { return range_; }
  const Filter& filter() const noexcept { return filter_; }
  const Projection& projection() const noexcept { return projection_; }

  // Calls `f` with each projected value; `f` may answer VisitAction::Stop to end the walk early.
  template <class F>
  VisitAction visit(F&& f) const {
    using Chain = PredicateJoin<Filter, filters::Skip>;
    auto visitor = wrap_related_visitor<R, E>(f, range_.include_implied,
                                              Chain{{filter_, filters::Skip{range_.skip}}}, projection_);
    visit_member_range(range_, visitor);
    return visitor.action;
  }

  // The first projected value, if any.
  auto front() const {
    using Value = std::invoke_result_t<const Projection&, const RelatedElement<R, E>&>;
    std::optional<std::decay_t<Value>> first;
    visit([&](const auto& value) {
      first.emplace(value);
      return VisitAction::Stop;
    });
    return first;
  }

  bool empty() const { return !front().has_value(); }

  std::size_t size() const {
    std::size_t count = 0;
    visit([&](const auto&) { ++count; });
    return count;
  }

 private:
  MemberRangeRef range_;
  [[no_unique_address]] Filter filter_;
  [[no_unique_address]] Projection projection_;
};

}  // namespace norvex::sysml
