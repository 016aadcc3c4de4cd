#pragma once
// Derived properties of for-loops and if-actions, and the declared messages of flows: the rows of a
// flow's ends container while they are not declared ends (a first row that is an EndFeatureMembership
// hides every message).

#include <cstddef>
#include <optional>
#include <span>

#include "sysml.model/types/connector_ends.hpp"

namespace norvex::sysml {

class Element;
class Expression;
class ActionUsage;
class ReferenceUsage;
class ForLoopActionUsage;
class IfActionUsage;
class Flow;
class FlowUsage;

class MessagesAccessor {
 public:
  explicit MessagesAccessor(Flow& flow) noexcept;
  explicit MessagesAccessor(FlowUsage& flow) noexcept;

  // Whether the ends container holds declared ends, which hide the messages.
  bool hiding() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::span<Element* const> relationships() const noexcept;
  std::span<Element* const> messages() const noexcept;
  // std::out_of_range past the end.
  ConnectorEnd at(std::size_t index) const;

  // Each change is refused (empty, false or null) while hiding.
  std::optional<ConnectorEnd> push_back(Feature& message) const;
  std::optional<ConnectorEnd> insert(std::size_t index, Feature& message) const;
  std::optional<ConnectorEnd> emplace_back() const;
  bool erase(std::size_t index) const;
  // The message taken out alive without a parent; null when it is no EventOccurrenceUsage.
  Element* take(std::size_t index) const;
  void clear() const;

 private:
  using Container = Connector::EndsContainer;
  RelatedElementsAdapter<Container> adapter() const noexcept { return {*owner_, *ends_}; }

  Element* owner_;
  Container* ends_;
};

}  // namespace norvex::sysml
