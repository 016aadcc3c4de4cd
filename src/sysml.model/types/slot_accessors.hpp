#pragma once
// Member accessors bound to the dedicated member slots of loops, conditionals, transitions, send and
// terminate actions, satisfy-requirement usages, multiplicity ranges, flows, functions, expressions
// and port definitions: the handles through which the builders, the readers of model files and the
// Python API read, set, replace and clear each slot with its relationship kept consistent.

#include "sysml.model/member_accessor.hpp"

namespace norvex::sysml {

class WhileLoopActionUsage;
class ForLoopActionUsage;
class IfActionUsage;
class MultiplicityRange;
class SatisfyRequirementUsage;
class TransitionUsage;
class SendActionUsage;
class TerminateActionUsage;
class Flow;
class FlowUsage;
class Function;
class Expression;
class PortDefinition;

// (function name, owner class, accessor, slot)
#define NORVEX_SLOT_ACCESSORS(X)                                                                             \
  X(while_argument_member, WhileLoopActionUsage, ExpressionParameterAccessor, while_argument_slot)           \
  X(until_argument_member, WhileLoopActionUsage, ExpressionParameterAccessor, until_argument_slot)           \
  X(loop_variable_member, ForLoopActionUsage, ReferenceUsageAccessor, loop_variable_slot)                    \
  X(seq_parameter_member, ForLoopActionUsage, ReferenceParameterAccessor, seq_parameter_slot)                \
  X(if_argument_member, IfActionUsage, ExpressionParameterAccessor, if_argument_slot)                        \
  X(then_action_member, IfActionUsage, ActionParameterAccessor, then_action_slot)                            \
  X(else_action_member, IfActionUsage, ActionParameterAccessor, else_action_slot)                            \
  X(bounds_expression_member, MultiplicityRange, OwnedExpressionAccessor, bounds_expression_slot)            \
  X(satisfaction_subject_member, SatisfyRequirementUsage, SatisfactionSubjectAccessor,                       \
    satisfaction_subject_slot)                                                                               \
  X(source_member, TransitionUsage, ChainedFeatureMemberAccessor, source_slot)                               \
  X(transition_link_source_member, TransitionUsage, ReferenceParameterAccessor, transition_link_source_slot) \
  X(payload_member, TransitionUsage, ReferenceParameterAccessor, payload_slot)                               \
  X(trigger_action_member, TransitionUsage, TriggerAccessor, trigger_action_slot)                            \
  X(guard_expression_member, TransitionUsage, GuardAccessor, guard_expression_slot)                          \
  X(effect_action_member, TransitionUsage, EffectAccessor, effect_action_slot)                               \
  X(succession_member, TransitionUsage, OwnedSuccessionAccessor, succession_slot)                            \
  X(transition_link_member, TransitionUsage, ReferenceUsageAccessor, transition_link_slot)                   \
  X(payload_member, SendActionUsage, ReferenceParameterAccessor, payload_slot)                               \
  X(sender_member, SendActionUsage, ReferenceParameterAccessor, sender_slot)                                 \
  X(receiver_member, SendActionUsage, ReferenceParameterAccessor, receiver_slot)                             \
  X(terminated_occurrence_member, TerminateActionUsage, ReferenceParameterAccessor,                          \
    terminated_occurrence_slot)                                                                              \
  X(payload_feature_member, Flow, PayloadFeatureAccessor, payload_feature_slot)                              \
  X(payload_feature_member, FlowUsage, PayloadFeatureAccessor, payload_feature_slot)                         \
  X(result_expression_member, Function, ResultExpressionAccessor, result_expression_slot)                    \
  X(result_expression_member, Expression, ResultExpressionAccessor, result_expression_slot)                  \
  X(conjugated_port_definition_member, PortDefinition, OwnedConjugatedPortDefinitionAccessor,                \
    conjugated_port_definition_slot)

#define NORVEX_DECLARE_SLOT_ACCESSOR(name, Owner, Accessor, slot) \
  Accessor<true> name(Owner& owner) noexcept;                     \
  Accessor<false> name(const Owner& owner) noexcept;
NORVEX_SLOT_ACCESSORS(NORVEX_DECLARE_SLOT_ACCESSOR)
#undef NORVEX_DECLARE_SLOT_ACCESSOR

}  // namespace norvex::sysml
