#include "sysml.model/reference_scope.hpp"

#include "basic_parser/document.hpp"
#include "core/contract.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::sysml {
namespace {

bool is_exactly(const Element* e, Types kind) noexcept { return e != nullptr && e->type_id() == kind; }
bool is_a(const Element* e, Types kind) noexcept { return e != nullptr && e->is(kind); }

const Namespace* as_namespace(const Element* e) noexcept {
  return is_a(e, Types::Namespace) ? static_cast<const Namespace*>(e) : nullptr;
}

// The namespace of the element's owning membership.
const Namespace* owning_namespace(const Element& element) noexcept {
  return element.owning_membership() ? as_namespace(element.scoped_owner()) : nullptr;
}

bool is_end(const Element& feature) noexcept {
  return feature.flag(flags::end) || feature.flag(flags::end_through_membership);
}

ReferenceScope initial_scope(const Element& element) {
  const Namespace* n1 = enclosing_namespace(element);
  if (n1 == nullptr) return {};
  const Namespace* n2 = enclosing_namespace(*n1);
  if (is_exactly(n1, Types::Feature)) {
    if (is_exactly(n2, Types::ConstructorExpression)) {
      n1 = n2;
      n2 = owning_namespace(*n2);
    } else if (is_exactly(n2, Types::Feature) &&
               is_exactly(n2->parent_element(), Types::ReturnParameterMembership) &&
               is_exactly(enclosing_namespace(*n2), Types::ConstructorExpression)) {
      n1 = n2;
      n2 = enclosing_namespace(*n2);
    }
  }
  if (is_a(n2, Types::InstantiationExpression)) {
    const Element* subject = element.is(Types::Relationship) ? &element : element.owning_membership().get();
    return {is_a(subject, Types::FeatureValue) ? n2 : n1, true, 0};
  }
  return {n1, is_a(n1, Types::InstantiationExpression), 0};
}

// The scope of the members of an expression's result type.
ReferenceScope typing_scope(const Element* expression) {
  if (!is_a(expression, Types::Expression)) return {nullptr, true, 0};
  ResultTyping typing = static_cast<const Expression*>(expression)->cached_result_type();
  return {typing.type, true, static_cast<std::uint8_t>(typing.guard ? 1 : 0)};
}

// The value expression of a feature, through its feature-value membership.
const Element* value_of(const Element* element) {
  if (!is_a(element, Types::Feature)) return element;
  const Relationship* value = static_cast<const Feature*>(element)->feature_value_member();
  return value != nullptr && value->target_element() != nullptr ? value->target_element() : element;
}

const Element* first_argument(const Namespace& ns) {
  const auto& rows = ns.children();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::ParameterMembership)) continue;
    const Element* parameter = rows.related_elements()[i];
    const Element* value = value_of(parameter);
    return value != parameter ? value : nullptr;
  }
  return nullptr;
}

bool is_membership_kind(Types kind) noexcept { return is_subtype_of(kind, Types::Membership); }

ReferenceScope enclosing_of_parent(const Element& element) {
  const Element* parent = element.parent_element();
  return {parent != nullptr ? enclosing_namespace(*parent) : nullptr, false, 0};
}

// Whether `feature` is the second end feature of the connector.
bool is_second_end(const Namespace& connector, const Element& feature) {
  int ends = 0;
  const auto& rows = connector.children();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const Element* related = rows.related_elements()[i];
    if (!is_subtype_of(kinds[i], Types::FeatureMembership) || !is_a(related, Types::Feature) ||
        !is_end(*related))
      continue;
    if (++ends == 2) return related == &feature;
  }
  return false;
}

ReferenceScope reference_subsetting_scope(const Element& element) {
  const Element* f = element.parent_element();
  if (!is_a(f, Types::Feature)) return enclosing_of_parent(element);
  const Element* t = f->scoped_owner();
  if (is_end(*f) && (is_a(t, Types::Connector) || is_a(t, Types::ConnectorAsUsage))) {
    const Element* u = t->scoped_owner();
    if (t->is(Types::SuccessionAsUsage) && is_a(u, Types::TransitionUsage)) {
      const Relationship* succession = static_cast<const TransitionUsage*>(u)->succession_member();
      if (succession != nullptr && succession->target_element() == t &&
          is_second_end(static_cast<const Namespace&>(*t), *f))
        return {enclosing_namespace(*u), false, 0};
    }
    return {owning_namespace(*t), false, 0};
  }
  return enclosing_of_parent(element);
}

ReferenceScope feature_chaining_scope(const Element& element) {
  const Element* chained = element.parent_element();
  if (!is_a(chained, Types::Feature)) return enclosing_of_parent(element);
  const auto& rows = static_cast<const Feature*>(chained)->type_relationships_container();
  const auto kinds = rows.relationship_types();
  // The chaining before this one (before every row when this one is not in the list). The row is found
  // without a walk from the front, which would make a long chain quadratic.
  const auto row = rows.find_relationship(static_cast<const Relationship&>(element));
  const Element* previous = nullptr;
  for (std::size_t i = row.value_or(kinds.size()); i-- > 0;) {
    if (kinds[i] == Types::FeatureChaining) {
      previous = rows.related_elements()[i];
      break;
    }
  }
  if (previous != nullptr) {
    NORVEX_POSTCONDITION(previous->is(Types::Feature), "Cannot cast {} to {}", previous->type_id(),
                         Types::Feature);
    return {static_cast<const Namespace*>(previous), true, 0};
  }
  const Element* c = chained;
  const Element* m = c->owning_relationship().get();
  const Namespace* n = owning_namespace(*c);
  if (is_a(m, Types::Subsetting)) {
    const Element* owner = m->parent_element();
    if (is_a(owner, Types::Feature)) {
      c = owner;
      n = owning_namespace(*owner);
      if ((is_a(n, Types::Connector) || is_a(n, Types::ConnectorAsUsage)) &&
          m->is(Types::ReferenceSubsetting))
        c = n;
    } else if (owner != nullptr) {
      const Namespace* scope = enclosing_namespace(*owner);
      return {scope, scope != nullptr && opens_arguments(*scope), 0};
    }
  }
  if (n != nullptr) {
    ReferenceScope typed = result_typing_scope(*n);
    if (typed.is_given()) return typed;
  }
  return element_scope(*c);
}

ReferenceScope membership_scope(const Element& element) {
  if (const Namespace* owner = as_namespace(element.parent_element())) {
    ReferenceScope typed = result_typing_scope(*owner);
    if (typed.is_given()) return typed;
  }
  return element_scope(element);
}

}  // namespace

const Namespace* enclosing_namespace(const Element& element) noexcept {
  for (const Element* x = element.scoped_owner(); x != nullptr; x = x->scoped_owner())
    if (x->is(Types::Namespace)) return static_cast<const Namespace*>(x);
  return nullptr;
}

bool opens_arguments(const Namespace& ns) noexcept {
  if (ns.is(Types::InstantiationExpression)) return true;
  return ns.type_id() == Types::Feature &&
         is_exactly(ns.parent_element(), Types::ReturnParameterMembership) &&
         is_exactly(ns.scoped_owner(), Types::ConstructorExpression);
}

ReferenceScope element_scope(const Element& element) {
  const Element* e = &element;
  ReferenceScope scope = initial_scope(*e);
  while (true) {
    const bool feature_value = e->is(Types::FeatureValue);
    // A feature value outside every namespace (detached, or read from a model without its owner) has
    // nowhere to move out to: its scope stays empty.
    if (feature_value && scope.scope == nullptr) return scope;
    if (!feature_value && !is_a(scope.scope, Types::FeatureReferenceExpression) &&
        !is_a(scope.scope, Types::InstantiationExpression))
      return scope;
    const Element* membership = scope.scope->owning_membership().get();
    if (membership == nullptr) return scope;
    e = membership;
    scope = initial_scope(*e);
  }
}

ReferenceScope result_typing_scope(const Element& element) {
  if (element.is(Types::AssignmentActionUsage)) {
    const Relationship* target = static_cast<const AssignmentActionUsage&>(element).target_member();
    const Element* referent = target != nullptr ? target->target_element() : nullptr;
    // Without a target expression (`assign x := v`) the assigned feature is named from the assignment.
    const Element* value = value_of(referent);
    if (referent == nullptr || value == referent) return {as_namespace(&element), false, 0};
    return typing_scope(value);
  }
  if (element.is(Types::FeatureChainExpression)) {
    const Element* argument = first_argument(static_cast<const Namespace&>(element));
    if (argument == nullptr) return {nullptr, true, 0};
    return typing_scope(argument);
  }
  return {};
}

ReferenceScope reference_scope(const Element& element) {
  const Types kind = element.type_id();
  switch (kind) {
    case Types::Dependency:
    case Types::Comment:
    case Types::Documentation:
    case Types::Annotation:
    case Types::TextualRepresentation:
    case Types::NamespaceImport:
    case Types::MembershipImport:
    case Types::MembershipExpose:
    case Types::NamespaceExpose:
    case Types::TypeFeaturing:
    case Types::FeatureInverting:
    case Types::Intersecting:
    case Types::Unioning:
    case Types::Disjoining:
    case Types::Differencing:
      return {enclosing_namespace(element), false, 0};
    case Types::Conjugation:
    case Types::PortConjugation:
      return enclosing_of_parent(element);
    case Types::FeatureTyping:
    case Types::ConjugatedPortTyping: {
      const Element* parent = element.parent_element();
      return parent != nullptr ? element_scope(*parent) : ReferenceScope{};
    }
    case Types::Specialization:
    case Types::Subclassification:
    case Types::Subsetting:
    case Types::Redefinition:
    case Types::CrossSubsetting: {
      const Element* parent = element.parent_element();
      const Namespace* scope = parent != nullptr ? enclosing_namespace(*parent) : nullptr;
      return {scope, scope != nullptr && opens_arguments(*scope), 0};
    }
    case Types::ReferenceSubsetting:
      return reference_subsetting_scope(element);
    case Types::FeatureChaining:
      return feature_chaining_scope(element);
    case Types::Import:
    case Types::AnnotatingElement:
    case Types::LiteralExpression:
    case Types::InstantiationExpression:
    case Types::ConnectorAsUsage:
    case Types::ControlNode:
    case Types::LoopActionUsage:
    case Types::Expose:
      NORVEX_PRECONDITION(!is_abstract_metaclass(kind), "No reference scope for the abstract metaclass {}",
                          kind);
      return {};
    default:
      if (is_membership_kind(kind)) return membership_scope(element);
      return {as_namespace(&element), false, 0};
  }
}

ReferenceScope linker_reference_scope(const Element& element) {
  if (is_membership_kind(element.type_id())) {
    const Element* parent = element.parent_element();
    if (is_a(parent, Types::TransitionUsage) &&
        static_cast<const TransitionUsage*>(parent)->source_member() == &element)
      return {enclosing_namespace(*parent), false, 0};
  }
  return reference_scope(element);
}

const Namespace* outer_reference_scope(const Element& element) {
  const Element* owner = element.scoped_owner();
  if (element.type_id() == Types::Expression && is_exactly(owner, Types::FeatureReferenceExpression)) {
    const ReferenceScope s = element_scope(*owner);
    const Element* owner_of_reference = owner->scoped_owner();
    // A detached feature reference expression has no scope to continue from.
    if (owner_of_reference == nullptr) return nullptr;
    if (is_a(owner_of_reference->parent_element(), Types::ParameterMembership)) return s.scope;
    return s.scope != nullptr ? enclosing_namespace(*s.scope) : nullptr;
  }
  return enclosing_namespace(element);
}

const Namespace* reference_scope_at(const BasicDocument& document, std::uint32_t byte_offset) {
  const tree_sitter::Tree* tree = document.cst();
  if (tree == nullptr) return nullptr;
  std::optional<tree_sitter::Node> node =
      tree->root_node().descendant_for_byte_range(byte_offset, byte_offset);
  for (; node.has_value(); node = node->parent()) {
    const std::optional<NodeLink> link = document.find_ast_node(*node);
    if (!link) continue;
    const BasicAstNode* model_node = link->as_node();
    if (model_node == nullptr) continue;
    const auto& element = static_cast<const Element&>(*model_node);
    if (element.is(Types::Namespace)) return static_cast<const Namespace*>(&element);
    if (const Namespace* outer = outer_reference_scope(element)) return outer;
  }
  return nullptr;
}

}  // namespace norvex::sysml
