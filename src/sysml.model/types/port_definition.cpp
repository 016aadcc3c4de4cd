#include "sysml.model/types/port_definition.hpp"

#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/conjugated_port_definition.hpp"
#include "sysml.model/generated/class/membership.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

PortDefinition::PortDefinition(GeneratedDocument& document, Types kind)
    : OccurrenceDefinition{document, kind} {
  if (kind == Types::PortDefinition) create_conjugate(document);
}

void PortDefinition::create_conjugate(GeneratedDocument& document) {
  ConjugatedPortDefinition* conjugate = nullptr;
  Membership* membership = nullptr;
  try {
    conjugate = &static_cast<ConjugatedPortDefinition&>(document.construct(Types::ConjugatedPortDefinition));
    membership = &static_cast<Membership&>(document.construct(Types::OwningMembership));
    conjugated_port_membership_ = membership;
    Element::take_ownership(*this, *membership);
    membership->set_related_element(*conjugate, RelatedElementOptions::owning());
    on_member_added(*membership, *conjugate);
    RelatedElementsAdapter<Type::HeritageContainer>{*conjugate, conjugate->heritage_container()}.push_back(
        *this, Types::PortConjugation);
  } catch (...) {
    // The port definition will not exist: its companions must not stay behind pointing at it.
    conjugated_port_membership_ = nullptr;
    if (membership != nullptr) {
      detach_owned_end(*membership, *this);
      document.release_element(*membership);
    }
    if (conjugate != nullptr && conjugate->is_alive()) document.release_element(*conjugate);
    throw;
  }
}

}  // namespace norvex::sysml
