// Models turned into graphs: SysML text built and analysed against the standard library in, the graph's
// dump out (nodes in walk order with their components, edges in creation order with their ends).

#include <gtest/gtest.h>

#include <map>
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
    // A definition known by its short name alone gives that; semantic metadata marks the prefixes.
    {"SemanticAndShortNamedPrefixes",
     "package P { private import Metaobjects::SemanticMetadata; part def B; part bs : B; "
     "metadata def S :> SemanticMetadata { :>> baseType = bs meta SysML::Usage; } "
     "metadata def <sm>; #S #sm part x; #sm part y; }",
     "0 Package P\n"
     "  1 PartDefinition B\n"
     "  2 PartUsage bs : B\n"
     "  3 MetadataDefinition S :> SemanticMetadata\n"
     "    4 ReferenceUsage baseType :>> baseType = bs meta SysML::Usage\n"
     "  5 MetadataDefinition <sm>\n"
     "  6 PartUsage x #S #sm (semantic)\n"
     "  7 PartUsage y #sm\n"
     "e2 FeatureTyping bs -> B\n"
     // The semantic metadata's base type gives x an implied subsetting.
     "e8 Subsetting x -> bs\n"},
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

// The attributes of the node made for each named element.
TEST(NodeAttributeValues, FollowTheModel) {
  const auto document = build_model(
      "package P { abstract part def A { in attribute i; end part e; derived attribute d; constant attribute "
      "k; "
      "ref part r; part c; private part h; } variation part def V { variant part v1; } individual part def "
      "Ind; "
      "occurrence def O { timeslice ts; snapshot sn; } assert not constraint neg; "
      "part def Q { port p1; port p2; } part q : Q; connection con connect q.p1 to q.p2 { part inner; } }");
  ASSERT_NE(document, nullptr);
  Graph graph;
  transform_to(graph, *document->root(), all_options());
  std::map<std::string, std::string> found;
  for (Node node : graph.nodes().entities().each()) {
    if (const auto* name = graph.nodes().try_get<Identifier>(node)) {
      found[std::string(name->name.view())] =
          testing::describe_attributes(graph.nodes().get<NodeAttributes>(node));
    }
  }
  const std::map<std::string, std::string> expected{
      {"P", "Package ref owner 0x2304"},
      {"A", "PartDefinition abstract ref owner 0x2304"},
      {"i", "AttributeUsage directed in owner 0x2311"},
      {"e", "PartUsage end owner 0x2311"},
      {"d", "AttributeUsage derived owner 0x2311"},
      {"k", "AttributeUsage constant owner 0x2311"},
      {"r", "PartUsage ref owner 0x2311"},
      // Feature memberships of composite features carry the composite bit, private ones visibility 0.
      {"c", "PartUsage composite owner 0x2711"},
      {"h", "PartUsage composite owner 0x2411"},
      {"V", "PartDefinition variation ref owner 0x2304"},
      {"v1", "PartUsage owner 0x2357"},
      {"Ind", "PartDefinition ref individual owner 0x2304"},
      {"O", "OccurrenceDefinition ref owner 0x2304"},
      // The portion kind also sets the sub-kind of the owning membership: 1 timeslice, 2 snapshot.
      {"ts", "OccurrenceUsage timeslice composite owner 0x2f11"},
      {"sn", "OccurrenceUsage snapshot composite owner 0x3711"},
      {"neg", "AssertConstraintUsage negated owner 0x2304"},
      {"Q", "PartDefinition ref owner 0x2304"},
      {"p1", "PortUsage owner 0x2311"},
      {"p2", "PortUsage owner 0x2311"},
      {"q", "PartUsage owner 0x2304"},
      {"con", "ConnectionUsage owner 0x2304"},
      {"inner", "PartUsage composite owner 0x2711"},
  };
  EXPECT_EQ(found.size(), expected.size());
  for (const auto& [name, attributes] : found)
    EXPECT_EQ(attributes, expected.contains(name) ? expected.at(name) : "") << name;
}

TEST(NodeAttributeValues, AnElementWithoutOwningRelationshipHasTheFixedOwner) {
  const auto document = build_model("package P;");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(node_attributes(*document->root()).owner().value, EdgeAttributes::no_owner);
}

// The EdgeAttributes value of each edge, keyed by its metaclass and name.
TEST(EdgeAttributeValues, FollowTheModel) {
  const auto document = build_model(
      "package P { package L { part x; } public import L::**; protected import L::x; part def Q { port p1; "
      "port "
      "p2; } part q : Q; flow fp from q.p1 to q.p2; message msg from q.p1 to q.p2; part a { out attribute o; "
      "} "
      "part b { in attribute n; } flow fa from a.o to b.n; }");
  ASSERT_NE(document, nullptr);
  Graph graph;
  TransformOptions options = all_options();
  options.heritage_edges = false;
  transform_to(graph, *document->root(), options);
  std::map<std::string, std::uint16_t> found;
  for (Edge edge : graph.edges().entities().each()) {
    const auto* name = graph.edges().try_get<Identifier>(edge);
    const EdgeAttributes attributes = graph.edges().get<EdgeAttributes>(edge);
    found[fmt::format("{} {}", testing::kind_name(attributes.kind()),
                      name != nullptr ? name->name.view() : "")] = attributes.value;
  }
  const std::map<std::string, std::uint16_t> expected{
      // Public (2) and recursive.
      {"MembershipImport ", 0x2600 | static_cast<std::uint8_t>(Types::MembershipImport)},
      // Protected (1), not recursive.
      {"", 0},
      // Between two ports: the composite-or-recursive bit.
      {"FlowUsage fp", 0x2700 | static_cast<std::uint8_t>(Types::FlowUsage)},
      // A message: sub-kind 1; its ends are the features written, here chains, which are no ports.
      {"FlowUsage msg", 0x2B00 | static_cast<std::uint8_t>(Types::FlowUsage)},
      {"FlowUsage fa", 0x2300 | static_cast<std::uint8_t>(Types::FlowUsage)},
  };
  for (const auto& [key, value] : found) {
    EXPECT_TRUE(expected.contains(key)) << key << fmt::format(" {:#06x}", value);
  }
  for (const auto& [key, value] : expected)
    EXPECT_EQ(fmt::format("{:#06x}", found[key]), fmt::format("{:#06x}", value)) << key;
}

TEST(ImpliedHeritage, IsDrawnOnlyWhenAsked) {
  const auto document = build_model("package P { action def A { in x; } action a : A { in y; } }");
  ASSERT_NE(document, nullptr);
  const std::string nodes =
      "0 Package P\n"
      "  1 ActionDefinition A\n"
      "    2 ReferenceUsage x\n"
      "  3 ActionUsage a : A\n"
      "    4 ReferenceUsage y\n";
  // The parameter's redefinition of the definition's parameter is implied.
  EXPECT_EQ(transformed(*document->root()), nodes + "e2 FeatureTyping a -> A\ne4 Redefinition y -> x\n");
  TransformOptions options = all_options();
  options.implied = false;
  EXPECT_EQ(transformed(*document->root(), options), nodes + "e0 FeatureTyping a -> A\n");
  options.heritage_edges = false;
  EXPECT_EQ(transformed(*document->root(), options), nodes);
}

TEST(Transform, TwoRunsOfOneRootIntoOneGraphMakeTwoUnjoinedCopies) {
  const auto document = build_model("package P { part def A; part a : A; }");
  ASSERT_NE(document, nullptr);
  TransformOptions options = all_options();
  options.implied = false;
  Graph graph;
  transform_to(graph, *document->root(), options);
  transform_to(graph, *document->root(), options);
  graph.check_invariants();
  // The roots come last made first.
  EXPECT_EQ(dump(graph),
            "3 Package P\n"
            "  4 PartDefinition A\n"
            "  5 PartUsage a : A\n"
            "0 Package P\n"
            "  1 PartDefinition A\n"
            "  2 PartUsage a : A\n"
            "e0 FeatureTyping a -> A\n"
            "e1 FeatureTyping a -> A\n");
  const auto& ends0 = graph.edges().get<BinaryEdge>(norvex::viz::EntityTraits::combine<Edge>(0, 0));
  const auto& ends1 = graph.edges().get<BinaryEdge>(norvex::viz::EntityTraits::combine<Edge>(1, 0));
  EXPECT_EQ(norvex::viz::EntityTraits::index(ends0.source), 2u);
  EXPECT_EQ(norvex::viz::EntityTraits::index(ends1.source), 5u);
  EXPECT_EQ(norvex::viz::EntityTraits::index(ends1.target), 4u);
}

TEST(Transform, EdgesLeavingTheTransformedSubtreeAreDropped) {
  const auto document = build_model(
      "package P { part def A; package Q { part a : A; part b : A; connection c connect a to b; } }");
  ASSERT_NE(document, nullptr);
  const Element* q = find_named(*document->root(), "Q");
  const Element* a = find_named(*document->root(), "A");
  ASSERT_TRUE(q != nullptr && a != nullptr);
  EXPECT_EQ(transformed(*q),
            "0 Package Q\n"
            "  1 PartUsage a : A\n"
            "  2 PartUsage b : A\n"
            "e4 ConnectionUsage c a -> b\n");
  // Two roots transformed by separate calls into one graph are not joined either.
  Graph graph;
  transform_to(graph, *a, all_options());
  transform_to(graph, *q, all_options());
  graph.check_invariants();
  EXPECT_EQ(graph.edges().entities().alive(), 1u);
}

// The graph's printer takes the language of the root's document: KerML declarations only print in KerML,
// and a SysML model transformed next into the same graph prints in SysML again.
TEST(Transform, DeclarationsPrintInTheLanguageOfTheDocument) {
  BuildFromTextOptions options;
  options.kerml = true;
  options.index = sysml::testing::analysed_library().index;
  options.cache = sysml::testing::analysed_library().cache;
  const auto kerml = build_from_text(options, "package K { type A; type B specializes A; }");
  ASSERT_TRUE(kerml.success);
  kerml.document->set_language(StringID("kerml"));
  const auto sysml = build_model("package S { part def A; part def B specializes A; }");
  ASSERT_NE(sysml, nullptr);
  Graph graph;
  TransformOptions all = all_options();
  all.implied = false;
  transform_to(graph, *kerml.document->root(), all);
  transform_to(graph, *sysml->root(), all);
  EXPECT_EQ(dump(graph),
            "3 Package S\n"
            "  4 PartDefinition A\n"
            "  5 PartDefinition B specializes A\n"
            "0 Package K\n"
            "  1 Type A\n"
            "  2 Type B specializes A\n"
            "e0 Specialization B -> A\n"
            "e1 Subclassification B -> A\n");
}

TEST(Transform, TheRootMustBeANamespace) {
  const auto document = build_model("package P { alias Z for P; }");
  ASSERT_NE(document, nullptr);
  const auto& children = static_cast<const Namespace&>(*find_named(*document->root(), "P")).children();
  Graph graph;
  EXPECT_THROW(transform_to(graph, *children.relationships()[0], all_options()), std::invalid_argument);
}

// Each option makes the storages of its components; switched off, none is made and nothing stored.
TEST(TransformOptions, SwitchedOffComponentsAreNeitherMadeNorStored) {
  const auto document =
      build_model("package P { metadata def M; attribute def <s> S; #M attribute x : S = 1; }");
  ASSERT_NE(document, nullptr);
  struct Case {
    const char* name;
    bool TransformOptions::*option;
    bool short_names;
    bool prefixes;
    bool declarations;
  };
  const Case cases[] = {
      {"short names", &TransformOptions::short_names, true, false, false},
      {"prefixes", &TransformOptions::prefixes, false, true, false},
      {"type declarations", &TransformOptions::type_declarations, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransformOptions options;
    options.*c.option = true;
    Graph graph;
    transform_to(graph, *document->root(), options);
    const Graph& view = graph;
    const auto present = [](const auto* storage) { return storage != nullptr && !storage->empty(); };
    EXPECT_EQ(present(view.nodes().storage<ShortIdentifier>()), c.short_names);
    EXPECT_EQ(view.edges().storage<ShortIdentifier>() != nullptr, c.short_names);
    EXPECT_EQ(present(view.nodes().storage<Prefixes>()), c.prefixes);
    EXPECT_EQ(view.edges().storage<Prefixes>() != nullptr, c.prefixes);
    EXPECT_EQ(present(view.nodes().storage<TypeDecl>()), c.declarations);
    EXPECT_EQ(view.edges().storage<TypeDecl>() != nullptr, c.declarations);
    EXPECT_EQ(graph.edges().entities().alive(), 0u) << "heritage edges are off";
  }
}

// A graph that is cleared and filled again holds only what the new transformation printed.
TEST(GraphClear, EmptiesTheCommandDocument) {
  const auto document = build_model("package P { part def A; part a : A = A(); attribute v = 1 + 2; }");
  ASSERT_NE(document, nullptr);
  Graph graph;
  TransformationContext context;
  TransformOptions options = all_options();
  options.context = &context;
  transform_to(graph, *document->root(), options);
  const std::size_t first = graph.command_count();
  const std::size_t nodes = graph.nodes().entities().alive();
  ASSERT_GT(first, 0u);
  for (int round = 0; round < 4; ++round) {
    graph.clear();
    EXPECT_EQ(graph.nodes().entities().alive(), 0u);
    EXPECT_EQ(graph.command_count(), 0u);
    transform_to(graph, *document->root(), options);
    graph.check_invariants();
    EXPECT_EQ(graph.command_count(), first);
    EXPECT_EQ(graph.nodes().entities().alive(), nodes);
  }
  EXPECT_NE(dump(graph).find("a : A = A()"), std::string::npos) << dump(graph);
}

// A run that fails deep in the walk (a value that cannot be printed) leaves neither walk state nor edges
// without ends; the node whose declaration failed has none. The same context then serves the next run,
// into another graph, as a fresh one would.
TEST(TransformationContext, AFailedRunLeavesNothingBehind) {
  const char* text =
      "package P { part def A; part a : A { part b : A { part c; attribute v = 1; part d; } } "
      "connection k connect a to a.b { part m; } }";
  const auto damaged = build_model(text);
  const auto sound = build_model(text);
  ASSERT_TRUE(damaged != nullptr && sound != nullptr);
  const auto& v = find_named(*damaged->root(), "v")->cast<Feature>();
  const_cast<Relationship*>(v.feature_value_member())->remove_target(true);
  const std::string expected = transformed(*sound->root());

  TransformationContext context;
  TransformOptions options = all_options();
  options.context = &context;
  Graph failed;
  EXPECT_THROW(transform_to(failed, *damaged->root(), options), std::exception);
  EXPECT_EQ(context.parent_depth(), 0u);
  EXPECT_EQ(context.stack_depth(), 0u);
  EXPECT_TRUE(context.pending_edges().empty());
  EXPECT_TRUE(context.entity_map().empty());
  EXPECT_FALSE(failed.printer().is_bound());
  std::size_t declarations = 0;
  for (Node node : failed.nodes().entities().each()) {
    const auto* name = failed.nodes().try_get<Identifier>(node);
    if (name != nullptr && name->name.view() == "v") {
      EXPECT_FALSE(failed.nodes().all_of<TypeDecl>(node));
      ++declarations;
    }
  }
  EXPECT_EQ(declarations, 1u);
  for (Edge edge : failed.edges().entities().each()) {
    EXPECT_TRUE(failed.edges().all_of<EdgeAttributes>(edge)) << fmt::format("{}", edge);
  }

  Graph again;
  transform_to(again, *sound->root(), options);
  again.check_invariants();
  EXPECT_EQ(dump(again), expected);
}

}  // namespace
}  // namespace norvex::sysml::viz
