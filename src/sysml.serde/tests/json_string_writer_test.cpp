// The JSON text writer: the format's worked example byte for byte, its layouts, results across runs,
// reference objects with and without "@uri", and the relative form of document URLs.

#include "sysml.serde/json_string_writer.hpp"

#include <gtest/gtest.h>

#include <boost/url/url.hpp>
#include <boost/uuid/string_generator.hpp>
#include <limits>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.serde/detail/uri_text.hpp"
#include "sysml.serde/serializer.hpp"

namespace norvex::sysml::serde {
namespace {

using testing::new_document;

UUID id(std::string_view text) { return boost::uuids::string_generator()(std::string(text)); }

constexpr std::string_view id1 = "00000000-0000-0000-0000-000000000001";
constexpr std::string_view id2 = "00000000-0000-0000-0000-000000000002";
constexpr std::string_view id3 = "00000000-0000-0000-0000-000000000003";

// A package and a membership in main.sysml, and an element of a library document beside it.
class JsonWriterTest : public testing::ModelTest {
 protected:
  JsonWriterTest() {
    package.set_element_id(id(id1));
    membership.set_element_id(id(id2));
    unit.set_element_id(id(id3));
  }

  Ref<SysMLDocument> main = new_document("file:///models/app/main.sysml");
  Ref<SysMLDocument> library = new_document("file:///models/lib/units.sysml");
  Package& package = main->create<Package>();
  Membership& membership = main->create<Membership>();
  Package& unit = library->create<Package>();
  SerializerContext context;
};

TEST_F(JsonWriterTest, WritesTheWorkedExampleByteForByte) {
  JsonStringWriter writer;
  writer.begin_document(main.get(), {});
  writer.begin_element("", package, context);
  writer.write_string("declaredName", "Demo \"A\"\tok");
  writer.write_bool("isImpliedIncluded", false);
  const Element* owned[] = {&membership};
  writer.write_owned_list("ownedRelationship", owned, context);
  writer.write_null("owningRelationship");
  writer.begin_element("ownedRelationship", membership, context);
  writer.write_reference("memberElement", unit, context);
  writer.write_name_list("aliasIds", {});
  writer.end_element("ownedRelationship", membership);
  writer.end_element("", package);
  writer.end_document(main.get());
  EXPECT_EQ(writer.result(), R"([
  {
    "@type": "Package",
    "@id": "00000000-0000-0000-0000-000000000001",
    "declaredName": "Demo \"A\"\tok",
    "isImpliedIncluded": false,
    "ownedRelationship": [
      { "@id": "00000000-0000-0000-0000-000000000002" }
    ],
    "owningRelationship": null
  },
  {
    "@type": "Membership",
    "@id": "00000000-0000-0000-0000-000000000002",
    "memberElement": { "@id": "00000000-0000-0000-0000-000000000003", "@uri": "../lib/units.sysml" },
    "aliasIds": []
  }
]
)");
}

struct LayoutCase {
  std::string_view name;
  JsonStringOptions options;
  std::string_view text;
};

TEST_F(JsonWriterTest, LayoutFollowsTheOptions) {
  // One record with a two-item list and a value, written under each layout.
  const LayoutCase cases[] = {
      {"two spaces",
       {2, true, true, true},
       "[\n  {\n    \"@type\": \"Package\",\n    \"@id\": \"00000000-0000-0000-0000-000000000001\",\n"
       "    \"l\": [\n      { \"@id\": \"00000000-0000-0000-0000-000000000002\" },\n"
       "      { \"@id\": \"00000000-0000-0000-0000-000000000002\" }\n    ],\n    \"n\": 0\n  }\n]\n"},
      {"tabs ignore the indent",
       {4, false, false, true},
       "[\n\t{\n\t\t\"@type\": \"Package\",\n\t\t\"@id\": \"00000000-0000-0000-0000-000000000001\",\n"
       "\t\t\"l\": [\n\t\t\t{ \"@id\": \"00000000-0000-0000-0000-000000000002\" },\n"
       "\t\t\t{ \"@id\": \"00000000-0000-0000-0000-000000000002\" }\n\t\t],\n\t\t\"n\": 0\n\t}\n]"},
      {"no indentation keeps the line breaks",
       {0, true, false, true},
       "[\n{\n\"@type\": \"Package\",\n\"@id\": \"00000000-0000-0000-0000-000000000001\",\n"
       "\"l\": [\n{ \"@id\": \"00000000-0000-0000-0000-000000000002\" },\n"
       "{ \"@id\": \"00000000-0000-0000-0000-000000000002\" }\n],\n\"n\": 0\n}\n]"},
  };
  for (const auto& c : cases) {
    JsonStringWriter writer(c.options);
    writer.begin_document(main.get(), {});
    writer.begin_element("", package, context);
    const Element* items[] = {&membership, &membership};
    writer.write_owned_list("l", items, context);
    writer.write_integer("n", 0);
    writer.end_document(main.get());
    EXPECT_EQ(writer.result(), c.text) << c.name;
  }
}

TEST_F(JsonWriterTest, ValuesOfEveryKind) {
  JsonStringWriter writer({0, true, false, true});
  writer.begin_document(main.get(), {});
  writer.begin_element("", package, context);
  writer.write_integer("zero", 0);
  writer.write_integer("max", std::numeric_limits<std::uint64_t>::max());
  writer.write_double("real", 0.1);
  writer.write_double("nan", std::numeric_limits<double>::quiet_NaN());
  writer.write_double("inf", -std::numeric_limits<double>::infinity());
  writer.write_uuid("id", id(id3));
  writer.write_bool("yes", true);
  const std::pmr::string texts[] = {"a\"", "b"};
  writer.write_string_list("texts", texts);
  const StringID names[] = {StringID("x")};
  writer.write_name_list("names", names);
  writer.write_string_list("none", {});
  writer.end_document(main.get());
  EXPECT_EQ(
      writer.result(),
      "[\n{\n\"@type\": \"Package\",\n\"@id\": \"00000000-0000-0000-0000-000000000001\",\n\"zero\": 0,\n"
      "\"max\": 18446744073709551615,\n\"real\": 0.1,\n\"nan\": null,\n\"inf\": null,\n"
      "\"id\": \"00000000-0000-0000-0000-000000000003\",\n\"yes\": true,\n\"texts\": "
      "[\n\"a\\\"\",\n\"b\"\n],\n"
      "\"names\": [\n\"x\"\n],\n\"none\": []\n}\n]");
}

TEST_F(JsonWriterTest, RunsWithoutRecordsAndWithBareRecords) {
  JsonStringWriter writer;
  writer.begin_document(main.get(), {});
  writer.end_document(main.get());
  EXPECT_EQ(writer.result(), "[]\n");
  writer.set_options({2, true, false, true});
  writer.begin_document(main.get(), {});
  writer.end_document(main.get());
  EXPECT_EQ(writer.result(), "[]");
  writer.begin_document(main.get(), {});
  writer.begin_element("", package, context);
  writer.end_element("", package);
  writer.end_document(main.get());
  EXPECT_EQ(
      writer.result(),
      "[\n  {\n    \"@type\": \"Package\",\n    \"@id\": \"00000000-0000-0000-0000-000000000001\"\n  }\n]");
}

TEST_F(JsonWriterTest, ResultIsTheTextOfACompletedRunOnly) {
  JsonStringWriter writer;
  EXPECT_EQ(writer.result(), "");
  EXPECT_EQ(writer.current_document(), nullptr);
  EXPECT_EQ(writer.options(), JsonStringOptions{});

  writer.begin_document(main.get(), {});
  EXPECT_EQ(writer.current_document(), main.get());
  writer.begin_element("", package, context);
  EXPECT_EQ(writer.result(), "");
  EXPECT_TRUE(writer.partial_result().starts_with("[\n  {\n    \"@type\": \"Package\""));
  writer.end_document(main.get());
  EXPECT_EQ(writer.current_document(), nullptr);
  const std::string first(writer.result());
  EXPECT_EQ(first, writer.partial_result());

  // A second run replaces the first.
  writer.begin_document(main.get(), {});
  writer.begin_element("", membership, context);
  writer.end_document(main.get());
  EXPECT_NE(writer.result(), first);
  EXPECT_TRUE(writer.result().find("\"Membership\"") != std::string_view::npos);

  writer.clear();
  EXPECT_EQ(writer.result(), "");
  EXPECT_EQ(writer.partial_result(), "");
}

TEST_F(JsonWriterTest, WritingAfterTheEndTakesTheResultBack) {
  // Text appended after the array has closed is not JSON: the result is withheld until the next run ends.
  JsonStringWriter writer;
  writer.begin_document(main.get(), {});
  writer.begin_element("", package, context);
  writer.end_document(main.get());
  ASSERT_FALSE(writer.result().empty());
  writer.write_bool("late", true);
  EXPECT_EQ(writer.result(), "");
  EXPECT_TRUE(writer.partial_result().ends_with("\"late\": true"));

  writer.begin_document(main.get(), {});
  writer.end_document(main.get());
  ASSERT_EQ(writer.result(), "[]\n");
  writer.begin_element("", package, context);
  EXPECT_EQ(writer.result(), "");
}

TEST_F(JsonWriterTest, UriOnlyForCrossReferencesIntoOtherNamedDocuments) {
  Ref<SysMLDocument> unnamed = new_document("");
  Package& floating = unnamed->create<Package>();
  floating.set_element_id(id(id3));
  Package& sibling = main->create<Package>();
  sibling.set_element_id(id(id2));
  Ref<SysMLDocument> beside = new_document("file:///models/app/units.sysml");
  Package& near = beside->create<Package>();
  near.set_element_id(id(id3));
  Ref<SysMLDocument> remote = new_document("https://example.org/lib/units.sysml");
  Package& far = remote->create<Package>();
  far.set_element_id(id(id3));

  auto reference = [&](const Element& target, bool owned,
                       JsonStringOptions options = {0, true, false, true}) {
    JsonStringWriter writer(options);
    writer.begin_document(main.get(), {});
    if (owned) {
      writer.write_owned_reference("r", target, context);
    } else {
      writer.write_reference("r", target, context);
    }
    const std::string_view text = writer.partial_result();
    return std::string(text.substr(text.find('{')));
  };
  const std::string plain = R"({ "@id": "00000000-0000-0000-0000-000000000003" })";
  EXPECT_EQ(reference(unit, false),
            R"({ "@id": "00000000-0000-0000-0000-000000000003", "@uri": "../lib/units.sysml" })");
  EXPECT_EQ(reference(near, false),
            R"({ "@id": "00000000-0000-0000-0000-000000000003", "@uri": "units.sysml" })");
  EXPECT_EQ(
      reference(far, false),
      R"({ "@id": "00000000-0000-0000-0000-000000000003", "@uri": "https://example.org/lib/units.sysml" })");
  EXPECT_EQ(reference(sibling, false), R"({ "@id": "00000000-0000-0000-0000-000000000002" })");
  EXPECT_EQ(reference(floating, false), plain);
  EXPECT_EQ(reference(unit, true), plain);
  EXPECT_EQ(reference(unit, false, {0, true, false, false}), plain);

  // The lists follow the same rules, and outside a run there is no root document to be relative to.
  JsonStringWriter writer({0, true, false, true});
  const Element* targets[] = {&unit};
  writer.write_reference_list("r", targets, context);
  writer.write_owned_list("o", targets, context);
  EXPECT_EQ(writer.partial_result(), ",\n\"r\": [\n" + plain + "\n],\n\"o\": [\n" + plain + "\n]");
  writer.begin_document(main.get(), {});
  writer.write_reference_list("r", targets, context);
  writer.write_owned_list("o", targets, context);
  EXPECT_EQ(writer.partial_result(),
            "[,\n\"r\": [\n{ \"@id\": \"00000000-0000-0000-0000-000000000003\", \"@uri\": "
            "\"../lib/units.sysml\" }\n],"
            "\n\"o\": [\n" +
                plain + "\n]");
}

TEST_F(JsonWriterTest, QueuedAttributesGoToTheWritersOwnOperations) {
  JsonStringWriter writer({0, true, false, true});
  writer.begin_document(main.get(), {});
  const QueuedAttribute queue[] = {{"a", std::monostate{}},      {"b", true},   {"c", std::string_view("t")},
                                   {"d", std::uint64_t{7}},      {"e", 2.5},    {"f", OwnedReference{&unit}},
                                   {"g", CrossReference{&unit}}, {"h", id(id1)}};
  writer.write_attributes(queue, context);
  EXPECT_EQ(
      writer.partial_result(),
      "[,\n\"a\": null,\n\"b\": true,\n\"c\": \"t\",\n\"d\": 7,\n\"e\": 2.5,\n"
      "\"f\": { \"@id\": \"00000000-0000-0000-0000-000000000003\" },\n"
      "\"g\": { \"@id\": \"00000000-0000-0000-0000-000000000003\", \"@uri\": \"../lib/units.sysml\" },\n"
      "\"h\": \"00000000-0000-0000-0000-000000000001\"");
}

class UriText : public norvex::testing::ContractCapture {};

TEST_F(UriText, TextThatWouldNeedEscapingIsAContractFailure) {
  fmt::memory_buffer out;
  detail::append_uri_text(out, "../a%20b.sysml?x=1#y");
  EXPECT_EQ(fmt::to_string(out), "../a%20b.sysml?x=1#y");
  for (std::string_view text : {"a\"b", "a\\b", "a\nb"}) {
    const auto failure =
        norvex::testing::expect_contract_failure([&] { detail::append_uri_text(out, text); });
    EXPECT_NE(failure.message.find("would need escaping"), std::string::npos) << text;
  }
}

struct RelativeCase {
  std::string_view base;
  std::string_view target;
  // The reference text, or empty for none.
  std::string_view relative;
};

std::string relative_text(std::string_view base, std::string_view target) {
  const boost::urls::url b(base);
  const boost::urls::url t(target);
  const auto relative = relative_uri(b, t);
  if (!relative) return {};
  std::string text;
  for (std::size_t i = 0; i < relative->parents; ++i) text += "../";
  text += relative->remainder;
  return text;
}

TEST(RelativeUri, SharedDirectoriesBecomeRelativeReferences) {
  const RelativeCase cases[] = {
      {"file:///a/b/c.sysml", "file:///a/d/e.sysml", "../d/e.sysml"},
      {"file:///a/b/c.sysml", "file:///a/b/x/y.sysml", "x/y.sysml"},
      {"file:///a/b/c.sysml", "file:///a/b/z.sysml?v=1", "z.sysml?v=1"},
      {"file:///a/b/c.sysml", "file:///a/b/z.sysml#frag", "z.sysml#frag"},
      {"file:///a/b/c/d.sysml", "file:///a/e.sysml", "../../e.sysml"},
      {"file:///a/bc/x.sysml", "file:///a/bd/y.sysml", "../bd/y.sysml"},
      {"file:///models/app/main.sysml", "file:///models/app/units.sysml", "units.sysml"},
      {"memory:/x/a.sysml", "memory:/x/b.sysml", "b.sysml"},
      {"https://h/a/b/c", "https://h/a/b/d", "d"},
      {"file:///a/b", "file:///a/b/c", "b/c"},
      {"file:///a/b/c", "file:///a/", "../"},
      {"file:///a/b/c", "file:///a/?q", "../?q"},
      // An encoded dot, which resolvers may decode and then take for a dot segment.
      {"https://h:8/a/b/c", "https://h:8/a/name%2E/b:c", ""},
      {"https://h:8/a/b/c", "https://h:8/a/%2efile/b", ""},
      // An encoded slash, which resolvers may decode and then count as a separator.
      {"memory:/r/7/%2fx/b", "memory:/r/z", ""},
      {"memory:/r/7/b", "memory:/r/%2Fz", ""},
      // Nothing but the root in common, or another scheme or authority: the whole URL.
      {"file:///x/a.sysml", "file:///y/b.sysml", ""},
      {"file:///a/b/c.sysml", "https:///a/b/d.sysml", ""},
      {"https://one/a/b/c", "https://two/a/b/d", ""},
      {"https://h:1/a/b/c", "https://h:2/a/b/d", ""},
      {"memory:/x/a.sysml", "memory:///x/b.sysml", ""},
      {"untitled:a", "untitled:b", ""},
      {"file:///a/b/c", "file:///a", ""},
      // References that would read as something else: the base itself, a scheme, an absolute path.
      {"file:///a/b/c", "file:///a/b/", ""},
      {"file:///a/b/c", "file:///a/b/?q", ""},
      {"file:///a/b/c", "file:///a/b/x:y", ""},
      {"file:///a/b", "file:///a//x", ""},
      // An empty segment, which resolvers climb over differently.
      {"https://h:8/a/x//h:8/a/b/c", "https://h:8/a/y/b:c", ""},
      {"https://h/a/b/c", "https://h/a/x//d", ""},
      // Dot segments would be removed by the resolution.
      {"file:///a/b/c", "file:///a/b/./d", ""},
      {"file:///a/./b/c", "file:///a/./b/d", ""},
      {"file:///a/b/c", "file:///a/b/%2E%2e/d", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(relative_text(c.base, c.target), c.relative) << c.base << " -> " << c.target;
}

}  // namespace
}  // namespace norvex::sysml::serde
