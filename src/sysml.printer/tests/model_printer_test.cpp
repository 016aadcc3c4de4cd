// The printer frame on models built through the programming interface: options, binding, modes, the
// errors of the dispatch and references printed by name preference.

#include "sysml.printer/model_printer.hpp"

#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/type_flags.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;
using testing::relate;

std::string print_text(const Element& element, ModelPrinter& printer, std::uint32_t width = 100) {
  pprinter::PrinterConfig config;
  config.line_width = width;
  config.add_final_newline = false;
  return print_to_string(element, printer, config);
}

// The message of the error that printing the element raises.
std::string error_of(const Element& element, ModelPrinter& printer) {
  try {
    print_text(element, printer);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

TEST(FormatOptionsRecord, DefaultsComeFromTheCatalogue) {
  const FormatOptions options;
  EXPECT_EQ(options.null_expression, (FormatPreserved<NullFormat>{NullFormat::null, true}));
  EXPECT_EQ(options.multiplicity_placement, MultiPlacement::first_specialization);
  EXPECT_EQ(options.dependency_from_keyword, (FormatPreserved<OptionalKw>{OptionalKw::always, true}));
  EXPECT_EQ(options.sequence_expression_trailing_comma, OptionalToken::on_break);
  EXPECT_TRUE(options.strip_unnecessary_quotes);
  EXPECT_FALSE(options.force_break_bodies);
  EXPECT_EQ(format_option_fields.size(), 92u);
  EXPECT_EQ(to_string(MultiPlacement::first_specialization), "first-specialization");
  EXPECT_EQ(to_string(static_cast<OptionalKw>(7)), "unknown");
}

TEST(ModelPrinterFrame, ModeSwitchesTheKeywordSet) {
  ModelPrinter printer = ModelPrinter::kerml();
  EXPECT_FALSE(needs_quoting(StringID("part"), printer.keywords()));
  printer.set_mode(PrintMode::SysML);
  EXPECT_TRUE(needs_quoting(StringID("part"), printer.keywords()));
  printer.set_mode(PrintMode::KerML);
  EXPECT_FALSE(needs_quoting(StringID("part"), printer.keywords()));
}

TEST(ModelPrinterFrame, EachPrintStartsWithNoNotePrinted) {
  ModelPrinter printer = ModelPrinter::sysml();
  AstComment note;
  {
    ModelPrinterContext ctx = printer.bind(pprinter::Doc(), "");
    EXPECT_TRUE(printer.is_bound());
    EXPECT_TRUE(printer.mark_comment_printed(note));
    EXPECT_FALSE(printer.mark_comment_printed(note));
  }
  EXPECT_FALSE(printer.is_bound());
  ModelPrinterContext again = printer.bind(pprinter::Doc(), "");
  EXPECT_FALSE(printer.is_comment_printed(note));
}

class ModelPrinterContracts : public ::norvex::testing::ContractCapture {};

TEST_F(ModelPrinterContracts, BindingABoundPrinterIsAContractFailure) {
  ModelPrinter printer = ModelPrinter::sysml();
  ModelPrinterContext ctx = printer.bind(pprinter::Doc(), "");
  const auto failure =
      ::norvex::testing::expect_contract_failure([&] { auto second = printer.bind(pprinter::Doc(), ""); });
  EXPECT_EQ(failure.message, "Cannot bind printer to multiple contexts!");
}

TEST(ModelPrinterFrame, ApiBuiltKermlModelPrints) {
  auto doc = new_document("memory://api.kerml");
  Namespace& root = *doc->root();
  auto& package = add_new_member<Package>(root);
  package.set_declared_name(StringID("P"));
  auto& base = add_new_member<Class>(package);
  base.set_declared_name(StringID("Base"));
  auto& derived = add_new_member<Class>(package);
  derived.set_declared_name(StringID("Derived"));
  set_is_abstract(derived, true);
  relate(derived, base, Types::Subclassification);
  ModelPrinter printer = ModelPrinter::kerml();
  // Members without bodies of their own stay on one line when they fit; a body with a member that has a
  // body breaks.
  EXPECT_EQ(print_text(root, printer), "package P { class Base; abstract class Derived :> Base; }");
  auto& inner = add_new_member<Class>(base);
  inner.set_declared_name(StringID("Inner"));
  EXPECT_EQ(print_text(root, printer),
            "package P {\n    class Base { class Inner; }\n    abstract class Derived :> Base;\n}");
  EXPECT_EQ(print_text(root, printer, 20),
            "package P {\n    class Base {\n        class Inner;\n    }\n    abstract\n    class Derived\n   "
            "     :> Base;\n}");
}

TEST(ModelPrinterFrame, KermlOnlyAndSysmlOnlyKindsRefuseTheOtherMode) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& type = add_new_member<Type>(root);
  type.set_declared_name(StringID("T"));
  ModelPrinter sysml_printer = ModelPrinter::sysml();
  EXPECT_EQ(error_of(type, sysml_printer), "Type can only be printed in KerML mode");
  auto& part = add_new_member<PartUsage>(root);
  ModelPrinter kerml_printer = ModelPrinter::kerml();
  EXPECT_EQ(error_of(part, kerml_printer), "PartUsage can only be printed in SysML mode");
}

TEST(ModelPrinterFrame, RelationshipsOfDeclarationsCannotBePrintedDirectly) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& feature = add_new_member<Feature>(root);
  auto& other = add_new_member<Feature>(root);
  testing::chain(feature, {&other});
  const Element& chaining = *feature.type_relationships_container().relationships()[0];
  ModelPrinter printer = ModelPrinter::kerml();
  EXPECT_EQ(error_of(chaining, printer), "FeatureChaining cannot be printed directly");
}

TEST(ReferencePrinting, NamesChosenByPreference) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& element = add_new_member<Class>(root);
  element.set_declared_name(StringID("Vehicle"));
  element.set_declared_short_name(StringID("V"));
  const std::vector<std::pair<NamePreference, std::string_view>> cases{{NamePreference::Automatic, "Vehicle"},
                                                                       {NamePreference::Regular, "Vehicle"},
                                                                       {NamePreference::Short, "V"},
                                                                       {NamePreference::Shortest, "V"},
                                                                       {NamePreference::Longest, "Vehicle"}};
  for (const auto& [preference, expected] : cases) {
    EXPECT_EQ(name_by_preference(element, preference, PrintMode::KerML)->view(), expected);
  }
  auto& tie = add_new_member<Class>(root);
  tie.set_declared_name(StringID("ab"));
  tie.set_declared_short_name(StringID("cd"));
  EXPECT_EQ(name_by_preference(tie, NamePreference::Shortest, PrintMode::KerML)->view(), "ab");
  EXPECT_EQ(name_by_preference(tie, NamePreference::Longest, PrintMode::KerML)->view(), "cd");
}

TEST(ReferencePrinting, SyntheticReferencesQualifyAsLittleAsPossible) {
  auto doc = new_document("memory://refs.kerml");
  Namespace& root = *doc->root();
  auto& a = add_new_member<Package>(root);
  a.set_declared_name(StringID("A"));
  auto& target = add_new_member<Class>(a);
  target.set_declared_name(StringID("T"));
  auto& b = add_new_member<Package>(root);
  b.set_declared_name(StringID("B"));
  auto& user = add_new_member<Class>(b);
  user.set_declared_name(StringID("U"));
  relate(user, target, Types::Subclassification);
  auto& sibling = add_new_member<Class>(a);
  sibling.set_declared_name(StringID("S"));
  relate(sibling, target, Types::Subclassification);
  ModelPrinter printer = ModelPrinter::kerml();
  EXPECT_EQ(print_text(user, printer), "class U :> A::T;");
  EXPECT_EQ(print_text(sibling, printer), "class S :> T;");
  // A nearer namespace that declares the name "A" makes the path global.
  auto& shadow = add_new_member<Class>(b);
  shadow.set_declared_name(StringID("A"));
  EXPECT_EQ(print_text(user, printer), "class U :> $::A::T;");
  // A name that is a keyword is quoted.
  target.set_declared_name(StringID("class"));
  EXPECT_EQ(print_text(sibling, printer), "class S :> 'class';");
}

// A target below an unnamed namespace that the referent shares an ancestor with cannot be named: the
// error is raised instead of a global path that resolves to nothing.
TEST(ReferencePrinting, UnnamedAncestorBelowTheSharedPartIsAnError) {
  auto doc = new_document("memory://unnamed.kerml");
  Namespace& root = *doc->root();
  auto& a = add_new_member<Package>(root);
  a.set_declared_name(StringID("A"));
  auto& unnamed = add_new_member<Package>(a);
  auto& target = add_new_member<Class>(unnamed);
  target.set_declared_name(StringID("T"));
  auto& b = add_new_member<Package>(a);
  b.set_declared_name(StringID("B"));
  auto& user = add_new_member<Class>(b);
  user.set_declared_name(StringID("U"));
  relate(user, target, Types::Subclassification);
  ModelPrinter printer = ModelPrinter::kerml();
  EXPECT_EQ(error_of(user, printer),
            "Cannot print reference to A::(anonymous Package)::T: no path found because one of its "
            "ancestors is unnamed");
}

}  // namespace
}  // namespace norvex::sysml
