#pragma once
// Connector keeps its end relationships in a dedicated related-elements container, visited before its body.

#include "sysml.model/generated/class/feature.hpp"

namespace norvex::sysml {

class Connector : public Feature {
 public:
  using EndsContainer = RelatedElements<Kinds<EndFeatureMembership>, Kinds<Feature>>;

  using Feature::Feature;

  EndsContainer& ends() noexcept { return ends_; }
  const EndsContainer& ends() const noexcept { return ends_; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  EndsContainer ends_;
};

}  // namespace norvex::sysml
