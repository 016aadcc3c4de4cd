#pragma once
// PortDefinition (and ConjugatedPortDefinition, which shares its storage). Creating a PortDefinition
// creates its conjugate with it: a ConjugatedPortDefinition owned through an OwningMembership that only
// `conjugated_port_membership` holds (it is not among the children), and a PortConjugation owned by
// the conjugate that refers back to the port definition. The membership is visited before the body.
// When a companion cannot be created, those made so far are released before the failure propagates.

#include "sysml.model/generated/class/occurrence_definition.hpp"
#include "sysml.model/member_accessor.hpp"

namespace norvex::sysml {

class PortDefinition : public OccurrenceDefinition {
 public:
  PortDefinition(GeneratedDocument& document, Types kind);

  // Installs a conjugate read from a model file: this definition owns `membership`, which owns the
  // conjugate; the conjugate replaced is released. Gives the conjugate a PortConjugation back to this
  // definition when it has none. False, and nothing changes, unless this is exactly a PortDefinition and
  // `membership` an OwningMembership.
  bool set_conjugated_port_definition(Relationship& membership, ConjugatedPortDefinition& conjugate);

  // Keeps the conjugate named "~" followed by this definition's name (or short name).
  void on_name_changed(bool is_name, const StringID& old_name, const StringID& new_name) override;

 private:
  void create_conjugate(GeneratedDocument& document);

#include "sysml.model/generated/members/port_definition.inc"
};

}  // namespace norvex::sysml
