// The attributes that every element's writer writes (owner attributes, "aliasIds", the owned lists) under
// the options and both name sets, enumeration texts, the list writers and their collecting visitors (empty
// lists, implied relationships, ends, directions, referenced features, operands, included use cases,
// texts, kept type sets), the scratch lists after a failed write, and the dispatch of an element of an
// abstract metaclass.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <set>
#include <stdexcept>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/types/usage_views.hpp"
#include "sysml.model/walks/filters.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"
#include "sysml.serde/accepter.hpp"
#include "sysml.serde/collect_related.hpp"
#include "sysml.serde/generated/attribute_keys.hpp"
#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/list_writers.hpp"
#include "sysml.serde/tests/recording_writer.hpp"
#include "sysml.serde/tests/writer_test_fixture.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::serde {
namespace {

using Lines = std::vector<std::string>;
using sysml::testing::build_document;
using sysml::testing::find;

struct Reports {
  Lines lines;
  void operator()(const MessageContext&, fmt::string_view format, fmt::format_args args) {
    lines.push_back(fmt::vformat(format, args));
  }
};

using Step = std::function<void(Accepter&, const Element&)>;

using namespace testing::option_sets;

// The calls made for the root element between its begin and the begin of its first owned element.
Lines root_calls(const Lines& calls) {
  Lines out;
  for (std::size_t i = 2; i < calls.size(); ++i) {
    if (calls[i].starts_with("begin ") || calls[i].starts_with("end ")) break;
    out.push_back(calls[i]);
  }
  return out;
}

// Only the list calls ("key: [...]").
Lines lists(const Lines& calls) {
  Lines out;
  for (const auto& call : calls)
    if (call.find(": [") != std::string::npos) out.push_back(call);
  return out;
}

class ElementWritersTest : public testing::WriterTest {
 protected:
  // The root's calls of a run with the element dispatch, which must report nothing.
  Lines written(const Element& root, const SerializationOptions& options) {
    RecordingWriter writer;
    Reports reports;
    EXPECT_TRUE(serializer.accept(root, writer, options, reports));
    EXPECT_EQ(reports.lines, Lines{});
    return root_calls(writer.calls);
  }

  // The root's calls of a run whose only step for the root is `step`, followed by the reports.
  Lines stepped(const Element& root, const SerializationOptions& options, const Step& step) {
    RecordingWriter writer;
    Reports reports;
    Accepter accepter(serializer.context(), writer, options, reports);
    struct User {
      const Element* root;
      const Step* step;
    } user{&root, &step};
    (void)accepter.serialize(root,
                             Accepter::AttributeStep{[](void* data, Accepter& a, const Element& element) {
                                                       auto& u = *static_cast<User*>(data);
                                                       if (&element == u.root) (*u.step)(a, element);
                                                     },
                                                     &user});
    EXPECT_TRUE(serializer.context().element_list.empty());
    EXPECT_TRUE(serializer.context().text_list.empty());
    Lines out = root_calls(writer.calls);
    for (const auto& report : reports.lines) out.push_back("report " + report);
    return out;
  }
};

struct Case {
  std::string_view element;
  SerializationOptions options;
  Lines expected;
};

TEST_F(ElementWritersTest, OwnerAttributesFollowTheOptions) {
  SysMLDocument& doc = build("package P { part def A; } library package L { part def B; }");
  const auto owners = [](const Lines& calls) {
    static const std::set<std::string_view> keys{"isLibraryElement",   "owner",
                                                 "owningMembership",   "owningNamespace",
                                                 "owningRelationship", "is_library_element",
                                                 "owning_membership",  "owning_namespace",
                                                 "owning_relationship"};
    Lines out;
    for (const auto& call : calls)
      if (keys.contains(call.substr(0, call.find(": ")))) out.push_back(call);
    return out;
  };
  const Case cases[] = {
      {"", defaults, {}},
      {"", optional, {"owningRelationship: null"}},
      {"",
       derived_optional,
       {"isLibraryElement: false", "owner: null", "owningMembership: null", "owningNamespace: null",
        "owningRelationship: null"}},
      {"P::A", defaults, {"owningRelationship: ref OwningMembership"}},
      {"P::A",
       derived,
       {"isLibraryElement: false", "owner: ref Package P", "owningMembership: ref OwningMembership",
        "owningNamespace: ref Package P", "owningRelationship: ref OwningMembership"}},
      {"P::A",
       derived.with_options(false),
       {"is_library_element: false", "owner: ref Package P", "owning_membership: ref OwningMembership",
        "owning_namespace: ref Package P", "owning_relationship: ref OwningMembership"}},
      {"L",
       derived,
       {"isLibraryElement: true", "owner: ref Namespace", "owningMembership: ref OwningMembership",
        "owningNamespace: ref Namespace", "owningRelationship: ref OwningMembership"}},
      {"L::B",
       derived,
       {"isLibraryElement: true", "owner: ref LibraryPackage L", "owningMembership: ref OwningMembership",
        "owningNamespace: ref LibraryPackage L", "owningRelationship: ref OwningMembership"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    const Element& root = c.element.empty() ? *doc.root() : at(doc, c.element);
    EXPECT_EQ(owners(written(root, c.options)), c.expected);
  }
}

TEST_F(ElementWritersTest, ElementListsFollowTheOptionsAndNameSets) {
  SysMLDocument& doc = build("package P { part def A; }");
  const Case cases[] = {
      {"P", defaults, {"ownedRelationship: [owned OwningMembership]"}},
      {"P", optional, {"aliasIds: []", "ownedRelationship: [owned OwningMembership]"}},
      {"P",
       internal.with_options({}, {}, {}, {}, true),
       {"alias_ids: []", "owned_relationships: [owned OwningMembership]"}},
      {"P", derived, {"ownedElement: [PartDefinition A]", "ownedRelationship: [owned OwningMembership]"}},
      {"P",
       derived_optional,
       {"aliasIds: []", "documentation: []", "ownedAnnotation: []", "ownedElement: [PartDefinition A]",
        "ownedRelationship: [owned OwningMembership]", "textualRepresentation: []"}},
      {"P::A", defaults, {}},
      {"P::A", optional, {"aliasIds: []", "ownedRelationship: []"}},
  };
  // Only the lists of the element step; the package's own lists follow them.
  static const std::set<std::string_view> element_lists{
      "aliasIds",          "documentation",         "ownedAnnotation", "ownedElement",
      "ownedRelationship", "textualRepresentation", "alias_ids",       "owned_relationships"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    Lines step;
    for (const auto& call : lists(written(at(doc, c.element), c.options)))
      if (element_lists.contains(call.substr(0, call.find(": ")))) step.push_back(call);
    EXPECT_EQ(step, c.expected);
  }
}

TEST_F(ElementWritersTest, EnumerationTextsUnderBothNameSets) {
  SysMLDocument& doc =
      build("part def P { in attribute a; inout attribute b; out attribute c; attribute d; }");
  const auto direction = [](Accepter& a, const Element& element) {
    a.write_enum_attribute(element, keys::Feature::direction, element.cast<Feature>().direction());
  };
  const auto portion = [](std::optional<PortionKind> kind) {
    return [kind](Accepter& a, const Element& element) {
      a.write_enum_attribute(element, keys::OccurrenceUsage::portion_kind, kind);
    };
  };
  const struct {
    std::string_view element;
    SerializationOptions options;
    Step step;
    Lines expected;
  } cases[] = {
      {"P::a", defaults, direction, {"direction: \"in\""}},
      {"P::b", internal, direction, {"direction: \"inout\""}},
      {"P::c", defaults, direction, {"direction: \"out\""}},
      {"P::d", defaults, direction, {}},
      {"P::d", optional, direction, {"direction: null"}},
      {"P::a", defaults, portion(PortionKind::snapshot), {"portionKind: \"snapshot\""}},
      {"P::a", internal, portion(PortionKind::timeslice), {"portion_kind: \"timeslice\""}},
      {"P::a", defaults, portion(static_cast<PortionKind>(7)), {"portionKind: \"unknown\""}},
      {"P::a", internal.with_options({}, {}, {}, {}, true), portion(std::nullopt), {"portion_kind: null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    const Step step = [&](Accepter& a, const Element& element) {
      c.step(a, element);
      a.flush_attributes();
    };
    Lines calls = stepped(at(doc, c.element), c.options, step);
    // The batch: its size, the identifier, the names; then the enumeration.
    Lines values;
    for (const auto& call : calls)
      if (call.starts_with("direction") || call.starts_with("portion")) values.push_back(call);
    EXPECT_EQ(values, c.expected);
  }
}

// A list step for the root: each writes one list attribute through the list writers.
Step related_members = [](Accepter& a, const Element& e) {
  const auto& ns = e.cast<Namespace>();
  a.write_related_list<Accepter::Related>(e, keys::Namespace::member,
                                          Visitable<Membership, Element>{ns.member()});
  a.write_related_list<Accepter::Relationships>(e, keys::Namespace::membership,
                                                Visitable<Membership, Element>{ns.membership()});
  a.write_related_list<Accepter::Related>(e, keys::Namespace::owned_member,
                                          Visitable<OwningMembership, Element>{ns.owned_member()});
  a.write_related_list<Accepter::Relationships>(e, keys::Namespace::owned_membership,
                                                Visitable<Membership, Element>{ns.owned_membership()});
};
Step owned_subclassifications = [](Accepter& a, const Element& e) {
  a.write_related_list<Accepter::Relationships>(
      e, keys::Classifier::owned_subclassification,
      Visitable<Subclassification, Classifier>{MemberRangeRef{&e, member_selector(MemberGroup::heritage)}});
};
Step suppliers = [](Accepter& a, const Element& e) {
  a.write_element_range(e, keys::Dependency::supplier, e.cast<Dependency>().suppliers());
};
Step dependency_ends = [](Accepter& a, const Element& e) {
  const auto& d = e.cast<Dependency>();
  a.write_element_range(e, keys::Relationship::related_element, d.clients().elements(),
                        d.suppliers().elements());
};
Step connector_ends = [](Accepter& a, const Element& e) {
  using Referenced = PredicateJoin<filters::IsEnd, filters::ReferencedFeature>;
  a.write_related_list<Accepter::Related>(
      e, keys::Connector::related_feature,
      Visitable<FeatureMembership, Feature, Referenced, projections::ReferencedFeature>{
          member_ranges::related_feature(e)});
  a.write_related_list<Accepter::Related>(
      e, keys::Relationship::target,
      Visitable<FeatureMembership, Feature, Referenced, projections::ReferencedFeature>{
          member_ranges::target_feature(e)});
};
Step directions = [](Accepter& a, const Element& e) {
  const auto& type = e.cast<Type>();
  for (const auto& [key, range] :
       {std::pair{&keys::Type::input, type.input()}, {&keys::Type::output, type.output()}})
    a.write_related_list<Accepter::Related>(
        e, *key,
        Visitable<FeatureMembership, Feature, filters::WithDirection>{range.range, {range.direction}});
};
Step association_ends = [](Accepter& a, const Element& e) {
  a.write_related_list<Accepter::Related>(
      e, keys::Relationship::target,
      Visitable<FeatureMembership, Feature, filters::IsEnd>{member_ranges::target(e)});
  a.write_related_list<Accepter::Related>(
      e, keys::Association::target_type,
      Visitable<FeatureMembership, Feature, filters::IsEnd, projections::FeatureTypes>{
          member_ranges::target_type(e)});
};
// The operands and the in-arguments of the root's value expression, written for the expression.
Step operands = [](Accepter& a, const Element& e) {
  const Element* expression = e.cast<Feature>().feature_value_expression();
  ASSERT_NE(expression, nullptr);
  a.write_related_list<Accepter::Related>(
      *expression, keys::InvocationExpression::operand,
      Visitable<ParameterMembership, Feature, filters::Operand, projections::ArgumentExpression>{
          member_ranges::operand(*expression)});
  using Arguments = PredicateJoin<filters::WithDirection, filters::Argument>;
  a.write_related_list<Accepter::Related>(
      *expression, keys::InvocationExpression::operand,
      Visitable<FeatureMembership, Feature, Arguments, projections::ArgumentExpression>{
          MemberRangeRef{expression, member_selector(MemberGroup::owned_c)},
          Arguments{{filters::WithDirection{FeatureDirectionKind::in}, {}}}});
};
Step constraints = [](Accepter& a, const Element& e) {
  using Membership = RequirementConstraintMembership;
  a.write_related_list<Accepter::Related>(e, keys::RequirementDefinition::assumed_constraint,
                                          Visitable<Membership, ConstraintUsage, filters::ConstraintKind<0>>{
                                              MemberRangeRef{&e, member_selector(MemberGroup::owned_c)}});
  a.write_related_list<Accepter::Related>(e, keys::RequirementDefinition::required_constraint,
                                          Visitable<Membership, ConstraintUsage, filters::ConstraintKind<1>>{
                                              MemberRangeRef{&e, member_selector(MemberGroup::owned_c)}});
};
Step included_use_cases = [](Accepter& a, const Element& e) {
  a.write_related_list<Accepter::Related>(
      e, keys::UseCaseDefinition::included_use_case,
      Visitable<FeatureMembership, IncludeUseCaseUsage, filters::IncludedUseCase,
                projections::IncludedUseCase>{included_use_case_view(e).range()});
};
Step texts = [](Accepter& a, const Element& e) {
  a.write_text_list(e, keys::RequirementDefinition::text, member_ranges::text(e));
};
Step owned_elements = [](Accepter& a, const Element& e) {
  a.write_related_list<Accepter::Related>(
      e, keys::Element::owned_element,
      Visitable<Relationship, Element, always_true_t, projections::OwnedElements>{e.owned_relationships()});
};

Step owned_related_elements = [](Accepter& a, const Element& e) {
  a.write_owned_related_elements(e, keys::Relationship::owned_related_element);
};
// The owned related elements of the element's first owned relationship.
Step owned_related_elements_of_first = [](Accepter& a, const Element& e) {
  std::optional<const Element*> first;
  Visitable<Relationship, Element>{e.owned_relationships()}.visit([&](const auto& row) {
    first = row.relationship;
    return VisitAction::Stop;
  });
  ASSERT_TRUE(first);
  owned_related_elements(a, **first);
};
Step viewpoint_stakeholders = [](Accepter& a, const Element& e) {
  a.write_related_list<Accepter::Related>(
      e, keys::ViewpointUsage::viewpoint_stakeholder,
      Visitable<FramedConcernMembership, ConcernUsage, always_true_t, projections::Stakeholders>{
          member_ranges::framed_concern(e)});
};

struct ListCase {
  std::string_view name;
  std::string_view text;
  std::string_view element;
  SerializationOptions options;
  Step* step;
  Lines expected;
};

TEST_F(ElementWritersTest, ListWritersCollectWhatTheirVisitorsPass) {
  const ListCase cases[] = {
      {"namespace without members", "package E;", "E", derived, &related_members, {}},
      {"namespace without members, optional",
       "package E;",
       "E",
       derived_optional,
       &related_members,
       {"member: []", "membership: []", "ownedMember: []", "ownedMembership: []"}},
      {"implied subclassification left out", "part def A;", "A", defaults, &owned_subclassifications, {}},
      {"implied subclassification listed",
       "part def A;",
       "A",
       implied,
       &owned_subclassifications,
       {"ownedSubclassification: [Subclassification]"}},
      {"sources then targets",
       "part def A; part def B; part def C; dependency d from A, B to C;",
       "d",
       defaults,
       &dependency_ends,
       {"relatedElement: [PartDefinition A, PartDefinition B, PartDefinition C]"}},
      {"connector ends through their referenced features",
       "part def X { part a; part b; part c; connection k connect (a, b, c); }",
       "X::k",
       defaults,
       &connector_ends,
       {"relatedFeature: [PartUsage a, PartUsage b, PartUsage c]", "target: [PartUsage b, PartUsage c]"}},
      {"inputs and outputs",
       "part def P { in attribute a; inout attribute b; out attribute c; attribute d; }",
       "P",
       defaults,
       &directions,
       {"input: [AttributeUsage a, AttributeUsage b]", "output: [AttributeUsage b, AttributeUsage c]"}},
      {"association ends and their types",
       "part def A; part def B; part def C; connection def K { end part a : A; end part b : B; end part c : "
       "C; }",
       "K",
       defaults,
       &association_ends,
       // Every type of each end's walk: its typing, then the types of the library features it subsets.
       {"target: [PartUsage b, PartUsage c]",
        "targetType: [PartDefinition B, PartDefinition Part, ItemDefinition Item, Structure Object, Class "
        "Occurrence, Classifier Anything, PartDefinition C, PartDefinition Part, ItemDefinition Item, "
        "Structure "
        "Object, Class Occurrence, Classifier Anything]"}},
      {"one association end",
       "part def A; connection def K { end part a : A; }",
       "K",
       defaults,
       &association_ends,
       {}},
      {"operands are values of plain parameters, the same as the in-arguments",
       "attribute x = 1 + 2;",
       "x",
       defaults,
       &operands,
       {"operand: [LiteralInteger, LiteralInteger]", "operand: [LiteralInteger, LiteralInteger]"}},
      {"assumed and required constraints",
       "requirement def R { assume constraint a1; require constraint r1; assume constraint a2; }",
       "R",
       defaults,
       &constraints,
       {"assumedConstraint: [ConstraintUsage a1, ConstraintUsage a2]",
        "requiredConstraint: [ConstraintUsage r1]"}},
      {"included use cases",
       "use case u; part p; use case def U { include use case inc; include u; include p; }",
       "U",
       defaults,
       &included_use_cases,
       {"includedUseCase: [IncludeUseCaseUsage inc, UseCaseUsage u]"}},
      {"texts in order",
       "requirement def R { doc /* first */ doc /* second */ }",
       "R",
       defaults,
       &texts,
       {"text: [first, second]"}},
      {"no documentation, no text", "requirement def R;", "R", derived_optional, &texts, {"text: []"}},
      {"owned related elements",
       "package P { part def A; }",
       "P",
       defaults,
       &owned_related_elements_of_first,
       {"ownedRelatedElement: [owned PartDefinition A]"}},
      {"stakeholders of the framed concerns, concern after concern",
       "part def S; concern c1 { subject; stakeholder s1 : S; stakeholder s2 : S; } "
       "concern c2 { subject; stakeholder s3 : S; } viewpoint def V { frame c1; frame c2; }",
       "V",
       defaults,
       &viewpoint_stakeholders,
       {"viewpointStakeholder: [PartUsage s1, PartUsage s2, PartUsage s3]"}},
      {"owned elements without annotations",
       "package P { comment c about P /* x */ part def A { @M; } metadata def M; }",
       "P",
       defaults,
       &owned_elements,
       {"ownedElement: [Comment c, PartDefinition A, MetadataDefinition M]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SysMLDocument& doc = build(c.text);
    EXPECT_EQ(lists(stepped(at(doc, c.element), c.options, *c.step)), c.expected);
  }
}

TEST_F(ElementWritersTest, RequiredEmptyListsAreReportedOnce) {
  SysMLDocument& doc = build("part def A; part def B; dependency d from A to B;");
  auto& dependency = const_cast<Element&>(at(doc, "d")).cast<Dependency>();
  ASSERT_TRUE(dependency.suppliers().remove_at(0));
  EXPECT_EQ(stepped(dependency, defaults, suppliers),
            (Lines{"report Attribute 'Dependency::supplier' cannot be null or empty"}));
  // Under Diagnose the report silences the run; under Ignore the empty list is written with include_optional.
  EXPECT_EQ(stepped(dependency, optional, suppliers),
            (Lines{"report Attribute 'Dependency::supplier' cannot be null or empty"}));
  SerializationOptions ignore = optional;
  ignore.fail_action = FailAction::Ignore;
  EXPECT_EQ(stepped(dependency, ignore, suppliers),
            (Lines{"supplier: []", "report Attribute 'Dependency::supplier' cannot be null or empty"}));
  EXPECT_EQ(stepped(dependency, internal, suppliers),
            (Lines{"report Attribute 'Dependency::suppliers' cannot be null or empty"}));
}

// A writer whose first reference list throws, as a full disk would.
class ThrowingWriter : public RecordingWriter {
 public:
  bool thrown = false;
  void write_reference_list(std::string_view key, std::span<const Element* const> elements,
                            SerializerContext& context) override {
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("no room");
    }
    RecordingWriter::write_reference_list(key, elements, context);
  }
};

TEST_F(ElementWritersTest, ScratchListsAreEmptyAfterAWriteThatThrew) {
  SysMLDocument& doc = build("package P { part def A; part def B; }");
  const Element& p = at(doc, "P");
  ThrowingWriter writer;
  Accepter accepter(serializer.context(), writer, defaults.with_options({}, true));
  EXPECT_THROW((void)accepter.serialize(p, Accepter::AttributeStep{[](void*, Accepter& a, const Element& e) {
                                                                     related_members(a, e);
                                                                   },
                                                                   nullptr}),
               std::runtime_error);
  EXPECT_TRUE(serializer.context().element_list.empty());
  // The next run's first list holds only its own elements.
  EXPECT_EQ(lists(stepped(p, derived, related_members)),
            (Lines{"member: [PartDefinition A, PartDefinition B]",
                   "membership: [OwningMembership, OwningMembership]",
                   "ownedMember: [PartDefinition A, PartDefinition B]",
                   "ownedMembership: [OwningMembership, OwningMembership]"}));

  // Under Fail a report ends the run; the next run starts from empty lists too.
  auto& dependency =
      const_cast<Element&>(*find(build("part def A; part def B; dependency d from A to B;"), "d"))
          .cast<Dependency>();
  ASSERT_TRUE(dependency.suppliers().remove_at(0));
  RecordingWriter recording;
  Reports reports;
  SerializationOptions fail = defaults;
  fail.fail_action = FailAction::Fail;
  Accepter failing(serializer.context(), recording, fail, reports);
  EXPECT_FALSE(
      failing.serialize(dependency, Accepter::AttributeStep{[](void*, Accepter& a, const Element& e) {
                                                              dependency_ends(a, e);
                                                              suppliers(a, e);
                                                            },
                                                            nullptr}));
  EXPECT_TRUE(serializer.context().element_list.empty());
}

TEST_F(ElementWritersTest, ImpliedPairsAreTestedAgainUnlessReplaced) {
  SysMLDocument& doc = build("part def A;");
  const auto& a = at(doc, "A").cast<Type>();
  std::optional<RelatedElement<Relationship, Element>> implied_row;
  auto find_implied = [&](const RelatedElement<Relationship, Element>& row) {
    if (!row.relationship->flag(flags::implied)) return VisitAction::Continue;
    implied_row = row;
    return VisitAction::Stop;
  };
  Visitable<Relationship, Element>{MemberRangeRef{&a, member_selector(MemberGroup::heritage)}}.visit(
      find_implied);
  ASSERT_TRUE(implied_row);
  for (const bool include : {false, true}) {
    RecordingWriter writer;
    Accepter accepter(serializer.context(), writer, defaults.with_options({}, {}, {}, {}, {}, include));
    Accepter::Related related{&accepter};
    related(*implied_row);
    // A replacing step's element is not tested again.
    related(static_cast<const Element*>(implied_row->element));
    Accepter::Relationships relationships{&accepter};
    relationships(*implied_row);
    const auto& list = serializer.context().element_list;
    EXPECT_EQ(list.size(), include ? 3u : 1u);
    serializer.context().element_list.clear();
  }
}

TEST_F(ElementWritersTest, AssociationKeepsFlowDefinitions) {
  SysMLDocument& doc = build(
      "flow def F; connection def C; part def P { part a { out item x; } part b { in item x; } "
      "flow f : F from a.x to b.x; connection k : C connect a to b; }");
  for (const auto& [path, kept] :
       {std::pair{"P::f", "FlowDefinition F"}, {"P::k", "ConnectionDefinition C"}}) {
    SCOPED_TRACE(path);
    const Element& usage = at(doc, path);
    const Step step = [](Accepter& a, const Element& e) {
      collect_related_elements(HeritageRangeRef{&e, 1}, a, *kept_types_of("association"));
      a.write_reference_list(e, keys::Connector::association, a.context().element_list);
      a.context().element_list.clear();
    };
    const Lines calls = lists(stepped(usage, defaults, step));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(kept), std::string::npos) << calls[0];
  }
  // The class tree alone would leave both out.
  EXPECT_FALSE(is_subtype_of(Types::FlowDefinition, Types::Association));
  EXPECT_FALSE(is_subtype_of(Types::ConnectionDefinition, Types::Association));
  EXPECT_TRUE(is_metamodel_subtype_of(Types::FlowDefinition, Types::Interaction));
  EXPECT_FALSE(kept_types_of("type"));
}

TEST_F(ElementWritersTest, AnElementOfAnAbstractMetaclassGetsTheCommonAttributes) {
  SysMLDocument& doc = build("package P;");
  Namespace odd(doc, Types::Element);
  EXPECT_EQ(written(odd, optional),
            (Lines{"attributes(4)", "elementId: <uuid>", "declaredName: null", "declaredShortName: null",
                   "owningRelationship: null", "aliasIds: []", "ownedRelationship: []"}));
}

TEST(OptionTests, DerivedKeysNeedIncludeDerivedAndRedefinedListsIncludeRedefined) {
  SerializerContext context;
  const struct {
    const AttributeKey* key;
    bool redefined;
    SerializationOptions options;
    bool enabled;
  } cases[] = {
      {&keys::Element::owner, false, defaults, false},
      {&keys::Element::owner, false, derived, true},
      {&keys::Element::owning_relationship, false, defaults, true},
      {&keys::Step::behavior, true, derived, false},
      {&keys::Step::behavior, true, derived.with_options({}, {}, true), true},
      {&keys::Relationship::target, true, defaults, false},
      {&keys::Relationship::target, false, defaults, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key->standard_name);
    Accepter accepter(context, null_writer(), c.options);
    EXPECT_EQ(accepter.attribute_enabled(*c.key, c.redefined), c.enabled);
    EXPECT_EQ(accepter.include_default(), c.options.include_default);
  }
}

TEST(LibraryJson, EveryDocumentParsesAndEveryOwnedRelationshipHasARecord) {
  Serializer serializer;
  JsonStringWriter writer;
  std::size_t documents = 0, owned = 0;
  for (const auto& document : sysml::testing::library().documents) {
    for (const SerializationOptions& options : {SerializationOptions{}, everything}) {
      // With every option the few required values the library lacks are reported; the text stays whole.
      const bool written = serializer.accept(*document->root(), writer, options).has_value();
      if (!options.include_derived) {
        ASSERT_TRUE(written) << document->url().buffer();
      }
      boost::system::error_code error;
      const boost::json::value json = boost::json::parse(writer.result(), error);
      ASSERT_FALSE(error) << document->url().buffer();
      std::set<std::string_view> ids;
      for (const auto& record : json.as_array()) ids.insert(record.at("@id").as_string());
      for (const auto& record : json.as_array()) {
        const auto* list = record.as_object().if_contains("ownedRelationship");
        if (list == nullptr) continue;
        for (const auto& item : list->as_array()) {
          ++owned;
          EXPECT_FALSE(item.as_object().contains("@uri"));
          EXPECT_TRUE(ids.contains(item.at("@id").as_string())) << document->url().buffer();
        }
      }
    }
    ++documents;
  }
  EXPECT_GT(documents, 50u);
  EXPECT_GT(owned, 10000u);
}

}  // namespace
}  // namespace norvex::sysml::serde
