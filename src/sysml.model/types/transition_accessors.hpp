#pragma once
// Derived properties of transitions: the members held in their slots, admitted by kind, the source
// resolved through feature chains and the target read from the second end of the succession.

namespace norvex::sysml {

class Element;
class Feature;
class Expression;
class ActionUsage;
class AcceptActionUsage;
class ReferenceUsage;
class SuccessionAsUsage;
class TransitionUsage;
class TransitionFeatureMembership;
class TriggerInvocationExpression;

enum class TransitionFeatureKind : unsigned char { trigger = 0, guard = 1, effect = 2 };
enum class TriggerKind : unsigned char { when = 0, at = 1, after = 2 };

ActionUsage* transition_source(const TransitionUsage& transition) noexcept;
ActionUsage* transition_target(const TransitionUsage& transition) noexcept;
bool has_no_source_or_guard(const TransitionUsage& transition) noexcept;

TransitionFeatureKind transition_feature_kind(const TransitionFeatureMembership& membership) noexcept;
void set_transition_feature_kind(TransitionFeatureMembership& membership,
                                 TransitionFeatureKind kind) noexcept;
// The owned member when it is an Expression or an ActionUsage.
Feature* transition_feature(const TransitionFeatureMembership& membership) noexcept;

// The kind of a trigger expression (when, at or after); a new one reads `when`.
TriggerKind trigger_kind(const TriggerInvocationExpression& expression) noexcept;
void set_trigger_kind(TriggerInvocationExpression& expression, TriggerKind kind) noexcept;

}  // namespace norvex::sysml
