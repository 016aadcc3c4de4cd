// The reflective property tables and their accessors: the shape of the 175 tables, and per result
// family the values that accessors read from models built from text and linked against the library.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/property_tables.hpp"
#include "sysml.interpreter/reflection/families.hpp"
#include "sysml.interpreter/tests/expression_fixture.hpp"
#include "sysml.interpreter/tests/interpreter_fixture.hpp"
#include "sysml.interpreter/tests/linked_library_fixture.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/metaclass.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::vm {
namespace {

std::size_t table_size(Types metaclass) { return property_table_for(metaclass)->size(); }

std::optional<PropertyAccessor> accessor_of(Types metaclass, std::string_view name) {
  return find_property_accessor(PropertyKey{metaclass, StringID{name}});
}

TEST(ReflectionTables, CountsOfTheWholeDirectory) {
  auto [tables, count] = property_tables();
  ASSERT_EQ(count, 175u);
  std::size_t with_entries = 0;
  std::size_t entries = 0;
  std::set<const void*> names;
  std::set<PropertyAccessor> accessors;
  for (std::size_t id = 0; id < count; ++id) {
    ASSERT_NE(tables[id], nullptr) << id;
    with_entries += tables[id]->empty() ? 0 : 1;
    entries += tables[id]->size();
    for (const auto& [name, accessor] : *tables[id]) {
      names.insert(name.view().data());
      accessors.insert(accessor);
    }
  }
  EXPECT_EQ(with_entries, 139u);
  EXPECT_EQ(entries, 428u);
  EXPECT_EQ(names.size(), 341u);      // one interned entry per distinct name
  EXPECT_EQ(accessors.size(), 428u);  // no accessor is bound twice
  EXPECT_EQ(table_size(Types::Element), 18u);
  EXPECT_EQ(table_size(Types::Feature), 25u);
  EXPECT_EQ(table_size(Types::Type), 24u);
  EXPECT_EQ(table_size(Types::Definition), 32u);
  EXPECT_EQ(table_size(Types::Usage), 37u);
  EXPECT_EQ(table_size(Types::RequirementUsage), 9u);
  EXPECT_EQ(table_size(Types::CrossSubsetting), 2u);  // the highest id
}

TEST(ReflectionTables, EmptyTablesAreTablesAllTheSame) {
  const std::vector<Types> empty{Types::Multiplicity,
                                 Types::Class,
                                 Types::Structure,
                                 Types::DataType,
                                 Types::LiteralExpression,
                                 Types::InvocationExpression,
                                 Types::ConstructorExpression,
                                 Types::NullExpression,
                                 Types::LiteralInfinity,
                                 Types::Metaclass,
                                 Types::AssociationStructure,
                                 Types::Predicate,
                                 Types::ReturnParameterMembership,
                                 Types::FlowEnd,
                                 Types::PayloadFeature,
                                 Types::Interaction,
                                 Types::Succession,
                                 Types::SuccessionFlow,
                                 Types::BindingConnector,
                                 Types::ConnectorAsUsage,
                                 Types::AttributeDefinition,
                                 Types::ItemDefinition,
                                 Types::PartDefinition,
                                 Types::ConstraintDefinition,
                                 Types::ConcernDefinition,
                                 Types::MetadataDefinition,
                                 Types::BindingConnectorAsUsage,
                                 Types::SuccessionFlowUsage,
                                 Types::SuccessionAsUsage,
                                 Types::ControlNode,
                                 Types::JoinNode,
                                 Types::ForkNode,
                                 Types::MergeNode,
                                 Types::DecisionNode,
                                 Types::MembershipExpose,
                                 Types::NamespaceExpose};
  ASSERT_EQ(empty.size(), 36u);
  for (Types t : empty) {
    ASSERT_NE(property_table_for(t), nullptr) << type_name(t);
    EXPECT_TRUE(property_table_for(t)->empty()) << type_name(t);
    EXPECT_FALSE(accessor_of(t, "name")) << type_name(t);
  }
}

TEST(ReflectionTables, NamesAreFoundOnlyWhereDeclared) {
  struct Case {
    Types metaclass;
    std::string_view name;
    bool found;
  };
  const std::vector<Case> cases{
      {Types::Element, "name", true},
      {Types::Feature, "name", false},
      {Types::Element, "qualifiedName", true},
      {Types::Relationship, "isImplied", true},
      {Types::Association, "isImplied", false},
      {Types::Connector, "relatedFeature", true},
      {Types::Flow, "relatedFeature", false},
      {Types::Behavior, "step", true},
      {Types::Function, "step", false},
      {Types::LibraryPackage, "isStandard", true},
      {Types::LibraryPackage, "is_standard", false},
      {Types::LibraryPackage, "IsStandard", false},
      {Types::ItemUsage, "itemDefinition", true},
      {Types::ItemUsage, "partDefinition", false},
      {Types::Definition, "ownedAction", true},
      {Types::ActionDefinition, "ownedAction", false},
      {Types::ParameterMembership, "ownedMemberParameter", true},
      {Types::ActorMembership, "ownedMemberParameter", false},
      {Types::Multiplicity, "lowerBound", false},
      {Types::MultiplicityRange, "lowerBound", true},
  };
  for (const auto& c : cases) EXPECT_EQ(accessor_of(c.metaclass, c.name).has_value(), c.found) << c.name;

  // A shared name is one interned entry, bound in each table to that table's own accessor.
  std::set<PropertyAccessor> kinds;
  for (Types t : {Types::FramedConcernMembership, Types::RequirementConstraintMembership,
                  Types::RequirementVerificationMembership, Types::StateSubactionMembership,
                  Types::TransitionFeatureMembership, Types::TriggerInvocationExpression})
    kinds.insert(*accessor_of(t, "kind"));
  EXPECT_EQ(kinds.size(), 6u);
  EXPECT_NE(*accessor_of(Types::Feature, "owningType"), *accessor_of(Types::Specialization, "owningType"));
  EXPECT_NE(*accessor_of(Types::Usage, "isReference"), *accessor_of(Types::ReferenceUsage, "isReference"));
  EXPECT_NE(*accessor_of(Types::OperatorExpression, "operator"),
            *accessor_of(Types::SelectExpression, "operator"));
}

TEST(ReflectionValues, OperatorTextsAndClampedIntegers) {
  EXPECT_EQ(vm::testing::describe(operator_name_value(22)), "string \"..\"");
  EXPECT_EQ(vm::testing::describe(operator_name_value(38)), "string \".?\"");
  EXPECT_EQ(vm::testing::describe(operator_name_value(39)), "string \"unknown\"");
  EXPECT_EQ(vm::testing::describe(operator_name_value(63)), "string \"unknown\"");
  EXPECT_EQ(vm::testing::describe(clamped_integer_value(18446744073709551615ull)),
            "integer 9223372036854775807");
  EXPECT_EQ(vm::testing::describe(clamped_integer_value(9223372036854775806ull)),
            "integer 9223372036854775806");
  EXPECT_EQ(vm::testing::describe(uuid_value(UUID{})), "string \"00000000-0000-0000-0000-000000000000\"");
  EXPECT_EQ(vm::testing::describe(enumeration_literal_value({})), "null");
}

// The first lookups of a fresh process, from two threads at once (a child program, so that nothing
// has built the tables before): one build, the same 175 tables for both, nothing from upstream.
TEST(ReflectionFirstUse, TwoThreadsSeeOneBuildAndNothingComesFromUpstream) {
  const std::string command =
      fmt::format("{}/norvex_sysml_interpreter_reflection_first_use 2>&1", NORVEX_TEST_PROGRAM_DIR);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_EQ(output, "first use: ok; tables 175; upstream bytes 0\n");
}

// A model with one construct per family; every element the cases read has a name.
constexpr std::string_view model_text = R"(package M {
  private import ScalarValues::*;
  import Quantities::*;
  abstract part def Vehicle {
    part wheel[1..5];
    port p;
    action drive;
    flow of Integer from wheel to p;
    connection c connect wheel to p;
  }
  part def Car :> Vehicle { doc /* car */ }
  part p : Car;
  part 'my part';
  connection def Link { end part a; end part b; }
  connection def Typed { end part a; end part b : Car; end part c : Vehicle; }
  connection three connect (p, 'my part', p);
  in attribute input : Integer;
  attribute big = 18446744073709551615;
  attribute empty = "";
  attribute sum = 1 + 2;
  attribute single[5];
  comment note /* hello */
  requirement <'R1'> req { doc /* first */ doc /* second */ }
  part parent { part child; connection link connect child to child; flow f of Integer from child to child; }
})";

class ReflectionTest : public LinkedLibraryTest {
 protected:
  void SetUp() override { build(model_text); }

  const Element& at(std::string_view path) {
    const Element* element = find(path);
    EXPECT_NE(element, nullptr) << path;
    return *element;
  }

  // Applies the accessor of (metaclass, name) to the element; the value's description, or the error.
  std::string read(const Element& element, Types metaclass, std::string_view name,
                   const stdlib::Cached* library = nullptr) {
    auto accessor = accessor_of(metaclass, name);
    if (!accessor) return "no accessor";
    const stdlib::Cached* lib = library != nullptr ? library : cache.get();
    ReflectionContext context{lib};
    auto result = (*accessor)(ElementRef{element}, context);
    if (!result) return fmt::format("error {}: {}", result.error().code, result.error().message);
    return vm::testing::describe(*result);
  }

  // The element a single-element property reads.
  const Element& follow(const Element& element, Types metaclass, std::string_view name) {
    ReflectionContext context{cache.get()};
    auto result = (*accessor_of(metaclass, name))(ElementRef{element}, context);
    EXPECT_TRUE(result && result->is_metaclass()) << name;
    return *result->get_metaclass().element;
  }

  std::string bound(std::string_view path) { return bound(at(path)); }
  static std::string bound(const Element& element) {
    return fmt::format("metaclass <Metaclass of {}>", element_path(element));
  }

  std::unique_ptr<Compiler> compiler = Compiler::create();
};

// Gives every `meta` expression below the element the metaclass as its result type, as semantic
// analysis does before names after the expression are linked in that type's scope.
void type_meta_expressions(Element& element, const Type& metaclass) {
  if (auto* op = element.try_cast<OperatorExpression>();
      op != nullptr && op->operator_kind() == Operator::Meta)
    op->set_cached_result_type({const_cast<Type*>(&metaclass), false});
  for_each_child(element, [&](Types, Element* child) {
    if (child != nullptr) type_meta_expressions(*child, metaclass);
    return VisitAction::Continue;
  });
}

TEST_F(ReflectionTest, MetaclassPropertiesEvaluateInExpressions) {
  auto evaluate = [&](std::string_view expression) {
    std::string text(model_text);
    text.insert(text.rfind('}'), fmt::format("  attribute x = {};\n", expression));
    documents.push_back(sysml::testing::build_document("memory://typed.sysml", text));
    SysMLDocument& document = *documents.back();
    type_meta_expressions(*document.root(), *cache->metaclass(Types::PartUsage));
    sysml::testing::CollectedDiagnostics diagnostics;
    linker->link_references(diagnostics.reporter(), document, {});
    sysml::testing::settle(documents, *library);
    for (const auto& line : diagnostics.lines) ADD_FAILURE() << expression << ": " << line;
    const auto& value = find("x")->cast<Feature>().feature_value_expression()->cast<Expression>();
    return vm::testing::outcome(compiler->evaluate_to_report(value, {.stdlib = cache.get()}));
  };
  EXPECT_EQ(evaluate("(p meta SysML::PartUsage).name"), "string \"p\"");
  EXPECT_EQ(evaluate("('my part' meta SysML::PartUsage).qualifiedName"), "string \"M::'my part'\"");
  EXPECT_EQ(evaluate("(p meta SysML::PartUsage).partDefinition"), bound("Car"));
  EXPECT_EQ(evaluate("(p meta SysML::PartUsage).shortName"), "null");
  // A name the metaclass does not declare reflectively is refused.
  EXPECT_EQ(evaluate("(p meta SysML::PartUsage).isEnd"), "bool false");
}

TEST_F(ReflectionTest, StringsNamesAndIdentifiers) {
  const Element& p = at("p");
  EXPECT_EQ(read(p, Types::Element, "name"), "string \"p\"");
  EXPECT_EQ(read(p, Types::Element, "shortName"), "null");
  EXPECT_EQ(read(p, Types::Element, "aliasIds"), "null");
  EXPECT_EQ(read(at("my part"), Types::Element, "qualifiedName"), "string \"M::'my part'\"");
  std::string id = read(p, Types::Element, "elementId");
  ASSERT_EQ(id.size(), std::string_view{"string \"\""}.size() + 36) << id;
  EXPECT_EQ(id[8 + 8], '-');
  EXPECT_EQ(read(at("note"), Types::Comment, "body"), "string \"hello\"");
  EXPECT_EQ(read(at("note"), Types::Comment, "locale"), "null");
  EXPECT_EQ(read(at("req"), Types::RequirementUsage, "reqId"), "string \"R1\"");
  EXPECT_EQ(read(at("req"), Types::RequirementUsage, "text"), "array [\"first\", \"second\"]");
}

TEST_F(ReflectionTest, FlagsNumbersAndOperators) {
  EXPECT_EQ(read(at("Vehicle"), Types::Type, "isAbstract"), "bool true");
  EXPECT_EQ(read(at("Car"), Types::Type, "isAbstract"), "bool false");
  EXPECT_EQ(read(at("Link"), Types::ConnectionDefinition, "isSufficient"), "bool true");
  // A usage owned by a package is no composite feature, so it is referential; a definition's part is not.
  EXPECT_EQ(read(at("p"), Types::Usage, "isReference"), "bool true");
  EXPECT_EQ(read(at("Vehicle::wheel"), Types::Usage, "isReference"), "bool false");
  const auto& value = [&](std::string_view path) -> const Element& {
    return *at(path).cast<Feature>().feature_value_expression();
  };
  EXPECT_EQ(read(value("big"), Types::LiteralInteger, "value"), "integer 9223372036854775807");
  EXPECT_EQ(read(value("empty"), Types::LiteralString, "value"), "string \"\"");
  EXPECT_EQ(read(value("sum"), Types::OperatorExpression, "operator"), "string \"+\"");
}

TEST_F(ReflectionTest, EnumerationLiterals) {
  auto literal = [&](std::string_view enumeration, std::string_view name) {
    return fmt::format("element KerML::{}::{}", enumeration, name);
  };
  EXPECT_EQ(read(at("input"), Types::Feature, "direction"), literal("Core::FeatureDirectionKind", "in"));
  EXPECT_EQ(read(at("p"), Types::Feature, "direction"), "null");
  const Element& membership = follow(at("p"), Types::Element, "owningMembership");
  EXPECT_EQ(read(membership, Types::Membership, "visibility"), literal("Root::VisibilityKind", "public"));
  // A library without the literal reads null.
  stdlib::Cached empty;
  EXPECT_EQ(read(membership, Types::Membership, "visibility", &empty), "null");
}

// The array form of bound metaclasses, in order.
std::string array_of(std::initializer_list<const Element*> elements) {
  std::vector<std::string> items;
  for (const Element* e : elements) items.push_back(fmt::format("<Metaclass of {}>", element_path(*e)));
  return fmt::format("array [{}]", fmt::join(items, ", "));
}

TEST_F(ReflectionTest, ElementsAndLists) {
  const Element& vehicle = at("Vehicle");
  const Element& flow = follow(vehicle, Types::Definition, "ownedFlow");
  const Element& connection = at("Vehicle::c");
  // One element is that element, not an array of one; none is null.
  EXPECT_EQ(read(vehicle, Types::Definition, "ownedPort"), bound("Vehicle::p"));
  EXPECT_EQ(read(vehicle, Types::Definition, "ownedState"), "null");
  // Flow usages are actions and connection usages parts, beside the action and part usages.
  EXPECT_EQ(read(vehicle, Types::Definition, "ownedAction"), array_of({find("Vehicle::drive"), &flow}));
  EXPECT_EQ(read(vehicle, Types::Definition, "ownedPart"), array_of({find("Vehicle::wheel"), &connection}));
  EXPECT_EQ(read(vehicle, Types::Definition, "ownedConnection"), array_of({&flow, &connection}));
  EXPECT_EQ(read(at("parent"), Types::Usage, "nestedPart"),
            array_of({find("parent::child"), find("parent::link")}));
  EXPECT_EQ(read(at("parent"), Types::Usage, "nestedAction"), bound("parent::f"));
  // Type walks keep the kinds of the property.
  EXPECT_EQ(read(at("p"), Types::PartUsage, "partDefinition"), bound("Car"));
  EXPECT_EQ(read(at("p"), Types::Feature, "type"), bound("Car"));
  EXPECT_EQ(read(at("p"), Types::ItemUsage, "itemDefinition"), bound("Car"));
  EXPECT_EQ(read(at("p"), Types::OccurrenceUsage, "individualDefinition"), "null");
  // Relationships: an association's ends, a connector's referenced features after the first.
  EXPECT_EQ(read(at("Link"), Types::Relationship, "relatedElement"),
            array_of({find("Link::a"), find("Link::b")}));
  EXPECT_EQ(read(at("three"), Types::Relationship, "target"), array_of({find("my part"), find("p")}));
  EXPECT_EQ(read(at("three"), Types::Relationship, "source"), bound("p"));
  EXPECT_EQ(read(at("three"), Types::Connector, "relatedFeature"),
            array_of({find("p"), find("my part"), find("p")}));
  EXPECT_EQ(read(at("three"), Types::Connector, "targetFeature"), array_of({find("my part"), find("p")}));
  EXPECT_EQ(read(at("three"), Types::Connector, "sourceFeature"), bound("p"));
  // An association whose first end has no type: the source type is the second end's; the target
  // types still leave out the first end.
  EXPECT_EQ(read(at("Typed"), Types::Association, "sourceType"), bound("Car"));
  EXPECT_EQ(read(at("Typed"), Types::Association, "targetType"), array_of({find("Car"), find("Vehicle")}));
  EXPECT_EQ(read(at("Typed"), Types::Association, "relatedType"), array_of({find("Car"), find("Vehicle")}));
  EXPECT_EQ(read(at("three"), Types::Relationship, "owningRelatedElement"), "null");
  EXPECT_EQ(read(at("three"), Types::Relationship, "ownedRelatedElement"), "null");
  EXPECT_EQ(read(at("Link"), Types::Relationship, "owningRelatedElement"), "null");
  // Multiplicity bounds: both, in order.
  const Element& range = follow(at("Vehicle::wheel"), Types::Type, "multiplicity");
  const Element& single = follow(at("single"), Types::Type, "multiplicity");
  EXPECT_EQ(read(range, Types::MultiplicityRange, "bound").substr(0, 7), "array [");
  EXPECT_EQ(read(single, Types::MultiplicityRange, "lowerBound"), "null");
  EXPECT_EQ(read(single, Types::MultiplicityRange, "bound"),
            read(single, Types::MultiplicityRange, "upperBound"));
  // Documentation, and the owner chain.
  EXPECT_EQ(read(at("p"), Types::Element, "owner"),
            bound(*documents.back()->root()->children().related_elements()[0]));
  EXPECT_EQ(read(at("req"), Types::Element, "documentation").substr(0, 7), "array [");
  const Element& doc = follow(at("Car"), Types::Element, "documentation");
  EXPECT_EQ(read(doc, Types::Documentation, "documentedElement"), bound("Car"));
  EXPECT_EQ(read(doc, Types::AnnotatingElement, "annotatedElement"), bound("Car"));
}

// A model whose payload slot holds a membership of something other than a payload feature breaks the
// model's shape; reflection answers null instead of ending the process.
TEST_F(ReflectionTest, MalformedPayloadSlotReadsNull) {
  auto& flow = const_cast<Element&>(at("parent::f")).cast<FlowUsage>();
  ASSERT_NE(flow.payload_feature_member(), nullptr);
  EXPECT_NE(read(flow, Types::Flow, "payloadFeature"), "null");
  Relationship* payload = flow.payload_feature_member();
  auto* other = const_cast<Relationship*>(&*at("p").owning_relationship());
  flow.set_payload_feature_member(other);
  EXPECT_EQ(read(flow, Types::Flow, "payloadFeature"), "null");
  EXPECT_EQ(read(flow, Types::Flow, "payloadType"), "null");
  flow.set_payload_feature_member(payload);
}

TEST_F(ReflectionTest, LibraryWithoutMetaclassesGivesNull) {
  stdlib::Cached empty;
  EXPECT_EQ(read(at("Vehicle"), Types::Definition, "ownedAction", &empty), "null");
  EXPECT_EQ(read(at("p"), Types::PartUsage, "partDefinition", &empty), "null");
  EXPECT_EQ(read(at("p"), Types::Element, "owner", &empty), "null");
  EXPECT_EQ(read(at("p"), Types::Element, "name", &empty), "string \"p\"");
}

TEST_F(ReflectionTest, TypeErrorsNameBothMetaclasses) {
  const Element& note = at("note");
  EXPECT_EQ(read(note, Types::Feature, "isUnique"),
            "error type-error: Cannot use Feature reflection on an incompatible Comment type");
  EXPECT_EQ(read(note, Types::Relationship, "source"),
            "error type-error: Cannot use Relationship reflection on an incompatible Comment type");
  EXPECT_EQ(read(note, Types::Annotation, "annotatedElement"),
            "error type-error: Cannot use Annotation reflection on an incompatible Comment type");
  EXPECT_EQ(read(at("Car"), Types::Association, "relatedType"),
            "error type-error: Cannot use Association reflection on an incompatible PartDefinition type");
  // Element accepts every metaclass.
  EXPECT_EQ(read(note, Types::Element, "name"), "string \"note\"");
}

}  // namespace
}  // namespace norvex::sysml::vm
