#include "sysml.model/types/connector_ends.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <stdexcept>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/range_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/featuring_types.hpp"

namespace norvex::sysml {

namespace {

bool declared_ends(const GenericRelatedElements& ends) noexcept {
  return ends.empty() || ends.relationship_types()[0] == Types::EndFeatureMembership;
}

bool is_connector_usage_kind(Types type) noexcept {
  switch (type) {
    case Types::ConnectorAsUsage:
    case Types::ConnectionUsage:
    case Types::InterfaceUsage:
    case Types::FlowUsage:
    case Types::AllocationUsage:
    case Types::BindingConnectorAsUsage:
    case Types::SuccessionFlowUsage:
    case Types::SuccessionAsUsage:
      return true;
    default:
      return false;
  }
}

}  // namespace

template <bool Mutable>
ConnectorEndsAccessor<Mutable>::ConnectorEndsAccessor(
    std::conditional_t<Mutable, Connector&, const Connector&> connector) noexcept
    : owner_{&connector}, ends_{&connector.ends()}, usage_form_{false} {}

template <bool Mutable>
ConnectorEndsAccessor<Mutable>::ConnectorEndsAccessor(
    std::conditional_t<Mutable, ConnectorAsUsage&, const ConnectorAsUsage&> usage) noexcept
    : owner_{&usage}, ends_{&usage.ends()}, usage_form_{true} {}

template <bool Mutable>
bool ConnectorEndsAccessor<Mutable>::can_change() const noexcept {
  return !usage_form_ || declared_ends(*ends_);
}

template <bool Mutable>
std::size_t ConnectorEndsAccessor<Mutable>::size() const noexcept {
  return can_change() ? ends_->size() : 0;
}

template <bool Mutable>
ConnectorEndColumns ConnectorEndsAccessor<Mutable>::columns() const noexcept {
  if (!can_change()) return {};
  return {ends_->relationship_types(), ends_->related_element_types(), ends_->relationships(),
          ends_->related_elements(), ends_->size()};
}

template <bool Mutable>
ConnectorEnd ConnectorEndsAccessor<Mutable>::row(std::size_t index) const noexcept {
  return {ends_->relationship_types()[index], ends_->related_element_types()[index],
          static_cast<Relationship*>(ends_->relationships()[index]),
          static_cast<Feature*>(ends_->related_elements()[index])};
}

template <bool Mutable>
ConnectorEnd ConnectorEndsAccessor<Mutable>::at(std::size_t index) const {
  // Indexes come from Python callers too: a bad one is an exception, not the end of the process.
  if (index >= size())
    throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, size()));
  return row(index);
}

template <bool Mutable>
Types ConnectorEndsAccessor<Mutable>::new_end_kind() const noexcept {
  switch (owner_->type_id()) {
    case Types::Flow:
    case Types::SuccessionFlow:
    case Types::FlowUsage:
    case Types::SuccessionFlowUsage:
      return Types::FlowEnd;
    case Types::InterfaceUsage:
      return Types::PortUsage;
    default:
      return usage_form_ ? Types::ReferenceUsage : Types::Feature;
  }
}

template <bool Mutable>
RelatedElementsAdapter<typename ConnectorEndsAccessor<Mutable>::Container>
ConnectorEndsAccessor<Mutable>::adapter() const requires Mutable {
  return {*owner_, *ends_};
}

template <bool Mutable>
std::optional<ConnectorEnd> ConnectorEndsAccessor<Mutable>::push_back(
    Feature& feature) const requires Mutable {
  if (!can_change()) return std::nullopt;
  adapter().push_back(feature, Types::EndFeatureMembership);
  return row(ends_->size() - 1);
}

template <bool Mutable>
std::optional<ConnectorEnd> ConnectorEndsAccessor<Mutable>::emplace(Relationship& relationship,
                                                                    Feature& feature) const requires Mutable {
  const Types kind = relationship.type_id();
  const bool admitted =
      kind == Types::EndFeatureMembership || (usage_form_ && is_subtype_of(kind, Types::ParameterMembership));
  if (!admitted)
    throw std::invalid_argument(fmt::format("Invalid connector end relationship type {}", type_name(kind)));
  if (!can_change()) return std::nullopt;
  detail::RelatedElements::attach(*owner_, *ends_, relationship, feature, RelatedElementOptions::owning());
  return row(ends_->size() - 1);
}

template <bool Mutable>
std::optional<ConnectorEnd> ConnectorEndsAccessor<Mutable>::push_back_new() const requires Mutable {
  if (!can_change()) return std::nullopt;
  return push_back(owner_->document_ref().construct(new_end_kind()).template cast<Feature>());
}

template <bool Mutable>
std::optional<ConnectorEnd> ConnectorEndsAccessor<Mutable>::insert(std::size_t index,
                                                                   Feature& feature) const requires Mutable {
  if (!can_change()) return std::nullopt;
  if (index > ends_->size())
    throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, ends_->size()));
  adapter().insert(index, feature, Types::EndFeatureMembership);
  return row(index);
}

template <bool Mutable>
std::optional<ConnectorEnd> ConnectorEndsAccessor<Mutable>::insert_new(
    std::size_t index) const requires Mutable {
  if (!can_change()) return std::nullopt;
  if (index > ends_->size())
    throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, ends_->size()));
  return insert(index, owner_->document_ref().construct(new_end_kind()).template cast<Feature>());
}

template <bool Mutable>
bool ConnectorEndsAccessor<Mutable>::remove_at(std::size_t index) const requires Mutable {
  if (index >= size()) return false;
  adapter().erase_at(index, false);
  return true;
}

template <bool Mutable>
Feature* ConnectorEndsAccessor<Mutable>::extract_at(std::size_t index) const requires Mutable {
  if (index >= size()) return nullptr;
  Feature* feature = row(index).feature;
  adapter().erase_at(index, true);
  return feature;
}

template <bool Mutable>
void ConnectorEndsAccessor<Mutable>::clear() const requires Mutable {
  if (can_change()) adapter().clear();
}

template class ConnectorEndsAccessor<true>;
template class ConnectorEndsAccessor<false>;

ConnectorEndsAccessor<true> connector_ends(Connector& connector) noexcept {
  return ConnectorEndsAccessor<true>{connector};
}
ConnectorEndsAccessor<false> connector_ends(const Connector& connector) noexcept {
  return ConnectorEndsAccessor<false>{connector};
}
ConnectorEndsAccessor<true> connector_ends(ConnectorAsUsage& usage) noexcept {
  return ConnectorEndsAccessor<true>{usage};
}
ConnectorEndsAccessor<false> connector_ends(const ConnectorAsUsage& usage) noexcept {
  return ConnectorEndsAccessor<false>{usage};
}

std::size_t related_feature_count_raw(const Connector& connector) noexcept { return connector.ends().size(); }

std::size_t related_feature_count(const ConnectorAsUsage& usage) noexcept {
  return connector_ends(usage).size();
}

bool is_end_feature(const Element& feature) noexcept {
  return feature.is(Types::Feature) && static_cast<const Feature&>(feature).is_end();
}

bool has_exactly_n_end_features(const Type& type, std::size_t n) noexcept {
  const auto& body = type.children();
  auto relationship_types = body.relationship_types();
  auto elements = body.related_elements();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!is_subtype_of(relationship_types[i], Types::FeatureMembership)) continue;
    const bool counted = relationship_types[i] == Types::EndFeatureMembership ||
                         (elements[i] != nullptr && is_end_feature(*elements[i]));
    if (!counted) continue;
    if (n == 0) return false;
    --n;
  }
  return n == 0;
}

bool is_binary(const Element& element) noexcept {
  switch (element.type_id()) {
    case Types::Association:
    case Types::AssociationStructure:
    case Types::Interaction:
    case Types::ConnectionDefinition:
    case Types::AllocationDefinition:
    case Types::InterfaceDefinition:
    case Types::FlowDefinition:
      return has_exactly_n_end_features(static_cast<const Type&>(element), 2);
    case Types::Connector:
    case Types::Flow:
    case Types::Succession:
    case Types::SuccessionFlow:
    case Types::BindingConnector: {
      const auto& connector = static_cast<const Connector&>(element);
      std::size_t k = related_feature_count_raw(connector);
      return k <= 2 && has_exactly_n_end_features(connector, 2 - k);
    }
    default:
      break;
  }
  if (!is_connector_usage_kind(element.type_id())) return false;
  const auto& usage = static_cast<const ConnectorAsUsage&>(element);
  std::size_t k = related_feature_count(usage);
  return k <= 2 && has_exactly_n_end_features(usage, 2 - k);
}

namespace {

// The feature the end refers to through its first reference subsetting.
const Feature* end_referenced_feature(const Element& end) noexcept {
  const auto* feature = end.try_cast<Feature>();
  if (feature == nullptr) return nullptr;
  const auto& heritage = feature->heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (heritage.relationship_types()[i] != Types::ReferenceSubsetting) continue;
    Element* target = heritage.related_elements()[i];
    return target != nullptr ? target->try_cast<Feature>() : nullptr;
  }
  return nullptr;
}

}  // namespace

std::vector<Feature*> end_features(const Element& element) {
  std::vector<Feature*> ends;
  const GenericRelatedElements* declared = nullptr;
  if (const auto* c = element.try_cast<Connector>())
    declared = &c->ends();
  else if (const auto* u = element.try_cast<ConnectorAsUsage>())
    declared = connector_ends(*u).size() != 0 ? &u->ends() : nullptr;
  if (declared != nullptr) {
    for (Element* end : declared->related_elements())
      if (end != nullptr && is_end_feature(*end)) ends.push_back(static_cast<Feature*>(end));
  }
  const auto* type = element.try_cast<Type>();
  if (type == nullptr) return ends;
  const auto& body = type->children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    Element* feature = body.related_elements()[i];
    if (feature == nullptr || !is_subtype_of(body.relationship_types()[i], Types::FeatureMembership))
      continue;
    if (body.relationship_types()[i] == Types::EndFeatureMembership || is_end_feature(*feature))
      ends.push_back(static_cast<Feature*>(feature));
  }
  return ends;
}

Feature* association_source(const Element& element) {
  auto ends = end_features(element);
  return ends.empty() ? nullptr : ends.front();
}

Feature* connector_source_feature(const Element& connector) {
  for (Feature* end : end_features(connector)) {
    if (const Feature* referenced = end_referenced_feature(*end)) return const_cast<Feature*>(referenced);
  }
  return nullptr;
}

Feature* flow_end_feature(const Element& flow, std::size_t index) {
  return flow_end_feature(flow, index, {});
}

Feature* flow_end_feature(const Element& flow, std::size_t index, std::span<Feature* const> given) {
  const MemberRangeRef flow_features{&flow, features_selector, true};
  Feature* end = index < given.size() ? given[index] : nullptr;
  if (index >= given.size()) {
    // The end at that index among the flow's end features, its own then the inherited ones.
    std::size_t seen = 0;
    Visitable<FeatureMembership, Feature, filters::IsEnd>{flow_features}.visit(
        [&](const RelatedElement<FeatureMembership, Feature>& row) {
          if (seen++ < index) return VisitAction::Continue;
          end = row.element;
          return VisitAction::Stop;
        });
  }
  if (end == nullptr) return nullptr;
  // Its first feature, own or inherited.
  auto first = Visitable<FeatureMembership, Feature>{MemberRangeRef{end, features_selector, true}}.front();
  return first ? first->element : nullptr;
}

Type* context_type(const Element& connector) {
  boost::container::small_vector<const Element*, 8> ends;
  const GenericRelatedElements* declared = nullptr;
  if (const auto* c = connector.try_cast<Connector>())
    declared = &c->ends();
  else if (const auto* u = connector.try_cast<ConnectorAsUsage>())
    declared = connector_ends(*u).size() != 0 ? &u->ends() : nullptr;
  else
    return nullptr;
  if (declared != nullptr) {
    for (Element* end : declared->related_elements())
      if (end != nullptr && is_end_feature(*end)) ends.push_back(end);
  }
  const auto& body = static_cast<const Type&>(connector).children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    Element* element = body.related_elements()[i];
    if (element != nullptr && is_subtype_of(body.relationship_types()[i], Types::FeatureMembership) &&
        is_end_feature(*element))
      ends.push_back(element);
  }

  boost::container::small_vector<Type*, 8> candidates;
  bool started = false;
  for (const Element* end : ends) {
    const Feature* referenced = end_referenced_feature(*end);
    if (referenced == nullptr) continue;
    boost::container::small_vector<Type*, 8> featuring;
    FeaturingTypesStream walk{*referenced, FeaturingTypesOptions{true, true}};
    while (auto next = walk.next()) featuring.push_back(next->type);
    if (!started) {
      candidates.assign(featuring.begin(), featuring.end());
      started = true;
      continue;
    }
    for (std::size_t i = 0; i < candidates.size();) {
      Type* candidate = candidates[i];
      auto narrower = std::find_if(featuring.begin(), featuring.end(),
                                   [&](Type* t) { return t->specializes(*candidate); });
      if (narrower != featuring.end()) {
        candidates[i++] = *narrower;
      } else if (std::any_of(featuring.begin(), featuring.end(),
                             [&](Type* t) { return candidate->specializes(*t); })) {
        ++i;
      } else {
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  return candidates.empty() ? nullptr : candidates.front();
}

}  // namespace norvex::sysml
