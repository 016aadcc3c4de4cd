// References of the element being read: the slots they may take on its metaclass, explicit nulls, resolved
// elements recorded as child records and unresolved ones deferred as pending references.

#include <boost/url/parse.hpp>

#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.serde/deserializer.hpp"
#include "sysml.serde/enumeration_names.hpp"

namespace norvex::sysml::serde {
namespace {

bool is_any(Types t, std::initializer_list<Types> kinds) {
  for (Types k : kinds) {
    if (is_subtype_of(t, k)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> check_slot(Types t, NodeSlot slot) noexcept {
  auto require = [&](std::initializer_list<Types> kinds,
                     std::string_view message) -> std::optional<std::string_view> {
    if (is_valid_type_id(t) && is_any(t, kinds)) return std::nullopt;
    return message;
  };
  switch (slot) {
    case NodeSlot::crossing_feature:
    case NodeSlot::value:
      return require({Types::Feature}, "only applicable to Features");
    case NodeSlot::prefixes:
      return require({Types::Dependency, Types::Namespace}, "only applicable to Dependencies and Namespaces");
    case NodeSlot::heritage:
    case NodeSlot::multiplicity:
    case NodeSlot::type_relationships:
      return require({Types::Type}, "only applicable to Types");
    case NodeSlot::about:
      return require({Types::AnnotatingElement, Types::MetadataFeature, Types::MetadataUsage},
                     "only applicable to standard AnnotatingElements");
    case NodeSlot::transition_source:
    case NodeSlot::transition_link_source:
    case NodeSlot::trigger:
    case NodeSlot::guard:
    case NodeSlot::effect:
    case NodeSlot::transition_succession:
    case NodeSlot::transition_link:
      return require({Types::TransitionUsage}, "only applicable to TransitionUsages");
    case NodeSlot::payload:
      return require({Types::Flow, Types::FlowUsage, Types::TransitionUsage, Types::AcceptActionUsage,
                      Types::SendActionUsage},
                     "only applicable to AcceptActionUsages, SendActionUsages, Flows, and TransitionUsages");
    case NodeSlot::ends:
      return require({Types::Connector, Types::ConnectorAsUsage}, "only applicable to standard Connectors");
    case NodeSlot::messages:
      return require({Types::FlowUsage}, "only applicable to FlowUsages");
    case NodeSlot::source:
    case NodeSlot::target:
      return require({Types::Relationship}, "only applicable to Relationships");
    case NodeSlot::target_member:
    case NodeSlot::assigned_value:
      return require({Types::AssignmentActionUsage}, "only applicable to AssignmentActionUsages");
    case NodeSlot::client:
    case NodeSlot::supplier:
      return require({Types::Dependency}, "only applicable to Dependencies");
    case NodeSlot::condition:
      return require({Types::IfActionUsage, Types::WhileLoopActionUsage},
                     "only applicable to IfActionUsages and WhileLoopActionUsages");
    case NodeSlot::variable:
    case NodeSlot::sequence:
      return require({Types::ForLoopActionUsage}, "only applicable to ForLoopActionUsages");
    case NodeSlot::body:
      return require({Types::WhileLoopActionUsage, Types::ForLoopActionUsage},
                     "only applicable to WhileLoopActionUsages and ForLoopActionUsages");
    case NodeSlot::until:
      return require({Types::WhileLoopActionUsage}, "only applicable to WhileLoopActionUsages");
    case NodeSlot::else_:
    case NodeSlot::then:
      return require({Types::IfActionUsage}, "only applicable to IfActionUsages");
    case NodeSlot::range:
      return require({Types::MultiplicityRange}, "only applicable to MultiplicityRanges");
    case NodeSlot::sender:
      return require({Types::SendActionUsage}, "only applicable to SendActionUsages");
    case NodeSlot::receiver:
      return require({Types::AcceptActionUsage, Types::SendActionUsage},
                     "only applicable to AcceptActionUsages, SendActionUsages");
    case NodeSlot::satisfaction_subject:
      return require({Types::SatisfyRequirementUsage}, "only applicable to SatisfyRequirementUsages");
    case NodeSlot::terminate:
      return require({Types::TerminateActionUsage}, "only applicable to TerminateActionUsages");
    case NodeSlot::reference:
      return require({Types::MetadataAccessExpression}, "only applicable to MetadataAccessExpressions");
    case NodeSlot::children:
      return require({Types::Relationship, Types::Namespace},
                     "only applicable to Relationships and Namespaces");
    case NodeSlot::result:
      return require({Types::Expression, Types::Function, Types::CalculationUsage, Types::ConstraintUsage,
                      Types::CalculationDefinition, Types::ConstraintDefinition},
                     "only applicable to standard Functions and Expressions");
  }
  return "unknown slot";
}

void DeserializationAccepter::set_null_reference(NodeAttribute attribute, const Location& location) {
  if (!attribute.has_slot) {
    warning(location, "missing attribute for null reference");
    return;
  }
  if (auto message = check_slot(current().type, attribute.slot)) {
    warning(location, "invalid null {} reference: {}", attribute.slot, *message);
    return;
  }
  current_level().children.push_back(
      ChildRecord{.flags = record_flags::has_slot | record_flags::owned, .slot = attribute.slot});
}

void DeserializationAccepter::report_reference_error(NodeAttribute attribute, const std::string& message,
                                                     const Location& location) const {
  std::string_view name = attribute.has_slot ? node_slot_name(attribute.slot) : std::string_view{"<unknown>"};
  error(location, "Invalid reference {}::{}: {}", current().type, name, message);
}

void DeserializationAccepter::accept_reference(std::string_view key, Element& element, std::uint64_t index,
                                               const Location& location) {
  if (auto attribute = node_attribute_of(key, location))
    apply_reference(*attribute, element, index, location);
}

void DeserializationAccepter::apply_reference(NodeAttribute attribute, Element& element, std::uint64_t index,
                                              const Location& location) {
  if (auto r = apply_ownership(attribute, element, index); !r)
    report_reference_error(attribute, r.error(), location);
}

std::optional<StringReference> DeserializationAccepter::parse_string_reference(
    std::string_view id, std::string_view uri, const Location& location) const {
  auto uuid = parse_uuid_reported(id, location);
  if (!uuid) return std::nullopt;
  auto url = boost::urls::parse_uri_reference(uri);
  if (!url) {
    auto message = url.error().message();
    error(location, "Invalid URI {:?}: {}", uri, message);
    return std::nullopt;
  }
  return StringReference{boost::urls::url{*url}, *uuid};
}

void DeserializationAccepter::accept_pending_reference(std::string_view key, std::string_view id,
                                                       std::string_view uri, const Location& location) {
  auto attribute = node_attribute_of(key, location);
  if (!attribute || (!attribute->has_slot && !attribute->owned)) return;
  accept_pending_reference(*attribute, id, uri, location);
}

void DeserializationAccepter::accept_pending_reference(NodeAttribute attribute, std::string_view id,
                                                       std::string_view uri, const Location& location) {
  if (auto reference = parse_string_reference(id, uri, location))
    apply_string_reference(attribute, *reference, location);
}

void DeserializationAccepter::apply_string_reference(std::string_view key, const StringReference& reference,
                                                     const Location& location) {
  auto attribute = node_attribute_of(key, location);
  if (!attribute || (!attribute->has_slot && !attribute->owned)) return;
  apply_string_reference(*attribute, reference, location);
}

void DeserializationAccepter::apply_string_reference(NodeAttribute attribute,
                                                     const StringReference& reference,
                                                     const Location& location) {
  if (!attribute.has_slot && !attribute.owned) {
    report_reference_error(attribute, "missing attribute for node reference", location);
    return;
  }
  if (auto r = defer_reference(attribute, reference); !r)
    report_reference_error(attribute, r.error(), location);
}

std::expected<void, std::string> DeserializationAccepter::apply_ownership(NodeAttribute attribute,
                                                                          Element& element,
                                                                          std::uint64_t index) {
  ElementFrame& frame = current();
  if (attribute.has_slot) {
    if (auto message = check_slot(frame.type, attribute.slot)) return std::unexpected(std::string{*message});
  }
  LevelRecord& level = *frame.level;
  const auto position = static_cast<std::uint32_t>(level.children.size());
  auto [it, inserted] = level.index.try_emplace(&element, position);
  if (!inserted && attribute.owned && (level.children[it->second].flags & record_flags::owned) != 0) {
    const Element* being_read = frame.element;
    auto id = element.element_id();
    report(DeserializationMessageContext{being_read, 2}, "Applying ownership to {} ({}) multiple times",
           fmt::make_format_args(element.type_id(), id));
  }
  std::uint8_t flags = 0;
  if (attribute.has_slot) flags |= record_flags::has_slot;
  if (attribute.owned) flags |= record_flags::owned;
  level.children.push_back(
      ChildRecord{.child = &element,
                  .child_type = element.type_id(),
                  .flags = flags,
                  .slot = attribute.has_slot ? attribute.slot : NodeSlot::crossing_feature,
                  .array_index = index});
  return {};
}

std::expected<void, std::string> DeserializationAccepter::defer_reference(NodeAttribute attribute,
                                                                          const StringReference& reference) {
  if (attribute.owned) return std::unexpected(fmt::format("Unresolved owned reference to {}", reference.id));
  ElementFrame& frame = current();
  if (attribute.has_slot) {
    if (auto message = check_slot(frame.type, attribute.slot)) return std::unexpected(std::string{*message});
  }
  StringID uri;
  if (!reference.url.empty()) {
    const auto& base = document_->url();
    std::string_view text = reference.url.buffer();
    if (!reference.url.has_scheme() && base.has_scheme()) {
      scratch_url_ = base;
      if (scratch_url_.resolve(reference.url)) text = scratch_url_.buffer();
    }
    uri = StringID{text};
  }
  const NodeSlot slot = attribute.has_slot ? attribute.slot : NodeSlot::crossing_feature;
  const auto pending_index = static_cast<std::uint32_t>(pending_.size());
  pending_.push_back(PendingReference{uri, reference.id, frame.element, std::nullopt, slot});
  frame.level->children.push_back(
      ChildRecord{.flags = static_cast<std::uint8_t>((attribute.has_slot ? record_flags::has_slot : 0) |
                                                     record_flags::pending),
                  .slot = slot,
                  .pending_index = pending_index});
  return {};
}

}  // namespace norvex::sysml::serde
