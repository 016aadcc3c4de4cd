#pragma once
// PortDefinition (and ConjugatedPortDefinition, which shares its storage). Creating a PortDefinition
// creates its conjugate with it: a ConjugatedPortDefinition owned through an OwningMembership that only
// `conjugated_port_membership` holds (it is not among the children), and a PortConjugation owned by
// the conjugate that refers back to the port definition. The membership is visited before the body.
// When a companion cannot be created, those made so far are released before the failure propagates.

#include "sysml.model/generated/class/occurrence_definition.hpp"

namespace norvex::sysml {

class PortDefinition : public OccurrenceDefinition {
 public:
  PortDefinition(GeneratedDocument& document, Types kind);

  Relationship* conjugated_port_membership() const noexcept { return conjugated_port_membership_; }
  void set_conjugated_port_membership(Relationship* membership) noexcept { conjugated_port_membership_ = membership; }
  // The membership's member when it is a ConjugatedPortDefinition.
  ConjugatedPortDefinition* conjugated_port_definition() const noexcept;

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  void create_conjugate(GeneratedDocument& document);

  Relationship* conjugated_port_membership_ = nullptr;
};

}  // namespace norvex::sysml
