#pragma once
// The declared ends of connectors and connector usages, and the binary test of associations and
// connectors.
//
// Two families keep their declared ends in an `ends` container of (end relationship, end feature)
// rows: the connector form (Connector, Succession, BindingConnector, Flow, SuccessionFlow) and the
// usage form (ConnectorAsUsage and its kinds). A usage's container counts as declared ends only while
// it is empty or its first row is exactly an EndFeatureMembership; otherwise the usage form reads zero
// ends and refuses every change.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "sysml.model/generated/class/connector.hpp"
#include "sysml.model/generated/class/connector_as_usage.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

struct ConnectorEnd {
  Types relationship_type;
  Types feature_type;
  Relationship* relationship;
  Feature* feature;
};

struct ConnectorEndColumns {
  std::span<const Types> relationship_types;
  std::span<const Types> feature_types;
  std::span<Element* const> relationships;
  std::span<Element* const> features;
  std::size_t size;
};

template <bool Mutable>
class ConnectorEndsAccessor {
 public:
  using Owner = std::conditional_t<Mutable, Element, const Element>;

  explicit ConnectorEndsAccessor(
      std::conditional_t<Mutable, Connector&, const Connector&> connector) noexcept;
  explicit ConnectorEndsAccessor(
      std::conditional_t<Mutable, ConnectorAsUsage&, const ConnectorAsUsage&> usage) noexcept;

  bool is_usage_form() const noexcept { return usage_form_; }
  // Whether the rows are declared ends: always in the connector form.
  bool can_change() const noexcept;
  std::size_t size() const noexcept;
  ConnectorEndColumns columns() const noexcept;
  std::span<const Types> relationship_types() const noexcept { return columns().relationship_types; }
  std::span<const Types> feature_types() const noexcept { return columns().feature_types; }
  std::span<Element* const> relationships() const noexcept { return columns().relationships; }
  std::span<Element* const> end_features() const noexcept { return columns().features; }
  // std::out_of_range past the end.
  ConnectorEnd at(std::size_t index) const;
  Feature* feature_at(std::size_t index) const { return at(index).feature; }

  // Each change answers empty when the usage form refuses it.
  std::optional<ConnectorEnd> push_back(Feature& feature) const requires Mutable;
  // Appends `relationship` owning `feature`; std::invalid_argument for a relationship kind the form
  // does not admit (EndFeatureMembership, and for the usage form also ParameterMembership kinds).
  std::optional<ConnectorEnd> emplace(Relationship& relationship, Feature& feature) const requires Mutable;
  std::optional<ConnectorEnd> push_back_new() const requires Mutable;
  std::optional<ConnectorEnd> insert(std::size_t index, Feature& feature) const requires Mutable;
  std::optional<ConnectorEnd> insert_new(std::size_t index) const requires Mutable;
  // False for an index at or past the size.
  bool remove_at(std::size_t index) const requires Mutable;
  // The end feature taken out alive without a parent; null for an index out of range.
  Feature* extract_at(std::size_t index) const requires Mutable;
  void clear() const requires Mutable;

  // The metaclass of the end features that push_back_new creates.
  Types new_end_kind() const noexcept;

 private:
  using Container = Connector::EndsContainer;
  RelatedElementsAdapter<Container> adapter() const requires Mutable;
  ConnectorEnd row(std::size_t index) const noexcept;

  Owner* owner_;
  std::conditional_t<Mutable, Container*, const Container*> ends_;
  bool usage_form_;
};

ConnectorEndsAccessor<true> connector_ends(Connector& connector) noexcept;
ConnectorEndsAccessor<false> connector_ends(const Connector& connector) noexcept;
ConnectorEndsAccessor<true> connector_ends(ConnectorAsUsage& usage) noexcept;
ConnectorEndsAccessor<false> connector_ends(const ConnectorAsUsage& usage) noexcept;

// The number of rows of a connector's ends container.
std::size_t related_feature_count_raw(const Connector& connector) noexcept;
// The number of declared ends of a connector usage (zero when its rows are not declared ends).
std::size_t related_feature_count(const ConnectorAsUsage& usage) noexcept;

// Whether a feature is an end, declared or implied by its membership.
bool is_end_feature(const Element& feature) noexcept;
// Whether exactly `n` of the type's body memberships are end features.
bool has_exactly_n_end_features(const Type& type, std::size_t n) noexcept;
// Whether an association or connector has exactly two ends, counting declared connector ends.
bool is_binary(const Element& element) noexcept;

// The end features of an association, connector or connector usage in member order: the declared ends,
// then the end features of the body.
std::vector<Feature*> end_features(const Element& element);
// The first end feature.
Feature* association_source(const Element& element);
// The feature the first end that refers to one refers to.
Feature* connector_source_feature(const Element& connector);
// The source output (index 0) and target input (index 1) feature of a flow: the first feature, own or
// inherited, of the end at `index` among the flow's end features, its own then the inherited ones.
Feature* flow_end_feature(const Element& flow, std::size_t index);
// The same with the ends given by the caller when there are more than `index` of them, else the flow's.
Feature* flow_end_feature(const Element& flow, std::size_t index, std::span<Feature* const> ends);

// The most specific type that features every feature the connector's ends refer to: the first
// remaining candidate after narrowing the featuring types of each referenced feature in turn; null
// when the candidates run out or no end refers to a feature.
Type* context_type(const Element& connector);

}  // namespace norvex::sysml
