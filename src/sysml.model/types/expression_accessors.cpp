#include "sysml.model/types/expression_accessors.hpp"

#include <array>
#include <cstddef>

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

namespace {

// The value expression of an input parameter of an invocation, or null.
Expression* input_argument(Types relationship, const Element* element) noexcept {
  if (!is_subtype_of(relationship, Types::FeatureMembership) || element == nullptr) return nullptr;
  const auto* feature = element->try_cast<Feature>();
  if (feature == nullptr || feature->direction() != FeatureDirectionKind::in) return nullptr;
  const Relationship* value = feature->feature_value_member();
  Element* target = value != nullptr ? value->target_element() : nullptr;
  return target != nullptr ? target->try_cast<Expression>() : nullptr;
}

}  // namespace

std::pair<Expression*, Expression*> multiplicity_bounds(const MultiplicityRange& range) noexcept {
  Expression* bound = bounds_expression(range);
  if (bound == nullptr) return {nullptr, nullptr};
  if (bound->type_id() != Types::OperatorExpression ||
      static_cast<const OperatorExpression*>(bound)->operator_kind() != Operator::Range)
    return {nullptr, bound};
  std::array<Expression*, 2> found{};
  std::size_t count = 0;
  const auto& rows = bound->children();
  auto kinds = rows.relationship_types();
  auto elements = rows.related_elements();
  for (std::size_t i = 0; i < rows.size() && count < found.size(); ++i) {
    if (Expression* argument = input_argument(kinds[i], elements[i])) found[count++] = argument;
  }
  if (count == 1) return {nullptr, found[0]};
  return {found[0], found[1]};
}

PortDefinition* original_port_definition(const PortConjugation& conjugation) noexcept {
  Element* target = conjugation.target_element();
  return target != nullptr ? target->try_cast<PortDefinition>() : nullptr;
}

ConjugatedPortDefinition* conjugated_port_definition(const PortConjugation& conjugation) noexcept {
  Element* source = conjugation.source_element();
  return source != nullptr ? source->try_cast<ConjugatedPortDefinition>() : nullptr;
}

Element* represented_element(const TextualRepresentation& representation) noexcept {
  // The representation is owned through an annotation or a membership: the element it represents is
  // the owner of that relationship, never the relationship itself.
  Element* parent = representation.parent_element();
  if (parent != nullptr && parent->is(Types::Relationship)) return parent->parent_element();
  return parent;
}

}  // namespace norvex::sysml
