// The pieces of DOT labels and edge statements on hand-made values and graphs: escaping, keyword lines of
// nodes and edges, note texts, edge styles, n-ary edges with their point nodes, and what each renderer
// does with a node that has no attributes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sysml.model/metaclass.hpp"
#include "viz/dot.hpp"

namespace norvex::sysml::viz {
namespace {

std::string text(const RenderOutput& output) { return std::string(output.data(), output.size()); }

constexpr std::uint8_t kind(Types type) { return static_cast<std::uint8_t>(type); }

// Feature byte: role bits 0-1, direction 2-3, derived 4, abstract 5, variation 6, constant 7. Traits: ref 0,
// individual 1, message 2, portion 3-4, negated 6.
NodeAttributes attributes(Types type, std::uint8_t feature = 0x0C, std::uint8_t traits = 0x18,
                          std::uint16_t owner = EdgeAttributes::no_owner) {
  NodeAttributes value{kind(type), {}, feature, traits};
  value.set_owner(EdgeAttributes{owner});
  return value;
}

EdgeAttributes edge(Types type, std::uint8_t visibility = 3, bool composite = false,
                    std::uint8_t subkind = 0) {
  return EdgeAttributes::make(kind(type), visibility, composite, subkind);
}

TEST(Labels, Escaping) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"plain text", "plain text"},
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
      {"\b\t\n\v\f\r", "\\b\\t\\n\\v\\f\\r"},
      {std::string_view("\x00\x01\x07", 3), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\x0Ey\x1F\x7Fz", "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    RenderOutput output;
    write_escaped(output, c.in);
    EXPECT_EQ(text(output), c.out) << c.in;
  }
}

TEST(Labels, NodeKeywordLines) {
  const StringID safety("Safety"), spaced("Safe ty");
  const Prefixes metadata{{safety, spaced}, false};
  const Prefixes no_names{};
  const std::uint16_t stakeholder =
      EdgeAttributes::make(kind(Types::StakeholderMembership), 3, false, 0).value;
  const struct {
    const char* name;
    NodeAttributes attributes;
    const Prefixes* prefixes;
    std::string_view expected;  // empty: no line at all
  } cases[] = {
      {"part def", attributes(Types::PartDefinition, 0x00), nullptr, "«part def»"},
      {"abstract feature has no line", attributes(Types::Feature, 0x2C), nullptr, ""},
      {"empty prefix list", attributes(Types::Feature), &no_names, ""},
      {"metadata only", attributes(Types::Package, 0), &metadata, "«#Safety #'Safe ty'»"},
      {"metadata, abstract, keyword", attributes(Types::PartDefinition, 0x20), &metadata,
       "«#Safety #'Safe ty' abstract part def»"},
      {"in attribute", attributes(Types::AttributeUsage, 0x00), nullptr, "«in attribute»"},
      {"end only", attributes(Types::PartUsage, 0x01 | 0x08 | 0x10, 0x19), nullptr, "«end part»"},
      {"out derived constant ref", attributes(Types::AttributeUsage, 0x08 | 0x10 | 0x80, 0x19), nullptr,
       "«out derived constant ref attribute»"},
      {"ref usage shows ref once", attributes(Types::ReferenceUsage, 0x0C, 0x19), nullptr, "«ref»"},
      {"variation wins over abstract", attributes(Types::PartDefinition, 0x60), nullptr,
       "«variation part def»"},
      {"individual occurrence", attributes(Types::PartUsage, 0x0C, 0x1A), nullptr, "«individual part»"},
      {"individual on a non-occurrence", attributes(Types::AttributeUsage, 0x0C, 0x1A), nullptr,
       "«attribute»"},
      {"timeslice", attributes(Types::PartUsage, 0x0C, 0x00), nullptr, "«timeslice»"},
      {"snapshot", attributes(Types::PartUsage, 0x0C, 0x08), nullptr, "«snapshot»"},
      {"message", attributes(Types::FlowUsage, 0x0C, 0x1C), nullptr, "«message»"},
      {"stakeholder", attributes(Types::PartUsage, 0x0C, 0x18, stakeholder), nullptr, "«stakeholder»"},
      {"negated assert", attributes(Types::AssertConstraintUsage, 0x0C, 0x58), nullptr,
       "«assert not constraint»"},
      {"negated satisfy", attributes(Types::SatisfyRequirementUsage, 0x0C, 0x58), nullptr,
       "«not satisfy requirement»"},
      {"succession flow", attributes(Types::SuccessionFlow), nullptr, "«succession flow»"},
      {"KerML kinds by name", attributes(Types::Classifier, 0), nullptr, "«Classifier»"},
      {"case usage by name", attributes(Types::CaseUsage), nullptr, "«CaseUsage»"},
      {"unknown kind", NodeAttributes{200, {0x01, 0x23}, 0x0C, 0x18}, nullptr, "«unknown»"},
  };
  for (const auto& c : cases) {
    RenderOutput output;
    const bool written = write_keyword_line(output, c.attributes, c.prefixes);
    EXPECT_EQ(text(output), c.expected) << c.name;
    EXPECT_EQ(written, !c.expected.empty()) << c.name;
  }
}

TEST(Labels, EdgeKeywordLines) {
  const StringID trace("Trace");
  const Prefixes metadata{{trace}, false};
  const struct {
    const char* name;
    EdgeAttributes value;
    const Prefixes* prefixes;
    std::string_view expected;
  } cases[] = {
      {"recursive private import", edge(Types::NamespaceImport, 0, true), nullptr, ",«private import»**"},
      {"namespace import", edge(Types::NamespaceImport), nullptr, ",«import»*"},
      {"membership import", edge(Types::MembershipImport, 2), nullptr, ",«public import»"},
      {"namespace expose", edge(Types::NamespaceExpose), nullptr, ",«expose»*"},
      {"binding", edge(Types::BindingConnectorAsUsage), nullptr, ",="},
      {"binding with visibility", edge(Types::BindingConnectorAsUsage, 1), nullptr, ",«protected» ="},
      {"else with metadata and visibility", edge(Types::IfActionUsage, 0, false, 1), &metadata,
       ",«#Trace private» else"},
      {"then has no keyword", edge(Types::IfActionUsage), nullptr, ""},
      {"flow and message", edge(Types::FlowUsage, 3, false, 1), nullptr, ",«message»"},
      {"assume", edge(Types::RequirementConstraintMembership), nullptr, ",«assume»"},
      {"require with metadata", edge(Types::RequirementConstraintMembership, 3, false, 1), &metadata,
       ",«#Trace require»"},
      {"visibility only", edge(Types::Dependency, 0), nullptr, ",«private»"},
      {"metadata and visibility only", edge(Types::Dependency, 2), &metadata, ",«#Trace public»"},
      {"nothing", edge(Types::FeatureTyping), nullptr, ""},
  };
  for (const auto& c : cases) {
    RenderOutput output;
    const bool written = write_edge_keyword_line(output, c.value, c.prefixes, ",");
    EXPECT_EQ(text(output), c.expected) << c.name;
    EXPECT_EQ(written, !c.expected.empty()) << c.name;
  }
}

TEST(Labels, Notes) {
  const struct {
    NoteParts parts;
    std::string_view expected;
  } cases[] = {
      {{" ", "locale", "en", "<br/><br/>", "one\ntwo"},
       " locale &quot;en&quot;<br/><br/>one<br align=\"left\"/>two<br align=\"left\"/>"},
      {{" ", "locale", "", "<br/><br/>", "a<b"}, "<br/><br/>a&lt;b<br align=\"left\"/>"},
      {{"<br/>", "locale", "", "<br/><br/>", ""}, "<br/><br/>"},
      {{"<br/>", "locale", "", "<br/><br/>", "x\n"}, "<br/><br/>x<br align=\"left\"/><br align=\"left\"/>"},
  };
  for (const auto& c : cases) {
    RenderOutput output;
    write_note(output, c.parts);
    EXPECT_EQ(text(output), c.expected) << c.parts.body;
  }
}

TEST(EdgeStatements, StylesByKind) {
  const struct {
    EdgeAttributes value;
    std::string_view expected;
  } cases[] = {
      {edge(Types::FeatureTyping), "arrowhead=onormaldot"},
      {edge(Types::FeatureMembership, 3, true), "dir=back,arrowtail=diamond"},
      {edge(Types::FeatureMembership), "dir=back,arrowtail=odiamond"},
      {edge(Types::FeatureMembership, 3, false, 1), "dir=back,arrowtail=curve"},
      {edge(Types::OwningMembership), "dir=back,arrowtail=dot"},
      {edge(Types::Membership), "dir=back,arrowtail=odot,constraint=false"},
      {edge(Types::NamespaceImport), "arrowhead=vee,style=dashed,constraint=false"},
      {edge(Types::Dependency), "arrowhead=vee,style=dashed"},
      {EdgeAttributes{static_cast<std::uint16_t>(kind(Types::Dependency) | 0x0300)}, "dir=none,style=dashed"},
      {EdgeAttributes{EdgeAttributes::annotation_link}, "dir=none,style=dashed"},
      {edge(Types::Redefinition), "arrowhead=onormaltee"},
      {edge(Types::ReferenceSubsetting), "arrowhead=onormaldotdot"},
      {edge(Types::Subsetting), "arrowhead=onormal"},
      {edge(Types::FlowUsage), "arrowhead=normal"},
      {edge(Types::FlowUsage, 3, false, 1), "arrowhead=vee,fillcolor=none"},
      {edge(Types::SuccessionFlowUsage), "arrowhead=normal,style=dashed"},
      {edge(Types::ConnectionUsage), "arrowhead=vee"},
      {EdgeAttributes{static_cast<std::uint16_t>(kind(Types::ConnectionUsage))}, "dir=none"},
      {EdgeAttributes{0x20C8}, "arrowhead=vee,constraint=false"},
      {edge(Types::Expose), "arrowhead=vee,style=dashed,constraint=false"},
  };
  for (const auto& c : cases) {
    Graph graph;
    RenderOutput output;
    pprinter::Printer printer;
    RenderContext context(graph, output, printer);
    write_edge_attributes(context, c.value, std::nullopt);
    EXPECT_EQ(text(output), c.expected) << type_name(static_cast<Types>(c.value.kind()));
  }
}

// A graph by hand: nodes with attributes, a hierarchy, edges of either kind.
struct HandGraph {
  Graph graph;

  Node node(Types type, std::string_view name, std::optional<Node> parent = std::nullopt,
            std::uint16_t owner = EdgeAttributes::make(kind(Types::OwningMembership), 3, false, 0).value) {
    const Node id = graph.nodes().create();
    graph.nodes().emplace<Identifier>(id, StringID(name));
    graph.nodes().emplace<NodeAttributes>(
        id, attributes(type, is_kind(kind(type), Types::Feature) ? 0x0C : 0, 0x18, owner));
    if (parent) graph.node(*parent).add_child(id);
    return id;
  }
  Edge nary(EdgeAttributes value, std::vector<Node> sources, std::vector<Node> targets,
            std::optional<Node> link = std::nullopt) {
    const Edge id = graph.edges().create();
    graph.edges().emplace<EdgeAttributes>(id, value);
    NaryEdge ends;
    ends.sources.assign(sources.begin(), sources.end());
    ends.targets.assign(targets.begin(), targets.end());
    ends.node = link;
    graph.edges().emplace<NaryEdge>(id, std::move(ends));
    return id;
  }
};

TEST(EdgeStatements, PointNodes) {
  const struct {
    const char* name;
    EdgeAttributes value;
    bool named;
    bool link;
    std::string_view expected;
  } cases[] = {
      {"three ends", edge(Types::ConnectionUsage), true, false,
       "  e0 [shape=point,xlabel=<c>];\n"
       "  0->e0 [headclip=false,dir=none];\n"
       "  e0->1 [tailclip=false,arrowhead=vee];\n"
       "  e0->2 [tailclip=false,arrowhead=vee];\n"},
      {"flow between ports", edge(Types::FlowUsage, 3, true, 0), true, false,
       "  e0 [shape=point,style=invis];\n"
       "  0->e0 [headclip=false,dir=none];\n"
       "  e0->1 [tailclip=false,dir=both,arrowhead=normal,arrowtail=inv,taillabel=<«flow»<br/>c>];\n"
       "  e0->2 [tailclip=false,arrowhead=normal];\n"},
      {"message between ports", edge(Types::FlowUsage, 3, true, 1), false, false,
       "  e0 [shape=point,style=invis];\n"
       "  0->e0 [headclip=false,dir=none];\n"
       "  e0->1 [tailclip=false,dir=both,arrowhead=vee,fillcolor=none,arrowtail=crow,fillcolor=none,"
       "taillabel=<«message»>];\n"
       "  e0->2 [tailclip=false,arrowhead=vee,fillcolor=none];\n"},
      {"joined to its own node", edge(Types::ConnectionUsage), true, true,
       "  e0 [shape=point];\n"
       "  0->e0 [headclip=false,dir=none];\n"
       "  e0->1 [tailclip=false,arrowhead=vee];\n"
       "  e0->2 [tailclip=false,arrowhead=vee];\n"
       "  3->e0 [dir=none,style=dotted,headclip=false];\n"},
  };
  for (const auto& c : cases) {
    HandGraph hand;
    const Node a = hand.node(Types::PartUsage, "a");
    const Node b = hand.node(Types::PartUsage, "b");
    const Node d = hand.node(Types::PartUsage, "d");
    const Node own = hand.node(Types::ConnectionUsage, "c");
    const Edge e = hand.nary(c.value, {a}, {b, d}, c.link ? std::optional<Node>(own) : std::nullopt);
    if (c.named) hand.graph.edges().emplace<Identifier>(e, StringID("c"));
    RenderOutput output;
    pprinter::Printer printer;
    RenderContext context(hand.graph, output, printer);
    render_edge(context, e, 0, 1);
    EXPECT_EQ(text(output), c.expected) << c.name;
  }
}

// A package holding a part without attributes, which holds a part: the flat diagram still draws the
// grandchild, the nested one leaves the whole subtree out.
TEST(Renderers, ANodeWithoutAttributes) {
  HandGraph hand;
  const Node package = hand.node(Types::Package, "P");
  const Node hidden = hand.graph.nodes().create();
  hand.graph.node(package).add_child(hidden);
  hand.node(Types::PartUsage, "c", hidden);
  EXPECT_EQ(InterconnectionRenderer().render(hand.graph),
            "digraph G {\n"
            "  0 [label=<P>,shape=tab];\n"
            "  2 [label=<«part»<br/>c>,shape=box,style=rounded];\n"
            "  1->2 [ltail=1,dir=back,arrowtail=dot];\n"
            "}");
  NestedRenderer nested(1);
  EXPECT_EQ(nested.render(hand.graph),
            "digraph G {\n"
            "    compound=true;\n"
            "    subgraph 0 {\n"
            "      shape=tab;cluster=true;compound=true;ranksep=0;label=\"\";\n"
            "      0 [shape=plain,label=<P>];\n"
            "    }\n"
            "}");
  EXPECT_EQ(nested.indent, 1);
  EXPECT_TRUE(nested.stack.empty());
}

TEST(Renderers, BodiesAndReuse) {
  HandGraph hand;
  const Node package = hand.node(Types::Package, "P");
  hand.node(Types::PartUsage, "a", package);
  InterconnectionRenderer flat;
  const std::string body = flat.render_body(hand.graph);
  EXPECT_EQ(body,
            "  0 [label=<P>,shape=tab];\n"
            "  1 [label=<«part»<br/>a>,shape=box,style=rounded];\n"
            "  0->1 [ltail=0,dir=back,arrowtail=dot];\n");
  EXPECT_EQ(flat.render(hand.graph), "digraph G {\n" + body + "}");
  EXPECT_EQ(InterconnectionRenderer().render_body(Graph()), "");
  NestedRenderer nested;
  const std::string nested_body = nested.render_body(hand.graph);
  EXPECT_EQ(nested.render(hand.graph), "digraph G {\n  compound=true;\n" + nested_body + "}");
  EXPECT_EQ(nested.render_body(hand.graph), nested_body);
}

}  // namespace
}  // namespace norvex::sysml::viz
