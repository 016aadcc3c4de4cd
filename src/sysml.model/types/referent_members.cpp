#include "sysml.model/types/referent_members.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

namespace {

using Adapter = RelatedElementsAdapter<Namespace::ChildrenContainer>;

bool is_referent_row(Types relationship, Types element) noexcept {
  return is_subtype_of(relationship, Types::Membership) &&
         !is_subtype_of(relationship, Types::ParameterMembership) && is_subtype_of(element, Types::Feature);
}

detail::ContainerRef container_of(Expression& expression) {
  return {expression, expression.children(), Namespace::ChildrenContainer::config()};
}

detail::RelatedElementResult place(Expression& expression, Element& element, Types relationship,
                                   NameID name) {
  detail::MemberRequest request{element, relationship, detail::Ownership::automatic, name};
  if (auto index = referent_index(expression))
    return detail::RelatedElements::replace_at(container_of(expression), *index, request, false);
  return detail::RelatedElements::push_back(container_of(expression), request);
}

}  // namespace

std::optional<std::size_t> referent_index(const Expression& expression) noexcept {
  const auto& body = expression.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (is_referent_row(body.relationship_types()[i], body.related_element_types()[i])) return i;
  }
  return std::nullopt;
}

Membership* referent_membership(const Expression& expression) noexcept {
  auto index = referent_index(expression);
  return index ? static_cast<Membership*>(expression.children().relationships()[*index]) : nullptr;
}

Feature* referent(const Expression& expression) noexcept {
  auto index = referent_index(expression);
  return index ? static_cast<Feature*>(expression.children().related_elements()[*index]) : nullptr;
}

std::optional<detail::RelatedElementResult> referent_row(const Expression& expression) noexcept {
  auto index = referent_index(expression);
  if (!index) return std::nullopt;
  const auto& body = expression.children();
  return detail::RelatedElementResult{body.relationship_types()[*index], body.related_element_types()[*index],
                                      static_cast<Relationship*>(body.relationships()[*index]),
                                      body.related_elements()[*index]};
}

bool has_referent(const Expression& expression) noexcept {
  return referent_membership(expression) != nullptr;
}

detail::RelatedElementResult set_referent(Expression& expression, Feature& feature, NameID name) {
  return place(expression, feature, Types::Membership, name);
}

detail::RelatedElementResult set_owned_referent_expression(Expression& expression, Expression& owned) {
  return place(expression, owned, Types::FeatureMembership, NameID::Regular);
}

detail::RelatedElementResult set_owned_referent_expression(Expression& expression, Types kind) {
  // The metaclass may come from Python: refuse a non-expression before anything is constructed.
  if (static_cast<std::size_t>(kind) >= metaclass_count || !is_subtype_of(kind, Types::Expression))
    throw std::invalid_argument(fmt::format("Cannot cast {} to {}", kind, Types::Expression));
  return set_owned_referent_expression(expression,
                                       expression.document_ref().construct(kind).cast<Expression>());
}

void remove_referent(Expression& expression) {
  if (auto index = referent_index(expression))
    detail::RelatedElements::erase_at(container_of(expression), *index, false);
}

Feature* extract_referent(Expression& expression) {
  auto index = referent_index(expression);
  if (!index) return nullptr;
  const bool owned = expression.children().relationship_types()[*index] != Types::Membership;
  auto* element = static_cast<Feature*>(expression.children().related_elements()[*index]);
  detail::RelatedElements::erase_at(container_of(expression), *index, true);
  return owned ? element : nullptr;
}

detail::RelatedElementResult set_referent_chain(Expression& expression, std::span<Feature* const> chain) {
  auto index = referent_index(expression);
  std::optional<detail::RelatedElementResult> row;
  if (index && expression.children().relationship_types()[*index] == Types::OwningMembership &&
      expression.children().related_element_types()[*index] == Types::Feature) {
    row = detail::RelatedElements::at(expression.children(), *index);
    auto& feature = static_cast<Feature&>(*row->element);
    RelatedElementsAdapter<Type::TypeRelationshipsContainer>{feature, feature.type_relationships_container()}
        .clear();
  } else {
    auto& feature = expression.document_ref().create<Feature>();
    row = place(expression, feature, Types::OwningMembership, NameID::Regular);
  }
  auto& feature = static_cast<Feature&>(*row->element);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> chainings{feature,
                                                                     feature.type_relationships_container()};
  for (Feature* link : chain) {
    if (link != nullptr) chainings.push_back(*link, Types::FeatureChaining);
  }
  return *row;
}

}  // namespace norvex::sysml
