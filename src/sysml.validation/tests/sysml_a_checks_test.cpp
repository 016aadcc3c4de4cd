// The checks of the variation, attribute, occurrence, port, action, trigger and state rules on models
// built through the model API: the shapes that the textual notation cannot write (no owner, empty slots,
// implied state, conjugated ports made by hand) and the result types that semantic analysis would infer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.validation/adapters.hpp"
#include "sysml.validation/generated/node_walks.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::chain;
using testing::relate;

// A diagnostic as the tests compare it: the element of its segment and its message.
struct Seen {
  const Element* node;
  std::string message;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.message << " @" << static_cast<const void*>(seen.node);
  }
};

const Element* node_of(const testing::Reported& reported) {
  if (const auto* node = std::get_if<NodeSegmentSource>(&reported.args.segment))
    return static_cast<const Element*>(node->node);
  if (const auto* field = std::get_if<NodeFieldSegmentSource>(&reported.args.segment))
    return static_cast<const Element*>(field->node);
  return nullptr;
}

class SysmlAChecks : public testing::DocumentTest {
 protected:
  // Runs the registered rule over the document, as the validation stage does.
  template <class Rule>
  std::vector<testing::Reported> reports() {
    auto rule = registry_.add_rule<Rule>(Rule::info());
    testing::ValidationCall call(*doc, *rule);
    rule->validate(call.context);
    return std::move(call.reports.all());
  }

  template <class Rule>
  std::vector<Seen> run() {
    std::vector<Seen> out;
    for (const auto& reported : reports<Rule>()) {
      EXPECT_EQ(reported.code(), code_text(Rule::code()));
      EXPECT_EQ(reported.args.severity, DiagnosticSeverity::error);
      out.push_back({node_of(reported), reported.message});
    }
    return out;
  }

  template <class T>
  T& owned(Namespace& owner, Types membership = Types::FeatureMembership) {
    return add_new_member<T>(owner, membership);
  }

  // A package at the root with a type of that name, for the library types matched by qualified name.
  template <class T>
  T& library_type(std::string_view package_name, std::string_view name) {
    auto& package = make<Package>();
    package.set_declared_name(StringID(package_name));
    auto& type = add_new_member<T>(package);
    type.set_declared_name(StringID(name));
    return type;
  }

  ModelValidationRegistry<SysMLTraits> registry_{&rule_documentation_url};
};

TEST_F(SysmlAChecks, VariationsOwnOnlyVariantsParametersAndObjectives) {
  auto& variation = make<PartDefinition>();
  ASSERT_TRUE(try_set_is_variation(variation, true));
  auto& plain = add_member(variation, doc->create<PartUsage>(), Types::FeatureMembership);
  add_member(variation, doc->create<PartUsage>(), Types::VariantMembership);
  add_member(variation, doc->create<ReferenceUsage>(), Types::ParameterMembership);
  add_member(variation, doc->create<ReferenceUsage>(), Types::SubjectMembership);
  add_member(variation, doc->create<PartUsage>(), Types::ActorMembership);
  add_member(variation, doc->create<ReferenceUsage>(), Types::ReturnParameterMembership);
  add_member(variation, doc->create<RequirementUsage>(), Types::ObjectiveMembership);
  auto& end = add_member(variation, doc->create<PartUsage>(), Types::EndFeatureMembership);
  // The same members in a definition that is no variation are never reported.
  auto& ordinary = make<PartDefinition>();
  add_member(ordinary, doc->create<PartUsage>(), Types::FeatureMembership);

  const std::string message = "Owned features are not allowed in `variations`, did you forget `variant`?";
  EXPECT_EQ(run<DefinitionVariationOwnedFeatureMembership>(),
            (std::vector<Seen>{{&plain, message}, {&end, message}}));

  auto& usage = make<PartUsage>();
  ASSERT_TRUE(try_set_is_variation(usage, true));
  auto& nested = add_member(usage, doc->create<AttributeUsage>(), Types::FeatureMembership);
  add_member(usage, doc->create<PartUsage>(), Types::VariantMembership);
  EXPECT_EQ(run<UsageVariationOwnedFeatureMembership>(), (std::vector<Seen>{{&nested, message}}));
}

TEST_F(SysmlAChecks, VariationsSpecializeNoVariation) {
  auto& general = make<PartDefinition>();
  ASSERT_TRUE(try_set_is_variation(general, true));
  auto& ordinary = make<PartDefinition>();
  auto& variation = make<PartDefinition>();
  ASSERT_TRUE(try_set_is_variation(variation, true));
  auto& offending = relate(variation, general, Types::Subclassification);
  relate(variation, ordinary, Types::Subclassification);
  // A definition that is no variation may specialize one.
  relate(ordinary, general, Types::Subclassification);
  // An implied specialization counts like a written one.
  auto& enumeration = make<EnumerationDefinition>();
  auto& implied = relate(variation, enumeration, Types::Subclassification);
  implied.set_implied(true);

  const std::string message = "A `variation` must not specialize another `variation`";
  EXPECT_EQ(run<DefinitionVariationSpecialization>(),
            (std::vector<Seen>{{&offending, message}, {&implied, message}}));

  auto& usage = make<PartUsage>();
  ASSERT_TRUE(try_set_is_variation(usage, true));
  auto& typing = relate(usage, general, Types::FeatureTyping);
  auto& other = make<PartUsage>();
  ASSERT_TRUE(try_set_is_variation(other, true));
  auto& subsetting = relate(usage, other, Types::Subsetting);
  relate(usage, ordinary, Types::FeatureTyping);
  EXPECT_EQ(run<UsageVariationSpecialization>(),
            (std::vector<Seen>{{&typing, message}, {&subsetting, message}}));
}

TEST_F(SysmlAChecks, VariantsAreOwnedByVariations) {
  auto& variation = make<PartDefinition>();
  ASSERT_TRUE(try_set_is_variation(variation, true));
  add_member(variation, doc->create<PartUsage>(), Types::VariantMembership);
  auto& enumeration = make<EnumerationDefinition>();
  add_member(enumeration, doc->create<EnumerationUsage>(), Types::VariantMembership);
  auto& ordinary = make<PartDefinition>();
  auto& in_definition = add_member(ordinary, doc->create<PartUsage>(), Types::VariantMembership);
  auto& package = make<Package>();
  auto& in_package = add_member(package, doc->create<PartUsage>(), Types::VariantMembership);
  // A variant membership without an owner is not judged.
  doc->create<VariantMembership>();

  const std::string message = "A variant must be an owned member of a variation";
  EXPECT_EQ(run<VariantMembershipOwningNamespace>(),
            (std::vector<Seen>{{&in_definition, message}, {&in_package, message}}));
}

TEST_F(SysmlAChecks, AttributeFeaturesAreReferential) {
  auto& definition = make<AttributeDefinition>();
  auto& part = owned<PartUsage>(definition);
  part.set_is_composite(true);
  set_is_reference(owned<PartUsage>(definition), true);
  owned<AttributeUsage>(definition).set_is_composite(true);
  // Computations are passed over whatever their flag says.
  owned<ConstraintUsage>(definition).set_is_composite(true);
  owned<CalculationUsage>(definition).set_is_composite(true);
  owned<Expression>(definition).set_is_composite(true);
  // A plain feature is judged by its stored flag.
  auto& feature = owned<Feature>(definition);
  feature.set_is_composite(true);
  EXPECT_EQ(run<AttributeDefinitionFeatures>(),
            (std::vector<Seen>{{&part, "Features of an attribute definition must be referential"},
                               {&feature, "Features of an attribute definition must be referential"}}));

  auto& usage = make<AttributeUsage>();
  auto& nested = owned<ItemUsage>(usage);
  nested.set_is_composite(true);
  EXPECT_EQ(run<AttributeUsageFeatures>(),
            (std::vector<Seen>{{&nested, "Features of an attribute usage must be referential"}}));
}

TEST_F(SysmlAChecks, UsageReferencesNameTheirKinds) {
  auto& attribute = make<AttributeUsage>();
  attribute.set_declared_name(StringID("a"));
  auto& occurrence = make<OccurrenceUsage>();
  auto& flow = make<FlowUsage>();
  auto& action = make<ActionUsage>();
  auto& state = make<StateUsage>();

  // Each usage references one feature; the chained one ends in an occurrence.
  auto& wrong_event = make<EventOccurrenceUsage>();
  auto& wrong_event_ref = relate(wrong_event, attribute, Types::ReferenceSubsetting);
  relate(make<EventOccurrenceUsage>(), occurrence, Types::ReferenceSubsetting);
  relate(make<EventOccurrenceUsage>(), flow, Types::ReferenceSubsetting);
  auto& chained = make<Feature>();
  chain(chained, {&attribute, &occurrence});
  relate(make<EventOccurrenceUsage>(), chained, Types::ReferenceSubsetting);
  make<EventOccurrenceUsage>();

  const auto events = reports<EventOccurrenceUsageReference>();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(node_of(events[0]), &wrong_event_ref);
  EXPECT_EQ(std::get<NodeFieldSegmentSource>(events[0].args.segment).field, "target");
  EXPECT_EQ(events[0].message, "Event occurrence usage must reference an occurrence usage");
  ASSERT_EQ(events[0].args.related_information.size(), 1u);
  EXPECT_EQ(events[0].args.related_information[0].message, "Referenced AttributeUsage declared here");

  auto& wrong_perform = make<PerformActionUsage>();
  auto& wrong_perform_ref = relate(wrong_perform, occurrence, Types::ReferenceSubsetting);
  relate(make<PerformActionUsage>(), flow, Types::ReferenceSubsetting);
  relate(make<PerformActionUsage>(), state, Types::ReferenceSubsetting);
  relate(make<PerformActionUsage>(), action, Types::ReferenceSubsetting);
  EXPECT_EQ(run<PerformActionUsageReference>(),
            (std::vector<Seen>{{&wrong_perform_ref, "A perform action must reference an action usage"}}));

  auto& wrong_exhibit = make<ExhibitStateUsage>();
  auto& wrong_exhibit_ref = relate(wrong_exhibit, action, Types::ReferenceSubsetting);
  relate(make<ExhibitStateUsage>(), state, Types::ReferenceSubsetting);
  relate(make<ExhibitStateUsage>(), wrong_exhibit, Types::ReferenceSubsetting);
  const auto exhibits = reports<ExhibitStateUsageReference>();
  ASSERT_EQ(exhibits.size(), 1u);
  EXPECT_EQ(node_of(exhibits[0]), &wrong_exhibit_ref);
  EXPECT_EQ(exhibits[0].message, "An exhibit state must reference another state");
  ASSERT_EQ(exhibits[0].args.related_information.size(), 1u);
  EXPECT_EQ(exhibits[0].args.related_information[0].message, "Referenced ActionUsage declared here");
}

TEST_F(SysmlAChecks, IndividualDefinitions) {
  auto individual = [&](const char* name) -> OccurrenceDefinition& {
    auto& definition = make<OccurrenceDefinition>();
    definition.set_declared_name(StringID(name));
    set_is_individual(definition, true);
    return definition;
  };
  auto& first = individual("First");
  auto& second = individual("Second");
  auto& special = individual("Special");
  relate(special, first, Types::Subclassification);
  auto& general = make<OccurrenceDefinition>();

  // Two unrelated individual definitions: one report with a note at each.
  auto& both = make<OccurrenceUsage>();
  relate(both, first, Types::FeatureTyping);
  relate(both, second, Types::FeatureTyping);
  // The more specific of two related ones counts alone.
  auto& related = make<OccurrenceUsage>();
  relate(related, first, Types::FeatureTyping);
  relate(related, special, Types::FeatureTyping);
  // A connection usage is an occurrence usage too, and inherits a type through its subsetting.
  auto& connection = make<ConnectionUsage>();
  relate(connection, second, Types::FeatureTyping);
  relate(connection, both, Types::Subsetting);

  const auto found = reports<OccurrenceUsageIndividualDefinition>();
  ASSERT_EQ(found.size(), 2u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(node_of(found[i]), i == 0 ? static_cast<const Element*>(&both) : &connection);
    EXPECT_EQ(found[i].message,
              "Occurrence definition may have at most one individual occurrence definition");
    ASSERT_EQ(found[i].args.related_information.size(), 2u);
    for (const auto& note : found[i].args.related_information)
      EXPECT_EQ(note.message, "Individual definition here");
  }

  // Individual usages need an individual definition, found through subsettings too.
  auto& lacking = make<OccurrenceUsage>();
  set_is_individual(lacking, true);
  relate(lacking, general, Types::FeatureTyping);
  auto& inheriting = make<OccurrenceUsage>();
  set_is_individual(inheriting, true);
  relate(inheriting, related, Types::Subsetting);
  auto& lacking_flow = make<FlowUsage>();
  set_is_individual(lacking_flow, true);
  // Not individual: never reported.
  relate(make<OccurrenceUsage>(), general, Types::FeatureTyping);
  const std::string message = "Individual occurrence usage must have an individual definition";
  EXPECT_EQ(run<OccurrenceUsageIndividualUsage>(),
            (std::vector<Seen>{{&lacking, message}, {&lacking_flow, message}}));
}

TEST_F(SysmlAChecks, PartsAreTypedByPartDefinitions) {
  auto& item = make<ItemDefinition>();
  auto& part = make<PartDefinition>();
  auto& connection = make<ConnectionDefinition>();
  auto& only_item = make<PartUsage>();
  relate(only_item, item, Types::FeatureTyping);
  auto& typed = make<PartUsage>();
  relate(typed, part, Types::FeatureTyping);
  relate(make<PartUsage>(), connection, Types::FeatureTyping);
  // Typed through what it subsets.
  relate(make<PartUsage>(), typed, Types::Subsetting);
  auto& untyped_view = make<ViewUsage>();
  const std::string message = "A part must be typed by at least one part definition";
  EXPECT_EQ(run<PartUsagePartDefinition>(),
            (std::vector<Seen>{{&only_item, message}, {&untyped_view, message}}));
}

TEST_F(SysmlAChecks, ConjugatedPortDefinitions) {
  // A port definition comes with its conjugate, owned by it and conjugating it.
  auto& port = make<PortDefinition>();
  auto& other = make<PortDefinition>();
  EXPECT_TRUE(run<ConjugatedPortDefinitionOriginalPortDefinition>().empty());
  EXPECT_TRUE(run<ConjugatedPortDefinitionConjugatedPortDefinitionIsEmpty>().empty());

  // Owned by a package: reported when it conjugates a port definition, not without a conjugation.
  auto& package = make<Package>();
  auto& loose = add_new_member<ConjugatedPortDefinition>(package);
  relate(loose, port, Types::PortConjugation);
  add_new_member<ConjugatedPortDefinition>(package);
  // Owned by one port definition and conjugating another.
  auto& crossed = add_new_member<ConjugatedPortDefinition>(other);
  relate(crossed, port, Types::PortConjugation);
  const std::string original = "A conjugated port definition must be owned by its original port definition";
  EXPECT_EQ(run<ConjugatedPortDefinitionOriginalPortDefinition>(),
            (std::vector<Seen>{{&loose, original}, {&crossed, original}}));

  // Owning conjugated port definitions: one report however many.
  add_new_member<ConjugatedPortDefinition>(loose);
  add_new_member<ConjugatedPortDefinition>(loose);
  EXPECT_EQ(run<ConjugatedPortDefinitionConjugatedPortDefinitionIsEmpty>(),
            (std::vector<Seen>{
                {&loose, "A conjugated port definition must not have a conjugated port definition"}}));
}

TEST_F(SysmlAChecks, PortsOwnReferentialUsagesOrPorts) {
  auto& definition = make<PortDefinition>();
  auto& part = owned<PartUsage>(definition);
  part.set_is_composite(true);
  set_is_reference(owned<PartUsage>(definition), true);
  owned<AttributeUsage>(definition);
  owned<PortUsage>(definition).set_is_composite(true);
  auto& directed = owned<ItemUsage>(definition);
  directed.set_is_composite(true);
  directed.set_direction(FeatureDirectionKind::in);
  // A plain feature is no usage.
  owned<Feature>(definition).set_is_composite(true);
  EXPECT_EQ(
      run<PortDefinitionOwnedUsagesNotComposite>(),
      (std::vector<Seen>{{&part, "Owned usages of a port definition other than ports must be referential"}}));

  auto& usage = make<PortUsage>();
  auto& first = owned<PartUsage>(usage);
  first.set_is_composite(true);
  auto& second = owned<ActionUsage>(usage);
  second.set_is_composite(true);
  const std::string message = "Owned usages of a port usage other than ports must be referential";
  // The nested port usage of the definition is no port of a port usage: it has none of its own.
  EXPECT_EQ(run<PortUsageNestedUsagesNotComposite>(),
            (std::vector<Seen>{{&first, message}, {&second, message}}));
}

TEST_F(SysmlAChecks, ControlNodesAreOwnedByActions) {
  auto& action = make<ActionDefinition>();
  owned<ForkNode>(action);
  owned<JoinNode>(make<ActionUsage>());
  owned<MergeNode>(make<FlowUsage>());
  auto& in_part = owned<DecisionNode>(make<PartUsage>());
  auto& in_package = add_new_member<MergeNode>(make<Package>());
  // A control node without an owner is not judged.
  doc->create<DecisionNode>();
  const std::string message = "Control node must be owned by an action definition or action usage";
  EXPECT_EQ(run<ControlNodeOwningType>(), (std::vector<Seen>{{&in_package, message}, {&in_part, message}}));
}

TEST_F(SysmlAChecks, ActionSlots) {
  auto slot = [&](Namespace& owner) {
    return &add_member(owner, doc->create<ReferenceUsage>(), Types::ParameterMembership);
  };

  auto& accept = make<AcceptActionUsage>();
  auto& with_payload = make<AcceptActionUsage>();
  with_payload.set_payload_member(slot(with_payload));
  EXPECT_EQ(run<AcceptActionUsageParameters>(),
            (std::vector<Seen>{{&accept, "An accept action must have a `payload` parameter"}}));

  auto& assignment = make<AssignmentActionUsage>();
  auto& assigned = make<AssignmentActionUsage>();
  assigned.set_referent_member(
      &add_member(assigned, doc->create<ReferenceUsage>(), Types::FeatureMembership));
  EXPECT_EQ(run<AssignmentActionUsageReferent>(),
            (std::vector<Seen>{{&assignment, "An assignment action must have a referent"}}));

  auto& empty_loop = make<ForLoopActionUsage>();
  auto& bodiless = make<ForLoopActionUsage>();
  bodiless.set_seq_member(slot(bodiless));
  bodiless.set_loop_variable_member(
      &add_member(bodiless, doc->create<ReferenceUsage>(), Types::FeatureMembership));
  auto& full_loop = make<ForLoopActionUsage>();
  full_loop.set_seq_member(slot(full_loop));
  full_loop.set_body_action_member(slot(full_loop));
  full_loop.set_loop_variable_member(
      &add_member(full_loop, doc->create<ReferenceUsage>(), Types::FeatureMembership));
  EXPECT_EQ(
      run<ForLoopActionUsageParameters>(),
      (std::vector<Seen>{
          {&empty_loop, "A for loop action must have two input parameters, missing: sequence, body action"},
          {&bodiless, "A for loop action must have two input parameters, missing: body action"}}));
  EXPECT_EQ(run<ForLoopActionUsageLoopVariable>(),
            (std::vector<Seen>{{&empty_loop, "A for loop action must have a loop variable"}}));

  auto& empty_if = make<IfActionUsage>();
  auto& no_then = make<IfActionUsage>();
  no_then.set_if_argument_member(slot(no_then));
  // The else action is never required.
  auto& no_else = make<IfActionUsage>();
  no_else.set_if_argument_member(slot(no_else));
  no_else.set_then_action_member(slot(no_else));
  EXPECT_EQ(run<IfActionUsageParameters>(),
            (std::vector<Seen>{
                {&empty_if,
                 "An if action must have at least two input parameters, missing: if argument, then action"},
                {&no_then, "An if action must have at least two input parameters, missing: then action"}}));
}

TEST_F(SysmlAChecks, WhileLoopsAfterSemanticAnalysisMayLackTheirCondition) {
  struct Case {
    bool while_argument;
    bool body;
    bool implied_included;
    const char* missing;  // null: no report
  };
  const Case cases[]{
      {false, false, false, "while argument, body action"},
      {false, false, true, "body action"},
      {false, true, true, nullptr},
      {false, true, false, "while argument"},
      {true, false, false, "body action"},
      {true, true, false, nullptr},
  };
  std::vector<Seen> expected;
  for (const Case& c : cases) {
    auto& loop = make<WhileLoopActionUsage>();
    if (c.while_argument)
      loop.set_while_argument_member(
          &add_member(loop, doc->create<ReferenceUsage>(), Types::ParameterMembership));
    if (c.body)
      loop.set_body_action_member(&add_member(loop, doc->create<ActionUsage>(), Types::ParameterMembership));
    if (c.implied_included) loop.set_sema_state(SemaState::resolved);
    if (c.missing != nullptr)
      expected.push_back(
          {&loop,
           std::string("A while action must have at least two input parameters, missing: ") + c.missing});
  }
  EXPECT_EQ(run<WhileLoopActionUsageParameters>(), expected);
}

TEST_F(SysmlAChecks, SendActionsCountSlotsAndOwnedInputsApart) {
  struct Case {
    const char* name;
    bool payload;
    bool sender;
    std::vector<Types> memberships;                 // owned parameters: ReferenceUsage members
    std::optional<FeatureDirectionKind> direction;  // of features owned through plain feature memberships
    const char* message;
  };
  const char* two_more = "A send action must have at least 2 owned input parameters, expected 2 more";
  const char* one_more = "A send action must have at least 2 owned input parameters, expected 1 more";
  const Case cases[]{
      {"both slots", true, true, {}, std::nullopt, nullptr},
      {"payload alone", true, false, {}, std::nullopt, one_more},
      {"nothing", false, false, {}, std::nullopt, two_more},
      {"two owned parameters",
       false,
       false,
       {Types::ParameterMembership, Types::ParameterMembership},
       std::nullopt,
       nullptr},
      {"payload and an in feature",
       true,
       false,
       {Types::FeatureMembership},
       FeatureDirectionKind::in,
       nullptr},
      {"payload and an inout feature",
       true,
       false,
       {Types::FeatureMembership},
       FeatureDirectionKind::inout,
       nullptr},
      {"payload and an out feature",
       true,
       false,
       {Types::FeatureMembership},
       FeatureDirectionKind::out,
       one_more},
      {"payload and an undirected feature", true, false, {Types::FeatureMembership}, std::nullopt, one_more},
      // A return parameter is an output.
      {"payload and a return", true, false, {Types::ReturnParameterMembership}, std::nullopt, one_more},
  };
  std::vector<Seen> expected;
  for (const Case& c : cases) {
    auto& send = make<SendActionUsage>();
    send.set_declared_name(StringID(c.name));
    // The slots' memberships are owned relationships of the action too; they count through their slots only.
    if (c.payload)
      send.set_payload_member(&add_member(send, doc->create<ReferenceUsage>(), Types::ParameterMembership));
    if (c.sender)
      send.set_sender_member(&add_member(send, doc->create<ReferenceUsage>(), Types::ParameterMembership));
    send.set_receiver_member(&add_member(send, doc->create<ReferenceUsage>(), Types::ParameterMembership));
    for (Types membership : c.memberships) {
      auto& feature = doc->create<ReferenceUsage>();
      feature.set_direction(c.direction);
      add_member(send, feature, membership);
    }
    if (c.message != nullptr) expected.push_back({&send, c.message});
  }
  EXPECT_EQ(run<SendActionParameters>(), expected);
}

class TriggerChecks : public SysmlAChecks {
 protected:
  TriggerChecks()
      : duration_value(library_type<AttributeDefinition>("ISQBase", "DurationValue")),
        duration_unit(library_type<AttributeDefinition>("ISQBase", "DurationUnit")),
        time_instant(library_type<AttributeDefinition>("Time", "TimeInstantValue")),
        boolean(library_type<DataType>("ScalarValues", "Boolean")),
        length(library_type<AttributeDefinition>("ISQSpaceTime", "LengthValue")) {}

  TriggerInvocationExpression& trigger(TriggerKind kind) {
    auto& expression = make<TriggerInvocationExpression>();
    set_trigger_kind(expression, kind);
    return expression;
  }

  // Appends an argument of the metaclass to an invocation, typed as semantic analysis would.
  template <class T>
  T& argument(InstantiationExpression& invocation, Type* result = nullptr) {
    auto row = append_argument(instantiation_arguments(invocation), metaclass_v<T>);
    auto& expression = static_cast<T&>(*row.element);
    if (result != nullptr) expression.set_cached_result_type({result});
    return expression;
  }

  OperatorExpression& operation(InstantiationExpression& invocation, Operator op, Type* result = nullptr) {
    auto& expression = argument<OperatorExpression>(invocation, result);
    expression.set_operator_kind(op);
    return expression;
  }

  // `value [unit]` with the unit's result type.
  OperatorExpression& quantity(InstantiationExpression& invocation, Type& unit) {
    auto& expression = operation(invocation, Operator::Quantity);
    argument<LiteralInteger>(expression);
    argument<FeatureReferenceExpression>(expression, &unit);
    return expression;
  }

  AttributeDefinition& duration_value;
  AttributeDefinition& duration_unit;
  AttributeDefinition& time_instant;
  DataType& boolean;
  AttributeDefinition& length;
};

TEST_F(TriggerChecks, AfterArgumentsAreDurations) {
  const std::string message = "An after expression must be a DurationValue";
  std::vector<Seen> expected;
  quantity(trigger(TriggerKind::after), duration_unit);
  expected.push_back({&quantity(trigger(TriggerKind::after), length), message});
  argument<FeatureReferenceExpression>(trigger(TriggerKind::after), &duration_value);
  auto& sum = operation(trigger(TriggerKind::after), Operator::Plus);
  quantity(sum, duration_unit);
  quantity(sum, duration_unit);
  auto& remainder = operation(trigger(TriggerKind::after), Operator::Modulo);
  argument<FeatureReferenceExpression>(remainder, &duration_value);
  argument<FeatureReferenceExpression>(remainder, &duration_value);
  // A product is judged by its result type alone.
  auto& product = operation(trigger(TriggerKind::after), Operator::Multiply);
  quantity(product, duration_unit);
  argument<LiteralInteger>(product);
  expected.push_back({&product, message});
  auto& typed_product = operation(trigger(TriggerKind::after), Operator::Multiply, &duration_value);
  argument<LiteralInteger>(typed_product);
  // A sum with a plain number in it.
  auto& mixed = operation(trigger(TriggerKind::after), Operator::Minus);
  quantity(mixed, duration_unit);
  argument<LiteralInteger>(mixed);
  expected.push_back({&mixed, message});
  auto& empty = trigger(TriggerKind::after);
  expected.push_back({&empty, message});
  EXPECT_EQ(run<TriggerInvocationExpressionAfterArgument>(), expected);
}

TEST_F(TriggerChecks, AtArgumentsAreTimeInstants) {
  const std::string message = "An at expression must be a TimeInstantValue";
  std::vector<Seen> expected;
  argument<FeatureReferenceExpression>(trigger(TriggerKind::at), &time_instant);
  for (Operator op : {Operator::Plus, Operator::Minus}) {
    auto& shifted = operation(trigger(TriggerKind::at), op);
    argument<FeatureReferenceExpression>(shifted, &time_instant);
    quantity(shifted, duration_unit);
  }
  // Nested on the left operand.
  auto& twice = operation(trigger(TriggerKind::at), Operator::Plus);
  auto& inner = operation(twice, Operator::Minus);
  argument<FeatureReferenceExpression>(inner, &time_instant);
  argument<FeatureReferenceExpression>(inner, &duration_value);
  quantity(twice, duration_unit);
  auto& unary_plus = operation(trigger(TriggerKind::at), Operator::Plus);
  argument<FeatureReferenceExpression>(unary_plus, &time_instant);

  expected.push_back({&quantity(trigger(TriggerKind::at), duration_unit), message});
  auto& difference = operation(trigger(TriggerKind::at), Operator::Minus);
  argument<FeatureReferenceExpression>(difference, &time_instant);
  argument<FeatureReferenceExpression>(difference, &time_instant);
  expected.push_back({&difference, message});
  auto& unary_minus = operation(trigger(TriggerKind::at), Operator::Minus);
  argument<FeatureReferenceExpression>(unary_minus, &time_instant);
  expected.push_back({&unary_minus, message});
  // A select expression never passes, whatever its type.
  expected.push_back({&argument<SelectExpression>(trigger(TriggerKind::at), &time_instant), message});
  argument<FeatureChainExpression>(trigger(TriggerKind::at), &time_instant);
  auto& empty = trigger(TriggerKind::at);
  expected.push_back({&empty, message});
  EXPECT_EQ(run<TriggerInvocationExpressionAtArgument>(), expected);
}

TEST_F(TriggerChecks, WhenArgumentsAreBooleans) {
  const std::string message = "A when expression must be a Boolean";
  std::vector<Seen> expected;
  argument<LiteralBoolean>(trigger(TriggerKind::when));
  expected.push_back({&argument<LiteralInteger>(trigger(TriggerKind::when)), message});
  argument<OperatorExpression>(trigger(TriggerKind::when), &boolean);
  // A reference to a Boolean attribute, matched by name while the run has no library cache.
  auto& flag = make<AttributeUsage>();
  relate(flag, boolean, Types::FeatureTyping);
  set_referent(argument<FeatureReferenceExpression>(trigger(TriggerKind::when)), flag);
  auto& number = make<AttributeUsage>();
  relate(number, length, Types::FeatureTyping);
  auto& to_number = argument<FeatureReferenceExpression>(trigger(TriggerKind::when));
  set_referent(to_number, number);
  expected.push_back({&to_number, message});
  // A reference to an expression is judged by that expression.
  auto& condition = make<Expression>();
  condition.set_cached_result_type({&boolean});
  set_referent(argument<FeatureReferenceExpression>(trigger(TriggerKind::when)), condition);
  auto& unreferenced = argument<FeatureReferenceExpression>(trigger(TriggerKind::when));
  expected.push_back({&unreferenced, message});
  auto& empty = trigger(TriggerKind::when);
  expected.push_back({&empty, message});
  EXPECT_EQ(run<TriggerInvocationExpressionWhenArgument>(), expected);

  // Each kind is judged by its own rule alone.
  EXPECT_TRUE(run<TriggerInvocationExpressionAfterArgument>().empty());
  EXPECT_TRUE(run<TriggerInvocationExpressionAtArgument>().empty());
}

TEST_F(SysmlAChecks, ParallelStatesHaveNoSuccessions) {
  auto& definition = make<StateDefinition>();
  set_is_parallel(definition, true);
  owned<ActionUsage>(definition);
  auto& succession = owned<SuccessionAsUsage>(definition);
  // A succession owned through a plain owning membership is no owned feature.
  add_new_member<SuccessionAsUsage>(definition);
  // One inside a nested state that is not parallel is that state's business.
  owned<SuccessionAsUsage>(owned<StateUsage>(definition));
  auto& serial = make<StateDefinition>();
  owned<SuccessionAsUsage>(serial);
  const std::string message = "A parallel state cannot have successions or transitions";
  EXPECT_EQ(run<StateDefinitionParallelSubactions>(), (std::vector<Seen>{{&succession, message}}));

  auto& usage = make<StateUsage>();
  set_is_parallel(usage, true);
  auto& transition = owned<TransitionUsage>(usage);
  auto& flow = owned<SuccessionFlowUsage>(usage);
  auto& exhibit = make<ExhibitStateUsage>();
  set_is_parallel(exhibit, true);
  auto& kernel = owned<Succession>(exhibit);
  owned<FlowUsage>(exhibit);
  EXPECT_EQ(run<StateUsageParallelSubactions>(),
            (std::vector<Seen>{{&transition, message}, {&flow, message}, {&kernel, message}}));
}

TEST_F(SysmlAChecks, StatesHaveOneSubactionOfEachKind) {
  auto subaction = [&](Namespace& state, StateSubactionKind kind) -> StateSubactionMembership& {
    auto& membership = static_cast<StateSubactionMembership&>(
        add_member(state, doc->create<ActionUsage>(), Types::StateSubactionMembership));
    set_state_subaction_kind(membership, kind);
    return membership;
  };
  auto& state = make<StateDefinition>();
  auto& entry = subaction(state, StateSubactionKind::entry);
  auto& exit = subaction(state, StateSubactionKind::exit);
  auto& second_entry = subaction(state, StateSubactionKind::entry);
  subaction(state, StateSubactionKind::do_action);
  auto& second_exit = subaction(state, StateSubactionKind::exit);
  auto& third_exit = subaction(state, StateSubactionKind::exit);
  auto& one_each = make<StateDefinition>();
  for (auto kind : {StateSubactionKind::entry, StateSubactionKind::do_action, StateSubactionKind::exit})
    subaction(one_each, kind);

  const auto found = reports<StateDefinitionStateSubactionKind>();
  struct Expected {
    const Element* node;
    const char* kind;
    const Element* first;
  };
  const Expected expected[]{
      {&second_entry, "entry", &entry}, {&second_exit, "exit", &exit}, {&third_exit, "exit", &exit}};
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(node_of(found[i]), expected[i].node);
    EXPECT_EQ(found[i].message, fmt::format("A state may have at most one '{}' action", expected[i].kind));
    ASSERT_EQ(found[i].args.related_information.size(), 1u);
    const auto& note = found[i].args.related_information[0];
    EXPECT_EQ(note.message, fmt::format("'{}' action already declared here", expected[i].kind));
    EXPECT_EQ(note.segment, DocumentSegment::from_node(*expected[i].first));
    EXPECT_EQ(note.uri, doc->url());
  }

  auto& exhibit = make<ExhibitStateUsage>();
  subaction(exhibit, StateSubactionKind::do_action);
  auto& second_do = subaction(exhibit, StateSubactionKind::do_action);
  EXPECT_EQ(run<StateUsageStateSubactionKind>(),
            (std::vector<Seen>{{&second_do, "A state may have at most one 'do' action"}}));
}

TEST_F(SysmlAChecks, StateSubactionMembershipsAreOwnedByStates) {
  add_member(make<StateDefinition>(), doc->create<ActionUsage>(), Types::StateSubactionMembership);
  add_member(make<ExhibitStateUsage>(), doc->create<ActionUsage>(), Types::StateSubactionMembership);
  auto& in_part =
      add_member(make<PartDefinition>(), doc->create<ActionUsage>(), Types::StateSubactionMembership);
  doc->create<StateSubactionMembership>();
  EXPECT_EQ(
      run<StateSubactionMembershipOwningType>(),
      (std::vector<Seen>{
          {&in_part, "State subaction membership must be owned by a state definition or state usage"}}));
}

}  // namespace
}  // namespace norvex::sysml
