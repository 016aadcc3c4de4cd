// Models turned into graphs: SysML text built and analysed against the standard library in, the graph's
// dump out (nodes in walk order with their components, edges in creation order with their ends).

#include <gtest/gtest.h>

#include <memory_resource>
#include <new>
#include <string>
#include <vector>

#include "viz/rules.hpp"
#include "viz/tests/model_dump.hpp"

namespace norvex::sysml::viz {
namespace {

using testing::all_options;
using testing::build_model;
using testing::dump;
using testing::find_named;
using testing::transformed;

struct DumpCase {
  const char* name;
  const char* text;
  const char* expected;
};

// Every option on; node and edge indices are creation order, so the dumps also pin the order in which the
// walk takes identifiers (and with it the DOT ids). Edges into the library are made and dropped again,
// which leaves gaps in the edge indices.
const DumpCase dump_cases[] = {
    {"PackagesAndParts", "package P { part def A; part a : A; part b : A { part c; } package Q { part d; } }",
     "0 Package P\n"
     "  1 PartDefinition A\n"
     "  2 PartUsage a : A\n"
     "  3 PartUsage b : A\n"
     "    4 PartUsage c\n"
     "  5 Package Q\n"
     "    6 PartUsage d\n"
     "e1 FeatureTyping a -> A\n"
     "e3 FeatureTyping b -> A\n"},
    {"CommentsAndDocumentation",
     "package P { part a; comment C about a /* hello */ part d { doc /* d */ comment /* free */ } }",
     "0 Package P\n"
     "  1 PartUsage a\n"
     "  2 Comment C note \"hello\"\n"
     "  3 PartUsage d\n"
     "    4 Documentation note \"d\"\n"
     "    5 Comment note \"free\"\n"
     "e1 Annotation C -> a\n"
     "e3 Annotation #4 -> d\n"
     "e4 Annotation #5 -> d\n"},
    {"ConnectionsWithoutAndWithMembers",
     "package P { part def A { port p; } part a : A; part b : A; connection c connect a to b; "
     "connection d connect a to b { part m; } interface i connect a.p to b.p; }",
     "0 Package P\n"
     "  1 PartDefinition A\n"
     "    2 PortUsage p\n"
     "  3 PartUsage a : A\n"
     "  4 PartUsage b : A\n"
     "  5 ConnectionUsage d\n"
     "    6 PartUsage m\n"
     "e2 FeatureTyping a -> A\n"
     "e4 FeatureTyping b -> A\n"
     "e6 ConnectionUsage c a -> b\n"
     "e7 ConnectionUsage [a] -> [b] via d\n"
     "e9 InterfaceUsage i p -> p\n"},
    {"FlowsAndSuccessions",
     "package P { part a { out attribute x; } part b { in attribute y; } flow f from a.x to b.y; "
     "message m from a to b; action s1; action s2; first s1 then s2; succession t first s1 then s2; }",
     "0 Package P\n"
     "  1 PartUsage a\n"
     "    2 AttributeUsage x\n"
     "  3 PartUsage b\n"
     "    4 AttributeUsage y\n"
     "  5 ActionUsage s1\n"
     "  6 ActionUsage s2\n"
     "e4 FlowUsage f x -> y\n"
     "e5 FlowUsage m a -> b\n"
     "e8 SuccessionAsUsage s1 -> s2\n"
     "e9 SuccessionAsUsage t s1 -> s2\n"},
    {"TypingsSubsettingsAndShortNames",
     "package P { part def <s> S; part def T :> S { part t1 :> t2; part t2; ref part t3 subsets t2; } }",
     "0 Package P\n"
     "  1 PartDefinition S <s>\n"
     "  2 PartDefinition T :> S\n"
     "    3 PartUsage t1 :> t2\n"
     "    4 PartUsage t2\n"
     "    5 PartUsage t3 subsets t2\n"
     "e1 Subclassification T -> S\n"
     "e2 Subsetting t1 -> t2\n"
     "e4 Subsetting t3 -> t2\n"},
    {"AssociationDefinitions",
     "package P { connection def C { end part l; end part r; } interface def I { end port e1; } }",
     "0 Package P\n"
     "  1 ConnectionDefinition C\n"
     "    2 PartUsage l\n"
     "    3 PartUsage r\n"
     "  4 InterfaceDefinition I\n"
     "    5 PortUsage e1\n"
     "e0 ConnectionDefinition [l] -> [r] via C\n"},
    // The alias and the import are drawn when the package's children are collected, before any part.
    {"MetadataAliasesImportsAndDependencies",
     "package P { metadata def M; metadata def N { attribute v : ScalarValues::Integer; attribute w; } "
     "part def X; #M part x : X; part y { @N { v = 3; } } alias Z for X; private import X::*; "
     "#M dependency from x to y; }",
     "0 Package P\n"
     "  1 MetadataDefinition M\n"
     "  2 MetadataDefinition N\n"
     "    3 AttributeUsage v : ScalarValues::Integer\n"
     "    4 AttributeUsage w\n"
     "  5 PartDefinition X\n"
     "  6 PartUsage x #M : X\n"
     "  7 PartUsage y\n"
     "    8 MetadataUsage [|v|= 3]\n"
     "e0 Membership Z P -> X\n"
     "e1 NamespaceImport P -> X\n"
     "e8 FeatureTyping x -> X\n"
     "e11 Annotation #8 -> y\n"
     "e12 Dependency #M x -> y\n"},
    {"Representations", "package P { part def R { rep language \"c\" /* int x; */ } }",
     "0 Package P\n"
     "  1 PartDefinition R\n"
     "    2 TextualRepresentation rep c \"int x;\"\n"
     "e1 Annotation #2 -> R\n"},
};

class Transformations : public ::testing::TestWithParam<DumpCase> {};

TEST_P(Transformations, DumpAsExpected) {
  const auto document = build_model(GetParam().text);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(transformed(*document->root()), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Models, Transformations, ::testing::ValuesIn(dump_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace norvex::sysml::viz
