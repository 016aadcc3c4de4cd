// Text in, text out: small KerML and SysML sources printed under one option each, with the source's
// own choice preserved or the fallback applied, and the errors the printer raises.

#include <gtest/gtest.h>

#include <functional>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/literal_values.hpp"
#include "sysml.printer/tests/round_trip.hpp"

namespace norvex::sysml {
namespace {

using testing::build_text;
using testing::print_model;

struct Case {
  std::string_view name;
  bool kerml;
  std::function<void(FormatOptions&)> options;
  std::string_view input;
  std::string_view expected;
  std::uint32_t width = 100;
};

// With the default options (no `options`) the printout must also build into the same model and print
// to itself.
void run(const Case& c) {
  SCOPED_TRACE(c.name);
  const auto built = build_text(c.input, c.kerml);
  ASSERT_TRUE(built.diagnostics.diagnostics().empty()) << c.input;
  FormatOptions format;
  if (c.options) c.options(format);
  const std::string printed = print_model(built.root(), c.kerml, format, c.width);
  EXPECT_EQ(printed, c.expected);
  if (c.options) return;
  const auto again = build_text(printed, c.kerml);
  EXPECT_TRUE(again.diagnostics.diagnostics().empty()) << printed;
  const auto different = testing::difference(testing::summarize(built), testing::summarize(again));
  EXPECT_FALSE(different.has_value()) << *different;
  EXPECT_EQ(print_model(again.root(), c.kerml, format, c.width), printed);
}

const std::function<void(FormatOptions&)> keep;

TEST(PrintFixtures, KermlOptions) {
  const std::vector<Case> cases{
      {"dependency keeps its written from", true, keep, "dependency from A to B;",
       "dependency from A to B;\n"},
      {"dependency from as-needed", true,
       [](FormatOptions& o) {
         o.dependency_from_keyword = {OptionalKw::as_needed, false};
       },
       "dependency from A to B;", "dependency A to B;\n"},
      {"a named dependency always writes from", true,
       [](FormatOptions& o) {
         o.dependency_from_keyword = {OptionalKw::as_needed, false};
       },
       "dependency d from A to B;", "dependency d from A to B;\n"},
      {"redefinition by keyword", true,
       [](FormatOptions& o) {
         o.declaration_redefinition = {KwToken::keyword, false};
       },
       "redefinition a :>> b;", "redefinition a redefines b;\n"},
      {"redefinition keeps its written token", true, keep, "redefinition a :>> b;",
       "redefinition a :>> b;\n"},
      {"typing keyword in KerML", true,
       [](FormatOptions& o) {
         o.declaration_feature_typing = {KwToken::keyword, false};
       },
       "feature x : T;", "feature x typed by T;\n"},
      {"feature keyword as-needed", true,
       [](FormatOptions& o) {
         o.feature_keyword = {OptionalKw::as_needed, false};
       },
       "package P { feature x : T; feature : U; feature; }", "package P { x : T; : U; feature; }\n"},
      {"member keyword of an owning membership in a type", true, keep,
       "class C { member feature x; feature y; }", "class C { member feature x; feature y; }\n"},
      {"empty body as braces", true,
       [](FormatOptions& o) {
         o.empty_namespace_brackets = {AlwaysNever::always, false};
       },
       "package P;", "package P {}\n"},
      {"empty body keeps its written braces", true, keep, "package P {}", "package P {}\n"},
      {"quotes stripped", true, keep, "package 'P';", "package P;\n"},
      {"quotes kept", true, [](FormatOptions& o) { o.strip_unnecessary_quotes = false; }, "package 'P';",
       "package 'P';\n"},
      {"names that need quotes keep them", true, keep, "package 'my package';", "package 'my package';\n"},
      {"invariant without true", true,
       [](FormatOptions& o) {
         o.invariant_true_keyword = {AlwaysNever::never, false};
       },
       "inv true { x }", "inv { x }\n"},
      {"invariant false stays", true,
       [](FormatOptions& o) {
         o.invariant_true_keyword = {AlwaysNever::never, false};
       },
       "inv false { x }", "inv false { x }\n"},
      {"null as brackets", true,
       [](FormatOptions& o) {
         o.null_expression = {NullFormat::brackets, false};
       },
       "feature x = null;", "feature x = ();\n"},
      {"null keeps its written form", true, keep, "feature x = ();", "feature x = ();\n"},
      {"multiplicity last", true, [](FormatOptions& o) { o.multiplicity_placement = MultiPlacement::last; },
       "feature x [2] : T;", "feature x : T [2];\n"},
      {"multiplicity first", true, [](FormatOptions& o) { o.multiplicity_placement = MultiPlacement::first; },
       "feature x : T [2];", "feature x [2] : T;\n"},
      {"ordered before nonunique by the source", true, keep, "feature x [*] nonunique ordered;",
       "feature x [*] nonunique ordered;\n"},
      {"operator break before", true, [](FormatOptions& o) { o.operator_break = OperatorBreak::before; },
       "feature x = aaaaaaaa + bbbbbbbbbb + cccccccccc;",
       "feature x =\n    aaaaaaaa\n    + bbbbbbbbbb\n    + cccccccccc;\n", 30},
      {"operator break after", true, keep, "feature x = aaaaaaaa + bbbbbbbbbb + cccccccccc;",
       "feature x =\n    aaaaaaaa +\n    bbbbbbbbbb +\n    cccccccccc;\n", 30},
      {"parentheses by precedence", true, keep, "feature x = (a + b) * c - (d - e) + (f * g);",
       "feature x = (a + b) * c - (d - e) + f * g;\n"},
      {"import visibility as written", true, keep, "package P { private import Q::*; import R::**; }",
       "package P { private import Q::*; import R::**; }\n"},
      {"the format-ignore pragma keeps the source", true, keep,
       "package P {\n    // norvex-format ignore\n    class   A  :>B;\n    class   C  ;\n}",
       "package P {\n    // norvex-format ignore\n    class   A  :>B;\n    class C;\n}\n"},
      {"a pragma with more words after it counts", true, keep,
       "package P {\n    //   norvex-format ignore: hand-aligned\n    class   A  ;\n}",
       "package P {\n    // norvex-format ignore: hand-aligned\n    class   A  ;\n}\n"},
      {"a pragma spelled otherwise does not count", true, keep,
       "package P {\n    // norvex-format Ignore\n    class   A  ;\n}",
       "package P {\n    // norvex-format Ignore\n    class A;\n}\n"},
      {"notes stay with their elements", true, keep,
       "package P {\n    // before\n    class A; // after\n\n\n    class B;\n}",
       "package P {\n    // before\n    class A; // after\n\n    class B;\n}\n"},
  };
  for (const Case& c : cases) run(c);
}

TEST(PrintFixtures, SysmlOptions) {
  const std::vector<Case> cases{
      {"connection keyword as-needed", false,
       [](FormatOptions& o) {
         o.connection_usage_keyword = {OptionalKw::as_needed, false};
       },
       "connection connect a to b;", "connect a to b;\n"},
      {"connection n-ary by option", false,
       [](FormatOptions& o) {
         o.binary_connection_usages = {AlwaysNever::never, false};
       },
       "connect a to b;", "connect (a, b);\n"},
      {"three ends are always n-ary", false, keep, "connect (a, b, c);", "connect (a, b, c);\n"},
      {"enumerated values without enum", false,
       [](FormatOptions& o) {
         o.enum_member_keyword = {AlwaysNever::never, false};
       },
       "enum def E { enum a; b; }", "enum def E {\n    a;\n    b;\n}\n"},
      // The members of SysML bodies are sequenced: each starts a line of its own.
      {"enumerated values keep their written enum", false, keep, "enum def E { enum a; b; }",
       "enum def E {\n    enum a;\n    b;\n}\n"},
      // Prefix metadata annotates an enumerated value, with or without its keyword.
      {"enumerated values keep their prefix metadata", false, keep, "enum def E { #M enum a; #M #N b; }",
       "enum def E {\n    #M enum a;\n    #M #N b;\n}\n"},
      {"enumerated values with prefix metadata without enum", false,
       [](FormatOptions& o) {
         o.enum_member_keyword = {AlwaysNever::never, false};
       },
       "enum def E { #M enum a; #M b; }", "enum def E {\n    #M a;\n    #M b;\n}\n"},
      {"enumerated values with prefix metadata with enum", false,
       [](FormatOptions& o) {
         o.enum_member_keyword = {AlwaysNever::always, false};
       },
       "enum def E { #M enum a; #M b; }", "enum def E {\n    #M enum a;\n    #M enum b;\n}\n"},
      {"individual occurrence without occurrence", false,
       [](FormatOptions& o) {
         o.occurrence_keyword = {OptionalKw::as_needed, false};
       },
       "individual occurrence x;", "individual x;\n"},
      {"perform keeps action by option", false,
       [](FormatOptions& o) {
         o.perform_action_usage_keyword = {OptionalKw::always, false};
       },
       "action def A { perform takePicture; }", "action def A { perform action ::> takePicture; }\n"},
      {"perform drops action as written", false, keep, "action def A { perform takePicture; }",
       "action def A { perform takePicture; }\n"},
      {"satisfy without assert", false,
       [](FormatOptions& o) {
         o.satisfy_requirement_assert_keyword = {AlwaysNever::never, false};
       },
       "assert satisfy R by v;", "satisfy R by v;\n"},
      {"ref on attributes by option", false,
       [](FormatOptions& o) {
         o.attribute_usage_reference_keyword = {AlwaysNever::never, false};
       },
       "part def P { ref attribute a; }", "part def P { attribute a; }\n"},
      {"if condition in parentheses", false,
       [](FormatOptions& o) { o.if_parenthesize_condition = OptionalToken::always; },
       "action a { if x > 0 { } }", "action a { if (x > 0) {} }\n"},
      {"while loop with until", false, keep, "action a { while x > 0 { } until done; }",
       "action a { while x > 0 {} until done; }\n"},
      {"parallel state", false, keep, "state def S parallel { state a; }",
       "state def S parallel { state a; }\n"},
      {"parallel on its own line when the declaration breaks", false, keep,
       "state def LongStateName parallel { state a; }", "state def LongStateName\nparallel { state a; }\n",
       30},
      {"entry actions", false, keep, "state s { entry; then idle; state idle; }",
       "state s {\n    entry;\n    then idle;\n    state idle;\n}\n"},
      {"target successions", false, keep, "action a { first start; then done; }",
       "action a {\n    first start;\n    then done;\n}\n"},
      {"transition keyword as written", false, keep,
       "state def S { state a; transition first a accept T then b; state b; }",
       "state def S {\n    state a;\n    transition first a accept T then b;\n    state b;\n}\n"},
      {"metadata by keyword", false,
       [](FormatOptions& o) {
         o.metadata_feature_keyword = {KwToken::keyword, false};
       },
       "@M;", "metadata M;\n"},
      {"prefix metadata", false, keep, "#Safety part p;", "#Safety part p;\n"},
  };
  for (const Case& c : cases) run(c);
}

TEST(PrintFixtures, ForcedFormattingIgnoresThePragma) {
  const auto built = build_text("package P {\n    // norvex-format ignore\n    class   A  ;\n}", true);
  ModelPrinterOptions options = ModelPrinter::default_options();
  options.force_formatting = true;
  ModelPrinter printer = ModelPrinter::kerml(std::move(options));
  EXPECT_EQ(print_to_string(built.root(), printer),
            "package P {\n    // norvex-format ignore\n    class A;\n}\n");
}

TEST(PrintFixtures, Errors) {
  const auto error_of = [](std::string_view text, bool kerml, bool print_as_kerml) -> std::string {
    const auto built = build_text(text, kerml);
    try {
      print_model(built.root(), print_as_kerml);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  };
  EXPECT_EQ(error_of("namespace N;", true, false), "Namespace can only be printed in KerML mode");
  EXPECT_EQ(error_of("part p;", false, true), "PartUsage can only be printed in SysML mode");
  EXPECT_EQ(error_of("class C :> B;", true, false), "Class can only be printed in KerML mode");
}

// A rational whose value changed keeps its source spelling only while the spelling still denotes the
// value; the comparison is relative, so small values are not mistaken for each other.
TEST(PrintFixtures, RationalSourceSpellingFollowsTheValue) {
  const auto built = build_text("feature x = 1e-20; feature y = 1.50;", true);
  std::vector<LiteralRational*> literals;
  for (Element* member : built.root().children().relationships()) {
    auto* feature = static_cast<Membership*>(member)->member_element();
    auto* value = static_cast<Feature*>(feature)->feature_value_member()->target_element();
    literals.push_back(&value->cast<LiteralRational>());
  }
  EXPECT_EQ(print_model(built.root(), true), "feature x = 1e-20;\nfeature y = 1.50;\n");
  literals[0]->set_value(3e-20);
  literals[1]->set_value(1.75);
  EXPECT_EQ(print_model(built.root(), true), "feature x = 3e-20;\nfeature y = 1.75;\n");
  FormatOptions exp;
  exp.literal_real = FloatFormat::exp;
  EXPECT_EQ(print_model(built.root(), true, exp), "feature x = 3.000000e-20;\nfeature y = 1.750000e+00;\n");
}

// An option set to a value: a preserved option to its fallback, the source's own choice ignored.
template <class T>
std::function<void(FormatOptions&)> set_to(FormatPreserved<T> FormatOptions::*field, T value) {
  return [=](FormatOptions& o) { o.*field = {value, false}; };
}
template <class T>
std::function<void(FormatOptions&)> set_to(T FormatOptions::*field, T value) {
  return [=](FormatOptions& o) { o.*field = value; };
}

TEST(PrintFixtures, KermlRelationshipOptions) {
  using F = FormatOptions;
  const std::vector<Case> cases{
      {"specialization by keyword", true, set_to(&F::declaration_specialization, KwToken::keyword),
       "type A :> B;", "type A specializes B;\n"},
      {"subclassification by keyword", true, set_to(&F::declaration_subclassification, KwToken::keyword),
       "classifier A :> B;", "classifier A specializes B;\n"},
      {"subsetting by keyword", true, set_to(&F::declaration_subsetting, KwToken::keyword), "feature x :> y;",
       "feature x subsets y;\n"},
      {"reference subsetting by keyword", true,
       set_to(&F::declaration_reference_subsetting, KwToken::keyword), "feature x ::> y;",
       "feature x references y;\n"},
      {"cross subsetting by keyword", true, set_to(&F::declaration_cross_subsetting, KwToken::keyword),
       "feature x => y;", "feature x crosses y;\n"},
      {"conjugation by keyword", true, set_to(&F::declaration_conjugation, KwToken::keyword), "type A ~ B;",
       "type A conjugates B;\n"},
      {"tokens kept as written", true, keep, "type A specializes B; feature x subsets y references z;",
       "type A specializes B;\nfeature x subsets y references z;\n"},
      {"disjoinings merged", true, set_to(&F::merge_declaration_disjoining, true),
       "class A disjoint from B unions X disjoint from C;", "class A disjoint from B, C unions X;\n"},
      {"disjoinings apart", true, keep, "class A disjoint from B unions X disjoint from C;",
       "class A disjoint from B unions X disjoint from C;\n"},
      {"a run of disjoinings is one clause", true, keep, "class A disjoint from B disjoint from C;",
       "class A disjoint from B, C;\n"},
      {"unionings merged", true, set_to(&F::merge_unioning, true),
       "class A unions B disjoint from X unions C;", "class A unions B, C disjoint from X;\n"},
      {"unionings apart", true, keep, "class A unions B disjoint from X unions C;",
       "class A unions B disjoint from X unions C;\n"},
      {"intersectings merged", true, set_to(&F::merge_intersecting, true),
       "class A intersects B disjoint from X intersects C;", "class A intersects B, C disjoint from X;\n"},
      {"differencings merged", true, set_to(&F::merge_differencing, true),
       "class A differences B disjoint from X differences C;", "class A differences B, C disjoint from X;\n"},
      {"chainings merged", true, set_to(&F::merge_feature_chaining, true), "feature x chains a.b chains c.d;",
       "feature x chains a.b.c.d;\n"},
      {"featurings merged", true, set_to(&F::merge_declaration_type_featuring, true),
       "feature x featured by A featured by B;", "feature x featured by A, B;\n"},
      {"specialization keyword as needed", true,
       set_to(&F::specialization_keyword_specialization, OptionalKw::as_needed),
       "specialization subtype A specializes B;", "subtype A specializes B;\n"},
      {"specialization keyword always", true,
       set_to(&F::specialization_keyword_specialization, OptionalKw::always), "subtype A specializes B;",
       "specialization subtype A specializes B;\n"},
      {"subclassification keyword always", true,
       set_to(&F::specialization_keyword_subclassification, OptionalKw::always),
       "subclassifier A specializes B;", "specialization subclassifier A specializes B;\n"},
      {"typing keyword always", true, set_to(&F::specialization_keyword_feature_typing, OptionalKw::always),
       "typing x typed by T;", "specialization typing x typed by T;\n"},
      {"subsetting keyword always", true, set_to(&F::specialization_keyword_subsetting, OptionalKw::always),
       "subset x subsets y;", "specialization subset x subsets y;\n"},
      {"redefinition keyword always", true,
       set_to(&F::specialization_keyword_redefinition, OptionalKw::always), "redefinition x redefines y;",
       "specialization redefinition x redefines y;\n"},
      {"a named relationship keeps its keyword", true,
       set_to(&F::specialization_keyword_specialization, OptionalKw::as_needed),
       "specialization S subtype A specializes B;", "specialization S subtype A specializes B;\n"},
      {"conjugation keyword as needed", true, set_to(&F::conjugation_keyword, OptionalKw::as_needed),
       "conjugation conjugate A conjugates B;", "conjugate A conjugates B;\n"},
      {"disjoining keyword as needed", true, set_to(&F::disjoining_keyword, OptionalKw::as_needed),
       "disjoining disjoint A from B;", "disjoint A from B;\n"},
      {"inverting keyword as needed", true, set_to(&F::inverting_keyword, OptionalKw::as_needed),
       "inverting inverse a of b;", "inverse a of b;\n"},
      {"featuring of always", true, set_to(&F::featuring_of_keyword, OptionalKw::always), "featuring x by T;",
       "featuring of x by T;\n"},
      {"feature value equals always", true, set_to(&F::feature_value_equals, OptionalKw::always),
       "feature x default 1;", "feature x default = 1;\n"},
      {"feature value equals as needed", true, set_to(&F::feature_value_equals, OptionalKw::as_needed),
       "feature x default = 1;", "feature x default 1;\n"},
      {"nonunique first", true, set_to(&F::ordered_nonunique_priority, MultiOrder::nonunique),
       "feature x [*] ordered nonunique;", "feature x [*] nonunique ordered;\n"},
      {"trailing comma always", true, set_to(&F::sequence_expression_trailing_comma, OptionalToken::always),
       "feature x = (1, 2);", "feature x = (1, 2,);\n"},
      {"trailing comma on break", true, keep, "feature x = (aaaaaaaaaa, bbbbbbbbbb, cccccccccc);",
       "feature x = (\n    aaaaaaaaaa, bbbbbbbbbb,\n    cccccccccc,\n);\n", 30},
      {"trailing comma never", true, set_to(&F::sequence_expression_trailing_comma, OptionalToken::never),
       "feature x = (aaaaaaaaaa, bbbbbbbbbb, cccccccccc);",
       "feature x = (\n    aaaaaaaaaa, bbbbbbbbbb,\n    cccccccccc\n);\n", 30},
      {"comment keyword always", true, set_to(&F::comment_keyword, OptionalKw::always),
       "package P { /* note */ }", "package P {\n    comment\n    /* note */\n}\n"},
      {"comment keyword as needed", true, set_to(&F::comment_keyword, OptionalKw::as_needed),
       "package P { comment /* note */ }", "package P { /* note */ }\n"},
      {"named comment keeps its keyword", true, set_to(&F::comment_keyword, OptionalKw::as_needed),
       "package P { comment c /* note */ }", "package P {\n    comment c\n    /* note */\n}\n"},
      {"comment about breaks", true, set_to(&F::comment_about_break, OptionalKw::always),
       "package P { comment about A /* note */ }",
       "package P {\n    comment\n        about A\n    /* note */\n}\n"},
      {"rep keyword always", true, set_to(&F::textual_representation_keyword, OptionalKw::always),
       "class C { language \"alf\" /* x = 1; */ }",
       "class C {\n    rep language \"alf\"\n    /* x = 1; */\n}\n"},
      {"rep keyword as needed", true, set_to(&F::textual_representation_keyword, OptionalKw::as_needed),
       "class C { rep language \"alf\" /* x = 1; */ }",
       "class C {\n    language \"alf\"\n    /* x = 1; */\n}\n"},
      {"language on its own line", true,
       set_to(&F::textual_representation_language_break, OptionalKw::always),
       "class C { rep r language \"alf\" /* x = 1; */ }",
       "class C {\n    rep r\n        language \"alf\"\n    /* x = 1; */\n}\n"},
      {"markdown comments keep trailing spaces", true, keep, "/*\n * first  \n * second\n */",
       "/* first  \n * second\n */\n"},
      {"plain comments trim trailing spaces", true, set_to(&F::markdown_comments, false),
       "/*\n * first  \n * second\n */", "/* first\n * second\n */\n"},
      {"metadata body features without feature", true,
       set_to(&F::metadata_body_feature_keyword, AlwaysNever::never),
       "metaclass M { feature x; } @M { feature x = 1; }", "metaclass M { feature x; }\n@M { x = 1; }\n"},
      {"metadata body features redefine by token", true,
       set_to(&F::metadata_body_feature_redefines, OptionalKwToken::token),
       "metaclass M { feature x; } @M { x = 1; }", "metaclass M { feature x; }\n@M { :>> x = 1; }\n"},
      {"binary connector as n-ary", true, set_to(&F::binary_connectors, AlwaysNever::never),
       "connector c from a to b;", "connector c (a, b);\n"},
      // The notation has no n-ary form for these two: the options cannot ask for one.
      {"binding stays binary", true, set_to(&F::binary_binding_connectors, AlwaysNever::never),
       "binding b of x = y;", "binding b of x = y;\n"},
      {"succession stays binary", true, set_to(&F::binary_successions, AlwaysNever::never),
       "succession s first x then y;", "succession s first x then y;\n"},
      {"connector from always", true, set_to(&F::binary_connectors_from_keyword, OptionalKw::always),
       "connector a to b;", "connector from a to b;\n"},
      {"binding of as needed", true, set_to(&F::binary_binding_connector_of_keyword, OptionalKw::as_needed),
       "binding of x = y;", "binding x = y;\n"},
      {"a named binding keeps of", true,
       set_to(&F::binary_binding_connector_of_keyword, OptionalKw::as_needed), "binding b of x = y;",
       "binding b of x = y;\n"},
      {"succession first as needed", true, set_to(&F::binary_succession_first_keyword, OptionalKw::as_needed),
       "succession first x then y;", "succession x then y;\n"},
      {"a named succession keeps first", true,
       set_to(&F::binary_succession_first_keyword, OptionalKw::as_needed), "succession s first x then y;",
       "succession s first x then y;\n"},
      {"flow from always", true, set_to(&F::flow_from_keyword, OptionalKw::always), "flow a.x to b.y;",
       "flow from a.x to b.y;\n"},
      {"succession flow from always", true, set_to(&F::succession_flow_from_keyword, OptionalKw::always),
       "succession flow a.x to b.y;", "succession flow from a.x to b.y;\n"},
      {"filter in parentheses", true, set_to(&F::element_filter_parenthesize, OptionalToken::always),
       "package P { filter x; }", "package P { filter (x); }\n"},
      {"force break bodies", true, set_to(&F::force_break_bodies, true), "package P { class A; }",
       "package P {\n    class A;\n}\n"},
  };
  for (const Case& c : cases) run(c);
}

TEST(PrintFixtures, SysmlKeywordOptions) {
  using F = FormatOptions;
  const std::vector<Case> cases{
      {"binding keyword as needed", false,
       set_to(&F::binding_connector_as_usage_keyword, OptionalKw::as_needed),
       "part p { binding bind x = y; }", "part p { bind x = y; }\n"},
      {"succession keyword as needed", false, set_to(&F::succession_as_usage_keyword, OptionalKw::as_needed),
       "part p { succession first x then y; }", "part p { first x then y; }\n"},
      {"assert constraint keyword always", false,
       set_to(&F::assert_constraint_usage_keyword, OptionalKw::always), "part p { assert c; }",
       "part p { assert constraint ::> c; }\n"},
      {"event occurrence keyword always", false, set_to(&F::event_occurrence_keyword, OptionalKw::always),
       "part p { event e; }", "part p { event occurrence ::> e; }\n"},
      {"exhibit state keyword as needed", false,
       set_to(&F::exhibit_state_usage_keyword, OptionalKw::as_needed), "part p { exhibit state s; }",
       "part p { exhibit state s; }\n"},
      {"include use case keyword always", false,
       set_to(&F::include_use_case_usage_keyword, OptionalKw::always), "use case u { include v; }",
       "use case u { include use case ::> v; }\n"},
      {"satisfy requirement keyword always", false,
       set_to(&F::satisfy_requirement_keyword, OptionalKw::always), "part p { satisfy R by v; }",
       "part p { satisfy requirement ::> R by v; }\n"},
      {"allocation keyword as needed", false, set_to(&F::allocation_usage_keyword, OptionalKw::as_needed),
       "part p { allocation allocate x to y; }", "part p { allocate x to y; }\n"},
      {"binary allocation as n-ary", false, set_to(&F::binary_allocation_usages, AlwaysNever::never),
       "part p { allocate x to y; }", "part p { allocate (x, y); }\n"},
      {"binary interface as n-ary", false, set_to(&F::binary_interface_usages, AlwaysNever::never),
       "part p { interface connect x to y; }", "part p { interface connect (x, y); }\n"},
      {"interface connect as needed", false,
       set_to(&F::interface_usage_connect_keyword, OptionalKw::as_needed),
       "part p { interface connect x to y; }", "part p { interface x to y; }\n"},
      {"action node keyword always", false, set_to(&F::action_node_keyword, OptionalKw::always),
       "action a { send x to y; }", "action a { action send x to y; }\n"},
      {"while condition in parentheses", false,
       set_to(&F::while_loop_parenthesize_condition, OptionalToken::always), "action a { while x > 0 { } }",
       "action a { while (x > 0) {} }\n"},
      {"until condition in parentheses", false,
       set_to(&F::while_loop_parenthesize_until, OptionalToken::always), "action a { loop { } until x > 0; }",
       "action a { loop {} until (x > 0); }\n"},
      {"transition guard in parentheses", false,
       set_to(&F::transition_usage_parenthesize_guard, OptionalToken::always),
       "state def S { state a; transition first a if x > 0 then b; state b; }",
       "state def S {\n    state a;\n    transition first a if (x > 0) then b;\n    state b;\n}\n"},
      {"a transition with a name keeps its keyword", false,
       set_to(&F::transition_usage_keyword, OptionalKw::as_needed),
       "state def S { state a; transition t first a accept T then b; state b; }",
       "state def S {\n    state a;\n    transition t first a accept T then b;\n    state b;\n}\n"},
      {"transition first as needed", false, set_to(&F::transition_usage_first_keyword, OptionalKw::as_needed),
       "state def S { state a; transition first a accept T then b; state b; }",
       "state def S {\n    state a;\n    transition a accept T then b;\n    state b;\n}\n"},
      {"frame concern keyword always", false, set_to(&F::framed_concern_keyword, OptionalKw::always),
       "requirement def R { frame c; }", "requirement def R { frame concern ::> c; }\n"},
      {"reference usage keyword always", false, set_to(&F::reference_usage_keyword, OptionalKw::always),
       "part def P { x : T; }", "part def P { ref x : T; }\n"},
      {"event without ref", false, set_to(&F::event_occurrence_reference_keyword, AlwaysNever::never),
       "part p { ref event e; }", "part p { event e; }\n"},
      {"port without ref", false, set_to(&F::port_usage_reference_keyword, AlwaysNever::never),
       "part p { ref port q; }", "part p { port q; }\n"},
      {"connections keep ref: no option decides it", false,
       set_to(&F::connection_usage_reference_keyword, AlwaysNever::never),
       "part p { ref connection c connect x to y; }", "part p { ref connection c connect x to y; }\n"},
      {"flow without ref", false, set_to(&F::connector_as_usage_reference_keyword, AlwaysNever::never),
       "part p { ref flow f from x.a to y.b; }", "part p { flow f from x.a to y.b; }\n"},
      {"exhibit without ref", false, set_to(&F::exhibit_state_reference_keyword, AlwaysNever::never),
       "part p { ref exhibit s; }", "part p { exhibit s; }\n"},
      {"include without ref", false, set_to(&F::include_use_case_reference_keyword, AlwaysNever::never),
       "use case u { ref include v; }", "use case u { include v; }\n"},
      {"perform without ref", false, set_to(&F::perform_action_reference_keyword, AlwaysNever::never),
       "part p { ref perform a; }", "part p { perform a; }\n"},
      {"interface ends without port", false, set_to(&F::interface_port_keyword, AlwaysNever::never),
       "interface def I { end port a : P; end port b : P; }",
       "interface def I {\n    end a : P;\n    end b : P;\n}\n"},
      {"conjugated port typing by keyword", false,
       set_to(&F::declaration_conjugated_port_typing, KwToken::keyword), "part p { port q : ~P; }",
       "part p { port q defined by ~P; }\n"},
      {"flow usage from always", false, set_to(&F::flow_usage_from_keyword, OptionalKw::always),
       "part p { flow x.a to y.b; }", "part p { flow from x.a to y.b; }\n"},
      {"succession flow usage from always", false,
       set_to(&F::succession_flow_usage_from_keyword, OptionalKw::always),
       "part p { succession flow x.a to y.b; }", "part p { succession flow from x.a to y.b; }\n"},
  };
  for (const Case& c : cases) run(c);
}

// Where the grammar or the metaclass needs a keyword it is printed whatever the options say. With every
// `preserve` off (the fallbacks decide, as for a model without source text) the printout builds again into
// the same model; with every option at another value (which may add words such as `ref`) into as many
// elements of each metaclass. Both print to themselves.
TEST(PrintFixtures, KeywordsTheGrammarNeeds) {
  struct KeywordCase {
    std::string_view name;
    bool kerml;
    std::string_view input;
    std::string_view preserve_off;
    std::string_view changed;
  };
  const std::vector<KeywordCase> cases{
      {"flow with a payload keeps from", true, "flow of T from a.p to b.p;", "flow of T from a.p to b.p;\n",
       "flow of T from a.p to b.p {}\n"},
      {"flow usage with a payload keeps from", false, "part x { flow of T from a.p to b.p; }",
       "part x { flow of T from a.p to b.p; }\n", "part x {\n    flow of T from a.p to b.p {}\n}\n"},
      {"message with a payload keeps from", false, "part x { message of T from a to b; }",
       "part x { message of T from a to b; }\n", "part x {\n    message of T from a to b {}\n}\n"},
      {"end with a cross feature keeps feature", true, "assoc A { end [0..1] feature cart : C; end b : C; }",
       "assoc A { end [0..1] feature cart : C; end b : C; }\n",
       "assoc A {\n    end [0..1] feature cart typed by C {}\n    end feature b typed by C {}\n}\n"},
      {"interface end with a cross feature keeps port", false,
       "interface def I { end [1] port a : P; end port b : P; }",
       "interface def I {\n    end [1] port a : P;\n    end port b : P;\n}\n",
       "interface def I {\n    end [1] port a defined by P {}\n    end b defined by P {}\n}\n"},
      // The notation has no n-ary succession or binding.
      {"succession", true, "succession s first a then b;", "succession s first a then b;\n",
       "succession s first a then b {}\n"},
      {"binding", true, "binding b of x = y;", "binding b of x = y;\n", "binding b of x = y {}\n"},
      // `entry action a;` would declare a plain action.
      {"performed actions of a state", false, "state s { entry a; do b; exit c; }",
       "state s {\n    entry a;\n    do b;\n    exit c;\n}\n",
       "state s {\n    entry perform action references a {}\n    do perform action references b {}\n    exit "
       "perform action references c {}\n}\n"},
      {"connection with ends in its body", false, "part x { #M connection { end ::> a; end ::> b; } }",
       "part x {\n    #M connection {\n        end ::> a;\n        end ::> b;\n    }\n}\n",
       "part x {\n    #M connection {\n        end ref references a {}\n        end ref references b {}\n    "
       "}\n}\n"},
      {"allocation with ends in its body", false, "part x { allocation { end ::> a; end ::> b; } }",
       "part x {\n    allocation {\n        end ::> a;\n        end ::> b;\n    }\n}\n",
       "part x {\n    allocation {\n        end ref references a {}\n        end ref references b {}\n    "
       "}\n}\n"},
      // Without `ref` the usage would be built composite.
      {"reference usage declared ref", false, "part def P { ref r :> v; s :> v; }",
       "part def P {\n    ref r :> v;\n    s :> v;\n}\n",
       "part def P {\n    ref r subsets v {}\n    ref s subsets v {}\n}\n"},
      {"dependency with prefix metadata", false, "#M dependency a to b;", "#M dependency from a to b;\n",
       "#M dependency a to b {}\n"},
  };
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = build_text(c.input, c.kerml);
    ASSERT_TRUE(built.diagnostics.diagnostics().empty()) << c.input;
    const std::tuple<FormatOptions, std::string_view, bool> sets[] = {
        {testing::every_preserve_off(), c.preserve_off, true},
        {testing::every_option_changed(), c.changed, false}};
    for (const auto& [format, expected, same_model] : sets) {
      std::string printed;
      try {
        printed = print_model(built.root(), c.kerml, format);
      } catch (const std::exception& error) {
        printed = error.what();
      }
      EXPECT_EQ(printed, expected);
      const auto again = build_text(printed, c.kerml);
      EXPECT_TRUE(again.diagnostics.diagnostics().empty()) << printed;
      const auto different =
          same_model
              ? testing::difference(testing::summarize(built), testing::summarize(again))
              : testing::count_difference(testing::metaclass_counts(built), testing::metaclass_counts(again));
      EXPECT_FALSE(different.has_value()) << *different;
      EXPECT_EQ(print_model(again.root(), c.kerml, format), printed);
    }
  }
}

// Expressions and KerML constructs with the default options: each prints as written and builds back into
// the same model.
TEST(PrintFixtures, KermlForms) {
  const std::vector<Case> cases{
      {"feature chains and invocations", true, keep, "feature x = a.b.c + f(1, 2);",
       "feature x = a.b.c + f(1, 2);\n"},
      {"named arguments", true, keep, "feature x = f(p = 1, q = 2);", "feature x = f(p=1, q=2);\n"},
      {"arrow invocation with a body", true, keep, "feature x = xs->select {in i; i > 0};",
       "feature x = xs->select { in i; i > 0 };\n"},
      {"collect and select shorthands", true, keep, "feature x = xs.{in i; i * 2}.?{in j; j > 1};",
       "feature x = xs.{ in i; i * 2 }.?{ in j; j > 1 };\n"},
      {"index, cast and classification", true, keep, "feature x = (a#(1) as T) istype U;",
       "feature x = a#(1) as T istype U;\n"},
      {"metadata access and meta", true, keep, "feature x = T.metadata; feature y = a meta T;",
       "feature x = T.metadata;\nfeature y = a meta T;\n"},
      {"conditional expression", true, keep, "feature x = if a ? b else c;",
       "feature x = if a ? b else c;\n"},
      {"unary and power", true, keep, "feature x = -a ** 2; feature y = not b;",
       "feature x = (-a)**2;\nfeature y = not b;\n"},
      {"right-associative power keeps its grouping", true, keep, "feature x = (a ** b) ** c;",
       "feature x = (a**b)**c;\n"},
      {"literals", true, keep, "feature x = (1, 2.5, 3.0E2, \"s\\\"t\", true, *, null);",
       "feature x = (1, 2.5, 3.0E2, \"s\\\"t\", true, *, null);\n"},
      {"constructor expression", true, keep, "feature x = new T(1, 2);", "feature x = new T(1, 2);\n"},
      {"functions with results", true, keep, "function F { in x; return r = x + 1; }",
       "function F { in x; return r = x + 1; }\n"},
      {"expression body result", true, keep, "expr e { in x; x * 2 }", "expr e { in x; x * 2 }\n"},
      {"predicates and invariants", true, keep, "predicate P { in x; x > 0 } inv false { x }",
       "predicate P { in x; x > 0 }\ninv false { x }\n"},
      {"multiplicity ranges", true, keep, "feature x [0..*] : T; feature y [1] ordered nonunique;",
       "feature x : T [0..*];\nfeature y [1] ordered nonunique;\n"},
      {"imports with filters", true, keep, "package P { import Q::*[@M]; private import R::x; }",
       "package P { import Q::*[@ M]; private import R::x; }\n"},
      {"alias and documentation", true, keep,
       "package P { alias A for Q::B; doc /* about P */ comment c about A /* why */ }",
       "package P {\n    alias A for Q::B;\n    doc\n    /* about P */\n    comment c about A\n    /* why "
       "*/\n}\n"},
      {"end features and connectors", true, keep,
       "assoc A { end feature a : T; end feature b : T; } connector c : A from x to y;",
       "assoc A { end feature a : T; end feature b : T; }\nconnector c : A from x to y;\n"},
      {"dependency with several ends", true, keep, "dependency d from a, b to c, d;",
       "dependency d from a, b to c, d;\n"},
      {"feature modifiers", true, keep,
       "class C { in feature a; abstract composite feature b; out derived feature c; }",
       "class C { in feature a; abstract composite feature b; out derived feature c; }\n"},
      {"multiplicities of their own", true, keep, "multiplicity m subsets n; multiplicity r [1..2];",
       "multiplicity m subsets n;\nmultiplicity r [1..2];\n"},
      {"standard library package", true, keep, "standard library package L { }",
       "standard library package L {}\n"},
      {"a long declaration breaks", true, keep,
       "classifier LongName specializes AAAAAAAAAAAAAAA, BBBBBBBBBBBBBBBBB, CCCCCCCCCCCCCCCC;",
       "classifier LongName\n    specializes\n        AAAAAAAAAAAAAAA,\n        BBBBBBBBBBBBBBBBB,\n        "
       "CCCCCCCCCCCCCCCC;\n",
       40},
  };
  for (const Case& c : cases) run(c);
}

// Every form of the SysML steps printed with the default options: the written form comes back.
TEST(PrintFixtures, SysmlForms) {
  const std::vector<Case> cases{
      {"control nodes", false, keep,
       "action a { first start; then fork f; then join j; merge m; decide d; then done; }",
       "action a {\n    first start;\n    fork f;\n    join j;\n    merge m;\n    decide d;\n        then "
       "done;\n}\n"},
      {"requirement memberships", false, keep,
       "requirement def R { subject s : V; actor a; stakeholder h; require constraint { x > 0 } assume c2; "
       "frame c; }",
       "requirement def R {\n    subject s : V;\n    actor a;\n    stakeholder h;\n    require constraint { "
       "x > 0 }\n    assume c2;\n    frame c;\n}\n"},
      {"verification objective", false, keep, "verification def V { objective { verify R; } }",
       "verification def V { objective { verify R; } }\n"},
      {"views render and expose", false, keep,
       "view def VD { render asTree; } view v { expose P::*; expose Q::**; }",
       "view def VD { render asTree; }\nview v {\n    expose P::*;\n    expose Q::**;\n}\n"},
      {"for loop", false, keep, "action a { for i in (1, 2) { action b; } }",
       "action a { for i in (1, 2) { action b; } }\n"},
      {"else-if chain", false, keep,
       "action a { if x { action b; } else if y { action c; } else { action d; } }",
       "action a { if x { action b; } else if y { action c; } else { action d; } }\n"},
      {"assignment", false, keep, "action a { assign x := 1; }", "action a { assign x := 1; }\n"},
      {"send, accept and terminate", false, keep,
       "action a { send x via p to q; accept s : Sig via p; terminate; }",
       "action a {\n    send x via p to q;\n    accept s : Sig via p;\n    terminate;\n}\n"},
      {"triggers", false, keep, "action a { accept when x > 0; accept at t; accept after 5; }",
       "action a {\n    accept when x > 0;\n    accept at t;\n    accept after 5;\n}\n"},
      {"entry, do and exit", false, keep, "state s { entry action e; do action d; exit action x; }",
       "state s {\n    entry action e;\n    do action d;\n    exit action x;\n}\n"},
      {"exhibited parallel state", false, keep, "part p { exhibit state s parallel { state a; } }",
       "part p { exhibit state s parallel { state a; } }\n"},
      {"message and flows", false, keep,
       "part p { message of M from a to b; flow of T from a.x to b.y; succession flow s from a.x to b.y; }",
       "part p {\n    message of M from a to b;\n    flow of T from a.x to b.y;\n    succession flow s from "
       "a.x to b.y;\n}\n"},
      {"allocation and binding", false, keep,
       "part p { allocation al allocate x to y; binding bd bind x = y; }",
       "part p {\n    allocation al allocate x to y;\n    binding bd bind x = y;\n}\n"},
      {"transition with every part", false, keep,
       "state def S { state a; transition t first a accept T if g do send x to y then b; state b; }",
       "state def S {\n    state a;\n    transition t first a accept T if g do send x to y then b;\n    "
       "state b;\n}\n"},
      {"transition shorthand after a state", false, keep,
       "state def S { state a; accept T then b; state b; }",
       "state def S {\n    state a;\n    accept T then b;\n    state b;\n}\n"},
      {"succession with multiplicities", false, keep, "action a { succession first [1] x then [1] y; }",
       "action a { succession first [1] x then [1] y; }\n"},
      {"entry target succession", false, keep, "state def S { entry; then a; state a; }",
       "state def S {\n    entry;\n    then a;\n    state a;\n}\n"},
      {"decision with guarded successions", false, keep,
       "action a { action b; decide; if x then c; else d; action c; action d; }",
       "action a {\n    action b;\n    decide;\n        if x then c;\n        else d;\n    action c;\n    "
       "action d;\n}\n"},
      {"merge then target", false, keep, "action a { merge m; then b; action b; }",
       "action a {\n    merge m;\n    then b;\n    action b;\n}\n"},
      {"target succession with multiplicity", false, keep, "action a { action b; then [1] c; action c; }",
       "action a {\n    action b;\n    then [1] c;\n    action c;\n}\n"},
      {"guarded succession in full", false, keep, "action a { succession s first b if x then c; }",
       "action a { succession s first b if x then c; }\n"},
      {"accept with payload and receiver", false, keep,
       "action a { accept sig : Signal via port1; send new Signal() via port2; }",
       "action a {\n    accept sig : Signal via port1;\n    send new Signal() via port2;\n}\n"},
      {"state with do and transition effect", false, keep,
       "state def S { state a { do send x to y; } transition first a accept after 5 do assign z := 1 then b; "
       "state b; }",
       "state def S {\n    state a { do send x to y; }\n    transition first a accept after 5 do assign z := "
       "1 then b;\n    state b;\n}\n"},
      {"perform with value and body", false, keep, "part p { perform action a :> b { in x = 1; } }",
       "part p { perform action a :> b { in x = 1; } }\n"},
      // Building `end s feature` makes `s` composite; a reference cross feature must keep its `ref`.
      {"cross features of end usages", false, keep,
       "part def P { end ref s feature :> e; end t feature :> f; }",
       "part def P {\n    end ref s feature :> e;\n    end t feature :> f;\n}\n"},
      // A member with prefix words and no declaration is composite unless written `ref`.
      {"usages without declaration", false, keep, "part def U { abstract; in ref; }",
       "part def U {\n    abstract;\n    in ref;\n}\n"},
      {"interface members with and without ref", false, keep,
       "interface def I { end port a : P; end port b : P; p : P; ref q : P; }",
       "interface def I {\n    end port a : P;\n    end port b : P;\n    p : P;\n    ref q : P;\n}\n"},
      {"event, include, assert and satisfy", false, keep,
       "use case u { event e; include v; assert c; satisfy R by w; }",
       "use case u {\n    event e;\n    include v;\n    assert c;\n    satisfy R by w;\n}\n"},
  };
  for (const Case& c : cases) run(c);
}

// A note printed right after text on its row belongs to that text when the printout is read again: a
// note that stood on a line of its own inside a chain or an expression starts a line, and a line note
// after a link stays on that link's row.
TEST(PrintFixtures, NotesInsideChainsAndExpressions) {
  const std::vector<Case> cases{
      {"line note after the dot of a chain of qualified names", false, keep,
       "part def P {\n    attribute x :>> A::B.\n// note\nC::d;\n}\n",
       "part def P {\n    attribute x\n        :>>\n            A::B.\n                    // note\n"
       "                    C::d;\n}\n"},
      {"line note on the row of the dot", false, keep,
       "part def P {\n    attribute x :>> A::B. // note\nC::d;\n}\n",
       "part def P {\n    attribute x\n        :>>\n            A::B // note\n                .C::d;\n}\n"},
      {"line note after the dot of a feature chain expression", false, keep,
       "part def P {\n    attribute x = a.\n// note\nb;\n}\n",
       "part def P {\n    attribute x =\n        a.\n            // note\n            b;\n}\n"},
      {"line note on the row of the dot of an expression", false, keep,
       "part def P {\n    attribute x = a. // note\nb;\n}\n",
       "part def P {\n    attribute x =\n        a // note\n            .b;\n}\n"},
      // The first note, once on the row of the dot, must not be written after the second one.
      {"two line notes after a dot", false, keep,
       "part def P {\n    attribute x = a.\n// first\n// second\nb;\n}\n",
       "part def P {\n    attribute x =\n        a.\n            // first\n            // second\n"
       "            b;\n}\n"},
      {"line note after an arrow", false, keep, "part def P {\n    attribute x = a->\n// note\nf(1);\n}\n",
       "part def P {\n    attribute x = a->\n        // note\n        f(\n        1\n    );\n}\n"},
      {"line note after a select", false, keep, "part def P {\n    attribute x = a.?\n// note\n{};\n}\n",
       "part def P {\n    attribute x = a.?\n    // note\n    {};\n}\n"},
      {"line note after the question mark of a conditional", false, keep,
       "part def P {\n    attribute x = if a ?\n// note\nb else c;\n}\n",
       "part def P {\n    attribute x =\n        if a\n            ?\n                // note\n              "
       "  b\n"
       "            else c;\n}\n"},
      {"line note after else", false, keep, "part def P {\n    attribute x = if a ? b else\n// note\nc;\n}\n",
       "part def P {\n    attribute x =\n        if a\n            ?    b\n            else\n"
       "                // note\n                c;\n}\n"},
      {"line note after a comma of a sequence", false, keep,
       "part def P {\n    attribute x = (a,\n// note\nb);\n}\n",
       "part def P {\n    attribute x = (\n        a,\n        // note\n        b,\n    );\n}\n"},
      {"line note inside a connector end chain", false, keep,
       "part def P {\n    connection c connect a.\n// note\nb to c;\n}\n",
       "part def P {\n    connection c\n        connect a.\n                        // note\n"
       "                        b to c;\n}\n"},
      {"line note inside a KerML chain", true, keep, "feature x :>> a.\n// note\nb;",
       "feature x\n    :>>\n        a.\n                // note\n                b;\n"},
  };
  for (const Case& c : cases) run(c);
}

// A line note just before a `;` ends the statement: it follows the `;` without breaking the statement
// apart, as it does when the printout is printed again.
TEST(PrintFixtures, LineNotesBeforeTheSemicolon) {
  const std::vector<Case> cases{
      {"after a typing", false, keep, "part def P {\n    attribute x : T // note\n    ;\n    part q;\n}\n",
       "part def P {\n    attribute x : T; // note\n    part q;\n}\n"},
      {"after a KerML typing", true, keep, "feature x : T // note\n;", "feature x : T; // note\n"},
      {"after a dependency's supplier", true, keep, "dependency a to b // note\n;",
       "dependency a to b; // note\n"},
      {"after a multiplicity", false, keep, "part p [1] // note\n;", "part p [1]; // note\n"},
      {"on a line of its own", false, keep, "part p : T\n    // note\n;", "part p : T;\n// note\n"},
      {"before the statement's own note", false, keep,
       "part def P {\n    part p : T // one\n    ; // two\n    part q;\n}\n",
       "part def P {\n    part p : T; // one\n    // two\n    part q;\n}\n"},
  };
  for (const Case& c : cases) run(c);
}

// A connector usage whose declaration prints nothing before its value still separates its ends from
// the value.
TEST(PrintFixtures, EndsAfterAValueAreSeparated) {
  const auto built = build_text("connection = v connect a to b;", false);
  FormatOptions format;
  format.connection_usage_keyword = {OptionalKw::as_needed, false};
  EXPECT_EQ(print_model(built.root(), false, format), "= v connect a to b;\n");
}

using testing::OwnedChildren;

template <class T>
T* first_of(const Element& element) {
  if (auto* found = const_cast<Element&>(element).try_cast<T>()) return found;
  OwnedChildren children(element);
  element.visit_all_owned(children);
  for (const Element* child : children.children) {
    if (T* found = first_of<T>(*child)) return found;
  }
  return nullptr;
}

// Linking adds implied relationships to the ends of successions; the printer's choice of a succession's
// form looks only at what was written, so the same body prints the same before and after.
TEST(PrintFixtures, LinkedAndUnlinkedSuccessionsPrintAlike) {
  const auto built = build_text("action a { first start; then done; action done; }", false);
  const std::string unlinked = print_model(built.root(), false);
  auto* succession = first_of<SuccessionAsUsage>(built.root());
  ASSERT_NE(succession, nullptr);
  auto* done = first_of<ActionUsage>(*built.root().children().relationships()[0]);
  ASSERT_NE(done, nullptr);
  for (Element* end : connector_ends(*succession).end_features()) {
    testing::relate(end->cast<Feature>(), *done, Types::Subsetting).set_implied(true);
  }
  EXPECT_EQ(print_model(built.root(), false), unlinked);
  EXPECT_EQ(unlinked, "action a {\n    first start;\n    then done;\n    action done;\n}\n");
}

// Models that the notation cannot express, made by editing a built model: each names what is missing.
TEST(PrintFixtures, ErrorsOfEditedModels) {
  struct ErrorCase {
    std::string_view name;
    bool kerml;
    std::string_view input;
    std::function<void(const Namespace&)> edit;
    std::string_view message;
  };
  const std::vector<ErrorCase> cases{
      {"if action without condition", false, "action a { if x { action b; } }",
       [](const Namespace& root) { first_of<IfActionUsage>(root)->set_if_argument_member(nullptr); },
       "Missing if argument"},
      {"state subaction without action", false, "state s { entry action e; }",
       [](const Namespace& root) { first_of<StateSubactionMembership>(root)->remove_target(false); },
       "Missing action"},
      {"for loop without body", false, "action a { for i in (1, 2) { action b; } }",
       [](const Namespace& root) { first_of<ForLoopActionUsage>(root)->set_body_action_member(nullptr); },
       "Descendant for loop body chain interrupted at 0 link, on line: 1, character: 12"},
      {"while loop without body", false, "action a { while x { action b; } }",
       [](const Namespace& root) { first_of<WhileLoopActionUsage>(root)->set_body_action_member(nullptr); },
       "Descendant while loop body parameter chain interrupted at 0 link, on line: 1, character: 12"},
      {"connector with one end", true, "connector c from a to b;",
       [](const Namespace& root) { connector_ends(*first_of<Connector>(root)).remove_at(0); },
       "Invalid Connector - must have at least 2 ends, on line: 1, character: 1"},
      // Moves an end of the second succession to the first, which then has three.
      {"succession with three ends", true, "succession s first a then b; succession t first c then d;",
       [](const Namespace& root) {
         const auto members = root.children().relationships();
         auto& first = static_cast<Membership*>(members[0])->member_element()->cast<Succession>();
         auto& second = static_cast<Membership*>(members[1])->member_element()->cast<Succession>();
         Feature* end = connector_ends(second).extract_at(0);
         ASSERT_NE(end, nullptr);
         ASSERT_TRUE(connector_ends(first).push_back(*end).has_value());
       },
       "Invalid Succession - must have exactly 2 ends, on line: 1, character: 1"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = build_text(c.input, c.kerml);
    ASSERT_TRUE(built.diagnostics.diagnostics().empty()) << c.input;
    c.edit(built.root());
    std::string message = "no error";
    try {
      print_model(built.root(), c.kerml);
    } catch (const std::exception& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST(PrintFixtures, TransitionAndSuccessionErrors) {
  {
    const auto built = build_text("state def S { state a; transition first a then b; state b; }", false);
    auto* transition = first_of<TransitionUsage>(built.root());
    ASSERT_NE(transition, nullptr);
    transition->set_succession_member(nullptr);
    try {
      print_model(built.root(), false);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(std::string_view(error.what())
                      .starts_with("Invalid transition usage - missing transition succession"))
          << error.what();
    }
  }
  {
    // The target of a transition is the last end of its succession; a succession without ends is named
    // in the error instead of being read past its ends.
    const auto built = build_text("state def S { state a; transition first a then b; state b; }", false);
    auto* transition = first_of<TransitionUsage>(built.root());
    ASSERT_NE(transition, nullptr);
    auto* succession = first_of<SuccessionAsUsage>(*transition);
    ASSERT_NE(succession, nullptr);
    connector_ends(*succession).clear();
    try {
      print_model(built.root(), false);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(std::string_view(error.what())
                      .starts_with("Invalid SuccessionAsUsage - a target succession needs an end"))
          << error.what();
    }
  }
}

}  // namespace
}  // namespace norvex::sysml
