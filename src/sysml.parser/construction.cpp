// The construction routines of the model builder: members held in slots, items of owner lists,
// relationships added to related-elements lists, the bodies of relationships, the ends of relationships
// declared on their own, and the references of dependencies. Each routine reads the row of the builder's
// tables that the field dispatch hands it. Everything an item consists of is built, checked and
// attached before its syntax node is scheduled, so a refused item leaves nothing behind in the pools.

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/flow_accessors.hpp"
#include "sysml.model/types/relationship_body.hpp"
#include "sysml.parser/model_builder.hpp"

namespace norvex::sysml {

namespace {

using Lists = detail::RelatedElements;

struct ListRef {
  GenericRelatedElements* list = nullptr;
  const detail::RelatedElementsConfig* config = nullptr;
};

template <class Owner, class Container>
ListRef list_ref(Container& list) {
  return ListRef{&list, &Container::config()};
}

ListRef relationship_list_of(Element& owner, detail::RelationshipList which) {
  switch (which) {
    case detail::RelationshipList::children:
      if (auto* ns = owner.try_cast<Namespace>()) return list_ref<Namespace>(ns->children());
      break;
    case detail::RelationshipList::heritage:
      if (auto* type = owner.try_cast<Type>()) return list_ref<Type>(type->heritage_container());
      break;
    case detail::RelationshipList::type_relationships:
      if (auto* type = owner.try_cast<Type>()) return list_ref<Type>(type->type_relationships_container());
      break;
    case detail::RelationshipList::annotations:
      if (auto* annotating = owner.try_cast<AnnotatingElement>())
        return list_ref<AnnotatingElement>(annotating->annotations());
      if (auto* metadata = owner.try_cast<MetadataFeature>())
        return list_ref<MetadataFeature>(metadata->annotations());
      if (auto* metadata = owner.try_cast<MetadataUsage>())
        return list_ref<MetadataUsage>(metadata->annotations());
      break;
  }
  return {};
}

// The checks that the model's attach asserts, asked first so that text can never break them.
bool can_attach(const ListRef& list, Types relationship, Types element, bool owned) {
  if (list.list == nullptr) return false;
  const auto ownership = owned ? detail::Ownership::owned : detail::Ownership::referenced;
  return Lists::check_valid_relationship_type(relationship, *list.config) &&
         Lists::check_valid_target_type(element, *list.config) &&
         Lists::check_valid_ownership(relationship, ownership, owned) &&
         is_valid_relationship_target(relationship, element) && (owned || !owns_by_kind(relationship));
}

RelatedElementOptions options_for(bool owned) {
  return owned ? RelatedElementOptions::owning() : RelatedElementOptions::referencing();
}

}  // namespace

Element* ModelBuilder::build_relationship_list_item(Element& owner, const CstNode& child,
                                                    const detail::RelationshipListRow& row) {
  const RelationshipResult result = build_relationship(owner, child, *row.allowed);
  if (!result.valid) return nullptr;
  const ListRef list = relationship_list_of(owner, row.list);
  const Types kind = result.relationship->type_id();
  if (!can_attach(list, kind, result.target->type_id(), result.target_is_owned)) {
    report_invalid_type(child, kind, *row.allowed);
    release_unattached(result.relationship, result.target_is_owned ? result.target : nullptr);
    return nullptr;
  }
  Lists::attach(owner, *list.list, *result.relationship, *result.target, options_for(result.target_is_owned));
  commit_relationship(owner, result, child);
  return result.relationship;
}

void ModelBuilder::commit_relationship(Element& owner, const RelationshipResult& result,
                                       const CstNode& node) {
  const ChildResult& target = result.target_child;
  if (target.is_reference) assign_reference_scope(document(), target.reference, *result.relationship);
  push_built(target);
  if (node.descendant_count() >= 3) queue(owner, *result.relationship, node);
}

void ModelBuilder::fill_parameter(Element& owner, const detail::SlotRow& slot, bool always) {
  Relationship** held = slot.access(owner);
  if (held == nullptr) return;
  if (always) {
    detail::set_member(owner, *held, slot.traits, {Types::ParameterMembership}, create(Types::ReferenceUsage),
                       NameID::Regular);
  } else if (*held == nullptr) {
    detail::add_member(owner, *held, slot.traits);
  }
}

Element* ModelBuilder::put_member(Element& owner, const detail::OwnedMemberRow& row, Types relationship,
                                  const ChildResult& member, const CstNode& node) {
  Relationship** held = row.slot->access(owner);
  if (held == nullptr || (member.is_reference && owns_by_kind(relationship))) {
    report_invalid_type(node, member.node->type_id(), *row.accepted);
    if (!member.is_reference) release_unattached(nullptr, member.node);
    return nullptr;
  }
  for (const detail::SlotRow* slot : row.refill) fill_parameter(owner, *slot, true);
  for (const detail::SlotRow* slot : row.fill_first) fill_parameter(owner, *slot, false);
  const detail::MemberSlotRecord record =
      detail::set_member(owner, *held, row.slot->traits, {relationship}, *member.node, NameID::Regular);
  push_built(member);
  if (member.is_reference) assign_reference_scope(document(), member.reference, *record.relationship);
  if (node.descendant_count() > 2) queue(owner, *record.relationship, node);
  return record.relationship;
}

Element* ModelBuilder::build_owned_member(Element& owner, const CstNode& child,
                                          const detail::OwnedMemberRow& row) {
  if (!check_node_kind(child, row.child)) return nullptr;
  const ChildResult member =
      build_field_child(child, language().target_field(), *row.accepted, detail::target_options, 0, false);
  if (member.node == nullptr) return nullptr;
  return put_member(owner, row, row.relationship, member, child);
}

Element* ModelBuilder::build_referent_member(Element& assignment, const CstNode& child) {
  const auto type = node_kind(child, false);
  if (!type) return nullptr;
  Types relationship = Types::OwningMembership;
  if (type->affixed || static_cast<Types>(type->type) != Types::OwningMembership) {
    if (!check_node_kind(child, Types::Membership)) return nullptr;
    relationship = Types::Membership;
  }
  const detail::OwnedMemberRow& row = detail::referent_member_row;
  const ChildResult member =
      build_field_child(child, language().target_field(), *row.accepted, detail::target_options, 0, false);
  if (member.node == nullptr) return nullptr;
  return put_member(assignment, row, relationship, member, child);
}

Element* ModelBuilder::build_transition_source(Element& transition, const CstNode& child) {
  const detail::OwnedMemberRow& row = detail::transition_source_row;
  const ChildResult member =
      build_field_child(child, language().target_field(), *row.accepted, detail::target_options, 0, false);
  if (member.node == nullptr) return nullptr;
  return put_member(transition, row, member.is_reference ? Types::Membership : Types::OwningMembership,
                    member, child);
}

std::optional<Types> ModelBuilder::list_refusal(Element& owner, detail::MemberList list) {
  const auto first_of = [](const GenericRelatedElements& rows) {
    return rows.size() == 0 ? Types::EndFeatureMembership : rows.relationship_types()[0];
  };
  switch (list) {
    case detail::MemberList::namespace_prefixes:
      if (owner.is(Types::Namespace)) return std::nullopt;
      return Types::Namespace;
    case detail::MemberList::dependency_prefixes:
      if (owner.is(Types::Dependency)) return std::nullopt;
      return Types::Dependency;
    case detail::MemberList::connector_ends:
      if (owner.is(Types::Connector)) return std::nullopt;
      if (auto* usage = owner.try_cast<ConnectorAsUsage>()) {
        if (ConnectorEndsAccessor<true>(*usage).can_change()) return std::nullopt;
        return first_of(usage->ends());
      }
      return Types::Connector;
    case detail::MemberList::flow_messages:
      if (auto* flow = owner.try_cast<FlowUsage>()) {
        if (!MessagesAccessor(*flow).hiding()) return std::nullopt;
        return first_of(flow->ends());
      }
      return Types::FlowUsage;
  }
  return Types::Element;
}

Relationship* ModelBuilder::attach_list_member(Element& owner, const detail::MemberListRow& row,
                                               Element& member) {
  switch (row.list) {
    case detail::MemberList::namespace_prefixes:
    case detail::MemberList::dependency_prefixes: {
      const ListRef list = row.list == detail::MemberList::namespace_prefixes
                               ? list_ref<Namespace>(owner.cast<Namespace>().prefixes())
                               : list_ref<Dependency>(owner.cast<Dependency>().prefixes());
      if (!can_attach(list, row.relationship, member.type_id(), true)) return nullptr;
      auto& relationship = create(row.relationship).cast<Relationship>();
      Lists::attach(owner, *list.list, relationship, member, RelatedElementOptions::owning());
      return &relationship;
    }
    case detail::MemberList::connector_ends: {
      auto* feature = member.try_cast<Feature>();
      if (feature == nullptr) return nullptr;
      auto& relationship = create(row.relationship).cast<Relationship>();
      std::optional<ConnectorEnd> end;
      if (auto* connector = owner.try_cast<Connector>())
        end = ConnectorEndsAccessor<true>(*connector).emplace(relationship, *feature);
      if (auto* usage = owner.try_cast<ConnectorAsUsage>())
        end = ConnectorEndsAccessor<true>(*usage).emplace(relationship, *feature);
      if (!end) {
        release_unattached(&relationship, nullptr);
        return nullptr;
      }
      return end->relationship;
    }
    case detail::MemberList::flow_messages: {
      auto* feature = member.try_cast<Feature>();
      auto* flow = owner.try_cast<FlowUsage>();
      if (feature == nullptr || flow == nullptr) return nullptr;
      const std::optional<ConnectorEnd> end = MessagesAccessor(*flow).push_back(*feature);
      return end ? end->relationship : nullptr;
    }
  }
  return nullptr;
}

Element* ModelBuilder::build_member_list_item(Element& owner, const CstNode& child,
                                              const detail::MemberListRow& row) {
  if (!check_node_kind(child, row.child)) return nullptr;
  if (const auto held = list_refusal(owner, row.list)) {
    // A connector usage holds either ends or message events: the other kind is refused before anything
    // is built, so nothing is left behind.
    DiagnosticArgs args{DocumentSegment::from_cst(child), DiagnosticCode(std::string_view("type-error")),
                        DiagnosticSeverity::error};
    report(args, "Invalid type '{}', expected {}", type_name(row.child), type_name(*held));
    return nullptr;
  }
  const tree_sitter::FieldId field = row.source_field ? language().source_field() : language().target_field();
  const ChildResult member = build_field_child(child, field, *row.accepted, row.options, 0, false);
  if (member.node == nullptr) return nullptr;
  if (member.is_reference) {
    // Every list here owns its members; a reference cannot be one.
    report_invalid_type(child, member.node->type_id(), *row.accepted);
    return nullptr;
  }
  Relationship* relationship = attach_list_member(owner, row, *member.node);
  if (relationship == nullptr) {
    release_unattached(nullptr, member.node);
    return nullptr;
  }
  push_built(member);
  if (child.descendant_count() > 2) queue(owner, *relationship, child);
  return relationship;
}

Element* ModelBuilder::build_relationship_child(Element& relationship, const CstNode& child) {
  const auto type = node_kind(child, false);
  if (!type) return nullptr;
  const auto kind = static_cast<Types>(type->type);
  auto& owner = relationship.cast<Relationship>();
  if (kind == Types::Annotation && !type->affixed) {
    const ChildResult annotating = build_field_child(
        child, language().source_field(), kind_sets::annotation_sources, detail::source_options, 0, false);
    return finish_owned_annotation(annotating, owner, child);
  }
  if (!check_kind_in(child, kind, kind_sets::relationship_body)) return nullptr;
  auto body = body_of(owner);
  if (type->affixed || !body) {
    report_invalid_type(child, kind, kind_sets::relationship_body);
    return nullptr;
  }
  Element& element = create(kind);
  body->add_owned_related_element(element);
  push_child(&owner, child, current_field_, &element);
  return &element;
}

Element* ModelBuilder::build_typed_reference(Element* scope, const CstNode& child, ReferenceMetadata options,
                                             const KindSet& set, Types kind) {
  const auto type = node_kind(child, false);
  if (!type) return nullptr;
  if (!check_kind_in(child, static_cast<Types>(type->type), set)) return nullptr;
  if (!type->affixed) return nullptr;
  return build_reference(scope, child, kind, options, false, current_field_).first;
}

Element* ModelBuilder::assign_end(Element& element, const CstNode& child, bool source) {
  const detail::EndRow* row = detail::end_row_of(element.type_id());
  const Element* owner = element.parent_element();
  // Only a relationship declared on its own names its ends; elsewhere they are its owner's.
  if (row == nullptr || owner == nullptr || !owner->is(Types::OwningMembership)) return nullptr;
  const ReferenceMetadata options = source ? detail::source_options : detail::target_options;
  const auto type = node_kind(child, false);
  if (!type) return nullptr;
  const detail::EndForm form = source ? row->source : row->target;
  const bool feature_end = form == detail::EndForm::feature || form == detail::EndForm::feature_reference;
  const bool classifier_end = form == detail::EndForm::classifier;
  if (type->affixed) {
    const KindSet& set = feature_end      ? kind_sets::feature
                         : classifier_end ? kind_sets::classifier
                                          : kind_sets::type;
    const Types kind = feature_end ? Types::Feature : classifier_end ? Types::Classifier : Types::Type;
    if (Element* placeholder = build_typed_reference(&element, child, options, set, kind))
      (void)row->assign(element, source, placeholder->cast<Type>(), false);
    return nullptr;
  }
  if (form != detail::EndForm::type && form != detail::EndForm::feature) return nullptr;
  if (!check_kind_in(child, static_cast<Types>(type->type), kind_sets::feature)) return nullptr;
  auto& feature = create(Types::Feature).cast<Feature>();
  if (!row->assign(element, source, feature, true)) {
    release_unattached(nullptr, &feature);
    return nullptr;
  }
  push_child(&element, child, current_field_, &feature);
  return &feature;
}

Element* ModelBuilder::build_client(Element& dependency, const CstNode& child) {
  (void)build_typed_reference(&dependency, child, detail::source_options, kind_sets::element, Types::Element);
  return nullptr;
}

Element* ModelBuilder::build_supplier(Element& dependency, const CstNode& child) {
  (void)build_typed_reference(&dependency, child, detail::target_options, kind_sets::element, Types::Element);
  return nullptr;
}

Element* ModelBuilder::build_about(Element& element, const CstNode& child) {
  return build_annotation(element, child);
}

}  // namespace norvex::sysml
