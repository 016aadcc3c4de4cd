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

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  const auto built = build_text(c.input, c.kerml);
  ASSERT_TRUE(built.diagnostics.diagnostics().empty()) << c.input;
  FormatOptions format;
  if (c.options) c.options(format);
  EXPECT_EQ(print_model(built.root(), c.kerml, format, c.width), c.expected);
}

const auto keep = [](FormatOptions&) {};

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

// A connector usage whose declaration prints nothing before its value still separates its ends from
// the value.
TEST(PrintFixtures, EndsAfterAValueAreSeparated) {
  const auto built = build_text("connection = v connect a to b;", false);
  FormatOptions format;
  format.connection_usage_keyword = {OptionalKw::as_needed, false};
  EXPECT_EQ(print_model(built.root(), false, format), "= v connect a to b;\n");
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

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
