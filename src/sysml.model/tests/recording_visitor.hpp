#pragma once
// A children visitor that records every element it is shown, optionally stopping after a count.

#include <cstddef>
#include <vector>

#include "sysml.model/visitors.hpp"

namespace norvex::sysml::testing {

class RecordingVisitor : public ChildrenVisitor {
 public:
  explicit RecordingVisitor(std::size_t stop_after = static_cast<std::size_t>(-1))
      : stop_after_{stop_after} {}

  std::vector<const Element*> seen;

  VisitAction visit(std::span<Element* const> elements) override {
    for (Element* e : elements) {
      if (record(e) == VisitAction::Stop) return action = VisitAction::Stop;
    }
    return action;
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override { return visit(vector.elements()); }
  VisitAction visit(const GenericRelatedElements& related) override { return visit(related.relationships()); }

 private:
  VisitAction record(const Element* e) {
    seen.push_back(e);
    return seen.size() >= stop_after_ ? VisitAction::Stop : VisitAction::Continue;
  }
  std::size_t stop_after_;
};

}  // namespace norvex::sysml::testing
