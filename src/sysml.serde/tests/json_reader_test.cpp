// The JSON model reader: arrays of element objects in, the returned error or the messages in their text
// form out, and after a read the state each element was left in: its data attributes, identifier, child
// records (seen as its frame closes) and the pending references of the model.

#include "sysml.serde/json_reader.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/url/parse.hpp>
#include <boost/uuid/string_generator.hpp>
#include <functional>
#include <string>
#include <vector>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.serde/enumeration_names.hpp"

namespace norvex::sysml::serde {
namespace {

namespace json = boost::json;
using testing::new_document;

// "#n" in a fixture stands for the identifier 00000000-0000-0000-0000-00000000000n (n one digit).
std::string id_text(int n) { return fmt::format("00000000-0000-0000-0000-{:012}", n); }
UUID id(int n) { return boost::uuids::string_generator()(id_text(n)); }

std::string expand(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      out += id_text(text[++i] - '0');
    } else {
      out += text[i];
    }
  }
  return out;
}

// One closed frame: the element, the slot its frame carried and the child records collected for it.
struct Accepted {
  Element* element;
  std::optional<NodeSlot> slot;
  std::vector<ChildRecord> children;
};

struct Read {
  std::expected<DeserializedModel, std::string> model;
  std::vector<std::string> messages;
  std::vector<Accepted> accepted;

  const Accepted* of(const Element* e) const {
    for (const auto& a : accepted) {
      if (a.element == e) return &a;
    }
    return nullptr;
  }
};

class JsonReaderTest : public ::testing::Test {
 protected:
  Read read(std::string_view text, const AttributeMap& map = standard_attribute_map()) {
    array = json::parse(expand(text)).as_array();
    Read result{std::unexpected(std::string{}), {}, {}};
    auto sink = [&](const DeserializationMessageContext& context, fmt::string_view format,
                    fmt::format_args args) {
      result.messages.push_back(format_deserialization_message(context, format, args));
    };
    deserializer.accepter().set_accept_hook(&result, [](void* object, DeserializationAccepter& accepter,
                                                        Element& element,
                                                        std::span<const ChildRecord> children) {
      const ElementFrame& frame = accepter.current();
      std::optional<NodeSlot> slot;
      if ((frame.flags & record_flags::has_slot) != 0) slot = frame.slot;
      static_cast<Read*>(object)->accepted.push_back({&element, slot, {children.begin(), children.end()}});
    });
    JsonReader::Reader reader{stack, array};
    result.model = deserializer.accept(reader, map, {}, sink);
    return result;
  }

 public:
  // The element of the object with identifier n in the last read.
  Element* element(int n) {
    auto entry = deserializer.accepter().find_element(id(n));
    return entry ? entry->element : nullptr;
  }

 protected:
  Ref<SysMLDocument> document = new_document("file:///models/a.sysml");
  Deserializer deserializer{document};
  std::vector<WalkFrame> stack;
  json::array array;
};

struct FailureCase {
  std::string_view json;
  std::string_view error;
  std::vector<std::string> messages;
};

TEST_F(JsonReaderTest, IllFormedArraysEndTheRead) {
  const FailureCase cases[] = {
      {"[]", "Nothing to deserialize - array is empty", {}},
      {"[3]", "Invalid JSON - '/0' is not an object", {}},
      {R"([{"@type": "Namespace", "@id": "#1"}, "x"])", "Invalid JSON - '/1' is not an object", {}},
      {R"([{"@id": "#1"}])", "Invalid JSON - '/0' does not contain \"@type\" value", {}},
      {R"([{"@type": 4, "@id": "#1"}])", "Invalid JSON - '/0/@type' is not a string", {}},
      {R"([{"@type": "Package"}])", "Invalid JSON - '/0' does not contain \"@id\" value", {}},
      {R"([{"@type": "Package", "@id": null}])", "Invalid JSON - '/0/@id' is not a string", {}},
      {R"([{"@type": "Element", "@id": "#1"}])",
       "Invalid '/0/@type' - unexpected abstract type \"Element\"",
       {"/0: deserialization error: Invalid element type \"Element\" - is abstract"}},
      {R"([{"@type": "Package", "@id": "#1"}, {"@type": "partUsage", "@id": "#2"}])",
       "Invalid '/1/@type' - unexpected abstract type \"partUsage\"",
       {"/1: deserialization error: Invalid element type \"partUsage\""}},
      {R"([{"@type": "", "@id": "#1"}])",
       "Invalid '/0/@type' - unexpected abstract type \"\"",
       {"/0: deserialization error: Invalid element type \"\""}},
  };
  for (const auto& c : cases) {
    auto result = read(c.json);
    ASSERT_FALSE(result.model) << c.json;
    EXPECT_EQ(result.model.error(), c.error) << c.json;
    EXPECT_EQ(result.messages, c.messages) << c.json;
  }
}

TEST_F(JsonReaderTest, AbstractMetaclassesAreRefused) {
  for (std::string_view type :
       {"Element", "Relationship", "Import", "AnnotatingElement", "LiteralExpression",
        "InstantiationExpression", "ConnectorAsUsage", "ControlNode", "LoopActionUsage", "Expose"}) {
    auto result = read(fmt::format(R"([{{"@type": "{}", "@id": "#1"}}])", type));
    ASSERT_FALSE(result.model);
    EXPECT_EQ(result.messages,
              std::vector<std::string>{
                  fmt::format("/0: deserialization error: Invalid element type \"{}\" - is abstract", type)});
  }
}

// The elements of the items before the bad one are released again; the reused root namespace stays, and
// the state no longer names released elements.
TEST_F(JsonReaderTest, AFailedReadReleasesItsElementsButKeepsTheRootNamespace) {
  auto result = read(R"([{"@type": "Namespace", "@id": "#1"},
                         {"@type": "Package", "@id": "#2"},
                         {"@type": "PartUsage", "@id": "#3"},
                         3])");
  ASSERT_FALSE(result.model);
  EXPECT_EQ(result.model.error(), "Invalid JSON - '/3' is not an object");
  EXPECT_EQ(deserializer.accepter().element_count(), 0u);
  EXPECT_EQ(element(1), nullptr);
  EXPECT_EQ(element(2), nullptr);
  ASSERT_NE(document->root(), nullptr);
  EXPECT_TRUE(document->root()->is_alive());
  int alive = 0;
  for (Types t : {Types::Package, Types::PartUsage}) {
    for (Element* e : document->elements_of_type(t)) alive += e->is_alive() ? 1 : 0;
  }
  EXPECT_EQ(alive, 0);
}

// A small model in both key forms: the same elements, attributes and child records.
constexpr std::string_view standard_model = R"([
  {"@type": "Namespace", "@id": "#1", "ownedRelationship": [{"@id": "#2"}]},
  {"@type": "OwningMembership", "@id": "#2", "visibility": "private", "ownedRelatedElement": [{"@id": "#3"}],
   "owningRelatedElement": {"@id": "#1"}},
  {"@type": "PartDefinition", "@id": "#3", "declaredName": "Wheel", "isAbstract": true, "isVariation": false,
   "elementId": "#3", "ownedRelationship": [], "owningRelationship": {"@id": "#2"}}
])";
constexpr std::string_view internal_model = R"([
  {"@type": "Namespace", "@id": "#1", "owned_relationships": [{"@id": "#2"}]},
  {"@type": "OwningMembership", "@id": "#2", "visibility": "private", "owned_related_elements": [{"@id": "#3"}],
   "owning_related_element": {"@id": "#1"}},
  {"@type": "PartDefinition", "@id": "#3", "declared_name": "Wheel", "is_abstract": true, "is_variation": false,
   "element_id": "#3", "owned_relationships": [], "owning_relationship": {"@id": "#2"}}
])";

TEST_F(JsonReaderTest, BothKeyFormsReadTheSameModel) {
  for (auto [text, map] : {std::pair{standard_model, &standard_attribute_map()},
                           std::pair{internal_model, &internal_attribute_map()}}) {
    auto result = read(text, *map);
    ASSERT_TRUE(result.model) << result.model.error();
    EXPECT_EQ(result.messages, std::vector<std::string>{});
    // The root namespace object is the document's own root namespace.
    EXPECT_EQ(result.model->root, document->root());
    EXPECT_EQ(element(1), document->root());
    Element* membership = element(2);
    Element* part = element(3);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->type_id(), Types::PartDefinition);
    EXPECT_EQ(part->declared_name(), StringID{"Wheel"});
    EXPECT_TRUE(is_abstract(*part));
    EXPECT_EQ(part->stored_element_id(), id(3));
    EXPECT_EQ(membership->cast<Relationship>().visibility(), VisibilityKind::Private);
    // Children are accepted before their owners, the root last.
    ASSERT_EQ(result.accepted.size(), 3u);
    EXPECT_EQ(result.accepted[0].element, part);
    EXPECT_EQ(result.accepted[1].element, membership);
    EXPECT_EQ(result.accepted[2].element, document->root());
    ASSERT_EQ(result.accepted[1].children.size(), 1u);
    const ChildRecord& record = result.accepted[1].children[0];
    EXPECT_EQ(record.child, part);
    EXPECT_EQ(record.child_type, Types::PartDefinition);
    EXPECT_EQ(record.flags, record_flags::owned);
    EXPECT_EQ(record.array_index, 2u);
    ASSERT_EQ(result.accepted[2].children.size(), 1u);
    EXPECT_EQ(result.accepted[2].children[0].child, membership);
    EXPECT_TRUE(result.model->pending.empty());
  }
}

TEST_F(JsonReaderTest, AttributeHintGuessesTheKeyForm) {
  const std::pair<std::string_view, const AttributeMap*> cases[] = {
      {"[]", nullptr},
      {"[1, {}]", nullptr},
      {R"([{"@type": "x", "ownedRelationship": []}])", &standard_attribute_map()},
      {R"([{"@type": "x", "ownedRelatedElement": []}])", &standard_attribute_map()},
      {R"([{"@type": "x", "declaredName": "a"}])", &standard_attribute_map()},
      {R"([{"@type": "x", "declared_name": "a"}])", &internal_attribute_map()},
      {R"([{}])", &internal_attribute_map()},
  };
  for (auto [text, map] : cases) {
    EXPECT_EQ(JsonReader::attribute_hint(json::parse(text).as_array()), map) << text;
  }
}

struct MessageCase {
  std::string_view json;
  std::vector<std::string> messages;
};

// "@n" in an expected message stands for the identifier of the element of object #n, which the element
// derives for itself: "@id" only names the object in the array.
void expect_messages(JsonReaderTest& test, const MessageCase& c, const Read& result) {
  ASSERT_TRUE(result.model) << c.json << ": " << result.model.error();
  std::vector<std::string> expected;
  for (std::string m : c.messages) {
    for (std::size_t at = m.find('@'); at != std::string::npos; at = m.find('@', at + 1)) {
      if (at + 1 < m.size() && m[at + 1] >= '0' && m[at + 1] <= '9') {
        Element* e = test.element(m[at + 1] - '0');
        m.replace(at, 2, e != nullptr ? fmt::format("{}", e->element_id()) : std::string{"?"});
      }
    }
    expected.push_back(m);
  }
  EXPECT_EQ(result.messages, expected) << c.json;
}

// The messages of the walk, each with the JSON pointer of what it is about.
TEST_F(JsonReaderTest, ProblemsOfTheWalkAreMessages) {
  const MessageCase cases[] = {
      {R"([{"@type": "Package", "@id": "#1", "foo": 1, "bar": null, "baz": "x", "qux": [], "quux": {"@id": "#1"}}])",
       {"/0/foo: deserialization warning: Unknown attribute \"foo\"",
        "/0/bar: deserialization warning: Unknown attribute \"bar\"",
        "/0/baz: deserialization warning: Unknown attribute \"baz\"",
        "/0/qux: deserialization warning: Unknown attribute \"qux\"",
        "/0/quux: deserialization warning: Unknown attribute \"quux\""}},
      {R"([{"@type": "Package", "@id": "nope"}])",
       {"/0/@id: deserialization error: Invalid UUID \"nope\": invalid uuid string"}},
      {R"([{"@type": "Package", "@id": "#1", "client": true, "declaredName": ["a"], "ownedRelationship": 1}])",
       {"/0/client: deserialization error: Invalid data attribute \"client\"",
        "/0/declaredName: deserialization error: Invalid node attribute \"declaredName\"",
        "/0/ownedRelationship: deserialization error: Invalid data attribute \"ownedRelationship\""}},
      {R"([{"@type": "Package", "@id": "#1", "ownedRelationship": [7, "x", {"@id": "#1"}, null]}])",
       {"/0/ownedRelationship/0: deserialization error: Unexpected int64 - expected a reference object",
        "/0/ownedRelationship/1: deserialization error: Unexpected string - expected a reference object",
        "/0/ownedRelationship/3: deserialization error: Unexpected null - expected a reference object",
        "/0: deserialization error: Cycle of owned references: Package (@1) owns itself"}},
      {R"([{"@type": "Package", "@id": "#1", "ownedRelationship": [{"id": 1}, {"@id": 2}, {"@id": "#1", "@uri": 3}]}])",
       {"/0/ownedRelationship/0/@id: deserialization error: Invalid element reference - missing field",
        "/0/ownedRelationship/1/@id: deserialization error: Invalid element reference - expected a string "
        "value",
        "/0/ownedRelationship/2/@uri: deserialization error: Invalid element reference - expected a string "
        "value"}},
      {R"([{"@type": "Package", "@id": "#1", "ownedRelationship": [{"@id": "#9"}, {"@id": "bad"}]}])",
       {"/0/ownedRelationship/0: deserialization warning: Could not find reference to \"" + id_text(9) + "\"",
        "/0/ownedRelationship/0: deserialization error: Invalid reference Package::<unknown>: Unresolved "
        "owned "
        "reference to " +
            id_text(9),
        "/0/ownedRelationship/1: deserialization error: Invalid UUID \"bad\": invalid uuid string"}},
      // Arrays of ignored keys, and owned related elements on an element that is not a relationship, are
      // skipped without a message.
      {R"([{"@type": "Package", "@id": "#1", "ownedElement": [3], "ownedRelatedElement": [{"@id": "#1"}]}])",
       {}},
      // An object that no owned reference reaches keeps its element and is reported.
      {R"([{"@type": "Package", "@id": "#1"}, {"@type": "PartUsage", "@id": "#2", "declaredName": "p"}])",
       {"/1: deserialization warning: PartUsage (@2"
        ") is not reached from the root through owned references; its attributes are not read"}},
      // Owned twice: the second owner does not read it again.
      {R"([{"@type": "Namespace", "@id": "#1", "ownedRelationship": [{"@id": "#2"}, {"@id": "#3"}]},
          {"@type": "OwningMembership", "@id": "#2", "ownedRelatedElement": [{"@id": "#4"}]},
          {"@type": "OwningMembership", "@id": "#3", "ownedRelatedElement": [{"@id": "#4"}]},
          {"@type": "Package", "@id": "#4"}])",
       {"/2: deserialization error: Package (@4) is owned more than once"}},
      // A cycle through children ends the descent with an error.
      {R"([{"@type": "Namespace", "@id": "#1", "ownedRelationship": [{"@id": "#2"}]},
          {"@type": "OwningMembership", "@id": "#2", "ownedRelatedElement": [{"@id": "#3"}]},
          {"@type": "Package", "@id": "#3", "ownedRelationship": [{"@id": "#2"}]}])",
       {"/2: deserialization error: Cycle of owned references: OwningMembership (@2) owns itself"}},
      {R"([{"@type": "Namespace", "@id": "#1", "ownedRelationship": [{"@id": "#2"}, {"@id": "#2"}]},
          {"@type": "OwningMembership", "@id": "#2"}])",
       {"Namespace (@1): deserialization warning: Applying ownership to OwningMembership (@2) multiple times",
        "/0: deserialization error: OwningMembership (@2) is owned more than once"}},
  };
  for (const auto& c : cases) {
    document = new_document("file:///models/a.sysml");
    deserializer.reset(document);
    expect_messages(*this, c, read(c.json));
  }
}

TEST_F(JsonReaderTest, RootInference) {
  // Item 0's owning namespace is item 2, whose owner is not in the array: item 2 is the root.
  auto result = read(R"([{"@type": "Package", "@id": "#1", "owningNamespace": {"@id": "#3"}},
                         {"@type": "Package", "@id": "#2"},
                         {"@type": "Package", "@id": "#3", "owningNamespace": {"@id": "#8"}}])");
  ASSERT_TRUE(result.model);
  EXPECT_EQ(result.model->root, element(3));
  EXPECT_EQ(
      result.messages.front(),
      "/2/owningNamespace/@id: deserialization warning: Could not find reference to \"" + id_text(8) + "\"");

  // Without an owning namespace on item 0, the owning-relationship chain decides; snake_case once chosen
  // holds for the chain.
  result = read(R"([{"@type": "Package", "@id": "#1", "owning_relationship": {"@id": "#2"}},
                    {"@type": "OwningMembership", "@id": "#2", "owning_related_element": {"@id": "#3"}},
                    {"@type": "Package", "@id": "#3", "owningRelationship": {"@id": "#4"}},
                    {"@type": "Package", "@id": "#4"}])",
                internal_attribute_map());
  ASSERT_TRUE(result.model);
  EXPECT_EQ(result.model->root, element(3));

  // A cycle of owner references stops the chain with an error.
  result = read(R"([{"@type": "Package", "@id": "#1", "owningNamespace": {"@id": "#2"}},
                    {"@type": "Package", "@id": "#2", "owningNamespace": {"@id": "#1"}}])");
  ASSERT_TRUE(result.model);
  EXPECT_EQ(result.model->root, element(2));
  EXPECT_EQ(result.messages.front(),
            "/1: deserialization error: Cycle of owner references: '/0' is owned through itself");

  // A Namespace with an owning relationship is not the root namespace; null does not count as one, and
  // only the first qualifying one is reused.
  result = read(R"([{"@type": "Namespace", "@id": "#1", "owningRelationship": {"@id": "#2"}},
                    {"@type": "Namespace", "@id": "#2", "owningRelationship": null},
                    {"@type": "Namespace", "@id": "#3"}])");
  ASSERT_TRUE(result.model);
  EXPECT_NE(element(1), document->root());
  EXPECT_EQ(element(2), document->root());
  EXPECT_NE(element(3), document->root());
  EXPECT_EQ(result.model->root, document->root());
}

TEST_F(JsonReaderTest, DuplicateIdsResolveToTheLaterObject) {
  auto result = read(R"([{"@type": "Namespace", "@id": "#1", "ownedRelationship": [{"@id": "#2"}]},
                         {"@type": "OwningMembership", "@id": "#2", "declaredName": "first"},
                         {"@type": "Membership", "@id": "#2", "declaredName": "second"}])");
  ASSERT_TRUE(result.model);
  EXPECT_EQ(deserializer.accepter().element_count(), 3u);
  Element* found = element(2);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->type_id(), Types::Membership);
  EXPECT_EQ(found->declared_name(), StringID{"second"});
  EXPECT_FALSE(deserializer.accepter().element_at(1).declared_name());
}

// Values of data attributes on one element each: the message, or none when the value applies.
struct DataCase {
  std::string_view type;
  std::string_view member;
  std::string expected;
};

TEST_F(JsonReaderTest, DataAttributesAreCheckedForKindMetaclassAndText) {
  const DataCase cases[] = {
      {"PartUsage", R"("isAbstract": "true")",
       "Invalid attribute value PartUsage::is_abstract (\"true\"): expected a boolean value"},
      {"PartUsage", R"("isAbstract": 1)",
       "Invalid attribute value PartUsage::is_abstract (1): not a LiteralInteger or a LiteralRational"},
      {"PartUsage", R"("isAbstract": -1)",
       "Invalid attribute value PartUsage::is_abstract (-1): not a LiteralRational"},
      {"PartUsage", R"("isAbstract": 2.5)",
       "Invalid attribute value PartUsage::is_abstract (2.5): not a LiteralRational"},
      {"PartUsage", R"("isParallel": true)",
       "Invalid attribute value PartUsage::is_parallel (true): not an Occurrence"},
      {"Package", R"("isComposite": false)",
       "Invalid attribute value Package::is_composite (false): not a Feature"},
      {"PartUsage", R"("direction": "sideways")",
       "Invalid attribute value PartUsage::direction (\"sideways\"): invalid FeatureDirectionKind value"},
      {"PartUsage", R"("direction": true)",
       "Invalid attribute value PartUsage::direction (true): expected a FeatureDirectionKind"},
      {"PartUsage", R"("kind": "entry")",
       "Invalid attribute value PartUsage::kind (\"entry\"): invalid kind"},
      {"TriggerInvocationExpression", R"("kind": "entry")",
       "Invalid attribute value TriggerInvocationExpression::kind (\"entry\"): invalid TriggerKind value"},
      {"OperatorExpression", R"("operator": "select")",
       "Invalid attribute value OperatorExpression::operator (\"select\"): invalid Operator value"},
      {"SelectExpression", R"("operator": "+")",
       "Invalid attribute value SelectExpression::operator (\"+\"): invalid operator value, does not match "
       "default"},
      {"PartUsage", R"("elementId": "zz")",
       "Invalid attribute value PartUsage::element_id (\"zz\"): could not parse UUID"},
      {"Comment", R"("body": null)", "invalid null body value: expected a value"},
      {"Package", R"("body": "x")",
       "Invalid attribute value Package::body (\"x\"): not a Comment or TextualRepresentation"},
      {"Package", R"("name": true)",
       "Invalid attribute value Package::name (true): expected a string or null"},
      {"LiteralInteger", R"("value": -5)",
       "Invalid attribute value LiteralInteger::literal (-5): not a LiteralRational"},
      {"LiteralInteger", R"("value": 2.5)",
       "Invalid attribute value LiteralInteger::literal (2.5): not a LiteralRational"},
      {"LiteralString", R"("value": null)", "invalid null literal value: expected a value"},
      {"NamespaceExpose", R"("visibility": "public")",
       "Invalid attribute value NamespaceExpose::visibility (\"public\"): invalid visibility kind value, "
       "does not match "
       "default"},
      {"NamespaceExpose", R"("isImportAll": false)",
       "Invalid attribute value NamespaceExpose::imports_all (false): does not match default value"},
      {"Package", R"("visibility": null)", "invalid null visibility value: not a Relationship"},
      // Applied without a message.
      {"NamespaceExpose", R"("visibility": "protected")", ""},
      {"NamespaceExpose", R"("isImportAll": true)", ""},
      {"PartUsage", R"("isVariable": true)", ""},
      {"LiteralRational", R"("value": 5)", ""},
      {"Package", R"("value": null)", ""},
      {"Package", R"("isReference": 3)", ""},
      {"TransitionFeatureMembership", R"("kind": "guard")", ""},
  };
  for (const auto& c : cases) {
    auto result = read(fmt::format(R"([{{"@type": "{}", "@id": "#1", {}}}])", c.type, c.member));
    ASSERT_TRUE(result.model) << c.member;
    std::vector<std::string> expected;
    if (!c.expected.empty()) {
      const std::string key = std::string{c.member.substr(1, c.member.find('"', 1) - 1)};
      expected.push_back(fmt::format("/0/{}: deserialization warning: {}", key, c.expected));
    }
    EXPECT_EQ(result.messages, expected) << c.type << " " << c.member;
  }
}

TEST_F(JsonReaderTest, DataAttributesReachTheElement) {
  auto result =
      read(R"([{"@type": "Namespace", "@id": "#1", "ownedRelationship": [{"@id": "#2"}, {"@id": "#4"}]},
    {"@type": "OwningMembership", "@id": "#2", "ownedRelatedElement": [{"@id": "#3"}]},
    {"@type": "PartUsage", "@id": "#3", "name": "n", "declaredShortName": "s", "reqId": "r", "isVariable": true,
     "direction": "out", "portionKind": "snapshot", "isImpliedIncluded": true},
    {"@type": "FeatureMembership", "@id": "#4", "ownedRelatedElement": [{"@id": "#5"}]},
    {"@type": "LiteralRational", "@id": "#5", "value": 5}])");
  ASSERT_TRUE(result.model);
  EXPECT_EQ(result.messages, std::vector<std::string>{});
  Element& part = *element(3);
  EXPECT_EQ(part.name(), StringID{"n"});
  EXPECT_FALSE(part.declared_name());
  EXPECT_EQ(part.declared_short_name(), StringID{"r"});
  EXPECT_TRUE(may_time_vary(part.cast<Usage>()));
  EXPECT_EQ(part.cast<Feature>().direction(), FeatureDirectionKind::out);
  EXPECT_EQ(portion_kind(part), PortionKind::snapshot);
  EXPECT_TRUE(part.is_implied_included());
  EXPECT_EQ(element(5)->cast<LiteralRational>().value(), 5.0);

  // A transition feature kind is not stored: it becomes the slot the membership is attached in.
  result = read(R"([{"@type": "Namespace", "@id": "#1", "ownedRelationship": [{"@id": "#2"}]},
    {"@type": "TransitionFeatureMembership", "@id": "#2", "kind": "guard"}])");
  ASSERT_TRUE(result.model);
  const auto* membership = result.of(element(2));
  ASSERT_NE(membership, nullptr);
  EXPECT_EQ(membership->slot, NodeSlot::guard);
}

TEST_F(JsonReaderTest, ReferencesAreRecordedOrReported) {
  const MessageCase cases[] = {
      {R"([{"@type": "Namespace", "@id": "#1", "client": [{"@id": "#1"}]}])",
       {"/0/client/0: deserialization error: Invalid reference Namespace::client: only applicable to "
        "Dependencies"}},
      {R"([{"@type": "Namespace", "@id": "#1", "crossedFeature": null}])",
       {"/0/crossedFeature: deserialization warning: invalid null target reference: only applicable to "
        "Relationships"}},
      {R"([{"@type": "Comment", "@id": "#1", "annotatedElement": null}])", {}},
      {R"([{"@type": "Namespace", "@id": "#1", "ownedRelationship": null, "ownedRelatedElement": null}])",
       {"/0/ownedRelationship: deserialization warning: missing attribute for null reference"}},
      {R"([{"@type": "Dependency", "@id": "#1", "client": [{"@id": "#2", "@uri": "http://[x"}]}])",
       {"/0/client/0: deserialization error: Invalid URI \"http://[x\": " +
        boost::urls::parse_uri_reference("http://[x").error().message()}},
      {R"([{"@type": "Subclassification", "@id": "#1", "general": {"@id": "#1"}}])", {}},
      // A reference and an owned reference to one child: no second-ownership warning.
      {R"([{"@type": "Dependency", "@id": "#1", "client": [{"@id": "#2"}], "ownedRelationship": [{"@id": "#2"}]},
          {"@type": "Package", "@id": "#2"}])",
       {}},
  };
  for (const auto& c : cases) expect_messages(*this, c, read(c.json));
}

TEST_F(JsonReaderTest, ResolvedAndPendingReferencesAndNullsAreChildRecords) {
  auto result = read(R"([{"@type": "Dependency", "@id": "#1",
      "client": [{"@id": "#1"}, {"@id": "#7"}, {"@id": "#1", "@uri": "b.sysml"}, {"@id": "#1", "@uri": ""}],
      "supplier": [{"@id": "#6", "@uri": "memory://x.sysml"}]},
    {"@type": "CrossSubsetting", "@id": "#2", "crossedFeature": null}])");
  ASSERT_TRUE(result.model);
  EXPECT_EQ(
      result.messages,
      (std::vector<std::string>{
          "/0/client/1: deserialization warning: Could not find reference to \"" + id_text(7) + "\"",
          "/1: deserialization warning: CrossSubsetting (" + fmt::format("{}", element(2)->element_id()) +
              ") is not reached from the root through owned references; its attributes "
              "are not read"}));
  const auto* dependency = result.of(element(1));
  ASSERT_NE(dependency, nullptr);
  const auto& records = dependency->children;
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].child, element(1));
  EXPECT_EQ(records[0].flags, record_flags::has_slot);
  EXPECT_EQ(records[0].slot, NodeSlot::client);
  EXPECT_EQ(records[3].child, element(1));  // an empty "@uri" is no URI
  for (std::size_t i : {1u, 2u, 4u}) {
    EXPECT_EQ(records[i].child, nullptr);
    EXPECT_EQ(records[i].flags, record_flags::has_slot | record_flags::pending);
  }
  EXPECT_EQ(records[4].slot, NodeSlot::supplier);
  const auto& pending = result.model->pending;
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(records[1].pending_index, 0u);
  EXPECT_EQ(records[4].pending_index, 2u);
  EXPECT_EQ(pending[0].document_uri, StringID{});
  EXPECT_EQ(pending[0].id, id(7));
  // A relative URI resolves against the document's URL; one with a scheme is kept.
  EXPECT_EQ(pending[1].document_uri, StringID{"file:///models/b.sysml"});
  EXPECT_EQ(pending[2].document_uri, StringID{"memory://x.sysml"});
  EXPECT_EQ(pending[2].slot, NodeSlot::supplier);
  for (const auto& p : pending) EXPECT_EQ(p.referent, element(1));
  EXPECT_TRUE(deserializer.accepter().pending().empty());

  // An explicit null of a slot that applies is a record without a child.
  result = read(R"([{"@type": "CrossSubsetting", "@id": "#2", "crossedFeature": null}])");
  ASSERT_TRUE(result.model);
  const auto* crossing = result.of(element(2));
  ASSERT_NE(crossing, nullptr);
  ASSERT_EQ(crossing->children.size(), 1u);
  EXPECT_EQ(crossing->children[0].child, nullptr);
  EXPECT_EQ(crossing->children[0].flags, record_flags::has_slot | record_flags::owned);
  EXPECT_EQ(crossing->children[0].slot, NodeSlot::target);
}

TEST_F(JsonReaderTest, ATargetWithoutSchemeIsReportedAndKeepsRelativeUris) {
  document = new_document("models/a.sysml");
  deserializer.reset(document);
  auto result =
      read(R"([{"@type": "Dependency", "@id": "#1", "client": [{"@id": "#1", "@uri": "b.sysml"}]}])");
  ASSERT_TRUE(result.model);
  ASSERT_FALSE(result.messages.empty());
  EXPECT_EQ(
      result.messages.front(),
      "document: deserialization warning: Deserialization target document URI has no scheme, relative URI "
      "references will fail to resolve. URI: \"models/a.sysml\"");
  ASSERT_EQ(result.model->pending.size(), 1u);
  EXPECT_EQ(result.model->pending[0].document_uri, StringID{"b.sysml"});
}

TEST_F(JsonReaderTest, SuccessiveReadsStartFromAClearedStateAndKeepTheirSinks) {
  ASSERT_TRUE(read(R"([{"@type": "Package", "@id": "#1", "foo": 1}])").model);
  Element* first = element(1);
  deserializer.accepter().set_accept_hook(nullptr, nullptr);
  // Without a sink the next read's messages are dropped, and its state does not know the first read.
  JsonReader::Reader reader{
      stack, array = json::parse(expand(R"([{"@type": "Package", "@id": "#2", "foo": 1}])")).as_array()};
  ASSERT_TRUE(deserializer.accept(reader, standard_attribute_map(), {}));
  EXPECT_EQ(element(1), nullptr);
  EXPECT_NE(element(2), nullptr);
  EXPECT_TRUE(first->is_alive());
  EXPECT_EQ(deserializer.accepter().depth(), 0u);
}

TEST(DeserializationMessages, RenderTheirContext) {
  auto doc = new_document();
  auto& part = doc->create<PartUsage>();
  part.set_element_id(id(5));
  auto render = [](DeserializationMessageContext context) {
    return format_deserialization_message(context, "m {}", fmt::make_format_args(1));
  };
  EXPECT_EQ(render({&part, 2}), "PartUsage (" + id_text(5) + "): deserialization warning: m 1");
  DocumentSegment segment{};
  segment.range.start.line = 0;
  segment.range.start.character = 4;
  EXPECT_EQ(render({segment, 1}), "1:5: deserialization error: m 1");
  EXPECT_EQ(render({std::string_view{"linker"}, 7}), "linker: deserialization unknown: m 1");
  EXPECT_EQ(render({std::string_view{"x"}, 3}), "x: deserialization information: m 1");
}

TEST(SlotApplicability, SlotsApplyToTheirMetaclassesAndSubtypes) {
  EXPECT_EQ(check_slot(Types::Namespace, NodeSlot::client), "only applicable to Dependencies");
  EXPECT_EQ(check_slot(Types::Dependency, NodeSlot::client), std::nullopt);
  EXPECT_EQ(check_slot(Types::Documentation, NodeSlot::about), std::nullopt);
  EXPECT_EQ(check_slot(Types::SuccessionFlowUsage, NodeSlot::messages), std::nullopt);
  EXPECT_EQ(check_slot(Types::Package, NodeSlot::target), "only applicable to Relationships");
  EXPECT_EQ(check_slot(Types::CalculationDefinition, NodeSlot::result), std::nullopt);
  EXPECT_EQ(check_slot(Types::PartUsage, NodeSlot::result),
            "only applicable to standard Functions and Expressions");
  EXPECT_EQ(check_slot(Types::PartUsage, static_cast<NodeSlot>(40)), "unknown slot");
  EXPECT_EQ(check_slot(static_cast<Types>(200), NodeSlot::value), "only applicable to Features");
}

// The accepter used directly, as a reader that meets elements inside their owners would use it.
class DeserializationAccepterTest : public ::testing::Test {
 protected:
  DeserializationAccepterTest() {
    accepter.set_attribute_map(standard_attribute_map());
    accepter.set_sink(sink);
  }

  Ref<SysMLDocument> document = new_document();
  DeserializationAccepter accepter{document};
  std::vector<std::string> messages;
  std::function<void(const DeserializationMessageContext&, fmt::string_view, fmt::format_args)> sink =
      [this](const DeserializationMessageContext& context, fmt::string_view format, fmt::format_args args) {
        messages.push_back(format_deserialization_message(context, format, args));
      };
  const Location here = Location::member(0, "k");
};

TEST_F(DeserializationAccepterTest, EnumerationSettersCheckAttributeMetaclassAndDefault) {
  auto& transition_membership = document->create<TransitionFeatureMembership>();
  accepter.begin_element(transition_membership);
  EXPECT_EQ(accepter.set_visibility_kind(DataAttribute::kind, VisibilityKind::Public),
            std::unexpected(std::string_view{"invalid visibility kind attribute"}));
  EXPECT_EQ(accepter.set_trigger_kind(DataAttribute::kind, TriggerKind::at),
            std::unexpected(std::string_view{"not a TriggerInvocationExpression"}));
  EXPECT_EQ(accepter.set_operator(DataAttribute::operator_, Operator::Plus),
            std::unexpected(std::string_view{"not an OperatorExpression"}));
  EXPECT_TRUE(accepter.set_visibility_kind(DataAttribute::visibility, VisibilityKind::Protected));
  EXPECT_TRUE(accepter.set_transition_feature_kind(DataAttribute::kind, TransitionFeatureKind::effect));
  EXPECT_EQ(accepter.current().slot, NodeSlot::effect);
  accepter.set_state_subaction_kind(DataAttribute::kind, StateSubactionKind::exit, here);
  accepter.set_portion_kind(DataAttribute::direction, PortionKind::snapshot, here);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "/0/k: deserialization warning: Invalid attribute value TransitionFeatureMembership::kind "
                "(exit): not a StateSubactionMembership",
                "/0/k: deserialization warning: Invalid attribute value "
                "TransitionFeatureMembership::direction (snapshot): invalid portion kind attribute"}));
  accepter.end_element();

  auto& verification = document->create<RequirementVerificationMembership>();
  accepter.begin_element(verification);
  const auto fixed = requirement_constraint_kind(verification);
  const auto other = fixed == RequirementConstraintKind::requirement ? RequirementConstraintKind::assumption
                                                                     : RequirementConstraintKind::requirement;
  EXPECT_TRUE(accepter.set_requirement_constraint_kind(DataAttribute::kind, fixed));
  EXPECT_EQ(accepter.set_requirement_constraint_kind(DataAttribute::kind, other),
            std::unexpected(std::string_view{"invalid constraint kind value, does not match default"}));
  accepter.end_element();
}

TEST_F(DeserializationAccepterTest, ElementsAreCreatedAndOpenedInOneStep) {
  Element* part = accepter.begin_new_element("PartUsage", NodeSlot::value, here);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(accepter.depth(), 1u);
  EXPECT_EQ(accepter.current().element, part);
  EXPECT_EQ(accepter.current().slot, NodeSlot::value);
  // A key that is a reference gives its slot; an ignored key, or a condition that does not hold, opens
  // nothing; a data key is reported.
  Element* membership = accepter.begin_new_element("Membership", "memberElement", here);
  ASSERT_EQ(membership, nullptr);
  EXPECT_EQ(accepter.begin_new_element("Subsetting", "subsettedFeature", here), nullptr);
  Element* subsetting = accepter.begin_new_element("Subsetting", "crossedFeature", here);
  ASSERT_NE(subsetting, nullptr);
  EXPECT_EQ(accepter.current().slot, NodeSlot::target);
  EXPECT_FALSE(accepter.begin_element(*part, "declaredName", here));
  EXPECT_FALSE(accepter.begin_element(*part, "owner", here));
  EXPECT_TRUE(accepter.begin_element(*part, "ownedRelationship", here));
  EXPECT_EQ(accepter.depth(), 3u);
  EXPECT_EQ(accepter.begin_new_element(Types::Element, std::nullopt, here), nullptr);
  EXPECT_EQ(accepter.begin_new_element(static_cast<Types>(200), std::nullopt, here), nullptr);
  EXPECT_EQ(accepter.begin_new_element("Nothing", std::nullopt, here), nullptr);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "/0/k: deserialization error: Invalid node attribute \"declaredName\"",
                          "/0/k: deserialization error: Invalid element type \"Element\" - is abstract",
                          "/0/k: deserialization error: Invalid element type \"unknown\"",
                          "/0/k: deserialization error: Invalid element type \"Nothing\""}));
}

TEST_F(DeserializationAccepterTest, IdentifiersAsTextAndClosingFramesPassWhatTheChildLearned) {
  auto& package = document->create<Package>();
  auto& membership = document->create<OwningMembership>();
  EXPECT_TRUE(accepter.register_element("{00000000-0000-0000-0000-00000000000A}", package, 3, here));
  EXPECT_FALSE(accepter.register_element("00000000-0000-0000-0000-00000000000", membership, 4, here));
  auto found = accepter.find_reference("00000000-0000-0000-0000-00000000000a", here);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->element, &package);
  EXPECT_EQ(found->index, 3u);
  EXPECT_FALSE(accepter.find_reference("00000000-0000-0000-0000-00000000000b", here));
  EXPECT_EQ(messages.size(), 2u);

  // A child's frame that learned a related element passes it into the owner's record of the child; a
  // child that is not among its owner's children changes nothing.
  accepter.begin_element(package);
  ASSERT_TRUE(accepter.apply_ownership(NodeAttribute{.owned = true}, membership, 4));
  accepter.begin_element(membership);
  accepter.current().related = &package;
  accepter.current().related_type = Types::Package;
  accepter.current().flags |= record_flags::related_owned;
  accepter.end_element();
  auto& stranger = document->create<Package>();
  accepter.begin_element(stranger);
  accepter.current().related = &package;
  accepter.end_element();
  ASSERT_EQ(accepter.current_children().size(), 1u);
  const ChildRecord& record = accepter.current_children()[0];
  EXPECT_EQ(record.related, &package);
  EXPECT_EQ(record.related_type, Types::Package);
  EXPECT_EQ(record.flags, record_flags::owned | record_flags::related_owned);
  accepter.end_element();
  // The level is emptied and reused for the next element at that depth.
  accepter.begin_element(membership);
  EXPECT_TRUE(accepter.current_children().empty());
  accepter.end_element();
}

}  // namespace
}  // namespace norvex::sysml::serde
