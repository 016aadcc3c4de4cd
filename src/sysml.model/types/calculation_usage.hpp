#pragma once
// CalculationUsage keeps its result expression in a dedicated member slot, visited after its body.
// A new one is not model-level evaluable, and that value is fixed (its construction flags).

#include "sysml.model/generated/class/action_usage.hpp"
#include "sysml.model/types/model_level_evaluable.hpp"

namespace norvex::sysml {

class CalculationUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* result_expression_member() const noexcept { return result_expression_member_; }
  void set_result_expression_member(Relationship* membership) noexcept {
    result_expression_member_ = membership;
  }
  bool is_model_level_evaluable() const noexcept { return model_level_evaluable(*this); }
  void set_is_model_level_evaluable(bool value) noexcept { set_model_level_evaluable(*this, value); }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  Relationship* result_expression_member_ = nullptr;
};

}  // namespace norvex::sysml
