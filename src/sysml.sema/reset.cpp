#include "sysml.sema/reset.hpp"

#include <vector>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/implied_relationships.hpp"
#include "sysml.model/member_accessor.hpp"
#include "sysml.model/reference_application.hpp"
#include "sysml.model/reference_errors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/usage_accessors.hpp"

namespace norvex::sysml::sema {

namespace {

void reset_namespace(Namespace& ns) {
  erase_implied_children(ns);
  ns.set_sema_state(SemaState::none);
}

void reset_type(Type& type) {
  erase_implied_heritage(type);
  erase_implied_type_relationships(type);
  if (RedefinedNameList* table = type.redefined_names_if_any()) table->entries.clear();
  reset_namespace(type);
}

// Removes the implied rows of a connector's end list (the ends that analysis added to a succession).
template <class Connector>
void erase_implied_ends(Connector& connector) {
  RelatedElementsAdapter<typename Connector::EndsContainer> ends{connector, connector.ends()};
  for (std::size_t i = ends.size(); i-- > 0;)
    if (connector.ends().relationship(i).is_implied()) ends.erase_at(i);
}

void reset_feature(Feature& feature) {
  // Names given by analysis go; declared ones stay.
  if (!feature.declared_name() && !feature.name_slot().empty()) feature.set_name(std::nullopt);
  if (!feature.declared_short_name() && !feature.short_name_slot().empty())
    feature.set_short_name(std::nullopt);
  reset_type(feature);
}

}  // namespace

void reset_element(Element& element) {
  const Types kind = element.type_id();
  // No element has an abstract metaclass; nothing to reset.
  if (is_abstract_metaclass(kind)) return;
  if (element.is(Types::Relationship) || element.is(Types::AnnotatingElement)) {
    element.set_sema_state(SemaState::none);
    return;
  }
  if (!element.is(Types::Type)) {
    if (auto* ns = element.try_cast<Namespace>()) reset_namespace(*ns);
    return;
  }
  if (!element.is(Types::Feature)) {
    reset_type(element.cast<Type>());
    return;
  }
  auto& feature = element.cast<Feature>();
  if (auto* expression = element.try_cast<Expression>()) expression->clear_cached_result_type();
  if (auto* range = element.try_cast<MultiplicityRange>()) range->clear_cached_bounds();
  if (auto* transition = element.try_cast<TransitionUsage>()) {
    Relationship* source = transition->source_member();
    if (source != nullptr && source->is_implied()) source_member(*transition).remove_member_element();
    Relationship* link_source = transition->transition_link_source_member();
    if (link_source != nullptr && link_source->is_implied())
      transition_link_source_member(*transition).remove_member_element();
    Relationship* link = transition->transition_link_member();
    if (link != nullptr && link->is_implied()) transition_link_member(*transition).remove_member_element();
    // The payload is built without a name; analysis gives it the name of the trigger's payload.
    if (ReferenceUsage* payload = transition_payload(*transition)) payload->set_declared_name(std::nullopt);
  }
  if (auto* connector = element.try_cast<Connector>()) erase_implied_ends(*connector);
  if (auto* connector = element.try_cast<ConnectorAsUsage>()) erase_implied_ends(*connector);
  if (auto* usage = element.try_cast<Usage>()) set_may_time_vary(*usage, false);
  reset_feature(feature);
}

void invalidate_document(SysMLDocument& document, ReferenceResetHandler handler) {
  // Reset first collects, since removing implied relationships releases elements of the pools walked.
  std::vector<Element*> elements;
  for (std::size_t id = 0; id < metaclass_count; ++id)
    for (Element* element : document.elements_of_type(static_cast<Types>(id))) elements.push_back(element);
  for (Element* element : elements)
    if (element->is_alive()) reset_element(*element);

  if (ParseResult* parsed = document.parse_result()) {
    for (std::size_t i = parsed->references.size(); i-- > 0;) {
      Reference& reference = parsed->references[i];
      BasicAstNode* target = reference.target();
      if (target == nullptr || reference.scope == nullptr) continue;
      auto& scope = static_cast<Element&>(*reference.scope);
      NORVEX_PRECONDITION(scope.is(Types::Relationship), "Cannot cast {} to {}", scope.type_id(),
                          Types::Relationship);
      auto& relationship = scope.cast<Relationship>();
      if (auto reset = reset_reference_to(relationship, static_cast<Element&>(*target)); !reset)
        handler(relationship, reset.error());
    }
    document.reset_references();
  }
  document.set_build_state(BuildState::Indexed);
}

}  // namespace norvex::sysml::sema
