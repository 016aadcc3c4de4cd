// The KerML behavior, expression, flow, metadata and conformance checks on models built through the model
// API: the shapes that the textual notation cannot write (owners of parameters and flow ends, orphan
// annotations, non-feature referents) and the results of semantic analysis set by hand (result types,
// evaluated bounds, model-level evaluability). The rule corpus covers what text can reach.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/type_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/adapters.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/generated/node_walks.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/registries.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::own;
using testing::relate;
using testing::Reported;
using testing::ValidationCall;

const Element* node_of(const Reported& reported) {
  if (const auto* node = std::get_if<NodeSegmentSource>(&reported.args.segment))
    return static_cast<const Element*>(node->node);
  if (const auto* field = std::get_if<NodeFieldSegmentSource>(&reported.args.segment))
    return static_cast<const Element*>(field->node);
  return nullptr;
}

std::string_view field_of(const Reported& reported) {
  const auto* field = std::get_if<NodeFieldSegmentSource>(&reported.args.segment);
  return field != nullptr ? field->field : std::string_view();
}

std::vector<std::string> notes_of(const Reported& reported) {
  std::vector<std::string> notes;
  for (const auto& note : reported.args.related_information) notes.push_back(note.message);
  return notes;
}

class KermlChecks : public testing::DocumentTest {
 protected:
  // Runs the registered adapter of the rule over the whole document.
  template <class Rule, class... Option>
  std::vector<Reported> validate(Option&&... option) {
    ModelValidationRegistry<SysMLTraits> registry{&rule_documentation_url};
    auto rule = registry.add_rule<Rule>(Rule::info(), std::forward<Option>(option)...);
    ValidationCall call(*doc, *rule, {}, ValidationDataRef(data));
    rule->validate(call.context);
    return std::move(call.reports.all());
  }

  template <class T>
  T& named(Namespace& owner, std::string_view name, Types kind = Types::OwningMembership) {
    T& element = add_new_member<T>(owner, kind);
    element.set_declared_name(StringID(name));
    return element;
  }

  // A library stand-in: a root package of the test document.
  Package& package(std::string_view name) { return named<Package>(*doc->root(), name); }

  // Fills a cache from the named elements of the test document.
  void fill_cache() {
    cache = std::make_unique<stdlib::Cached>();
    cache->resolve(
        [this](stdlib::NameSegments name, stdlib::AcceptedKinds accepted) -> OptionalNodeRef<Element> {
          std::string key;
          for (auto segment : name) key += (key.empty() ? "" : "::") + std::string(segment);
          const auto found = library.find(key);
          if (found == library.end() || !accepted.admits(found->second->type_id())) return {};
          return found->second;
        });
    data.cache = cache.get();
  }

  ValidationData data;
  std::map<std::string, Element*> library;
  std::unique_ptr<stdlib::Cached> cache;
};

TEST_F(KermlChecks, OwnersOfParametersReturnParametersAndResultExpressions) {
  auto& package = make<Package>();
  auto& in_package = add_member(package, doc->create<Feature>(), Types::ParameterMembership);
  auto& action = make<ActionDefinition>();
  add_member(action, doc->create<Feature>(), Types::ParameterMembership);
  // The result of a constructor expression owns the parameters of its arguments.
  auto& constructor = make<ConstructorExpression>();
  auto& result = add_new_member<Feature>(constructor, Types::ReturnParameterMembership);
  add_member(result, doc->create<Feature>(), Types::ParameterMembership);
  auto& orphan = doc->create<ParameterMembership>();

  const auto parameters = validate<ParameterMembershipOwningType>();
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(node_of(parameters[0]), &in_package);
  EXPECT_EQ(node_of(parameters[1]), &orphan);
  EXPECT_EQ(parameters[0].message,
            "A parameter may only be owned by a behavior, step, or constructor expression return parameter");

  auto& part = make<PartDefinition>();
  auto& return_in_part = add_member(part, doc->create<Feature>(), Types::ReturnParameterMembership);
  auto& result_in_part = add_member(part, doc->create<Expression>(), Types::ResultExpressionMembership);
  auto& calc = make<CalculationDefinition>();
  add_member(calc, doc->create<Feature>(), Types::ReturnParameterMembership);
  add_member(calc, doc->create<Expression>(), Types::ResultExpressionMembership);
  auto& predicate = make<Predicate>();
  add_member(predicate, doc->create<Feature>(), Types::ReturnParameterMembership);
  doc->create<ReturnParameterMembership>();

  const auto returns = validate<ReturnParameterMembershipOwningType>();
  ASSERT_EQ(returns.size(), 1u);
  EXPECT_EQ(node_of(returns[0]), &return_in_part);
  EXPECT_EQ(returns[0].message, "A return parameter may only be owned by a function or an expression");
  const auto results = validate<ResultExpressionMembershipOwningType>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(node_of(results[0]), &result_in_part);
}

TEST_F(KermlChecks, ReferentMustBeAFeature) {
  auto& target = package("Target");
  auto& by_package = make<FeatureReferenceExpression>();
  auto& membership = add_member(by_package, target, Types::Membership);
  auto& parameters_only = make<FeatureReferenceExpression>();
  add_new_member<Feature>(parameters_only, Types::ParameterMembership);
  auto& by_feature = make<FeatureReferenceExpression>();
  add_member(by_feature, make<Feature>(), Types::Membership);
  add_member(by_feature, target, Types::Membership);  // only the first candidate decides

  const auto reports = validate<FeatureReferenceExpressionReferentIsFeature>();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(node_of(reports[0]), &membership);
  EXPECT_EQ(reports[0].message, "Referent must be a feature but is Package");
  EXPECT_EQ(node_of(reports[1]), &parameters_only);
  EXPECT_EQ(reports[1].message, "Referent must be a feature but is none");
}

TEST_F(KermlChecks, FlowPayloadsAndFlowEnds) {
  auto& flow = make<Flow>();
  auto& payload = doc->create<PayloadFeature>();
  payload_feature_member(flow).set_member_element(payload);
  auto& second = add_new_member<PayloadFeature>(flow, Types::FeatureMembership);
  auto& lone = make<SuccessionFlow>();
  payload_feature_member(lone).set_member_element(doc->create<PayloadFeature>());

  const auto payloads = validate<FlowPayloadFeature>();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(node_of(payloads[0]), &second);
  EXPECT_EQ(payloads[0].message, "Flow may own at most one payload");
  EXPECT_EQ(notes_of(payloads[0]), std::vector<std::string>{"First payload declared here"});
  EXPECT_EQ(payloads[0].args.related_information[0].segment, DocumentSegment::from_node(payload));

  auto& two = add_new_member<FlowEnd>(flow, Types::EndFeatureMembership);
  add_new_member<Feature>(two, Types::FeatureMembership);
  auto& extra = add_member(two, doc->create<Feature>(), Types::FeatureMembership);
  auto& none = add_new_member<FlowEnd>(flow, Types::EndFeatureMembership);
  auto& feature = make<Feature>();
  auto& misplaced = add_new_member<FlowEnd>(feature, Types::FeatureMembership);
  add_new_member<Feature>(misplaced, Types::FeatureMembership);
  auto& usage = make<FlowUsage>();
  add_new_member<Feature>(add_new_member<FlowEnd>(usage, Types::EndFeatureMembership),
                          Types::FeatureMembership);

  const auto nested = validate<FlowEndNestedFeature>();
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(node_of(nested[0]), &extra);
  EXPECT_EQ(notes_of(nested[0]), std::vector<std::string>{"First nested feature declared here"});
  EXPECT_EQ(node_of(nested[1]), &none);
  EXPECT_EQ(nested[1].message, "Flow must have a single nested feature");

  const auto owners = validate<FlowEndOwningType>();
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(node_of(owners[0]), &misplaced);
  EXPECT_EQ(owners[0].message, "Flow end must be owned by a flow");
}

TEST_F(KermlChecks, OrphanAnnotationsAndUntypedInstantiations) {
  auto& annotation = doc->create<Annotation>();
  auto& comment = doc->create<Comment>();
  auto& owned = doc->create<Annotation>();
  owned.set_owned_annotating_element(comment);
  const auto annotations = validate<AnnotationAnnotatingElement>();
  ASSERT_EQ(annotations.size(), 1u);
  EXPECT_EQ(node_of(annotations[0]), &annotation);
  EXPECT_EQ(field_of(annotations[0]), "target");

  auto& untyped = make<InvocationExpression>();
  make<OperatorExpression>();  // never visited
  const auto instantiations = validate<InstantiationExpressionInstantiatedType>();
  ASSERT_EQ(instantiations.size(), 1u);
  EXPECT_EQ(node_of(instantiations[0]), &untyped);
  EXPECT_EQ(instantiations[0].message, "Instantiation expression must have an instantiated type");
}

TEST_F(KermlChecks, BehaviorSpecializationIgnoresAnImpliedFirstStructure) {
  auto& part = make<PartDefinition>();
  auto& implied_first = make<ActionDefinition>();
  relate(implied_first, part, Types::Subclassification).set_flag(flags::implied, true);
  relate(implied_first, part, Types::Subclassification);
  auto& explicit_first = make<Behavior>();
  auto& first = relate(explicit_first, part, Types::Subclassification);
  relate(explicit_first, part, Types::Subclassification).set_flag(flags::implied, true);
  make<FlowDefinition>();
  relate(make<FlowDefinition>(), part, Types::Subclassification);  // not visited

  const auto reports = validate<BehaviorSpecialization>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &explicit_first);
  EXPECT_EQ(notes_of(reports[0]),
            (std::vector<std::string>{"PartDefinition specialized here", "PartDefinition specialized here"}));
  EXPECT_EQ(reports[0].args.related_information[0].segment, DocumentSegment::from_node(first));
}

TEST_F(KermlChecks, MultiplicityBoundsMustNotBeNegative) {
  auto& negative = make<MultiplicityRange>();
  auto& bound = doc->create<LiteralInteger>();
  bounds_expression_member(negative).set_member_element(bound);
  negative.set_cached_bounds(-42, -41);
  auto& unbounded = make<MultiplicityRange>();
  bounds_expression_member(unbounded).set_member_element(doc->create<LiteralInteger>());
  unbounded.set_cached_bounds(-1, MultiplicityRange::infinity);
  auto& fine = make<MultiplicityRange>();
  bounds_expression_member(fine).set_member_element(doc->create<LiteralInteger>());
  fine.set_cached_bounds(0, MultiplicityRange::infinity);
  auto& never_evaluated = make<MultiplicityRange>();
  bounds_expression_member(never_evaluated).set_member_element(doc->create<LiteralInteger>());
  // Evaluated bounds without a bound expression: nothing to report at.
  make<MultiplicityRange>().set_cached_bounds(-3, -2);

  for (const bool natural : {false, true}) {
    const auto reports = validate<MultiplicityRangeBoundResultTypes>(natural);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(node_of(reports[0]), &bound);
    EXPECT_EQ(reports[0].message, "Multiplicity range [-42] must be non-negative");
    EXPECT_EQ(reports[0].code(), "multiplicity-range-bounds");
    EXPECT_EQ(reports[1].message, "Multiplicity range [-1..*] must be non-negative");
  }
}

TEST_F(KermlChecks, BoundTypesAgainstTheCachedIntegerOrNatural) {
  auto& scalars = package("ScalarValues");
  auto& integer = named<DataType>(scalars, "Integer");
  auto& natural = named<DataType>(scalars, "Natural");
  relate(natural, integer, Types::Subclassification);
  auto& real = named<DataType>(scalars, "Real");
  library = {{"ScalarValues::Integer", &integer}, {"ScalarValues::Natural", &natural}};
  fill_cache();

  auto& range = make<MultiplicityRange>();
  auto& bound = doc->create<Expression>();
  bounds_expression_member(range).set_member_element(bound);
  bound.set_cached_result_type({&integer, false});
  EXPECT_TRUE(validate<MultiplicityRangeBoundResultTypes>(false).empty());
  const auto natural_reports = validate<MultiplicityRangeBoundResultTypes>(true);
  ASSERT_EQ(natural_reports.size(), 1u);
  EXPECT_EQ(natural_reports[0].message,
            "Multiplicity upper bound must be a natural but is ScalarValues::Integer");
  EXPECT_EQ(node_of(natural_reports[0]), &bound);

  bound.set_cached_result_type({&real, false});
  const auto integer_reports = validate<MultiplicityRangeBoundResultTypes>(false);
  ASSERT_EQ(integer_reports.size(), 1u);
  EXPECT_EQ(integer_reports[0].message,
            "Multiplicity upper bound must be an integer but is ScalarValues::Real");
  EXPECT_EQ(integer_reports[0].code(), "multiplicity-range-bound-result-types");
}

TEST_F(KermlChecks, TypeCheckerSpecialCases) {
  auto& scalars = package("ScalarValues");
  auto& boolean = named<DataType>(scalars, "Boolean");
  auto& string = named<DataType>(scalars, "String");
  auto& performances = package("Performances");
  auto& evaluation = named<Behavior>(performances, "BooleanEvaluation");
  library = {{"ScalarValues::Boolean", &boolean}};

  // A value of the wrong type, once per target however often the walk reaches it.
  auto& x = make<Feature>();
  relate(x, string, Types::FeatureTyping);
  auto& general = make<Feature>();
  relate(general, string, Types::FeatureTyping);
  relate(x, general, Types::Subsetting);
  auto& value = doc->create<Expression>();
  auto& feature_value =
      feature_value_accessor(x).set_member_element(value).relationship->cast<FeatureValue>();
  value.set_cached_result_type({&boolean, false});

  // A reference to a Boolean-valued expression assigned to a Boolean evaluation conforms.
  auto& check = make<Feature>();
  relate(check, evaluation, Types::FeatureTyping);
  auto& condition = make<Expression>();
  condition.set_cached_result_type({&string, true});
  auto& reference = doc->create<FeatureReferenceExpression>();
  add_member(reference, condition, Types::Membership);
  feature_value_accessor(check).set_member_element(reference);

  // An enumeration without general types accepts any value.
  auto& kind = make<EnumerationDefinition>();
  auto& e = make<Feature>();
  relate(e, kind, Types::FeatureTyping);
  auto& e_value = doc->create<Expression>();
  feature_value_accessor(e).set_member_element(e_value);
  e_value.set_cached_result_type({&string, false});

  // A type test's value is Boolean only when the library provides Boolean.
  auto& tested = make<Feature>();
  relate(tested, string, Types::FeatureTyping);
  auto& test = doc->create<Expression>();
  feature_value_accessor(tested).set_member_element(test);
  test.set_cached_result_type({&string, true});

  const auto without_cache = validate<TypeChecker>();
  ASSERT_EQ(without_cache.size(), 1u);
  EXPECT_EQ(without_cache[0].message, "ScalarValues::Boolean does not conform to ScalarValues::String");
  EXPECT_EQ(node_of(without_cache[0]), &feature_value);
  EXPECT_EQ(field_of(without_cache[0]), "target");

  fill_cache();
  const auto with_cache = validate<TypeChecker>();
  ASSERT_EQ(with_cache.size(), 2u);
  EXPECT_EQ(with_cache[1].message, "ScalarValues::Boolean does not conform to ScalarValues::String");
  EXPECT_EQ(feature_with_value(node_of(with_cache[1])->cast<FeatureValue>()), &tested);
}

TEST_F(KermlChecks, TypeCheckerQuantitiesAndMeasurementReferences) {
  auto& scalars = package("ScalarValues");
  auto& real = named<DataType>(scalars, "Real");
  auto& quantities = package("Quantities");
  auto& quantity = named<DataType>(quantities, "TensorQuantityValue");
  auto& references = package("MeasurementReferences");
  auto& reference = named<DataType>(references, "TensorMeasurementReference");
  auto& mass = named<DataType>(*doc->root(), "MassValue");
  relate(mass, quantity, Types::Subclassification);
  auto& length = named<DataType>(*doc->root(), "LengthValue");
  relate(length, quantity, Types::Subclassification);
  auto& unit = named<DataType>(*doc->root(), "MassUnit");
  relate(unit, reference, Types::Subclassification);
  auto& other_unit = named<DataType>(*doc->root(), "LengthUnit");
  relate(other_unit, reference, Types::Subclassification);

  struct Case {
    Type* target;
    Type* value;
    bool conforms;
  };
  const Case cases[] = {
      {&real, &mass, true},         // a quantity value is a real
      {&length, &mass, true},       // whatever its kind
      {&other_unit, &mass, false},  // but no measurement reference
      {&other_unit, &unit, true},   // a unit is any measurement reference
      {&length, &unit, false},      // but no quantity value
  };
  std::vector<const Element*> expected;
  for (const Case& c : cases) {
    auto& feature = make<Feature>();
    relate(feature, *c.target, Types::FeatureTyping);
    auto& value = doc->create<Expression>();
    auto& feature_value =
        feature_value_accessor(feature).set_member_element(value).relationship->cast<FeatureValue>();
    value.set_cached_result_type({c.value, false});
    if (!c.conforms) expected.push_back(&feature_value);
  }
  std::vector<const Element*> reported;
  for (const auto& r : validate<TypeChecker>()) reported.push_back(node_of(r));
  EXPECT_EQ(reported, expected);
}

TEST_F(KermlChecks, EndFeatureMultiplicityAndModifiers) {
  auto& association = make<Association>();
  auto& wide = add_new_member<Feature>(association, Types::EndFeatureMembership);
  wide.set_is_end(true);
  auto& range = doc->create<MultiplicityRange>();
  declared_multiplicity_member(wide).set_member_element(range);
  auto& bounds = doc->create<LiteralInteger>();
  bounds_expression_member(range).set_member_element(bounds);
  range.set_cached_bounds(0, 2);
  auto& exact = add_new_member<Feature>(association, Types::EndFeatureMembership);
  exact.set_is_end(true);
  auto& one = doc->create<MultiplicityRange>();
  declared_multiplicity_member(exact).set_member_element(one);
  bounds_expression_member(one).set_member_element(doc->create<LiteralInteger>());
  one.set_cached_bounds(1, 2);

  const auto cross = validate<CrossFeatureSemantics>();
  ASSERT_EQ(cross.size(), 1u);
  EXPECT_EQ(cross[0].message, "End feature must have a multiplicity of [1..1], not [0..1]");
  EXPECT_EQ(cross[0].code(), "feature-end-multiplicity");
  EXPECT_EQ(node_of(cross[0]), &bounds);

  auto& directed = add_new_member<Feature>(association, Types::EndFeatureMembership);
  directed.set_is_end(true);
  directed.set_direction(FeatureDirectionKind::in);
  auto& modified = add_new_member<Feature>(association, Types::EndFeatureMembership);
  modified.set_is_end(true);
  modified.set_is_derived(true);
  modified.set_is_composite(true);
  const auto conformance = validate<FeatureConformance>();
  ASSERT_EQ(conformance.size(), 2u);
  EXPECT_EQ(conformance[0].message, "An `end` feature must not have a `direction`");
  EXPECT_EQ(conformance[0].code(), "feature-end-no-direction");
  EXPECT_EQ(field_of(conformance[0]), "isEnd");
  EXPECT_EQ(conformance[1].message,
            "An `end` feature cannot be `derived`, `abstract`, `composite`, or `portion`");
  EXPECT_EQ(conformance[1].code(), "feature-end-not-derived-abstract-composite-or-portion");
  EXPECT_EQ(notes_of(conformance[1]), (std::vector<std::string>{"`derived` here", "`composite` here"}));
}

TEST_F(KermlChecks, VariableFeaturesBelongToOccurrences) {
  auto& occurrences = package("Occurrences");
  auto& occurrence = named<Class>(occurrences, "Occurrence");
  auto& performance = make<Feature>();
  relate(performance, occurrence, Types::FeatureTyping);
  auto& in_occurrence = add_new_member<Feature>(performance, Types::FeatureMembership);
  ASSERT_TRUE(in_occurrence.try_set_is_variable(true));
  auto& plain = make<Feature>();
  auto& in_plain = add_new_member<Feature>(plain, Types::FeatureMembership);
  in_plain.set_is_constant(true);

  const auto reports = validate<FeatureConformance>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &in_plain);
  EXPECT_EQ(field_of(reports[0]), "isConstant");
  EXPECT_EQ(reports[0].code(), "feature-is-variable");
}

// The note at the first chaining when the crossed chain is declared apart from the cross subsetting.
TEST_F(KermlChecks, CrossSubsettingThroughAnEndThatIsNotOpposite) {
  auto& association = make<Association>();
  auto& a = add_new_member<Feature>(association, Types::EndFeatureMembership);
  a.set_is_end(true);
  auto& b = add_new_member<Feature>(association, Types::EndFeatureMembership);
  b.set_is_end(true);
  auto& x = make<Feature>();
  auto& chain = make<Feature>();
  testing::chain(chain, {&b, &x});
  auto& crossing = relate(b, chain, Types::CrossSubsetting);

  const auto reports = validate<CrossSubsettingChain>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Cross subsetting must chain through an opposite end feature");
  EXPECT_EQ(node_of(reports[0]), &crossing);
  ASSERT_EQ(notes_of(reports[0]), std::vector<std::string>{"First chaining declared here"});
  const Element& first = *chain.type_relationships_container().relationships()[0];
  EXPECT_EQ(reports[0].args.related_information[0].segment,
            DocumentSegment::from_node_field(first, "target", 0));
}

TEST_F(KermlChecks, MetadataNamesAndMetaclasses) {
  auto& definition = named<MetadataDefinition>(*doc->root(), "M");
  auto& other = named<Metaclass>(*doc->root(), "N");
  auto& metadata = make<MetadataFeature>();
  relate(metadata, definition, Types::FeatureTyping);
  relate(metadata, other, Types::FeatureTyping);
  auto& body = add_new_member<Feature>(metadata, Types::FeatureMembership);
  body.set_declared_name(StringID("named"));
  body.set_declared_short_name(StringID("n"));
  auto& a = named<Feature>(definition, "a", Types::FeatureMembership);
  relate(body, a, Types::Redefinition);

  const auto names = validate<MetadataFeatureBody>();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].message, "Metadata body feature must not have a declared name");
  EXPECT_EQ(names[0].args.severity, DiagnosticSeverity::warning);
  EXPECT_EQ(field_of(names[0]), "declaredName");
  EXPECT_EQ(field_of(names[1]), "declaredShortName");

  const auto metaclasses = validate<MetadataFeatureMetaclass>();
  ASSERT_EQ(metaclasses.size(), 1u);
  EXPECT_EQ(metaclasses[0].message, "Metadata feature must be typed by exactly one metaclass");
  EXPECT_EQ(notes_of(metaclasses[0]),
            (std::vector<std::string>{"Metaclass declared here", "Metaclass declared here"}));
}

TEST_F(KermlChecks, InvocationArgumentsAndOwnedFeatures) {
  auto& function = named<Function>(*doc->root(), "F");
  auto& a = named<Feature>(function, "a", Types::ParameterMembership);
  a.set_direction(FeatureDirectionKind::in);
  auto& b = named<Feature>(function, "b", Types::FeatureMembership);
  b.set_direction(FeatureDirectionKind::out);

  auto& invocation = make<InvocationExpression>();
  add_member(invocation, function, Types::Membership);
  auto& first = add_new_member<Feature>(invocation, Types::ParameterMembership);
  relate(first, a, Types::Redefinition);
  auto& twice = add_new_member<Feature>(invocation, Types::ParameterMembership);
  auto& again = relate(twice, a, Types::Redefinition);
  auto& to_output = add_new_member<Feature>(invocation, Types::ParameterMembership);
  relate(to_output, b, Types::Redefinition);
  auto& result = add_new_member<Feature>(invocation, Types::ReturnParameterMembership);
  result.set_direction(FeatureDirectionKind::out);
  auto& stray = add_new_member<Feature>(invocation, Types::FeatureMembership);
  stray.set_direction(FeatureDirectionKind::out);

  const auto reports = validate<InvocationExpressionParameterRedefinition>();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].message, "Feature already bound");
  EXPECT_EQ(reports[0].code(), "invocation-expression-no-duplicate-parameter-redefinition");
  EXPECT_EQ(node_of(reports[0]), &again);
  EXPECT_EQ(field_of(reports[0]), "target");
  EXPECT_EQ(notes_of(reports[0]), std::vector<std::string>{"Already bound here"});
  EXPECT_EQ(reports[0].args.related_information[0].segment, DocumentSegment::from_node(first));
  EXPECT_EQ(reports[1].message,
            "Invocation expression argument must redefine an input or an undirected feature");
  EXPECT_EQ(reports[1].code(), "invocation-expression-parameter-redefinition");
  EXPECT_EQ(node_of(reports[1]), &to_output);
  EXPECT_EQ(reports[2].message,
            "Invocation expression must not have owned non-input features other than its result");
  EXPECT_EQ(reports[2].code(), "invocation-expression-owned-features");
  EXPECT_EQ(node_of(reports[2]), &stray);
}

// Named arguments that did not resolve (reported by linking) all point at one placeholder: they bind
// nothing and are neither duplicates nor misplaced.
TEST_F(KermlChecks, UnresolvedArgumentNamesBindNothing) {
  auto& function = named<Function>(*doc->root(), "F");
  named<Feature>(function, "a", Types::ParameterMembership);
  auto& invocation = make<InvocationExpression>();
  add_member(invocation, function, Types::Membership);
  for (int i = 0; i < 2; ++i) {
    auto& argument = add_new_member<Feature>(invocation, Types::ParameterMembership);
    relate(argument, *placeholder_feature_reference(), Types::Redefinition);
  }
  EXPECT_TRUE(validate<InvocationExpressionParameterRedefinition>().empty());
}

TEST_F(KermlChecks, ConstructorArgumentsAndOwnedFeatures) {
  auto& type = named<Class>(*doc->root(), "A");
  auto& x = named<Feature>(type, "x", Types::FeatureMembership);
  auto& constructor = make<ConstructorExpression>();
  add_member(constructor, type, Types::Membership);
  auto& result = add_new_member<Feature>(constructor, Types::ReturnParameterMembership);
  auto& bound = add_new_member<Feature>(result, Types::ParameterMembership);
  relate(bound, x, Types::Redefinition);
  auto& unbound = add_new_member<Feature>(result, Types::ParameterMembership);
  auto& rebound = add_new_member<Feature>(result, Types::ParameterMembership);
  auto& second_binding = relate(rebound, x, Types::Redefinition);
  auto& other = add_new_member<Feature>(constructor, Types::FeatureMembership);
  make<ConstructorExpression>();  // no result: nothing to check

  const auto reports = validate<ConstructorExpressionParameterRedefinition>();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].message,
            "Constructor expression argument must redefine an input or an undirected feature");
  EXPECT_EQ(reports[0].code(), "constructor-expression-result-feature-redefinition");
  EXPECT_EQ(node_of(reports[0]), &unbound);
  EXPECT_EQ(reports[1].message, "Feature already bound");
  EXPECT_EQ(reports[1].code(), "constructor-expression-no-duplicate-feature-redefinition");
  EXPECT_EQ(node_of(reports[1]), &second_binding);
  EXPECT_EQ(reports[1].args.related_information[0].segment, DocumentSegment::from_node(bound));
  EXPECT_EQ(reports[2].message, "Constructor expression must not have owned features other than its result");
  EXPECT_EQ(reports[2].code(), "constructor-expression-owned-features");
  EXPECT_EQ(node_of(reports[2]), &other);
}

TEST_F(KermlChecks, FilterConditionsReadTheirResultTyping) {
  auto& scalars = package("ScalarValues");
  auto& boolean = named<DataType>(scalars, "Boolean");
  auto& integer = named<DataType>(scalars, "Integer");
  auto& filtered = make<Package>();
  const auto filter = [&](const ResultTyping& typing, bool evaluable) -> Expression& {
    auto& condition = add_new_member<Expression>(filtered, Types::ElementFilterMembership);
    condition.set_cached_result_type(typing);
    condition.set_is_model_level_evaluable(evaluable);
    return condition;
  };
  filter({&integer, true}, true);   // a type test
  filter({&boolean, false}, true);  // by qualified name: no cache
  auto& wrong = filter({&integer, false}, false);
  auto& untyped = filter({}, true);

  const auto boolean_reports = validate<ElementFilterMembershipConditionIsBoolean>();
  ASSERT_EQ(boolean_reports.size(), 2u);
  EXPECT_EQ(node_of(boolean_reports[0]), &wrong);
  EXPECT_EQ(node_of(boolean_reports[1]), &untyped);
  const auto evaluable_reports = validate<ElementFilterMembershipConditionIsModelLevelEvaluable>();
  ASSERT_EQ(evaluable_reports.size(), 1u);
  EXPECT_EQ(node_of(evaluable_reports[0]), &wrong);
}

TEST_F(KermlChecks, FeatureChainExpressionTargetsAreFeaturedByThePreviousResult) {
  auto& d = named<Class>(*doc->root(), "D");
  auto& previous = named<Class>(*doc->root(), "P");
  auto& b = named<Feature>(*doc->root(), "B");
  RelatedElementsAdapter<Type::TypeRelationshipsContainer>{b, b.type_relationships_container()}.push_back(
      d, Types::TypeFeaturing);
  auto& chain = make<FeatureChainExpression>();
  auto& argument_parameter = add_new_member<Feature>(chain, Types::ParameterMembership);
  auto& argument = doc->create<Expression>();
  feature_value_accessor(argument_parameter).set_member_element(argument);
  argument.set_cached_result_type({&previous, false});
  auto& target = add_member(chain, b, Types::Membership);

  const auto reports = validate<FeatureChainExpressionConformance>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Feature chain target feature must be valid");
  EXPECT_EQ(node_of(reports[0]), &target);
  EXPECT_EQ(
      notes_of(reports[0]),
      (std::vector<std::string>{"Previous chained feature here", "Previous chained feature declared here",
                                "Because previous chained feature does not conform to featuring type D"}));
  EXPECT_EQ(reports[0].args.related_information[1].depth, 1u);

  relate(previous, d, Types::Subclassification);
  EXPECT_TRUE(validate<FeatureChainExpressionConformance>().empty());
}

TEST_F(KermlChecks, LibraryPackagesAndConjugatedTypes) {
  auto& user = named<LibraryPackage>(*doc->root(), "User");
  set_is_standard(user, true);
  const auto warnings = validate<StandardLibraryPackage>(DiagnosticSeverity::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].args.severity, DiagnosticSeverity::warning);
  EXPECT_EQ(field_of(warnings[0]), "isStandard");
  doc->change_document_tier(DocumentTier::StandardLibrary);
  EXPECT_TRUE(validate<StandardLibraryPackage>(DiagnosticSeverity::error).empty());
  doc->change_document_tier(DocumentTier::Project);

  // The library type by qualified name when no cache holds it, by identity when one does.
  auto& base = package("Base");
  auto& anything = named<Classifier>(base, "Anything");
  auto& things = named<Feature>(base, "things");
  relate(things, anything, Types::FeatureTyping);
  auto& original = make<Class>();
  relate(original, anything, Types::Subclassification);
  auto& conjugate = make<Class>();
  relate(conjugate, original, Types::Conjugation);
  auto& cycle = make<Class>();
  relate(cycle, cycle, Types::Conjugation);
  auto& feature = make<Feature>();
  relate(feature, things, Types::Subsetting);
  auto& conjugated_feature = make<Feature>();
  relate(conjugated_feature, feature, Types::Conjugation);
  auto& lost_feature = make<Feature>();
  relate(lost_feature, lost_feature, Types::Conjugation);

  for (const bool cached : {false, true}) {
    if (cached) {
      library = {{"Base::Anything", &anything}, {"Base::things", &things}};
      fill_cache();
    }
    const auto types = validate<TypeSpecialization>();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(node_of(types[0]), &cycle);
    EXPECT_EQ(
        types[0].message,
        "A Type must directly or indirectly specialize standard `Base::Anything`. This is likely due to a "
        "conjugation cycle");
    const auto features = validate<FeatureSpecialization>();
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(node_of(features[0]), &lost_feature);
  }
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

// Each registry holds the two configurable rules with its own settings.
TEST(KermlRuleOptions, RegistriesKeepTheirSettings) {
  LintOptions options;
  options.standard_library_package = LintSeverity::warning;
  options.multiplicity_range_bound_result_types = true;
  for (const auto factory : {&make_kerml_validation_registry, &make_sysml_validation_registry}) {
    const auto configured = factory(&options);
    const auto plain = factory(nullptr);
    const auto setting = [](const std::shared_ptr<ValidationRegistryHolder>& holder) {
      const auto* bounds = static_cast<const MultiplicityRangeBoundResultTypes*>(
          holder->unsafe_get()
              .find(MultiplicityRangeBoundResultTypes::code())
              ->target(typeid(MultiplicityRangeBoundResultTypes)));
      const auto* package = static_cast<const StandardLibraryPackage*>(
          holder->unsafe_get().find(StandardLibraryPackage::code())->target(typeid(StandardLibraryPackage)));
      return std::make_pair(bounds->natural_bounds, package->severity);
    };
    EXPECT_EQ(setting(configured), std::make_pair(true, DiagnosticSeverity::warning));
    EXPECT_EQ(setting(plain), std::make_pair(false, DiagnosticSeverity::error));
  }
}

}  // namespace
}  // namespace norvex::sysml
