#pragma once
// ConnectorAsUsage keeps its end relationships in a dedicated related-elements container, visited before its
// body.

#include "sysml.model/generated/class/usage.hpp"

namespace norvex::sysml {

class ConnectorAsUsage : public Usage {
 public:
  using EndsContainer = RelatedElements<Kinds<EndFeatureMembership>, Kinds<Feature>>;

  using Usage::Usage;

  EndsContainer& ends() noexcept { return ends_; }
  const EndsContainer& ends() const noexcept { return ends_; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  EndsContainer ends_;
};

}  // namespace norvex::sysml
