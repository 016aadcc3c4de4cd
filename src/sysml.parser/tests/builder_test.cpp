// The model builder's steps on syntax nodes that the walk would not give them: each rejected child is
// one diagnostic with its exact text and code, and leaves the owner as it was.
#include <gtest/gtest.h>

#include <limits>

#include "sysml.parser/literals.hpp"
#include "sysml.parser/tests/active_build.hpp"

namespace norvex::sysml::testing {
namespace {

struct StepCase {
  std::string_view name;
  bool kerml;
  std::string_view text;
  // The element (its syntax node's type and index), the child (the same) and the field name.
  std::string_view element;
  std::size_t element_index;
  std::string_view child;
  std::size_t child_index;
  std::string_view field;
  std::string_view messages;
};

TEST(BuilderSteps, RejectedChildrenAreReported) {
  const StepCase cases[] = {
      {"direction on a package", false, "package P; part def D { in attribute x; }", "Package", 0,
       "FeatureDirectionKind", 0, "direction",
       "1:25 error internal-error: I don't know how to parse field 'direction' for Package\n"},
      {"trigger is labelled accepter", false, "package P; part def D { in attribute x; }", "Package", 0,
       "FeatureDirectionKind", 0, "trigger",
       "1:25 error internal-error: I don't know how to parse field 'accepter' for Package\n"},
      {"a loop body that is no parameter", false, "action def A { action w loop { action x; } }",
       "WhileLoopActionUsage", 0, "ActionUsage", 1, "body",
       "1:32 error type-error: Invalid type 'ActionUsage', expected ParameterMembership\n"},
      {"a specialization among package members", true, "package P; specialization S subtype A :> B;",
       "Package", 0, "Specialization", 0, "children",
       "1:12 error type-error: Invalid type 'Specialization', expected one of [MembershipImport, "
       "NamespaceImport, Membership]\n"},
      {"a package as a multiplicity", false, "part p; package Q;", "PartUsage", 0, "OwningMembership", 1,
       "multiplicity", "1:9 error type-error: Invalid type 'Package', expected one of [MultiplicityRange]\n"},
      {"a direction that is no keyword", false, "part In;", "PartUsage", 0, "NAME", 0, "direction",
       "1:6 error internal-error: Cannot interpret 'In' as norvex::sysml::api::FeatureDirectionKind\n"},
      {"a visibility that is no keyword", false, "package P { import pkg::*; }", "NamespaceImport", 0, "NAME",
       1, "visibility",
       "1:20 error internal-error: Cannot interpret 'pkg' as norvex::sysml::api::VisibilityKind\n"},
      {"an operator that is no keyword", false, "attribute a = 1 + 2;", "OperatorExpression", 0, "NAME", 0,
       "operator", "1:11 error internal-error: Cannot interpret 'a' as norvex::sysml::ExplicitOperator\n"},
      {"a portion kind that is no keyword", false, "part p;", "PartUsage", 0, "NAME", 0, "portionKind",
       "1:6 error internal-error: Cannot interpret 'p' as norvex::sysml::api::PortionKind\n"},
      {"an ends item on a connector usage that holds messages", false,
       "part def P { message m from a to b; flow f from a.x to b.y; }", "FlowUsage", 0,
       "EndFeatureMembership", 0, "ends",
       "1:49 error type-error: Invalid type 'EndFeatureMembership', expected ParameterMembership\n"},
      {"a message on a flow usage that holds ends", false,
       "part def P { message m from a to b; flow f from a.x to b.y; }", "FlowUsage", 1, "ParameterMembership",
       0, "messages",
       "1:29 error type-error: Invalid type 'ParameterMembership', expected EndFeatureMembership\n"},
  };
  for (const auto& c : cases) {
    ActiveBuild build(c.text, c.kerml);
    ASSERT_TRUE(build.first_diagnostics().empty())
        << c.name << ": " << diagnostics_text(build.first_diagnostics());
    Element& element = build.element(c.element, c.element_index);
    const std::string before = sexp(element);
    const std::size_t count = build.live_elements();
    Element* result =
        build.builder().dispatch_field(element, build.node(c.child, c.child_index), build.field(c.field));
    EXPECT_EQ(result, nullptr) << c.name;
    EXPECT_EQ(build.messages(), c.messages) << c.name;
    EXPECT_EQ(sexp(element), before) << c.name;
    EXPECT_EQ(build.live_elements(), count) << c.name << ": a refused child leaves nothing in the pools";
  }
}

TEST(BuilderSteps, OrphansUnknownNodesAndMissingFields) {
  ActiveBuild build("package P;");
  ModelBuilder& builder = build.builder();
  Element& package = build.element("Package");
  EXPECT_EQ(builder.dispatch_field(package, build.node("Package"), std::nullopt), nullptr);
  EXPECT_FALSE(builder.node_kind(build.node("NAME"), true).has_value());
  EXPECT_FALSE(builder.node_kind(build.node("NAME"), false).has_value());
  const auto absent = builder.build_field_child(build.node("Package"), builder.language().target_field(),
                                                kind_sets::element, detail::target_options);
  EXPECT_EQ(absent.node, nullptr);
  EXPECT_EQ(build.messages(),
            "1:1 error internal-error: Orphan SysML node without a field: Package\n"
            "1:9 error type-error: Unknown node type 'NAME'\n"
            "1:1 error internal-error: Package is missing mandatory field 'target'\n");
  const auto made = builder.build_field_child(
      build.node("Package"), builder.language().target_field(), kind_sets::element, detail::target_options,
      ModelBuilder::default_element | static_cast<std::uint16_t>(Types::Feature));
  ASSERT_NE(made.node, nullptr);
  EXPECT_EQ(made.node->type_id(), Types::Feature);
  EXPECT_EQ(build.diagnostics().size(), 3u) << "the default element is made silently";
}

TEST(BuilderSteps, KindSetsPrintTheirExpectedLists) {
  EXPECT_EQ(fmt::format("{}", *detail::target_set_of(Types::Expose)), "[Namespace, Membership]");
  EXPECT_EQ(fmt::format("{}", *detail::target_set_of(Types::TransitionFeatureMembership)),
            "[ActionUsage, Expression]");
  EXPECT_EQ(
      fmt::format("{}", kind_sets::relationship_body),
      "[Namespace, Dependency, Specialization, Conjugation, Disjoining, FeatureInverting, TypeFeaturing]");
  EXPECT_EQ(detail::target_set_of(Types::Type), nullptr);
  EXPECT_FALSE(kind_sets::feature.contains(static_cast<Types>(175)));
}

TEST(BuilderSteps, LiteralsThatDoNotParse) {
  ActiveBuild build("part abc; part True;");
  ModelBuilder& builder = build.builder();
  EXPECT_EQ(parse_as_u64(builder, build.node("NAME", 0)), 0u);
  EXPECT_EQ(parse_as_i64(builder, build.node("NAME", 0)), 0);
  EXPECT_EQ(parse_as_double(builder, build.node("NAME", 0)), 0.0);
  EXPECT_FALSE(parse_as_bool(builder, build.node("NAME", 1)));
  EXPECT_TRUE(parse_as_bool(builder, build.node("NAME", 1), BooleanCase::title));
  EXPECT_EQ(
      build.messages(),
      "1:6 error parsing-error: Failed to parse \"abc\" as 64bit unsigned integer: invalid argument\n"
      "1:6 error parsing-error: Failed to parse \"abc\" as 64bit integer: invalid argument\n"
      "1:6 error parsing-error: Failed to parse \"abc\" as double: invalid argument\n"
      "1:16 error parsing-error: Failed to parse \"True\" as boolean: failed to parse string as lower case "
      "boolean\n");
}

// A real too large for a double is stored as the infinity of its sign, one too small as zero, and the
// warning names the value stored.
TEST(BuilderSteps, ARealBeyondTheRangeIsTruncated) {
  struct Case {
    std::string_view literal;
    double value;
  };
  const Case cases[] = {{"1e400", std::numeric_limits<double>::infinity()}, {"1e-400", 0.0}};
  for (const Case& c : cases) {
    const Built built = build_text(fmt::format("attribute x = {};", c.literal));
    ASSERT_EQ(built.diagnostics.size(), 1u) << c.literal;
    const Diagnostic& d = built.diagnostics[0];
    EXPECT_EQ(code_text(*d.code), "truncation-warning");
    EXPECT_EQ(d.severity, DiagnosticSeverity::warning);
    EXPECT_EQ(d.message,
              fmt::format("\"{}\" does not fit into double, value is truncated to {}", c.literal, c.value));
    const LiteralRational* literal = nullptr;
    for (const Element* element : preorder(built.root()))
      if (element->type_id() == Types::LiteralRational) literal = &element->cast<LiteralRational>();
    ASSERT_NE(literal, nullptr) << c.literal;
    EXPECT_EQ(literal->value(), c.value) << c.literal;
  }
}

TEST(BuilderSteps, ExposeVisibilityComesFromNorvex) {
  const Built built = build_text("view v { private expose A::*; }");
  ASSERT_EQ(built.diagnostics.size(), 1u);
  const Diagnostic& d = built.diagnostics[0];
  EXPECT_EQ(code_text(*d.code), "expose-visibility");
  ASSERT_TRUE(d.source.has_value());
  EXPECT_EQ(d.source->view(), "norvex");
  EXPECT_EQ(d.severity, DiagnosticSeverity::warning);
}

TEST(BuilderSteps, ReferenceOnlyEndsIgnoreOtherNodes) {
  ActiveBuild build("subclassifier A specializes B; feature f chains a.b;", true);
  Element& subclassification = build.element("Subclassification");
  const auto& relationship = subclassification.cast<Relationship>();
  const Element* source = relationship.source_element();
  EXPECT_EQ(
      build.builder().dispatch_field(subclassification, build.node("FeatureChaining"), build.field("source")),
      nullptr);
  EXPECT_EQ(relationship.source_element(), source);
  EXPECT_TRUE(build.diagnostics().empty());
}

}  // namespace
}  // namespace norvex::sysml::testing
