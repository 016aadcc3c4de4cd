#include <string>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

void PortDefinition::on_name_changed(bool is_name, const StringID& old_name, const StringID& new_name) {
  OccurrenceDefinition::on_name_changed(is_name, old_name, new_name);
  ConjugatedPortDefinition* conjugate = conjugated_port_definition();
  if (conjugate == nullptr) return;
  std::string text = "~";
  text.append(new_name.view());
  // A direct store: the conjugate's own rename steps would enter "~name" among this definition's members.
  conjugate->store_declared_name_quietly(is_name, StringID(text));
}

bool PortDefinition::set_conjugated_port_definition(Relationship& membership,
                                                    ConjugatedPortDefinition& conjugate) {
  if (type_id() != Types::PortDefinition || !membership.is(Types::OwningMembership)) return false;
  if (&conjugate != conjugated_port_definition()) {
    const auto& heritage = conjugate.heritage_container();
    bool linked = false;
    for (std::size_t i = 0; i < heritage.size() && !linked; ++i) {
      linked = heritage.relationship_types()[i] == Types::PortConjugation &&
               heritage.related_elements()[i] == this;
    }
    if (!linked)
      RelatedElementsAdapter<Type::HeritageContainer>{conjugate, conjugate.heritage_container()}.push_back(
          *this, Types::PortConjugation);
  }
  // Through the slot's setter: this definition owns the membership, the membership owns the conjugate,
  // and the conjugate it replaces is released rather than left behind.
  conjugated_port_definition_member(*this).set_member_element(membership.cast<OwningMembership>(), conjugate);
  return true;
}

}  // namespace norvex::sysml
