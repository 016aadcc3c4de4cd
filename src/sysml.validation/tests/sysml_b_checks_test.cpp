// The transition, requirement, case, view, flow, quantity and typing checks on models built through the
// model API: the cases that textual notation cannot produce (owners, slots, composite members, unresolved
// or implied typings) and those that read result types, set here by hand.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/adapters.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/registries.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::DocumentTest;
using testing::relate;
using testing::Reported;
using testing::test_info;
using testing::ValidationCall;

std::vector<std::string> messages_of(const std::vector<Reported>& reports) {
  std::vector<std::string> out;
  for (const auto& reported : reports) out.push_back(reported.message);
  return out;
}

const Element* node_of(const Reported& reported) {
  return static_cast<const Element*>(std::get<NodeSegmentSource>(reported.args.segment).node);
}

// The helpers are public so that the case tables can build their models through them.
class SysmlChecks : public DocumentTest {
 public:
  using DocumentTest::make;

  struct Noop {
    using node_type = void;
    using excluded_types = void;
    void operator()(ValidationContext<SysMLTraits>) const {}
  };

  // Runs the rule's check on one element, with the given validation data.
  template <class Rule, class T>
  std::vector<Reported> check(const T& element, const ValidationData& data = ValidationCall::empty_data()) {
    ValidationCall call(*doc, *rule_, {}, ValidationDataRef(data));
    Rule{}(typename Rule::node_type(element), ValidationContext<SysMLTraits>(call.context));
    return std::move(call.reports.all());
  }

  template <class T>
  T& named(Namespace& owner, std::string_view name) {
    T& element = add_new_member<T>(owner);
    element.set_declared_name(StringID(name));
    return element;
  }

  // A membership of `kind` in `owner` that owns a new element of type T.
  template <class T>
  Membership& member_of(Namespace& owner, Types kind) {
    return add_member(owner, doc->create<T>(), kind);
  }

  // A transition feature membership of the kind in a transition usage, owning a new element of type T.
  template <class T>
  TransitionFeatureMembership& transition_member(TransitionFeatureKind kind) {
    auto& transition = make<TransitionUsage>();
    auto& membership = static_cast<TransitionFeatureMembership&>(
        member_of<T>(transition, Types::TransitionFeatureMembership));
    set_transition_feature_kind(membership, kind);
    return membership;
  }

  ModelValidationRegistry<SysMLTraits> registry_{&rule_documentation_url};
  std::shared_ptr<ValidationRule> rule_ = registry_.add_rule<Noop>(test_info("test-rule"));
};

// The effect must be an action usage and the trigger an accept action usage; a membership without a
// transition feature is passed over.
TEST_F(SysmlChecks, TransitionEffectsAndTriggers) {
  const std::string effect_message = "Transition effect must be an action usage";
  const std::string trigger_message = "Transition trigger must be an accept action usage";
  struct Case {
    std::function<TransitionFeatureMembership&(SysmlChecks&)> make;
    std::vector<std::string> effect;
    std::vector<std::string> trigger;
  };
  using K = TransitionFeatureKind;
  const std::vector<Case> cases{
      {[](SysmlChecks & t) -> auto& {return t.transition_member<ActionUsage>(K::effect);
}
, {}, {}
}  // namespace
, {[](SysmlChecks & t) -> auto& {return t.transition_member<CalculationUsage>(K::effect);
}  // namespace norvex::sysml
, {}, {}
}
, {[](SysmlChecks & t) -> auto& {return t.transition_member<StateUsage>(K::effect);
}
, {}, {}
}
, {[](SysmlChecks & t) -> auto& {return t.transition_member<LiteralInteger>(K::effect);
}
, {effect_message}, {}
}
, {[](SysmlChecks & t) -> auto& {return t.transition_member<AcceptActionUsage>(K::trigger);
}
, {}, {}
}
, {[](SysmlChecks & t) -> auto& {return t.transition_member<SendActionUsage>(K::trigger);
}
, {}, { trigger_message }
}
,
    // Other kinds are the other rule's business.
    {[](SysmlChecks & t) -> auto& {return t.transition_member<LiteralInteger>(K::guard);
}
, {}, {}
}
,
}
;
for (std::size_t i = 0; i < cases.size(); ++i) {
  auto& membership = cases[i].make(*this);
  const auto effect = check<TransitionFeatureMembershipEffectAction>(membership);
  const auto trigger = check<TransitionFeatureMembershipTriggerAction>(membership);
  EXPECT_EQ(messages_of(effect), cases[i].effect) << "case " << i;
  EXPECT_EQ(messages_of(trigger), cases[i].trigger) << "case " << i;
  for (const auto& reported : effect) EXPECT_EQ(node_of(reported), &membership);
  for (const auto& reported : trigger) EXPECT_EQ(node_of(reported), &membership);
}
// A membership without any member (the model refuses members that are neither action usages nor
// expressions).
auto& empty = doc->create<TransitionFeatureMembership>();
EXPECT_TRUE(check<TransitionFeatureMembershipTriggerAction>(empty).empty());
set_transition_feature_kind(empty, K::effect);
EXPECT_TRUE(check<TransitionFeatureMembershipEffectAction>(empty).empty());
}

// A guard passes when its result type is or specializes Boolean: the cached library type when the cache
// has it, else a type named ScalarValues::Boolean at the top level; a Boolean literal without a result
// type passes too.
TEST_F(SysmlChecks, TransitionGuardsAreBoolean) {
  auto& scalars = make<Package>();
  scalars.set_declared_name(StringID("ScalarValues"));
  auto& boolean = named<DataType>(scalars, "Boolean");
  auto& integer = named<DataType>(scalars, "Integer");
  auto& other = make<Package>();
  other.set_declared_name(StringID("Other"));
  auto& other_boolean = named<DataType>(other, "Boolean");
  auto& special = make<DataType>();
  relate(special, boolean, Types::Subclassification);

  const std::string message = "Transition guard must be an expression which evaluates to boolean";
  auto guard = [&]<class T>(std::type_identity<T>, Type* result) -> TransitionFeatureMembership& {
    auto& membership = transition_member<T>(TransitionFeatureKind::guard);
    if (result != nullptr)
      static_cast<Expression*>(membership.owned_member_element())->set_cached_result_type({result});
    return membership;
  };
  struct Case {
    TransitionFeatureMembership* membership;
    bool reported;
  };
  const std::vector<Case> cases{
      {&guard(std::type_identity<LiteralBoolean>{}, nullptr), false},
      {&guard(std::type_identity<LiteralInteger>{}, &integer), true},
      {&guard(std::type_identity<LiteralInteger>{}, nullptr), true},
      {&guard(std::type_identity<OperatorExpression>{}, &special), false},
      {&guard(std::type_identity<OperatorExpression>{}, &boolean), false},
      {&guard(std::type_identity<OperatorExpression>{}, &other_boolean), true},
      // A Boolean literal whose result type is known is judged by it.
      {&guard(std::type_identity<LiteralBoolean>{}, &integer), true},
      {&guard(std::type_identity<ActionUsage>{}, nullptr), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto reports = check<TransitionFeatureMembershipGuardExpression>(*cases[i].membership);
    ASSERT_EQ(reports.size(), cases[i].reported ? 1u : 0u) << "case " << i;
    if (cases[i].reported) {
      EXPECT_EQ(reports[0].message, message);
      EXPECT_EQ(node_of(reports[0]), cases[i].membership);
    }
  }

  // A guard membership that holds nothing.
  auto& empty = doc->create<TransitionFeatureMembership>();
  set_transition_feature_kind(empty, TransitionFeatureKind::guard);
  EXPECT_EQ(check<TransitionFeatureMembershipGuardExpression>(empty).size(), 1u);

  // With the library's Boolean in the cache, identity decides, whatever the names say.
  stdlib::Cached cache([&](stdlib::NameSegments name, stdlib::AcceptedKinds) -> OptionalNodeRef<Element> {
    if (name.size() == 2 && name[0] == "ScalarValues" && name[1] == "Boolean") return &other_boolean;
    return nullptr;
  });
  const ValidationData data{.cache = &cache, .static_index = nullptr};
  EXPECT_TRUE(check<TransitionFeatureMembershipGuardExpression>(*cases[5].membership, data).empty());
  EXPECT_EQ(check<TransitionFeatureMembershipGuardExpression>(*cases[4].membership, data).size(), 1u);
}

// A member element that the membership admits.
Types member_kind(Types membership) {
  switch (membership) {
    case Types::TransitionFeatureMembership:
      return Types::ActionUsage;
    case Types::RequirementConstraintMembership:
      return Types::ConstraintUsage;
    case Types::FramedConcernMembership:
      return Types::ConcernUsage;
    case Types::ObjectiveMembership:
      return Types::RequirementUsage;
    case Types::ViewRenderingMembership:
      return Types::RenderingUsage;
    case Types::SubjectMembership:
      return Types::ReferenceUsage;
    default:
      return Types::PartUsage;
  }
}

// The owning-type rules: a membership owned by an allowed owner, or by nothing, is not reported; any other
// owner reports the membership itself.
TEST_F(SysmlChecks, OwningTypes) {
  struct Case {
    const char* what;
    Types membership;
    std::function<Namespace&(SysmlChecks&)> owner;
    std::function<std::vector<Reported>(SysmlChecks&, const Element&)> run;
    bool reported;
  };
  auto make_owner = []<class T>(std::type_identity<T>) {
    return [](SysmlChecks& t) -> Namespace& { return t.make<T>(); };
  };
  auto rule = []<class Rule, class T>(std::type_identity<Rule>, std::type_identity<T>) {
    return [](SysmlChecks& t, const Element& e) { return t.check<Rule>(static_cast<const T&>(e)); };
  };
  using std::type_identity;
  const auto transition = rule(type_identity<TransitionFeatureMembershipOwningType>{},
                               type_identity<TransitionFeatureMembership>{});
  const auto actor = rule(type_identity<ActorMembershipOwningType>{}, type_identity<ActorMembership>{});
  const auto subject = rule(type_identity<SubjectMembershipOwningType>{}, type_identity<SubjectMembership>{});
  const auto stakeholder =
      rule(type_identity<StakeholderMembershipOwningType>{}, type_identity<StakeholderMembership>{});
  const auto constraint = rule(type_identity<RequirementConstraintMembershipOwningType>{},
                               type_identity<RequirementConstraintMembership>{});
  const auto objective =
      rule(type_identity<ObjectiveMembershipOwningType>{}, type_identity<ObjectiveMembership>{});
  const auto rendering =
      rule(type_identity<ViewRenderingMembershipOwningType>{}, type_identity<ViewRenderingMembership>{});
  const std::vector<Case> cases{
      {"transition in transition", Types::TransitionFeatureMembership,
       make_owner(type_identity<TransitionUsage>{}), transition, false},
      {"transition in state", Types::TransitionFeatureMembership, make_owner(type_identity<StateUsage>{}),
       transition, true},
      {"actor in requirement def", Types::ActorMembership, make_owner(type_identity<RequirementDefinition>{}),
       actor, false},
      {"actor in use case", Types::ActorMembership, make_owner(type_identity<UseCaseUsage>{}), actor, false},
      {"actor in include", Types::ActorMembership, make_owner(type_identity<IncludeUseCaseUsage>{}), actor,
       false},
      {"actor in part def", Types::ActorMembership, make_owner(type_identity<PartDefinition>{}), actor, true},
      {"actor in action", Types::ActorMembership, make_owner(type_identity<ActionUsage>{}), actor, true},
      {"subject in case usage", Types::SubjectMembership, make_owner(type_identity<CaseUsage>{}), subject,
       false},
      {"subject in part def", Types::SubjectMembership, make_owner(type_identity<PartDefinition>{}), subject,
       true},
      {"stakeholder in concern", Types::StakeholderMembership, make_owner(type_identity<ConcernUsage>{}),
       stakeholder, false},
      {"stakeholder in case usage", Types::StakeholderMembership, make_owner(type_identity<CaseUsage>{}),
       stakeholder, true},
      {"constraint in satisfy", Types::RequirementConstraintMembership,
       make_owner(type_identity<SatisfyRequirementUsage>{}), constraint, false},
      {"constraint in case usage", Types::RequirementConstraintMembership,
       make_owner(type_identity<CaseUsage>{}), constraint, true},
      {"framed concern in part def", Types::FramedConcernMembership,
       make_owner(type_identity<PartDefinition>{}), constraint, true},
      {"objective in verification", Types::ObjectiveMembership,
       make_owner(type_identity<VerificationCaseDefinition>{}), objective, false},
      {"objective in include", Types::ObjectiveMembership, make_owner(type_identity<IncludeUseCaseUsage>{}),
       objective, false},
      {"objective in requirement def", Types::ObjectiveMembership,
       make_owner(type_identity<RequirementDefinition>{}), objective, true},
      {"objective in package", Types::ObjectiveMembership, make_owner(type_identity<Package>{}), objective,
       true},
      {"rendering in view def", Types::ViewRenderingMembership, make_owner(type_identity<ViewDefinition>{}),
       rendering, false},
      {"rendering in part def", Types::ViewRenderingMembership, make_owner(type_identity<PartDefinition>{}),
       rendering, true},
      // A view rendering membership owned by no type has no owning type.
      {"rendering in package", Types::ViewRenderingMembership, make_owner(type_identity<Package>{}),
       rendering, false},
  };
  for (const Case& c : cases) {
    Namespace& owner = c.owner(*this);
    const Element& membership = add_member(owner, doc->construct(member_kind(c.membership)), c.membership);
    const auto reports = c.run(*this, membership);
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.what;
    if (c.reported) EXPECT_EQ(node_of(reports[0]), &membership) << c.what;
    // The same membership without an owner is never reported.
    const Element& alone = doc->construct(c.membership);
    EXPECT_TRUE(c.run(*this, alone).empty()) << c.what;
  }
}

// An expose must be owned by a view usage; one without an owner is not reported.
TEST_F(SysmlChecks, ExposeOwners) {
  auto& view = make<ViewUsage>();
  auto& view_definition = make<ViewDefinition>();
  auto& package = make<Package>();
  const auto expose_in = [&](Namespace& owner, Types kind) -> const Element& {
    auto& expose = doc->construct(kind);
    Element::take_ownership(owner, expose);
    return expose;
  };
  for (const Types kind : {Types::MembershipExpose, Types::NamespaceExpose}) {
    const auto run = [&](const Element& expose) {
      return check<ExposeOwningNamespace>(ExposeOwningNamespace::node_type(expose));
    };
    EXPECT_TRUE(run(expose_in(view, kind)).empty());
    for (Namespace* owner : {static_cast<Namespace*>(&view_definition), static_cast<Namespace*>(&package)}) {
      const Element& expose = expose_in(*owner, kind);
      const auto reports = run(expose);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].message, "Expose must be owned by a view usage");
      EXPECT_EQ(node_of(reports[0]), &expose);
    }
    EXPECT_TRUE(run(doc->construct(kind)).empty());
  }
}

// A requirement constraint (and a framed concern or a requirement verification) and an objective must be
// composite; a directed or explicitly referential member, or none, is reported.
TEST_F(SysmlChecks, CompositeMembers) {
  auto& requirement = make<RequirementDefinition>();
  auto& case_definition = make<CaseDefinition>();
  const auto composite = [](Element& member, bool value, bool directed) {
    auto& feature = member.cast<Feature>();
    feature.set_is_composite(value);
    if (directed) feature.set_direction(FeatureDirectionKind::in);
  };
  struct Case {
    bool composite;
    bool directed;
    bool reported;
  };
  for (const Case c : {Case{true, false, false}, Case{false, false, true}, Case{true, true, true}}) {
    for (const Types kind : {Types::RequirementConstraintMembership, Types::FramedConcernMembership,
                             Types::RequirementVerificationMembership}) {
      auto& membership = add_member(requirement, doc->create<ConcernUsage>(), kind);
      composite(*membership.member_element(), c.composite, c.directed);
      const auto reports = check<RequirementConstraintMembershipIsComposite>(
          membership.cast<RequirementConstraintMembership>());
      ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
      if (c.reported) EXPECT_EQ(reports[0].message, "A requirement constraint must be composite");
    }
    auto& objective =
        add_member(case_definition, doc->create<RequirementUsage>(), Types::ObjectiveMembership);
    composite(*objective.member_element(), c.composite, c.directed);
    const auto reports = check<ObjectiveMembershipIsComposite>(objective.cast<ObjectiveMembership>());
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) EXPECT_EQ(reports[0].message, "An objective must be composite");
  }
  // Without a member element.
  auto& empty = doc->create<ObjectiveMembership>();
  EXPECT_EQ(check<ObjectiveMembershipIsComposite>(empty).size(), 1u);
  auto& empty_constraint = doc->create<RequirementConstraintMembership>();
  EXPECT_EQ(check<RequirementConstraintMembershipIsComposite>(empty_constraint).size(), 1u);
}

// A requirement verification passes only inside the objective requirement of a case; a membership
// without an owner is reported too.
TEST_F(SysmlChecks, RequirementVerificationOwners) {
  auto& case_definition = make<CaseDefinition>();
  auto& objective = static_cast<Namespace&>(
      *member_of<RequirementUsage>(case_definition, Types::ObjectiveMembership).member_element());
  auto& plain = make<RequirementUsage>();
  auto& definition = make<RequirementDefinition>();
  const auto verification_in = [&](Namespace& owner) -> const RequirementVerificationMembership& {
    return member_of<RequirementUsage>(owner, Types::RequirementVerificationMembership)
        .cast<RequirementVerificationMembership>();
  };
  EXPECT_TRUE(check<RequirementVerificationMembershipOwningType>(verification_in(objective)).empty());
  for (Namespace* owner : {static_cast<Namespace*>(&plain), static_cast<Namespace*>(&definition)}) {
    const auto& membership = verification_in(*owner);
    const auto reports = check<RequirementVerificationMembershipOwningType>(membership);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message,
              "A requirement verification must be owned by an objective requirement usage");
    EXPECT_EQ(node_of(reports[0]), &membership);
  }
  EXPECT_EQ(
      check<RequirementVerificationMembershipOwningType>(doc->create<RequirementVerificationMembership>())
          .size(),
      1u);
}

// The implicit parameters of a transition: the source always, the payload with a trigger; the missing
// names join in a fixed order.
TEST_F(SysmlChecks, TransitionParameters) {
  struct Case {
    bool trigger;
    bool source;
    bool payload;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases{
      {false, true, false, {}},
      {false, true, true, {}},
      {false,
       false,
       true,
       {"Transition usage must have an input parameter, missing: transition link source"}},
      {true, true, true, {}},
      {true,
       true,
       false,
       {"Transition usage with a trigger must have two input parameters, missing: payload"}},
      {true,
       false,
       false,
       {"Transition usage with a trigger must have two input parameters, missing: transition link source, "
        "payload"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto& transition = make<TransitionUsage>();
    if (cases[i].trigger) transition.set_trigger_action_member(&doc->create<TransitionFeatureMembership>());
    if (cases[i].source) transition.set_transition_link_source_member(&doc->create<ParameterMembership>());
    if (cases[i].payload) transition.set_payload_member(&doc->create<ParameterMembership>());
    const auto reports = check<TransitionUsageParameters>(transition);
    EXPECT_EQ(messages_of(reports), cases[i].messages) << "case " << i;
    for (const auto& reported : reports) EXPECT_EQ(node_of(reported), &transition);
  }
}

TEST_F(SysmlChecks, TransitionWithoutSuccession) {
  auto& transition = make<TransitionUsage>();
  const auto reports = check<TransitionUsageSuccession>(transition);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "A transition must own a succession to an action usage");
  EXPECT_EQ(node_of(reports[0]), &transition);
}

// The ends after the source end must reference action usages; the note names the second end's target.
TEST_F(SysmlChecks, TransitionSuccessionTargets) {
  auto& from = make<ActionUsage>();
  auto& off = make<PartUsage>();
  off.set_declared_name(StringID("off"));
  auto& on = make<StateUsage>();
  const auto transition_to = [&](std::initializer_list<Feature*> targets) -> SuccessionAsUsage& {
    auto& transition = make<TransitionUsage>();
    auto& succession = doc->create<SuccessionAsUsage>();
    transition.set_succession_member(&add_member(transition, succession));
    for (Feature* target : targets) {
      const auto end = connector_ends(succession).push_back_new();
      relate(*end->feature, *target, Types::ReferenceSubsetting);
    }
    return succession;
  };
  const auto run = [&](SuccessionAsUsage& succession) {
    return check<TransitionUsageSuccession>(
        succession.parent_element()->parent_element()->cast<TransitionUsage>());
  };
  EXPECT_TRUE(run(transition_to({&from, &on})).empty());
  // Only the source end: nothing to judge.
  EXPECT_TRUE(run(transition_to({&from})).empty());
  auto& wrong = transition_to({&from, &off});
  const auto reports = run(wrong);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "A transition succession must target an action usage");
  EXPECT_EQ(node_of(reports[0]), &wrong);
  ASSERT_EQ(reports[0].args.related_information.size(), 1u);
  EXPECT_EQ(reports[0].args.related_information[0].message, "Succession target declared here");
  EXPECT_EQ(reports[0].args.related_information[0].segment, detail::name_segment(off));
  // Every later end counts: one that is no action fails the succession.
  EXPECT_EQ(run(transition_to({&from, &on, &off})).size(), 1u);
}

// Typings by features warn, unless implied, unresolved, or typing a feature of an operator expression.
TEST_F(SysmlChecks, TypingsByFeatures) {
  auto& attribute = make<AttributeUsage>();
  auto& typed = make<AttributeUsage>();
  auto& typing = relate(typed, attribute, Types::FeatureTyping);
  const auto reports = check<UsageFeatureTyping>(typing.cast<FeatureTyping>());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].args.severity, DiagnosticSeverity::warning);
  EXPECT_EQ(reports[0].message,
            "Usages should only be typed by Classifiers, this will be upgraded to error in Norvex v0.9");
  const auto& segment = std::get<NodeFieldSegmentSource>(reports[0].args.segment);
  EXPECT_EQ(segment.node, &typing);
  EXPECT_EQ(segment.field, "target");

  auto& implied = make<AttributeUsage>();
  auto& implied_typing = relate(implied, attribute, Types::FeatureTyping);
  implied_typing.set_flag(flags::implied, true);
  EXPECT_TRUE(check<UsageFeatureTyping>(implied_typing.cast<FeatureTyping>()).empty());

  auto& unresolved = make<AttributeUsage>();
  auto& unresolved_typing = relate(unresolved, *placeholder_feature_reference(), Types::FeatureTyping);
  EXPECT_TRUE(check<UsageFeatureTyping>(unresolved_typing.cast<FeatureTyping>()).empty());

  auto& definition = make<AttributeDefinition>();
  auto& by_definition = make<AttributeUsage>();
  EXPECT_TRUE(
      check<UsageFeatureTyping>(relate(by_definition, definition, Types::FeatureTyping).cast<FeatureTyping>())
          .empty());

  auto& expression = make<OperatorExpression>();
  auto& parameter =
      static_cast<Feature&>(*member_of<Feature>(expression, Types::ParameterMembership).member_element());
  EXPECT_TRUE(
      check<UsageFeatureTyping>(relate(parameter, attribute, Types::FeatureTyping).cast<FeatureTyping>())
          .empty());
}

// The subject position: without any input, owned or inherited, the subject is missing; a satisfy
// requirement usage with a satisfaction subject is not examined, and its satisfaction subject is the first
// subject of the count.
TEST_F(SysmlChecks, SubjectsOfRequirements) {
  auto& requirement = make<RequirementDefinition>();
  auto reports = check<RequirementDefinitionSubjectParameterPosition>(requirement);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Subject must be the first input parameter but is missing");
  EXPECT_EQ(node_of(reports[0]), &requirement);
  EXPECT_TRUE(reports[0].args.related_information.empty());

  // A general requirement answers for the subject.
  auto& specific = make<RequirementDefinition>();
  relate(specific, requirement, Types::Subclassification);
  EXPECT_TRUE(check<RequirementDefinitionSubjectParameterPosition>(specific).empty());

  // An input inherited from a general that is no requirement is the first input.
  auto& inputs = make<ActionDefinition>();
  auto& input = add_member(inputs, doc->create<AttributeUsage>(), Types::ParameterMembership);
  auto& inheriting = make<CaseDefinition>();
  add_member(inheriting, doc->create<ReferenceUsage>(), Types::SubjectMembership);
  relate(inheriting, inputs, Types::Subclassification);
  relate(inheriting, requirement, Types::Subclassification);
  reports = check<CaseDefinitionSubjectParameterPosition>(inheriting);
  // The owned subject is an input of its own: it comes first.
  EXPECT_TRUE(reports.empty());
  auto& without_subject = make<CaseDefinition>();
  relate(without_subject, inputs, Types::Subclassification);
  reports = check<CaseDefinitionSubjectParameterPosition>(without_subject);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Subject must be the first input parameter");
  EXPECT_EQ(node_of(reports[0]), &without_subject);
  ASSERT_EQ(reports[0].args.related_information.size(), 1u);
  EXPECT_EQ(reports[0].args.related_information[0].message, "First input inherited from here");
  EXPECT_EQ(reports[0].args.related_information[0].segment, DocumentSegment::from_node(input));

  auto& satisfy = make<SatisfyRequirementUsage>();
  auto& by = doc->create<SubjectMembership>();
  satisfy.set_satisfaction_subject_member(&by);
  auto& owned = add_member(satisfy, doc->create<ReferenceUsage>(), Types::SubjectMembership);
  add_member(satisfy, doc->create<AttributeUsage>(), Types::ParameterMembership);
  EXPECT_TRUE(check<RequirementUsageSubjectParameterPosition>(satisfy).empty());
  reports = check<RequirementUsageOnlyOneSubject>(satisfy);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Requirements may own at most one subject");
  EXPECT_EQ(node_of(reports[0]), &owned);
  ASSERT_EQ(reports[0].args.related_information.size(), 1u);
  EXPECT_EQ(reports[0].args.related_information[0].message, "First subject declared here");
  EXPECT_EQ(reports[0].args.related_information[0].segment, DocumentSegment::from_node(by));

  // Without the satisfaction subject the parameter before the subject is reported.
  satisfy.set_satisfaction_subject_member(nullptr);
  EXPECT_TRUE(check<RequirementUsageOnlyOneSubject>(satisfy).empty());
  reports = check<RequirementUsageSubjectParameterPosition>(satisfy);
  EXPECT_TRUE(reports.empty()) << "the owned subject comes before the parameter";
}

// Library types of the result-type tests, named by their qualified names at the top level.
class ResultTypes : public SysmlChecks {
 public:
  DataType& library_type(std::string_view package, std::string_view name) {
    auto& owner = make<Package>();
    owner.set_declared_name(StringID(package));
    return named<DataType>(owner, name);
  }

  // A new unowned expression of the metaclass with the given result type (none for null).
  template <class T>
  T& expression(Type* result) {
    T& made = doc->create<T>();
    if (result != nullptr) made.set_cached_result_type({result});
    return made;
  }

  // An operator expression of `op` over the given arguments.
  OperatorExpression& apply(Operator op, std::initializer_list<Expression*> arguments,
                            Type* result = nullptr) {
    auto& made = expression<OperatorExpression>(result);
    made.set_operator_kind(op);
    for (Expression* argument : arguments) append_argument(instantiation_arguments(made), *argument);
    return made;
  }

  DataType& duration = library_type("ISQBase", "DurationValue");
  DataType& duration_unit = library_type("ISQBase", "DurationUnit");
  DataType& instant = library_type("Time", "TimeInstantValue");
  DataType& integer = library_type("ScalarValues", "Integer");
  DataType& tensor = library_type("MeasurementReferences", "TensorMeasurementReference");
};

TEST_F(ResultTypes, DurationsAndTimeInstants) {
  auto& seconds_type = make<DataType>();
  relate(seconds_type, duration_unit, Types::Subclassification);
  auto& long_duration = make<DataType>();
  relate(long_duration, duration, Types::Subclassification);
  // Each call makes a new expression: an argument has one owner.
  const auto value = [&] { return &expression<LiteralRational>(&long_duration); };
  const auto number = [&] { return &expression<LiteralInteger>(&integer); };
  const auto untyped = [&] { return &expression<LiteralInteger>(nullptr); };
  const auto seconds = [&] { return &expression<FeatureReferenceExpression>(&seconds_type); };

  EXPECT_TRUE(detail::is_duration_value(*value()));
  EXPECT_FALSE(detail::is_duration_value(*number()));
  EXPECT_FALSE(detail::is_duration_value(*untyped()));
  EXPECT_TRUE(detail::is_time_instant_value(expression<FeatureReferenceExpression>(&instant)));
  EXPECT_FALSE(detail::is_time_instant_value(*value()));

  struct Case {
    const char* what;
    Expression* expression;
    bool unit;
    bool duration;
  };
  const std::vector<Case> cases{
      {"5 [s]", &apply(Operator::Quantity, {number(), seconds()}), true, true},
      {"5 [n]", &apply(Operator::Quantity, {number(), number()}), false, false},
      {"5 [?]", &apply(Operator::Quantity, {number(), untyped()}), false, false},
      {"d + 5 [s]", &apply(Operator::Plus, {value(), &apply(Operator::Quantity, {number(), seconds()})}),
       false, true},
      {"d - d % d", &apply(Operator::Minus, {value(), &apply(Operator::Modulo, {value(), value()})}), false,
       true},
      {"d + n", &apply(Operator::Plus, {value(), number()}), false, false},
      {"d * d", &apply(Operator::Multiply, {value(), value()}), false, false},
      // A typed whole answers at once.
      {"(d * d) typed", &apply(Operator::Multiply, {value(), value()}, &long_duration), false, true},
      // As an operand it is judged by its operator.
      {"d + (d * d) typed",
       &apply(Operator::Plus, {value(), &apply(Operator::Multiply, {value(), value()}, &long_duration)}),
       false, false},
      {"literal", number(), false, false},
      {"duration literal", value(), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::has_duration_unit(*c.expression), c.unit) << c.what;
    EXPECT_EQ(detail::is_duration_expression(*c.expression), c.duration) << c.what;
  }
}

// The unit of a quantity must be a measurement reference: by the cached library type, else by name.
TEST_F(ResultTypes, QuantityUnits) {
  auto& metre_type = make<DataType>();
  relate(metre_type, tensor, Types::Subclassification);
  const auto five = [&] { return &expression<LiteralInteger>(&integer); };
  const auto metre = [&] { return &expression<FeatureReferenceExpression>(&metre_type); };
  auto* four = &expression<LiteralInteger>(&integer);

  EXPECT_TRUE(check<QuantityOperatorExpression>(apply(Operator::Quantity, {five(), metre()})).empty());
  EXPECT_TRUE(check<QuantityOperatorExpression>(
                  apply(Operator::Quantity, {five(), &expression<LiteralInteger>(nullptr)}))
                  .empty());
  EXPECT_TRUE(check<QuantityOperatorExpression>(apply(Operator::Quantity, {five()})).empty());
  EXPECT_TRUE(check<QuantityOperatorExpression>(apply(Operator::Plus, {five(), five()})).empty());

  auto& wrong = apply(Operator::Quantity, {five(), four});
  const auto reports = check<QuantityOperatorExpression>(wrong);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message,
            "Invalid quantity expression, expected a measurement unit as the second argument");
  EXPECT_EQ(node_of(reports[0]), &wrong);
  ASSERT_EQ(reports[0].args.related_information.size(), 1u);
  const auto& note = reports[0].args.related_information[0];
  EXPECT_EQ(note.message, "ScalarValues::Integer does not conform to MeasurementReferences::MeasurementUnit");
  EXPECT_EQ(note.segment, DocumentSegment::from_node(*four));

  // The cached library type decides by identity.
  stdlib::Cached cache([&](stdlib::NameSegments name, stdlib::AcceptedKinds) -> OptionalNodeRef<Element> {
    if (name.size() == 2 && name[1] == "TensorMeasurementReference") return &integer;
    return nullptr;
  });
  const ValidationData data{.cache = &cache, .static_index = nullptr};
  EXPECT_TRUE(check<QuantityOperatorExpression>(wrong, data).empty());
  EXPECT_EQ(check<QuantityOperatorExpression>(apply(Operator::Quantity, {five(), metre()}), data).size(), 1u);
}

// Once every rule has its check, the registries hold 64 KerML rules under 83 codes and 126 SysML rules
// under 145 (one fewer each without the library-package rule), and the SysML registries leave out the
// type set-operation rules.
TEST(SysmlRegistries, CompleteOnceEveryRuleIsChecked) {
  std::vector<std::string_view> unchecked;
  for (const RuleCatalogueEntry& entry : rule_catalogue())
    if (!entry.registered) unchecked.push_back(entry.name);
  if (!unchecked.empty()) {
    GTEST_SKIP() << unchecked.size()
                 << " rules without checks: " << fmt::format("{}", fmt::join(unchecked, ", "));
  }
  const auto size = [](const std::shared_ptr<ValidationRegistryHolder>& holder) {
    return std::make_pair(holder->unsafe_get().rule_count(), holder->unsafe_get().code_count());
  };
  LintOptions off;
  off.standard_library_package = LintSeverity::off;
  EXPECT_EQ(size(make_kerml_validation_registry(nullptr)), std::make_pair(std::size_t{64}, std::size_t{83}));
  EXPECT_EQ(size(make_sysml_validation_registry(nullptr)),
            std::make_pair(std::size_t{126}, std::size_t{145}));
  EXPECT_EQ(size(make_kerml_validation_registry(&off)), std::make_pair(std::size_t{63}, std::size_t{82}));
  EXPECT_EQ(size(make_sysml_validation_registry(&off)), std::make_pair(std::size_t{125}, std::size_t{144}));
  const auto sysml = make_sysml_validation_registry(nullptr);
  for (const std::string_view code : {"type-differencing-types-not-self", "type-owned-multiplicity"})
    EXPECT_EQ(sysml->unsafe_get().find(StringID(code)), nullptr) << code;
  EXPECT_NE(make_kerml_validation_registry(nullptr)->unsafe_get().find(StringID("type-owned-multiplicity")),
            nullptr);
}

}  // namespace
}  // namespace norvex::sysml
