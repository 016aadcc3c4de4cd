#pragma once
// The referent member of an expression: the first body row whose relationship is a membership that is
// not a parameter membership and whose element is a feature. A feature reference expression names its
// referent and a feature chain expression its target feature through it. The row is never stored:
// every operation searches for it again.

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

#include "sysml.model/references.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

class Expression;
class Feature;
class Membership;

std::optional<std::size_t> referent_index(const Expression& expression) noexcept;
Membership* referent_membership(const Expression& expression) noexcept;
Feature* referent(const Expression& expression) noexcept;
// The referent row {relationship kind, element kind, relationship, element}, or nothing.
std::optional<detail::RelatedElementResult> referent_row(const Expression& expression) noexcept;
bool has_referent(const Expression& expression) noexcept;

// Makes `feature` the referent through a plain (referencing) Membership, reusing the referent row's
// index; a row of another membership kind is retired.
detail::RelatedElementResult set_referent(Expression& expression, Feature& feature,
                                          NameID name = NameID::Regular);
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

// Handles over the referent member of one expression, for the readers and editors that treat it like
// a member slot: a feature reference expression's referent (`ReferentAccessor`) and a feature chain
// expression's target feature (`TargetFeatureAccessor`). They hold only the expression; the mutable
// forms edit through the operations above.
template <bool Mut>
class BasicReferentAccessor {
 public:
  using ExpressionPtr = std::conditional_t<Mut, Expression*, const Expression*>;
  explicit BasicReferentAccessor(ExpressionPtr expression) noexcept : expression_{expression} {}

  ExpressionPtr expression() const noexcept { return expression_; }
  Membership* membership() const noexcept { return referent_membership(*expression_); }
  Feature* member_element() const noexcept { return referent(*expression_); }
  std::optional<std::size_t> index() const noexcept { return referent_index(*expression_); }
  std::optional<detail::RelatedElementResult> row() const noexcept { return referent_row(*expression_); }
  bool has_value() const noexcept { return has_referent(*expression_); }

  detail::RelatedElementResult set_member_element(Feature& feature,
                                                  NameID name = NameID::Regular) const requires Mut {
    return set_referent(*expression_, feature, name);
  }
  void remove_member_element() const requires Mut { remove_referent(*expression_); }
  Feature* extract_member_element() const requires Mut { return extract_referent(*expression_); }

  friend bool operator==(const BasicReferentAccessor&, const BasicReferentAccessor&) = default;

 protected:
  ExpressionPtr expression_;
};

template <bool Mut>
class ReferentAccessor : public BasicReferentAccessor<Mut> {
 public:
  using BasicReferentAccessor<Mut>::BasicReferentAccessor;
  detail::RelatedElementResult set_owned_expression(Expression& owned) const requires Mut {
    return set_owned_referent_expression(*this->expression_, owned);
  }
  detail::RelatedElementResult set_owned_expression(Types kind) const requires Mut {
    return set_owned_referent_expression(*this->expression_, kind);
  }
};

template <bool Mut>
class TargetFeatureAccessor : public BasicReferentAccessor<Mut> {
 public:
  using BasicReferentAccessor<Mut>::BasicReferentAccessor;
  detail::RelatedElementResult set_member_element_chain(std::span<Feature* const> chain) const requires Mut {
    return set_referent_chain(*this->expression_, chain);
  }
};

inline ReferentAccessor<true> referent_member(Expression& expression) noexcept {
  return ReferentAccessor<true>{&expression};
}
inline ReferentAccessor<false> referent_member(const Expression& expression) noexcept {
  return ReferentAccessor<false>{&expression};
}
inline TargetFeatureAccessor<true> target_feature_member(Expression& expression) noexcept {
  return TargetFeatureAccessor<true>{&expression};
}
inline TargetFeatureAccessor<false> target_feature_member(const Expression& expression) noexcept {
  return TargetFeatureAccessor<false>{&expression};
}

}  // namespace norvex::sysml
