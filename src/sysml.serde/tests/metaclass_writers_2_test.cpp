// The generated writers of typings, imports and exposes, packages, feature values, multiplicities,
// literals, operator expressions, the main usages with their typed definition lists, if and loop actions,
// and the writers that differ only in "@type": text in, the calls of a recording writer and the reports
// out, and JSON text where whole records are compared.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <limits>
#include <map>

#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/tests/writer_test_fixture.hpp"

namespace norvex::sysml::serde {
namespace {

using testing::first_of;
using testing::ignoring;
using testing::key_of;
using testing::Lines;
using testing::only;

using namespace testing::option_sets;

class MetaclassWriters2Test : public testing::WriterTest {
 protected:
  // The JSON records of a run, by "@id".
  boost::json::array records(const Element& root, const SerializationOptions& options) {
    JsonStringWriter writer;
    (void)serializer.accept(root, writer, ignoring(options));
    boost::system::error_code error;
    boost::json::value json = boost::json::parse(writer.result(), error);
    EXPECT_FALSE(error);
    return error ? boost::json::array{} : json.as_array();
  }
  // The first record of the metaclass, without "@type" and "@id" and with the ids of other records
  // left as they are.
  boost::json::object record_of(const Element& root, std::string_view type,
                                const SerializationOptions& options) {
    for (auto& value : records(root, options)) {
      auto& object = value.as_object();
      if (object.at("@type").as_string() != type) continue;
      object.erase("@type");
      object.erase("@id");
      return object;
    }
    ADD_FAILURE() << "no record of " << type;
    return {};
  }
};

TEST_F(MetaclassWriters2Test, OwnAttributesOfEachMetaclassUnderTheirOptions) {
  SysMLDocument& doc = build(
      "package P { part def D; part p : D; part q[1..5]; part r[5]; "
      "attribute a default = 1; attribute b := 2; attribute c = 3; "
      "part w[*]; attribute z = 0; attribute n = null; attribute f = false; attribute m = "
      "18446744073709551615; attribute s = \"\"; "
      "interface def I; interface i : I; interface def J { end port a; end port b; end part c; } "
      "action def A { if true { action t; } } } "
      "package V { filter true; } standard library package L; library package M;");
  const auto typing = first_of(at(doc, "P::p"), Types::FeatureTyping);
  const auto value_of = [&](std::string_view path, Types type) { return first_of(at(doc, path), type); };
  const struct {
    const Element* element;
    SerializationOptions options;
    std::set<std::string_view> keys;
    Lines expected;
  } cases[] = {
      {typing,
       everything,
       {"isImplied", "owningRelatedElement", "general", "owningType", "specific", "owningFeature", "type",
        "typedFeature"},
       {"isImplied: false", "owningRelatedElement: ref PartUsage p", "general: ref PartDefinition D",
        "owningType: ref PartUsage p", "specific: ref PartUsage p", "owningFeature: ref PartUsage p",
        "type: ref PartDefinition D", "typedFeature: ref PartUsage p"}},
      {typing,
       defaults,
       {"type", "typedFeature", "owningFeature", "general"},
       {"general: ref PartDefinition D", "type: ref PartDefinition D", "typedFeature: ref PartUsage p"}},
      // A package with no filter: an empty list only with include_derived and include_optional.
      {&at(doc, "P"), derived_optional, {"filterCondition"}, {"filterCondition: []"}},
      {&at(doc, "P"), derived, {"filterCondition"}, {}},
      {&at(doc, "V"), derived, {"filterCondition"}, {"filterCondition: [LiteralBoolean]"}},
      // A library package's flag with a false default.
      {&at(doc, "L"), defaults, {"isStandard"}, {"isStandard: true"}},
      {&at(doc, "M"), defaults, {"isStandard"}, {}},
      {&at(doc, "M"), with_default, {"isStandard"}, {"isStandard: false"}},
      // Feature values: the flags at their default only with include_default.
      {value_of("P::a", Types::FeatureValue), defaults, {"isDefault", "isInitial"}, {"isDefault: true"}},
      {value_of("P::b", Types::FeatureValue), defaults, {"isDefault", "isInitial"}, {"isInitial: true"}},
      {value_of("P::c", Types::FeatureValue), defaults, {"isDefault", "isInitial"}, {}},
      {value_of("P::c", Types::FeatureValue),
       with_default,
       {"isDefault", "isInitial"},
       {"isDefault: false", "isInitial: false"}},
      // Multiplicity ranges: a single bound is the upper one.
      {value_of("P::q", Types::MultiplicityRange),
       derived,
       {"lowerBound", "upperBound", "bound"},
       {"lowerBound: ref LiteralInteger", "upperBound: ref LiteralInteger",
        "bound: [LiteralInteger, LiteralInteger]"}},
      {value_of("P::r", Types::MultiplicityRange),
       derived,
       {"lowerBound", "upperBound", "bound"},
       {"upperBound: ref LiteralInteger", "bound: [LiteralInteger]"}},
      {value_of("P::w", Types::MultiplicityRange),
       derived_optional,
       {"lowerBound", "upperBound", "bound"},
       {"lowerBound: null", "upperBound: ref LiteralInfinity", "bound: [LiteralInfinity]"}},
      {value_of("P::r", Types::MultiplicityRange), defaults, {"lowerBound", "upperBound", "bound"}, {}},
      // Literals: false, the whole unsigned range and the empty text are values, not absences.
      {value_of("P::f", Types::LiteralBoolean), defaults, {"value"}, {"value: false"}},
      {value_of("P::m", Types::LiteralInteger), defaults, {"value"}, {"value: 18446744073709551615"}},
      {value_of("P::s", Types::LiteralString), defaults, {"value"}, {"value: \"\""}},
      {value_of("P::z", Types::LiteralInteger), defaults, {"value"}, {"value: 0"}},
      // No value at all, whatever the options.
      {value_of("P::w", Types::LiteralInfinity), everything, {"value"}, {}},
      {value_of("P::n", Types::NullExpression), everything, {"value"}, {}},
      // Usages list their definitions through every list their metaclass has, group by group.
      {&at(doc, "P::p"),
       derived_optional,
       {"type", "definition", "occurrenceDefinition", "itemDefinition", "partDefinition"},
       {"type: [PartDefinition D]", "definition: [PartDefinition D]",
        "occurrenceDefinition: [PartDefinition D]", "itemDefinition: [PartDefinition D]",
        "partDefinition: [PartDefinition D]"}},
      {&at(doc, "P::i"),
       derived_optional,
       {"type", "definition", "occurrenceDefinition", "itemDefinition", "partDefinition",
        "connectionDefinition", "interfaceDefinition"},
       {"type: [InterfaceDefinition I]", "definition: [InterfaceDefinition I]",
        "occurrenceDefinition: [InterfaceDefinition I]", "itemDefinition: [InterfaceDefinition I]",
        "partDefinition: [InterfaceDefinition I]", "connectionDefinition: [InterfaceDefinition I]",
        "interfaceDefinition: [InterfaceDefinition I]"}},
      // An interface definition's ends: every end is a connection end, only ports are interface ends.
      {&at(doc, "P::J"),
       derived,
       {"connectionEnd", "interfaceEnd", "source", "target", "relatedElement"},
       {"relatedElement: [PortUsage a, PortUsage b, PartUsage c]", "target: [PortUsage b, PartUsage c]",
        "connectionEnd: [PortUsage a, PortUsage b, PartUsage c]",
        "interfaceEnd: [PortUsage a, PortUsage b]"}},
      {&at(doc, "P::J"),
       defaults.with_options({}, {}, true),
       {"connectionEnd", "interfaceEnd", "source", "target", "relatedElement"},
       {"source: [PortUsage a]", "target: [PortUsage b, PartUsage c]"}},
      // An if action without else: the absent else is optional, so null only with include_optional.
      {value_of("P::A", Types::IfActionUsage),
       derived,
       {"elseAction", "thenAction", "ifArgument"},
       {"ifArgument: ref LiteralBoolean ifTest", "thenAction: ref ActionUsage thenClause"}},
      {value_of("P::A", Types::IfActionUsage),
       derived_optional,
       {"elseAction", "thenAction", "ifArgument"},
       {"elseAction: null", "ifArgument: ref LiteralBoolean ifTest",
        "thenAction: ref ActionUsage thenClause"}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.element, nullptr);
    SCOPED_TRACE(fmt::format("{} {}", c.element->type_id(), fmt::join(c.keys, ",")));
    EXPECT_EQ(only(written(*c.element, c.options), c.keys), c.expected);
  }
}

// Removes the target of every relationship owned by the element: what text cannot produce, such as a
// multiplicity range without bound or a loop without sequence.
void clear_targets(const Element& element, Types relationship) {
  std::vector<Relationship*> found;
  for_each_child(element, [&](Types, Element* child) {
    if (child != nullptr && child->type_id() == relationship) found.push_back(&child->cast<Relationship>());
    return VisitAction::Continue;
  });
  ASSERT_FALSE(found.empty());
  for (Relationship* r : found) r->remove_target(false);
}

TEST_F(MetaclassWriters2Test, RequiredValuesThatTextCannotLeaveOutAreReported) {
  SysMLDocument& doc = build("package P { part r[5]; action def A { for x in (1, 2) { action b; } } }");
  const Element* range = first_of(at(doc, "P::r"), Types::MultiplicityRange);
  ASSERT_NE(range, nullptr);
  clear_targets(*range, Types::OwningMembership);
  const Element* loop = first_of(at(doc, "P::A"), Types::ForLoopActionUsage);
  ASSERT_NE(loop, nullptr);
  const Element* sequence = loop->cast<ForLoopActionUsage>().seq_member();
  ASSERT_NE(sequence, nullptr);
  const Element* parameter = sequence->cast<Relationship>().target_element();
  ASSERT_NE(parameter, nullptr);
  clear_targets(*parameter, Types::FeatureValue);
  const struct {
    const Element* element;
    SerializationOptions options;
    std::set<std::string_view> keys;
    Lines expected;
  } cases[] = {
      {range,
       derived,
       {"lowerBound", "upperBound", "bound"},
       {"report Attribute 'MultiplicityRange::upperBound' cannot be null or empty",
        "report Attribute 'MultiplicityRange::bound' cannot be null or empty"}},
      {range,
       derived_optional,
       {"lowerBound", "upperBound", "bound"},
       {"lowerBound: null", "upperBound: null", "bound: []",
        "report Attribute 'MultiplicityRange::upperBound' cannot be null or empty",
        "report Attribute 'MultiplicityRange::bound' cannot be null or empty"}},
      // Without include_derived nothing is read, so nothing is missing.
      {range, defaults, {"lowerBound", "upperBound", "bound"}, {}},
      {loop,
       derived,
       {"seqArgument", "loopVariable"},
       {"loopVariable: ref ReferenceUsage x",
        "report Attribute 'ForLoopActionUsage::seqArgument' cannot be null or empty"}},
      {loop,
       derived_optional,
       {"seqArgument", "loopVariable"},
       {"loopVariable: ref ReferenceUsage x", "seqArgument: null",
        "report Attribute 'ForLoopActionUsage::seqArgument' cannot be null or empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.element->type_id(), fmt::join(c.keys, ",")));
    // The emptied relationships report their own missing ends; only the element's reports count here.
    const auto own = fmt::format("report Attribute '{}::", c.element->type_id());
    Lines out;
    for (auto& line : only(written(*c.element, c.options), c.keys))
      if (!line.starts_with("report ") || line.starts_with(own)) out.push_back(std::move(line));
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(MetaclassWriters2Test, OperatorTextsComeFromTheOperatorNamesAndUnknownPastThem) {
  SysMLDocument& doc = build("package P { attribute s = 1 + 2; }");
  const Element* expression = first_of(at(doc, "P::s"), Types::OperatorExpression);
  ASSERT_NE(expression, nullptr);
  auto& mutable_expression = const_cast<OperatorExpression&>(expression->cast<OperatorExpression>());
  const struct {
    std::uint8_t code;
    SerializationOptions options;
    Lines expected;
  } cases[] = {
      {38, defaults, {"operator: \".?\""}},
      {39, defaults, {"operator: \"unknown\""}},
      {63, defaults, {"operator: \"unknown\""}},
      // The internal name of the key.
      {38, defaults.with_options(false), {"operator_: \".?\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(mutable_expression.set_operator_kind(static_cast<Operator>(c.code)));
    EXPECT_EQ(only(written(*expression, c.options), {"operator", "operator_"}), c.expected);
  }
}

TEST_F(MetaclassWriters2Test, AnExposeIsWrittenAsTheImportOfTheSameMembership) {
  SysMLDocument& doc = build(
      "package Q { part x; } "
      // An expose is always protected and imports all: the import says so in its text.
      "package P { protected import all Q::x; } "
      "view V { expose Q::x; }");
  for (const auto& options : {defaults, with_default, derived_optional, everything}) {
    SCOPED_TRACE(options.include_derived);
    auto imported = record_of(at(doc, "P"), "MembershipImport", options);
    auto exposed = record_of(at(doc, "V"), "MembershipExpose", options);
    // The owners differ; everything the import itself holds is the same.
    for (const auto* key :
         {"owningRelatedElement", "owningRelationship", "owner", "owningNamespace", "source",
          "relatedElement", "importOwningNamespace", "elementId", "qualifiedName"}) {
      imported.erase(key);
      exposed.erase(key);
    }
    EXPECT_FALSE(imported.empty());
    EXPECT_EQ(boost::json::serialize(imported), boost::json::serialize(exposed));
  }
}

TEST_F(MetaclassWriters2Test, LibraryRecordsHoldTheOwnAttributesOfTheirMetaclass) {
  // With every option on, every attribute is written, absent ones as null or "[]": a record that lacks
  // one of its metaclass's own keys has lost the catalogue row.
  const std::map<std::string_view, std::vector<std::string_view>> own{
      {"FeatureTyping", {"owningFeature", "type", "typedFeature"}},
      {"LibraryPackage", {"isStandard", "filterCondition"}},
      {"FeatureValue", {"featureWithValue", "isDefault", "isInitial", "value"}},
      {"MultiplicityRange", {"bound", "lowerBound", "upperBound"}},
      {"LiteralInteger", {"value"}},
      {"LiteralRational", {"value"}},
      {"LiteralString", {"value"}},
      {"LiteralBoolean", {"value"}},
      {"OperatorExpression", {"operator", "operand"}},
      {"InvocationExpression", {"argument", "instantiatedType"}},
      {"Function", {"expression", "isModelLevelEvaluable", "result"}},
      {"Membership", {"memberElement", "memberElementId", "memberName", "memberShortName", "visibility"}},
      {"MembershipImport",
       {"importedMembership", "importOwningNamespace", "importedElement", "isImportAll", "isRecursive",
        "visibility"}},
      {"NamespaceImport", {"importedNamespace"}},
      {"OccurrenceUsage", {"individualDefinition", "isIndividual", "portionKind", "occurrenceDefinition"}},
      {"ItemUsage", {"itemDefinition"}},
      {"PartUsage", {"itemDefinition", "partDefinition"}},
      {"PartDefinition", {"isIndividual"}},
      {"FlowUsage", {"flowDefinition", "flowEnd", "payloadType", "interaction"}},
      {"InterfaceDefinition", {"interfaceEnd", "connectionEnd"}},
  };
  std::map<std::string, std::size_t> seen;
  for (const auto& document : sysml::testing::library().documents) {
    if (seen.size() == own.size()) break;
    for (const auto& value : records(*document->root(), everything)) {
      const auto& record = value.as_object();
      const std::string type(record.at("@type").as_string());
      const auto keys = own.find(type);
      if (keys == own.end()) continue;
      if (seen[type]++ > 0) continue;
      for (const auto key : keys->second) EXPECT_TRUE(record.contains(key)) << type << " " << key;
    }
  }
  for (const auto& [type, keys] : own) EXPECT_GT(seen[std::string(type)], 0u) << type;
}

}  // namespace
}  // namespace norvex::sysml::serde
