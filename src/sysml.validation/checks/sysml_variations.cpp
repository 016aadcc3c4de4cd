// Checks of the variation, variant and attribute rules.

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_a_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {

void DefinitionVariationOwnedFeatureMembership::operator()(node_type element,
                                                           ValidationContext<SysMLTraits> context) const {
  detail::check_variation_owned_feature_memberships(*element, context, owned_feature);
}

void DefinitionVariationSpecialization::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  detail::check_variation_specializations(*element, context, specializes_variation);
}

void UsageVariationOwnedFeatureMembership::operator()(node_type element,
                                                      ValidationContext<SysMLTraits> context) const {
  detail::check_variation_owned_feature_memberships(*element, context, owned_feature);
}

void UsageVariationSpecialization::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  detail::check_variation_specializations(*element, context, specializes_variation);
}

// Only the owner's variation flag is read, whatever its metaclass: enumeration definitions carry it from
// construction, and the flag is clear on every namespace that is no definition or usage.
void VariantMembershipOwningNamespace::operator()(node_type element,
                                                  ValidationContext<SysMLTraits> context) const {
  const Element* owner = element->parent_element();
  if (owner == nullptr || is_variation(*owner)) return;
  context.report(detail::args_at(*element), not_in_variation);
}

void AttributeDefinitionFeatures::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  detail::check_owned_features_non_composite(*element, context, not_referential);
}

void AttributeUsageFeatures::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_owned_features_non_composite(*element, context, not_referential);
}

}  // namespace norvex::sysml
