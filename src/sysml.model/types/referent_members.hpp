#pragma once
// The referent member of an expression: the first body row whose relationship is a membership that is
// not a parameter membership and whose element is a feature. A feature reference expression names its
// referent and a feature chain expression its target feature through it. The row is never stored:
// every operation searches for it again.

#include <cstddef>
#include <optional>
#include <span>

#include "sysml.model/references.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

class Expression;
class Feature;
class Membership;

std::optional<std::size_t> referent_index(const Expression& expression) noexcept;
Membership* referent_membership(const Expression& expression) noexcept;
Feature* referent(const Expression& expression) noexcept;
bool has_referent(const Expression& expression) noexcept;

// Makes `feature` the referent through a plain (referencing) Membership, reusing the referent row's
// index; a row of another membership kind is retired.
detail::RelatedElementResult set_referent(Expression& expression, Feature& feature, NameID name = NameID::Regular);
// Makes `owned` the referent through a FeatureMembership that owns it.
detail::RelatedElementResult set_owned_referent_expression(Expression& expression, Expression& owned);
// Constructs the expression of the metaclass first; std::invalid_argument for a metaclass that is not
// an Expression (checked before anything is created).
detail::RelatedElementResult set_owned_referent_expression(Expression& expression, Types kind);
// Removes the referent row, releasing an owned referent; nothing without a referent.
void remove_referent(Expression& expression);
// Removes the referent row and returns an owned referent alive and without parent (null otherwise).
Feature* extract_referent(Expression& expression);
// Makes the referent an owned Feature that chains exactly the given features, reusing an owned
// plain feature referent.
detail::RelatedElementResult set_referent_chain(Expression& expression, std::span<Feature* const> chain);

}  // namespace norvex::sysml
