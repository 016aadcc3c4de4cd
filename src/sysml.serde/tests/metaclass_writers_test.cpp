// The generated writers of the concrete metaclasses, text in and calls or JSON out: the value rules of
// each kind (booleans with and without defaults, derived booleans, enumerations with defaults, optional
// values, numbers, texts), the derived and redefinition gates (a table per writer family), the reports of
// required values, the group order (an exhibit state against an accept action), both name sets, the ends
// of associations, connectors, dependencies and annotations (with an implied first end where ends can be
// implied), the own values of writers read from slots, owners and type walks, malformed models whose
// values count as absent, writers that differ only in their type, and the library written under every
// option set with the own attributes of each metaclass in every record.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <map>
#include <ranges>
#include <set>

#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/walks/filters.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"
#include "sysml.serde/accepter.hpp"
#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/tests/recording_writer.hpp"
#include "sysml.serde/tests/writer_test_fixture.hpp"

namespace norvex::sysml::serde {
namespace {

using sysml::testing::find;
using testing::first_of;
using testing::ignoring;
using testing::key_of;
using testing::Lines;
using testing::only;
using testing::Reports;

using namespace testing::option_sets;

// Every element of the metaclass in the owned subtree, depth first.
std::vector<const Element*> all_of(const Element& root, Types type) {
  std::vector<const Element*> out;
  if (root.type_id() == type) out.push_back(&root);
  for_each_child(root, [&](Types, Element* child) {
    if (child != nullptr) {
      auto below = all_of(*child, type);
      out.insert(out.end(), below.begin(), below.end());
    }
    return VisitAction::Continue;
  });
  return out;
}

class MetaclassWritersTest : public testing::WriterTest {
 protected:
  SysMLDocument& build_kerml(std::string_view text) {
    SysMLDocument& doc = add(fmt::format("file:///models/app/case{}.kerml", documents.size()), text);
    (void)analyse(std::span(&documents.back(), 1));
    return doc;
  }
  // The calls of every element of the run, in order.
  Lines all_calls(const Element& root, const SerializationOptions& options) {
    RecordingWriter writer;
    (void)serializer.accept(root, writer, ignoring(options));
    return writer.calls;
  }
};

TEST_F(MetaclassWritersTest, AnAcceptActionAtItsDefaultsGetsOnlyWhatIsAlwaysWritten) {
  SysMLDocument& doc = build("item def S; action def A { accept s : S; }");
  const Element* accept = first_of(at(doc, "A"), Types::AcceptActionUsage);
  ASSERT_NE(accept, nullptr);
  EXPECT_EQ(
      written(*accept, defaults),
      (Lines{"attributes(4)", "elementId: <uuid>", "owningRelationship: ref FeatureMembership",
             // A nested action is composite: the one flag away from its default.
             "isComposite: true", "isVariation: false", "ownedRelationship: [owned ParameterMembership]"}));
}

TEST_F(MetaclassWritersTest, ScalarValuesFollowTheirKindAndTheOptions) {
  SysMLDocument& doc = build(
      "part def P { attribute u; attribute n[*] nonunique; ref part r; } "
      "package V;");
  const struct {
    std::string_view element;
    SerializationOptions options;
    std::initializer_list<std::string_view> keys;
    Lines expected;
  } cases[] = {
      // A boolean with default true is written as false whenever it is false; true only with
      // include_default; its derived complement only with include_derived.
      {"P::n", defaults, {"isUnique", "isNonunique"}, {"isUnique: false"}},
      {"P::u", defaults, {"isUnique", "isNonunique"}, {}},
      {"P::u", with_default, {"isUnique", "isNonunique"}, {"isUnique: true"}},
      {"P::n", derived, {"isUnique", "isNonunique"}, {"isNonunique: true", "isUnique: false"}},
      {"P::u", derived, {"isUnique", "isNonunique"}, {}},
      {"P::u", derived_default, {"isUnique", "isNonunique"}, {"isNonunique: false", "isUnique: true"}},
      // Derived booleans without a default: exactly with include_derived, whatever their value.
      {"P::u", defaults, {"isConjugated", "isReference", "mayTimeVary"}, {}},
      {"P::u", with_default, {"isConjugated", "isReference", "mayTimeVary"}, {}},
      {"P::u",
       derived,
       {"isConjugated", "isReference", "mayTimeVary"},
       {"isConjugated: false", "isReference: true", "mayTimeVary: true"}},
      {"P::r",
       derived,
       {"isConjugated", "isReference", "mayTimeVary"},
       {"isConjugated: false", "isReference: true", "mayTimeVary: true"}},
      // A boolean without a default is always written.
      {"P", defaults, {"isVariation", "isAbstract", "isIndividual"}, {"isVariation: false"}},
      {"P",
       with_default,
       {"isVariation", "isAbstract", "isIndividual"},
       // Group by group: Type, then Definition, then OccurrenceDefinition.
       {"isAbstract: false", "isVariation: false", "isIndividual: false"}},
      // The same order under the internal names.
      {"P::n",
       internal_default,
       {"is_composite", "is_unique", "is_ordered", "is_variable"},
       {"is_composite: false", "is_ordered: false", "is_unique: false", "is_variable: true"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.element, fmt::join(c.keys, ",")));
    EXPECT_EQ(only(written(at(doc, c.element), c.options), c.keys), c.expected);
  }
}

TEST_F(MetaclassWritersTest, VisibilityIsLeftOutAtItsDefault) {
  SysMLDocument& doc = build(
      "package V { private part def A; protected part def B; public part def C; part def D; "
      "public import Q::*; private import Q::*; protected import Q::*; import Q::*; } package Q;");
  const auto visibilities = [&](const SerializationOptions& options) {
    Lines out;
    for (const auto& call : all_calls(at(doc, "V"), options))
      if (call.starts_with("begin ownedRelationship") || key_of(call) == "visibility") out.push_back(call);
    return out;
  };
  // Memberships leave "public" out, imports "private"; the other values are always written.
  EXPECT_EQ(visibilities(defaults),
            (Lines{"begin ownedRelationship OwningMembership", "visibility: \"private\"",
                   "begin ownedRelationship OwningMembership", "visibility: \"protected\"",
                   "begin ownedRelationship OwningMembership", "begin ownedRelationship OwningMembership",
                   "begin ownedRelationship NamespaceImport", "visibility: \"public\"",
                   "begin ownedRelationship NamespaceImport", "begin ownedRelationship NamespaceImport",
                   "visibility: \"protected\"", "begin ownedRelationship NamespaceImport"}));
  EXPECT_EQ(visibilities(with_default),
            (Lines{"begin ownedRelationship OwningMembership", "visibility: \"private\"",
                   "begin ownedRelationship OwningMembership", "visibility: \"protected\"",
                   "begin ownedRelationship OwningMembership", "visibility: \"public\"",
                   "begin ownedRelationship OwningMembership", "visibility: \"public\"",
                   "begin ownedRelationship NamespaceImport", "visibility: \"public\"",
                   "begin ownedRelationship NamespaceImport", "visibility: \"private\"",
                   "begin ownedRelationship NamespaceImport", "visibility: \"protected\"",
                   "begin ownedRelationship NamespaceImport", "visibility: \"private\""}));
}

TEST_F(MetaclassWritersTest, AbsentValuesAreReportedWhenRequiredAndWrittenAsNullWithIncludeOptional) {
  SysMLDocument& doc =
      build("package P { alias B for Missing; } connection def K { end part a; end part b; }");
  const Element* alias = first_of(at(doc, "P"), Types::Membership);
  ASSERT_NE(alias, nullptr);
  // The alias of a name that does not resolve keeps a placeholder; without it the member is absent.
  const_cast<Membership&>(alias->cast<Membership>()).remove_target(false);
  const Element& association = at(doc, "K");
  const Element& membership = *association.owning_relationship();
  const struct {
    const Element* element;
    SerializationOptions options;
    std::initializer_list<std::string_view> keys;
    Lines expected;
  } cases[] = {
      {alias,
       defaults,
       {"memberElement", "membershipOwningNamespace"},
       {"report Attribute 'Membership::memberElement' cannot be null or empty"}},
      {alias,
       defaults.with_options(false),
       {"member_element"},
       {"report Attribute 'Membership::member_element' cannot be null or empty"}},
      {alias,
       optional,
       {"memberElement", "memberName", "memberShortName"},
       {"memberElement: null", "memberName: \"B\"", "memberShortName: null",
        "report Attribute 'Membership::memberElement' cannot be null or empty"}},
      // An association never has an owning related element; a derived absent value stays absent.
      {&association, optional, {"owningRelatedElement", "owningType"}, {"owningRelatedElement: null"}},
      {&association, defaults, {"owningRelatedElement"}, {}},
      {&membership, optional, {"owningRelatedElement"}, {"owningRelatedElement: ref Namespace"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.element->type_id(), fmt::join(c.keys, ",")));
    EXPECT_EQ(only(written(*c.element, c.options), c.keys), c.expected);
  }
}

TEST_F(MetaclassWritersTest, SharedGroupsUnderTheirOptions) {
  SysMLDocument& doc = build("package P { part def A; alias B for A; attribute x = 5; }");
  const Element* alias = first_of(at(doc, "P"), Types::Membership);
  ASSERT_NE(alias, nullptr);
  const Element& owning = *at(doc, "P::A").owning_relationship();
  const Element* literal = first_of(at(doc, "P::x"), Types::LiteralInteger);
  ASSERT_NE(literal, nullptr);
  const SerializationOptions redefined = defaults.with_options({}, {}, true);
  const auto membership_keys = {"memberElement",   "memberElementId",           "memberName",
                                "memberShortName", "membershipOwningNamespace", "visibility"};
  const auto feature_keys = {"isComposite", "isConstant", "isDerived", "isEnd",     "isNonunique",
                             "isOrdered",   "isPortion",  "isUnique",  "isVariable"};
  const auto relationship_lists = {"ownedRelatedElement", "relatedElement", "source", "target"};
  const auto step_lists = {"feature", "behavior", "parameter"};
  const struct {
    const Element* element;
    SerializationOptions options;
    std::initializer_list<const char*> keys;
    Lines expected;
  } cases[] = {
      {alias, defaults, membership_keys, {"memberElement: ref PartDefinition A", "memberName: \"B\""}},
      {alias,
       derived,
       membership_keys,
       {"memberElement: ref PartDefinition A", "memberElementId: <uuid>", "memberName: \"B\"",
        "membershipOwningNamespace: ref Package P"}},
      {literal, defaults, feature_keys, {}},
      {literal,
       with_default,
       feature_keys,
       {"isComposite: false", "isConstant: false", "isDerived: false", "isEnd: false", "isOrdered: false",
        "isPortion: false", "isUnique: true", "isVariable: false"}},
      {literal,
       derived_default,
       feature_keys,
       {"isComposite: false", "isConstant: false", "isDerived: false", "isEnd: false", "isNonunique: false",
        "isOrdered: false", "isPortion: false", "isUnique: true", "isVariable: false"}},
      // "source" and "target" only with include_redefined; "relatedElement" only with include_derived.
      {&owning, defaults, relationship_lists, {"ownedRelatedElement: [owned PartDefinition A]"}},
      {&owning,
       redefined,
       relationship_lists,
       {"ownedRelatedElement: [owned PartDefinition A]", "source: [Package P]",
        "target: [PartDefinition A]"}},
      // An expression's "behavior" needs include_redefined on top of include_derived.
      {literal, derived_optional, step_lists, {"feature: []", "parameter: []"}},
      {literal,
       derived_optional.with_options({}, {}, true),
       step_lists,
       {"feature: []", "behavior: []", "parameter: []"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.element->type_id(), c.options.include_derived));
    Lines out;
    const std::set<std::string_view> keys(c.keys.begin(), c.keys.end());
    for (const auto& call : written(*c.element, c.options))
      if (keys.contains(key_of(call))) out.push_back(call);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(MetaclassWritersTest, GroupOrderFollowsTheWholeGeneralizationGraph) {
  SysMLDocument& doc = build(
      "item def S; state def St; action def A { accept s : S; } "
      "part def P { exhibit state e : St; }");
  const SerializationOptions all = defaults.with_options({}, true, true, {}, true);
  const auto order = [&](const Element& element) {
    Lines out;
    for (const auto& call : written(element, all)) {
      const auto key = key_of(call);
      if (key == "occurrenceDefinition" || key == "behavior" || key == "parameter") out.emplace_back(key);
    }
    return out;
  };
  const Element* accept = first_of(at(doc, "A"), Types::AcceptActionUsage);
  ASSERT_NE(accept, nullptr);
  EXPECT_EQ(order(*accept), (Lines{"behavior", "parameter", "occurrenceDefinition"}));
  EXPECT_EQ(order(at(doc, "P::e")), (Lines{"occurrenceDefinition", "behavior", "parameter"}));
}

TEST_F(MetaclassWritersTest, EndsComeFromOneFilteredListWithOrWithoutImpliedEnds) {
  SysMLDocument& doc = build(
      "part def X { part a; part b; part c; connection k connect (a, b, c); } "
      "connection def K { end part p; end part q; end part r; } "
      "part def A; part def B; dependency d from A to B;");
  // The first end is held by an implied membership: without include_implied it is left out of every
  // list, and the next end becomes the source.
  const auto imply_first_end = [&](std::string_view path) {
    MemberRangeRef range = member_ranges::related_element(at(doc, path));
    range.include_implied = true;
    const Relationship* first = nullptr;
    Visitable<FeatureMembership, Feature, filters::IsEnd>{range}.visit([&](const auto& row) {
      if (first == nullptr) first = row.relationship;
    });
    ASSERT_NE(first, nullptr);
    const_cast<Relationship&>(*first).set_flag(flags::implied, true);
  };
  imply_first_end("X::k");
  imply_first_end("K");
  const std::initializer_list<std::string_view> keys{"ownedRelatedElement", "relatedElement", "source",
                                                     "target"};
  const struct {
    std::string_view element;
    SerializationOptions options;
    Lines expected;
  } cases[] = {
      // "source" needs include_redefined, except in a dependency; "relatedElement" include_derived.
      {"K",
       defaults,
       {"ownedRelatedElement: [owned PartUsage q, owned PartUsage r]", "target: [PartUsage r]"}},
      {"d", defaults, {"source: [PartDefinition A]", "target: [PartDefinition B]"}},
      {"X::k",
       ends,
       {"relatedElement: [PartUsage b, PartUsage c]", "source: [PartUsage b]", "target: [PartUsage c]"}},
      {"X::k",
       ends_implied,
       {"relatedElement: [PartUsage a, PartUsage b, PartUsage c]", "source: [PartUsage a]",
        "target: [PartUsage b, PartUsage c]"}},
      {"K",
       ends,
       {"ownedRelatedElement: [owned PartUsage q, owned PartUsage r]",
        "relatedElement: [PartUsage q, PartUsage r]", "source: [PartUsage q]", "target: [PartUsage r]"}},
      {"K",
       ends_implied,
       {"ownedRelatedElement: [owned PartUsage p, owned PartUsage q, owned PartUsage r]",
        "relatedElement: [PartUsage p, PartUsage q, PartUsage r]", "source: [PartUsage p]",
        "target: [PartUsage q, PartUsage r]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} implied {}", c.element, c.options.include_implied));
    EXPECT_EQ(only(written(at(doc, c.element), c.options), keys), c.expected);
  }
}

TEST_F(MetaclassWritersTest, JsonTextHoldsTheValuesOfEachKind) {
  SysMLDocument& doc = build(
      "package P { attribute i = 5; attribute q = 2.5; attribute t = \"a\\\"b\"; attribute s = 1 + 2; "
      "comment c locale \"en-GB\" /* note */ }");
  JsonStringWriter writer;
  (void)serializer.accept(at(doc, "P"), writer, derived_default);
  boost::system::error_code error;
  const boost::json::value json = boost::json::parse(writer.result(), error);
  ASSERT_FALSE(error);
  // The own attributes of the first record of each metaclass, after the attributes every element has.
  const std::set<std::string_view> common{"@type",
                                          "@id",
                                          "elementId",
                                          "qualifiedName",
                                          "isImpliedIncluded",
                                          "declaredName",
                                          "name",
                                          "declaredShortName",
                                          "shortName",
                                          "isLibraryElement",
                                          "owner",
                                          "owningMembership",
                                          "owningNamespace",
                                          "owningRelationship",
                                          "aliasIds",
                                          "documentation",
                                          "ownedAnnotation",
                                          "ownedElement",
                                          "ownedRelationship",
                                          "textualRepresentation"};
  std::map<std::string, std::string> records;
  for (const auto& record : json.as_array()) {
    const std::string type(record.at("@type").as_string());
    if (records.contains(type)) continue;
    std::string own;
    for (const auto& [key, value] : record.as_object())
      if (!common.contains(key) && (value.is_primitive() || value.is_string()) && !value.is_null())
        own += fmt::format("{}={} ", std::string_view(key), boost::json::serialize(value));
    records[type] = own;
  }
  EXPECT_EQ(records["LiteralInteger"],
            "isAbstract=false isConjugated=false isSufficient=false isComposite=false "
            "isConstant=false isDerived=false isEnd=false isNonunique=false "
            "isOrdered=false isPortion=false isUnique=true isVariable=false "
            "isModelLevelEvaluable=true value=5 ");
  EXPECT_EQ(records["OperatorExpression"].substr(records["OperatorExpression"].find("operator=")),
            "operator=\"+\" ");
  EXPECT_NE(records["LiteralRational"].find("value=2.5E0 "), std::string::npos) << records["LiteralRational"];
  EXPECT_NE(records["LiteralString"].find("value=\"a\\\"b\" "), std::string::npos)
      << records["LiteralString"];
  EXPECT_EQ(records["Comment"], "body=\"note\" locale=\"en-GB\" ");
}

TEST_F(MetaclassWritersTest, TheLibraryWritesUnderEveryOptionSet) {
  // Every option set writes every thirty-second document, so that each document is written under two sets.
  const auto& documents = sysml::testing::library().documents;
  std::size_t elements = 0;
  for (unsigned bits = 0; bits < 64; ++bits) {
    SerializationOptions options{(bits & 1) != 0,  (bits & 2) != 0,  (bits & 4) != 0,   (bits & 8) != 0,
                                 (bits & 16) != 0, (bits & 32) != 0, FailAction::Ignore};
    SCOPED_TRACE(bits);
    for (std::size_t i = bits % 32; i < documents.size(); i += 32) {
      JsonStringWriter writer;
      (void)serializer.accept(*documents[i]->root(), writer, options);
      boost::system::error_code error;
      const boost::json::value json = boost::json::parse(writer.result(), error);
      ASSERT_FALSE(error) << documents[i]->url().buffer();
      elements += json.as_array().size();
      ASSERT_TRUE(serializer.context().element_list.empty());
    }
  }
  EXPECT_GT(elements, 2u * 10000u);
}

TEST_F(MetaclassWritersTest, AcceptActionParametersUnderTheirOptions) {
  SysMLDocument& doc =
      build("item def S; action def A { port p; accept s : S via p; accept when true; accept t : S; }");
  const Element* first = first_of(at(doc, "A"), Types::AcceptActionUsage);
  ASSERT_NE(first, nullptr);
  const std::vector<const Element*> accepts = all_of(at(doc, "A"), Types::AcceptActionUsage);
  ASSERT_EQ(accepts.size(), 3u);
  // The third loses its payload slot; a payload slot of another metaclass counts as absent.
  auto& without = const_cast<AcceptActionUsage&>(accepts[2]->cast<AcceptActionUsage>());
  without.set_payload_member(nullptr);
  SysMLDocument& other = build("item def S2; action def C { accept u : S2; }");
  const Element* foreign = first_of(at(other, "C"), Types::AcceptActionUsage);
  ASSERT_NE(foreign, nullptr);
  auto& foreign_accept = const_cast<AcceptActionUsage&>(foreign->cast<AcceptActionUsage>());
  auto& item_parameter = other.create<ParameterMembership>();
  Element::take_ownership(foreign_accept, item_parameter);
  item_parameter.set_related_element(other.create<ItemUsage>(), RelatedElementOptions::owning());
  foreign_accept.set_payload_member(&item_parameter);
  const std::initializer_list<std::string_view> keys{"payloadArgument", "payloadParameter",
                                                     "receiverArgument"};
  const std::string missing =
      "report Attribute 'AcceptActionUsage::payloadParameter' cannot be null or empty";
  const KeyedCase cases[] = {
      {accepts[0], defaults, {}},
      {accepts[0], optional, {}},
      {accepts[0],
       derived,
       {"payloadParameter: ref ReferenceUsage s", "receiverArgument: ref FeatureReferenceExpression"}},
      {accepts[0],
       derived_optional,
       {"payloadArgument: null", "payloadParameter: ref ReferenceUsage s",
        "receiverArgument: ref FeatureReferenceExpression"}},
      // A change trigger binds the payload to an expression.
      {accepts[1],
       derived,
       {"payloadArgument: ref TriggerInvocationExpression", "payloadParameter: ref ReferenceUsage payload"}},
      {accepts[2], defaults, {}},
      {accepts[2], derived, {missing}},
      {accepts[2],
       derived_optional,
       {"payloadArgument: null", "payloadParameter: null", "receiverArgument: null", missing}},
      {foreign, derived, {missing}},
      {foreign,
       derived_optional,
       {"payloadArgument: null", "payloadParameter: null", "receiverArgument: null", missing}},
  };
  expect_keyed(cases, keys);
}

// Whether each redefining writer writes the list of its general only with include_redefined as well.
TEST_F(MetaclassWritersTest, ActorMembershipsAndAnalysisCases) {
  SysMLDocument& doc = build(
      "part def U; requirement def R { actor a : U; } analysis def An; "
      "part def P { analysis x : An; }");
  // A model read from outside may give an actor membership an item as its member.
  auto& loose = doc.create<ActorMembership>();
  Element::take_ownership(const_cast<Element&>(at(doc, "R")), loose);
  loose.set_related_element(doc.create<ItemUsage>(), RelatedElementOptions::owning());
  const Element& actor = *at(doc, "R::a").owning_relationship();
  const std::initializer_list<std::string_view> actor_keys{"ownedMemberElement", "ownedActorParameter"};
  const std::initializer_list<std::string_view> case_keys{
      "calculationDefinition", "caseDefinition", "analysisCaseDefinition", "behavior", "actionDefinition"};
  const std::string missing =
      "report Attribute 'ActorMembership::ownedActorParameter' cannot be null or empty";
  const struct {
    const Element* element;
    SerializationOptions options;
    std::initializer_list<std::string_view> keys;
    Lines expected;
  } cases[] = {
      {&actor,
       derived,
       actor_keys,
       {"ownedMemberElement: owned PartUsage a", "ownedActorParameter: owned PartUsage a"}},
      {&loose, defaults, actor_keys, {}},
      {&loose, derived, actor_keys, {"ownedMemberElement: owned ItemUsage", missing}},
      {&loose,
       derived_optional,
       actor_keys,
       {"ownedMemberElement: owned ItemUsage", "ownedActorParameter: null", missing}},
      {&at(doc, "P::x"),
       derived,
       case_keys,
       {"calculationDefinition: ref AnalysisCaseDefinition An",
        "caseDefinition: ref AnalysisCaseDefinition An",
        "analysisCaseDefinition: ref AnalysisCaseDefinition An"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} derived {} optional {}", describe(*c.element), c.options.include_derived,
                             c.options.include_optional));
    Lines out;
    const std::set<std::string_view> keys(c.keys.begin(), c.keys.end());
    for (const auto& call : written(*c.element, c.options))
      if (keys.contains(key_of(call)) || call.starts_with("report ")) out.push_back(call);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(MetaclassWritersTest, RedefinitionGatesPerWriter) {
  SysMLDocument& doc = build(
      "state def St; enum def E { e1; } "
      "part def P { attribute x; action a; calc c; case cs; analysis an; constraint k; assert constraint ak; "
      "concern cn; attribute y = x; attribute xs[*]; attribute v = xs.{in z; z}; "
      "attribute f = b.a2; enum en : E; attribute aa; exhibit state es : St; "
      "comment cm about x /* c */ doc /* d */ "
      "action b { assign x := 1; decide; action a2; } }");
  const SerializationOptions gated = derived_optional;
  const SerializationOptions redefined = derived_optional.with_options({}, {}, true);
  const auto present = [&](const Element& element, const SerializationOptions& options) {
    std::string out;
    for (const auto& call : written(element, options)) {
      const auto key = key_of(call);
      if (key == "behavior" || key == "actionDefinition" || key == "performedAction" ||
          key == "annotatedElement" || key == "attributeDefinition")
        out += fmt::format("{} ", key);
    }
    return out;
  };
  const struct {
    Types type;
    std::string_view with_derived;    // keys written with include_derived alone
    std::string_view with_redefined;  // and with include_redefined as well
  } cases[] = {
      {Types::ActionUsage, "behavior actionDefinition ", "behavior actionDefinition "},
      {Types::AssignmentActionUsage, "behavior actionDefinition ", "behavior actionDefinition "},
      {Types::DecisionNode, "behavior actionDefinition ", "behavior actionDefinition "},
      {Types::CalculationUsage, "", "behavior actionDefinition "},
      {Types::CaseUsage, "", "behavior actionDefinition "},
      {Types::AnalysisCaseUsage, "", "behavior actionDefinition "},
      {Types::ConstraintUsage, "", "behavior "},
      {Types::AssertConstraintUsage, "", "behavior "},
      {Types::ConcernUsage, "", "behavior "},
      {Types::FeatureReferenceExpression, "", "behavior "},
      {Types::FeatureChainExpression, "", "behavior "},
      {Types::CollectExpression, "", "behavior "},
      // "performedAction" is redefined by "exhibitedState" but never gated.
      {Types::ExhibitStateUsage, "performedAction behavior actionDefinition ",
       "performedAction behavior actionDefinition "},
      {Types::Comment, "annotatedElement ", "annotatedElement "},
      {Types::Documentation, "", "annotatedElement "},
      {Types::AttributeUsage, "attributeDefinition ", "attributeDefinition "},
      {Types::EnumerationUsage, "", "attributeDefinition "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}", c.type));
    const Element* element = first_of(at(doc, "P"), c.type);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(present(*element, gated), c.with_derived);
    EXPECT_EQ(present(*element, redefined), c.with_redefined);
  }
}

TEST_F(MetaclassWritersTest, DependencyEndsAndRequiredLists) {
  SysMLDocument& doc =
      build("part def A; part def B; part def C; dependency d from A, B to C; dependency e from A to C;");
  auto& lone = const_cast<Dependency&>(at(doc, "e").cast<Dependency>());
  lone.suppliers().clear();
  const std::initializer_list<std::string_view> keys{"owningRelatedElement",
                                                     "ownedRelatedElement",
                                                     "relatedElement",
                                                     "source",
                                                     "target",
                                                     "client",
                                                     "supplier",
                                                     "sources",
                                                     "targets",
                                                     "clients",
                                                     "suppliers"};
  const struct {
    std::string_view element;
    SerializationOptions options;
    Lines expected;
  } cases[] = {
      {"d",
       defaults,
       {"source: [PartDefinition A, PartDefinition B]", "target: [PartDefinition C]",
        "client: [PartDefinition A, PartDefinition B]", "supplier: [PartDefinition C]"}},
      {"d",
       derived,
       {"relatedElement: [PartDefinition A, PartDefinition B, PartDefinition C]",
        "source: [PartDefinition A, PartDefinition B]", "target: [PartDefinition C]",
        "client: [PartDefinition A, PartDefinition B]", "supplier: [PartDefinition C]"}},
      {"d",
       optional,
       {"owningRelatedElement: null", "ownedRelatedElement: []",
        "source: [PartDefinition A, PartDefinition B]", "target: [PartDefinition C]",
        "client: [PartDefinition A, PartDefinition B]", "supplier: [PartDefinition C]"}},
      {"e",
       defaults,
       {"source: [PartDefinition A]", "client: [PartDefinition A]",
        "report Attribute 'Dependency::supplier' cannot be null or empty"}},
      {"e",
       optional,
       {"owningRelatedElement: null", "ownedRelatedElement: []", "source: [PartDefinition A]", "target: []",
        "client: [PartDefinition A]", "supplier: []",
        "report Attribute 'Dependency::supplier' cannot be null or empty"}},
      {"e",
       defaults.with_options(false),
       {"sources: [PartDefinition A]", "clients: [PartDefinition A]",
        "report Attribute 'Dependency::suppliers' cannot be null or empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} derived {} optional {}", c.element, c.options.include_derived,
                             c.options.include_optional));
    EXPECT_EQ(only(written(at(doc, c.element), c.options), keys), c.expected);
  }
}

TEST_F(MetaclassWritersTest, CommentBodyAndLocaleAndCollectOperator) {
  SysMLDocument& doc = build(
      "package P { comment e /**/ comment l locale \"en-GB\" /* x */ comment n locale \"\" /* y */ "
      "attribute xs[*]; attribute v = xs.{in z; z}; }");
  const Element* collect = first_of(at(doc, "P"), Types::CollectExpression);
  ASSERT_NE(collect, nullptr);
  const std::initializer_list<std::string_view> keys{"body", "locale", "operator", "operator_"};
  const KeyedCase cases[] = {
      {&at(doc, "P::e"), defaults, {"body: \"\""}},
      {&at(doc, "P::e"), everything, {"body: \"\"", "locale: null"}},
      {&at(doc, "P::l"), defaults, {"body: \"x\"", "locale: \"en-GB\""}},
      {&at(doc, "P::l"), everything, {"body: \"x\"", "locale: \"en-GB\""}},
      // An empty locale counts as absent, and is never reported.
      {&at(doc, "P::n"), defaults, {"body: \"y\""}},
      {&at(doc, "P::n"), optional, {"body: \"y\"", "locale: null"}},
      {collect, defaults, {"operator: \"collect\""}},
      {collect, everything, {"operator: \"collect\""}},
      {collect, defaults.with_options(false), {"operator_: \"collect\""}},
  };
  expect_keyed(cases, keys);
}

TEST_F(MetaclassWritersTest, ExhibitStateAndFeatureChainingValues) {
  SysMLDocument& doc = build(
      "state def St; part def P { state s : St; exhibit state e : St; exhibit s; attribute q; "
      "part a { part b; } part c :> a.b; part d :> a.b; }");
  const std::vector<const Element*> exhibits = all_of(at(doc, "P"), Types::ExhibitStateUsage);
  ASSERT_EQ(exhibits.size(), 2u);
  const Element* chaining = first_of(at(doc, "P::c"), Types::FeatureChaining);
  ASSERT_NE(chaining, nullptr);
  const Element* broken = first_of(at(doc, "P::d"), Types::FeatureChaining);
  ASSERT_NE(broken, nullptr);
  const_cast<Relationship&>(broken->cast<Relationship>()).remove_target(false);
  const std::initializer_list<std::string_view> exhibit_keys{"eventOccurrence", "performedAction",
                                                             "exhibitedState"};
  const std::initializer_list<std::string_view> chaining_keys{"chainingFeature", "featureChained"};
  const std::string no_target = "report Attribute 'FeatureChaining::chainingFeature' cannot be null or empty";
  const std::string no_target_internal =
      "report Attribute 'FeatureChaining::chaining_feature' cannot be null or empty";
  const struct {
    const Element* element;
    SerializationOptions options;
    std::initializer_list<std::string_view> keys;
    Lines expected;
  } cases[] = {
      {exhibits[0], defaults, exhibit_keys, {}},
      // Without a reference subsetting the usage stands for itself.
      {exhibits[0],
       derived,
       exhibit_keys,
       {"eventOccurrence: ref ExhibitStateUsage e", "performedAction: ref ExhibitStateUsage e",
        "exhibitedState: ref ExhibitStateUsage e"}},
      {exhibits[1],
       derived,
       exhibit_keys,
       {"eventOccurrence: ref StateUsage s", "performedAction: ref StateUsage s",
        "exhibitedState: ref StateUsage s"}},
      {chaining, defaults, chaining_keys, {"chainingFeature: ref PartUsage a"}},
      {chaining, derived, chaining_keys, {"chainingFeature: ref PartUsage a", "featureChained: ref Feature"}},
      // Every option off, the internal names included: the required target is still reported.
      {broken, nothing, chaining_keys, {no_target_internal}},
      {broken, optional, chaining_keys, {"chainingFeature: null", no_target}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} derived {}", describe(*c.element), c.options.include_derived));
    Lines out;
    const std::set<std::string_view> keys(c.keys.begin(), c.keys.end());
    for (const auto& call : written(*c.element, c.options))
      if (keys.contains(key_of(call)) || call.starts_with("report ")) out.push_back(call);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(MetaclassWritersTest, AssociationEndsPerOption) {
  SysMLDocument& doc = build_kerml(
      "assoc K { end feature p; end feature q; end feature r; } "
      "assoc J { end feature p; end feature q; end feature r; }");
  // J's first end is held by an implied membership.
  const Element& first_end = at(doc, "J::p");
  const_cast<Relationship&>(*first_end.owning_relationship()).set_flag(flags::implied, true);
  const std::initializer_list<std::string_view> keys{"owningRelatedElement", "ownedRelatedElement",
                                                     "relatedElement", "source", "target"};
  const SerializationOptions redefined = defaults.with_options({}, {}, true);
  const struct {
    std::string_view element;
    SerializationOptions options;
    Lines expected;
  } cases[] = {
      {"K",
       defaults,
       {"ownedRelatedElement: [owned Feature p, owned Feature q, owned Feature r]",
        "target: [Feature q, Feature r]"}},
      {"K",
       optional,
       {"owningRelatedElement: null",
        "ownedRelatedElement: [owned Feature p, owned Feature q, owned Feature r]",
        "target: [Feature q, Feature r]"}},
      {"K",
       derived,
       {"ownedRelatedElement: [owned Feature p, owned Feature q, owned Feature r]",
        "relatedElement: [Feature p, Feature q, Feature r]", "target: [Feature q, Feature r]"}},
      {"K",
       redefined,
       {"ownedRelatedElement: [owned Feature p, owned Feature q, owned Feature r]", "source: [Feature p]",
        "target: [Feature q, Feature r]"}},
      {"J", defaults, {"ownedRelatedElement: [owned Feature q, owned Feature r]", "target: [Feature r]"}},
      {"J",
       ends,
       {"ownedRelatedElement: [owned Feature q, owned Feature r]", "relatedElement: [Feature q, Feature r]",
        "source: [Feature q]", "target: [Feature r]"}},
      {"J",
       ends_implied,
       {"ownedRelatedElement: [owned Feature p, owned Feature q, owned Feature r]",
        "relatedElement: [Feature p, Feature q, Feature r]", "source: [Feature p]",
        "target: [Feature q, Feature r]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} derived {} redefined {} implied {}", c.element, c.options.include_derived,
                             c.options.include_redefined, c.options.include_implied));
    EXPECT_EQ(only(written(at(doc, c.element), c.options), keys), c.expected);
  }
}

TEST_F(MetaclassWritersTest, ConjugationEnds) {
  SysMLDocument& doc = build_kerml(
      "type U; type T conjugates U; type S conjugates U; type V; type W; "
      "conjugation c conjugate V conjugates W;");
  const Element* owned = first_of(at(doc, "T"), Types::Conjugation);
  ASSERT_NE(owned, nullptr);
  const Element* broken = first_of(at(doc, "S"), Types::Conjugation);
  ASSERT_NE(broken, nullptr);
  const_cast<Relationship&>(broken->cast<Relationship>()).remove_target(false);
  const std::initializer_list<std::string_view> keys{"conjugatedType", "originalType", "owningType",
                                                     "conjugated_type", "original_type"};
  const std::string no_original = "report Attribute 'Conjugation::originalType' cannot be null or empty";
  const KeyedCase cases[] = {
      {owned, defaults, {"conjugatedType: ref Type T", "originalType: ref Type U"}},
      {owned, derived, {"conjugatedType: ref Type T", "originalType: ref Type U", "owningType: ref Type T"}},
      {&at(doc, "c"), derived, {"conjugatedType: ref Type V", "originalType: ref Type W"}},
      {&at(doc, "c"),
       derived_optional,
       {"conjugatedType: ref Type V", "originalType: ref Type W", "owningType: null"}},
      // Every option off, the internal names included: the required original type is still reported.
      {broken,
       nothing,
       {"conjugated_type: ref Type S",
        "report Attribute 'Conjugation::original_type' cannot be null or empty"}},
      {broken, optional, {"conjugatedType: ref Type S", "originalType: null", no_original}},
  };
  expect_keyed(cases, keys);
}

// The own values of the relationships between types and features, read from the owner where the
// relationship has no explicit source.
TEST_F(MetaclassWritersTest, TypeRelationshipValues) {
  SysMLDocument& doc = build_kerml(
      "type T; type U; type D differences T, U; type J disjoint from U; disjoining dj disjoint T from U; "
      "feature f; feature g inverse of f; inverting iv inverse f of g;");
  const Element* differencing = first_of(at(doc, "D"), Types::Differencing);
  const Element* disjoining = first_of(at(doc, "J"), Types::Disjoining);
  const Element* inverting = first_of(at(doc, "g"), Types::FeatureInverting);
  ASSERT_NE(differencing, nullptr);
  ASSERT_NE(disjoining, nullptr);
  ASSERT_NE(inverting, nullptr);
  const SerializationOptions redefined = defaults.with_options({}, {}, true);
  const std::initializer_list<std::string_view> keys{
      "owningRelatedElement", "differencingType", "typeDifferenced", "disjoiningType",
      "owningType",           "typeDisjoined",    "featureInverted", "invertingFeature",
      "owningFeature",        "source",           "target"};
  const KeyedCase cases[] = {
      {differencing, defaults, {"owningRelatedElement: ref Type D", "differencingType: ref Type T"}},
      {differencing,
       derived,
       {"owningRelatedElement: ref Type D", "differencingType: ref Type T", "typeDifferenced: ref Type D"}},
      {differencing,
       redefined,
       {"owningRelatedElement: ref Type D", "differencingType: ref Type T", "source: [Type D]",
        "target: [Type T]"}},
      {disjoining,
       defaults,
       {"owningRelatedElement: ref Type J", "disjoiningType: ref Type U", "typeDisjoined: ref Type J"}},
      {disjoining,
       derived,
       {"owningRelatedElement: ref Type J", "disjoiningType: ref Type U", "owningType: ref Type J",
        "typeDisjoined: ref Type J"}},
      {&at(doc, "dj"), defaults, {"disjoiningType: ref Type U", "typeDisjoined: ref Type T"}},
      {&at(doc, "dj"),
       derived_optional,
       {"owningRelatedElement: null", "disjoiningType: ref Type U", "owningType: null",
        "typeDisjoined: ref Type T"}},
      {inverting,
       defaults,
       {"owningRelatedElement: ref Feature g", "featureInverted: ref Feature g",
        "invertingFeature: ref Feature f"}},
      {inverting,
       derived,
       {"owningRelatedElement: ref Feature g", "featureInverted: ref Feature g",
        "invertingFeature: ref Feature f", "owningFeature: ref Feature g"}},
      {&at(doc, "iv"),
       derived_optional,
       {"owningRelatedElement: null", "featureInverted: ref Feature f", "invertingFeature: ref Feature g",
        "owningFeature: null"}},
  };
  expect_keyed(cases, keys);
}

TEST_F(MetaclassWritersTest, DefinitionAndUsageValues) {
  SysMLDocument& doc = build(
      "part def A; comment c about A /* x */ enum def E { enum a; enum b; } calc def Cd; use case def Uc; "
      "port def Pd; package F { filter true; } part def Q { calc k : Cd; case u : Uc; port pp : ~Pd; }");
  const Element* annotation = first_of(at(doc, "c"), Types::Annotation);
  const Element* filter = first_of(at(doc, "F"), Types::ElementFilterMembership);
  const Element* typing = first_of(at(doc, "Q::pp"), Types::ConjugatedPortTyping);
  ASSERT_NE(annotation, nullptr);
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(typing, nullptr);
  SysMLDocument& implied = build("enum def G { enum a; enum b; }");
  const_cast<Relationship&>(*at(implied, "G::a").owning_relationship()).set_flag(flags::implied, true);
  const SerializationOptions redefined = defaults.with_options({}, {}, true);
  const std::initializer_list<std::string_view> keys{"annotatedElement",
                                                     "annotatingElement",
                                                     "ownedAnnotatingElement",
                                                     "owningAnnotatedElement",
                                                     "owningAnnotatingElement",
                                                     "enumeratedValue",
                                                     "condition",
                                                     "function",
                                                     "calculationDefinition",
                                                     "caseDefinition",
                                                     "conjugatedPortDefinition",
                                                     "portDefinition",
                                                     "relatedElement",
                                                     "source",
                                                     "target"};
  const KeyedCase cases[] = {
      {annotation, defaults, {"annotatedElement: ref PartDefinition A"}},
      {annotation,
       derived,
       {"annotatedElement: ref PartDefinition A", "annotatingElement: ref Comment c",
        "owningAnnotatingElement: ref Comment c", "relatedElement: [Comment c, PartDefinition A]"}},
      {annotation,
       derived_optional.with_options({}, {}, true),
       {"annotatedElement: ref PartDefinition A", "annotatingElement: ref Comment c",
        "ownedAnnotatingElement: null", "owningAnnotatedElement: null",
        "owningAnnotatingElement: ref Comment c", "relatedElement: [Comment c, PartDefinition A]",
        "source: [Comment c]", "target: [PartDefinition A]"}},
      {&at(doc, "E"), derived, {"enumeratedValue: [EnumerationUsage a, EnumerationUsage b]"}},
      // Values of implied memberships only with include_implied.
      {&at(implied, "G"), derived, {"enumeratedValue: [EnumerationUsage b]"}},
      {&at(implied, "G"), ends_implied, {"enumeratedValue: [EnumerationUsage a, EnumerationUsage b]"}},
      {filter, defaults, {}},
      {filter, derived, {"condition: owned LiteralBoolean", "relatedElement: [Package F, LiteralBoolean]"}},
      // A calculation's function is its calculation definition.
      {&at(doc, "Q::k"),
       derived,
       {"function: ref CalculationDefinition Cd", "calculationDefinition: ref CalculationDefinition Cd"}},
      {&at(doc, "Q::u"),
       derived,
       {"function: ref UseCaseDefinition Uc", "calculationDefinition: ref UseCaseDefinition Uc",
        "caseDefinition: ref UseCaseDefinition Uc"}},
      {typing, defaults, {"conjugatedPortDefinition: ref ConjugatedPortDefinition ~Pd"}},
      {typing,
       derived,
       {"conjugatedPortDefinition: ref ConjugatedPortDefinition ~Pd", "portDefinition: ref PortDefinition Pd",
        "relatedElement: [PortUsage pp, ConjugatedPortDefinition ~Pd]"}},
      {typing,
       redefined,
       {"conjugatedPortDefinition: ref ConjugatedPortDefinition ~Pd", "source: [PortUsage pp]",
        "target: [ConjugatedPortDefinition ~Pd]"}},
  };
  expect_keyed(cases, keys);
}

TEST_F(MetaclassWritersTest, CrossSubsettingAndEventOccurrenceValues) {
  SysMLDocument& doc = build("part def P { part q; part r crosses q; event occurrence ev; event q; }");
  const Element* crossing = first_of(at(doc, "P::r"), Types::CrossSubsetting);
  ASSERT_NE(crossing, nullptr);
  const std::vector<const Element*> events = all_of(at(doc, "P"), Types::EventOccurrenceUsage);
  ASSERT_EQ(events.size(), 2u);
  const std::initializer_list<std::string_view> keys{"subsettedFeature", "subsettingFeature",
                                                     "crossedFeature", "crossingFeature", "eventOccurrence"};
  const KeyedCase cases[] = {
      // "crossingFeature" alone is derived.
      {crossing,
       defaults,
       {"subsettedFeature: ref PartUsage q", "subsettingFeature: ref PartUsage r",
        "crossedFeature: ref PartUsage q"}},
      // The crossed and crossing features repeat the subsetted and subsetting ones.
      {crossing,
       derived,
       {"subsettedFeature: ref PartUsage q", "subsettingFeature: ref PartUsage r",
        "crossedFeature: ref PartUsage q", "crossingFeature: ref PartUsage r"}},
      {events[0], defaults, {}},
      // Without a reference subsetting the usage is its own event.
      {events[0], derived, {"eventOccurrence: ref EventOccurrenceUsage ev"}},
      {events[1], derived, {"eventOccurrence: ref PartUsage q"}},
  };
  expect_keyed(cases, keys);
}

TEST_F(MetaclassWritersTest, DocumentationWithoutOwner) {
  SysMLDocument& doc = build("part def A { doc /* d */ }");
  const Element* owned = first_of(at(doc, "A"), Types::Documentation);
  ASSERT_NE(owned, nullptr);
  // A model read from outside may hold a documentation that nothing owns.
  const Element& loose = doc.create<Documentation>();
  const std::initializer_list<std::string_view> keys{"documentedElement", "annotatedElement"};
  const std::string no_owner = "report Attribute 'Documentation::documentedElement' cannot be null or empty";
  const SerializationOptions redefined = derived.with_options({}, {}, true);
  const KeyedCase cases[] = {
      {owned, derived, {"documentedElement: ref PartDefinition A"}},
      {owned, redefined, {"documentedElement: ref PartDefinition A", "annotatedElement: [PartDefinition A]"}},
      {&loose, defaults, {}},
      {&loose, derived, {no_owner}},
      {&loose, derived_optional, {"documentedElement: null", no_owner}},
      // The annotated elements are required as well, once include_redefined lets them be written.
      {&loose,
       redefined,
       {no_owner, "report Attribute 'Documentation::annotatedElement' cannot be null or empty"}},
  };
  expect_keyed(cases, keys);
}

// Writers whose metaclasses differ only in their type write the same keys, in the same order, under every
// option set that writes absent values (so that every key shows).
TEST_F(MetaclassWritersTest, WritersThatDifferOnlyInTheirType) {
  SysMLDocument& kerml = build_kerml(
      "package A { class X { feature f; } } package B { classifier X { feature f; } } "
      "package C { datatype X { feature f; } } classifier K;");
  SysMLDocument& sysml = build(
      "action def N { decide d; action a; } concern def Co; requirement def Re; "
      "part def M { attribute def Ad; }");
  // Text gives end features plain feature memberships; a model read from outside may hold either.
  const auto member = [&](auto& membership) -> const Element* {
    Element::take_ownership(const_cast<Element&>(at(kerml, "K")), membership);
    membership.set_related_element(kerml.create<Feature>(), RelatedElementOptions::owning());
    return &membership;
  };
  const Element* end_membership = member(kerml.create<EndFeatureMembership>());
  const Element* membership = member(kerml.create<FeatureMembership>());
  const auto shape = [&](const Element& element, const SerializationOptions& options) {
    Lines out;
    for (const auto& call : written(element, options)) {
      const auto key = key_of(call);
      out.emplace_back(key.empty() ? std::string_view(call) : key);
    }
    return out;
  };
  const struct {
    const Element* one;
    const Element* other;
    Types one_type;
    Types other_type;
  } pairs[] = {
      {&at(kerml, "A::X"), &at(kerml, "B::X"), Types::Class, Types::Classifier},
      {&at(kerml, "C::X"), &at(kerml, "B::X"), Types::DataType, Types::Classifier},
      {end_membership, membership, Types::EndFeatureMembership, Types::FeatureMembership},
      {&at(sysml, "N::d"), &at(sysml, "N::a"), Types::DecisionNode, Types::ActionUsage},
      {&at(sysml, "Co"), &at(sysml, "Re"), Types::ConcernDefinition, Types::RequirementDefinition},
  };
  for (const auto& p : pairs) {
    ASSERT_EQ(fmt::format("{}", p.one->type_id()), fmt::format("{}", p.one_type));
    ASSERT_EQ(fmt::format("{}", p.other->type_id()), fmt::format("{}", p.other_type));
    for (unsigned bits = 0; bits < 32; ++bits) {
      const SerializationOptions options{
          (bits & 1) != 0,  (bits & 2) != 0,   (bits & 4) != 0, (bits & 8) != 0, true,
          (bits & 16) != 0, FailAction::Ignore};
      SCOPED_TRACE(fmt::format("{} against {}, options {}", p.one_type, p.other_type, bits));
      EXPECT_EQ(shape(*p.one, options), shape(*p.other, options));
    }
  }
}

// Every metaclass of these writers that the library holds gets its own attributes in each of its records
// when every option is set (absent values then show as null or as an empty list).
TEST_F(MetaclassWritersTest, TheLibraryWritesTheOwnAttributesOfEachMetaclass) {
  const std::map<std::string_view, std::vector<std::string_view>> own{
      {"AcceptActionUsage", {"payloadArgument", "payloadParameter", "receiverArgument"}},
      {"ActionDefinition", {"action"}},
      {"ActionUsage", {"actionDefinition"}},
      {"ActorMembership", {"ownedActorParameter"}},
      {"AllocationDefinition", {"allocation"}},
      {"AllocationUsage", {"allocationDefinition"}},
      {"AnalysisCaseDefinition", {"resultExpression"}},
      {"AnalysisCaseUsage", {"analysisCaseDefinition", "resultExpression"}},
      {"Annotation",
       {"annotatedElement", "annotatingElement", "ownedAnnotatingElement", "owningAnnotatedElement",
        "owningAnnotatingElement"}},
      {"AssertConstraintUsage", {"assertedConstraint"}},
      {"AssignmentActionUsage", {"referent", "targetArgument", "valueExpression"}},
      {"Association", {"sourceType", "associationEnd", "relatedType", "targetType"}},
      {"AssociationStructure", {"sourceType", "associationEnd", "relatedType", "targetType"}},
      {"AttributeUsage", {"attributeDefinition"}},
      {"Behavior", {"parameter", "step"}},
      {"BooleanExpression", {"predicate"}},
      {"CalculationDefinition", {"calculation"}},
      {"CalculationUsage", {"calculationDefinition"}},
      {"CaseDefinition", {"objectiveRequirement", "subjectParameter", "actorParameter"}},
      {"CaseUsage", {"caseDefinition", "objectiveRequirement", "subjectParameter", "actorParameter"}},
      {"CollectExpression", {"operator"}},
      {"Comment", {"body", "locale"}},
      {"ConcernUsage", {"concernDefinition"}},
      {"ConjugatedPortDefinition", {"originalPortDefinition", "ownedPortConjugator"}},
      {"ConjugatedPortTyping", {"conjugatedPortDefinition", "portDefinition"}},
      {"Conjugation", {"conjugatedType", "originalType", "owningType"}},
      {"ConnectionDefinition", {"connectionEnd"}},
      {"ConnectionUsage", {"connectionDefinition"}},
      {"Connector",
       {"defaultFeaturingType", "sourceFeature", "association", "connectorEnd", "relatedFeature",
        "targetFeature"}},
      {"ConstraintUsage", {"constraintDefinition"}},
      {"CrossSubsetting", {"crossedFeature", "crossingFeature"}},
      {"Dependency", {"client", "supplier"}},
      {"Differencing", {"differencingType", "typeDifferenced"}},
      {"Disjoining", {"disjoiningType", "owningType", "typeDisjoined"}},
      {"Documentation", {"documentedElement"}},
      {"ElementFilterMembership", {"condition"}},
      {"EnumerationDefinition", {"enumeratedValue"}},
      {"EnumerationUsage", {"enumerationDefinition"}},
      {"EventOccurrenceUsage", {"eventOccurrence"}},
      {"ExhibitStateUsage", {"exhibitedState"}},
      {"Expression", {"function", "isModelLevelEvaluable", "result"}},
      {"FeatureChainExpression", {"targetFeature"}},
      {"FeatureChaining", {"chainingFeature", "featureChained"}},
      {"FeatureInverting", {"featureInverted", "invertingFeature", "owningFeature"}},
      {"FeatureMembership", {"ownedMemberFeature", "owningType"}},
      {"EndFeatureMembership", {"ownedMemberFeature", "owningType"}},
      {"FeatureReferenceExpression", {"referent"}},
  };
  std::map<std::string, std::size_t> seen;
  for (const auto& document : sysml::testing::library().documents) {
    JsonStringWriter writer;
    (void)serializer.accept(*document->root(), writer, everything);
    boost::system::error_code error;
    const boost::json::value json = boost::json::parse(writer.result(), error);
    ASSERT_FALSE(error) << document->url().buffer();
    for (const auto& record : json.as_array()) {
      const auto& object = record.as_object();
      const std::string type(object.at("@type").as_string());
      const auto keys = own.find(type);
      if (keys == own.end()) continue;
      ++seen[type];
      for (const auto key : keys->second)
        EXPECT_TRUE(object.contains(key)) << type << " " << key << " in " << document->url().buffer();
    }
  }
  // The library holds most of these metaclasses; a sweep that met none of them would check nothing.
  EXPECT_GE(seen.size(), 30u) << fmt::format("{}", fmt::join(std::views::keys(seen), ", "));
}

}  // namespace
}  // namespace norvex::sysml::serde
