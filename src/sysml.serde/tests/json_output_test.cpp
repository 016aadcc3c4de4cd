// Subtrees written as JSON text: the text parses, each record holds "@type", "@id" and the head attributes,
// and the identifiers of two documents' records lead back to their elements through the identifier map.
// Two threads writing one document get the same text. Python's JSON parser, made strict (no NaN or
// infinities, no repeated keys, no raw control characters, UTF-8 only), reads the text of every library
// document and of a run with every kind of value, and gives back each text that was written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/uuid/string_generator.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"
#include "sysml.serde/accepter.hpp"
#include "sysml.serde/generated/attribute_keys.hpp"
#include "sysml.serde/id_map.hpp"
#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/serializer.hpp"
#include "sysml.serde/tests/recording_writer.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::serde {
namespace {

using sysml::testing::build_document;

constexpr std::string_view main_url = "file:///models/app/main.sysml";
constexpr std::string_view library_url = "file:///models/lib/units.sysml";

// The text of a run; a model without analysis lacks some required values, whose reports leave the text
// whole under FailAction::Ignore.
std::string write(const Element& root, const SerializationOptions& options) {
  JsonStringWriter writer;
  Serializer serializer;
  (void)serializer.accept(root, writer, options);
  return std::string(writer.result());
}

const SerializationOptions everything{true, true, true, true, true, true, FailAction::Ignore};

class JsonOutputTest : public norvex::testing::ContractCapture {
 protected:
  Ref<SysMLDocument> main = build_document(
      main_url, "package App { doc /* The \"app\" */ part def Car { part wheels[4]; } part def '\\t'; }");
  Ref<SysMLDocument> library = build_document(library_url, "package Units { attribute def Meter; }");
};

TEST_F(JsonOutputTest, RecordsCarryTypeIdentifierAndHeadAttributes) {
  const boost::json::value json = boost::json::parse(write(*main->root(), everything));
  const auto& records = json.as_array();
  ASSERT_EQ(records.size(), 15u);
  std::vector<std::string> types;
  for (const auto& record : records) {
    const auto& object = record.as_object();
    types.emplace_back(object.at("@type").as_string());
    EXPECT_EQ(object.at("@id"), object.at("elementId"));
    EXPECT_EQ(object.at("@id").as_string().size(), 36u);
    EXPECT_TRUE(object.contains("qualifiedName"));
    EXPECT_TRUE(object.contains("isImpliedIncluded"));
    EXPECT_EQ(object.begin()->key(), "@type");
  }
  EXPECT_EQ(types, (std::vector<std::string>{"Namespace", "OwningMembership", "Package", "OwningMembership",
                                             "Documentation", "OwningMembership", "PartDefinition",
                                             "FeatureMembership", "PartUsage", "OwningMembership",
                                             "MultiplicityRange", "OwningMembership", "LiteralInteger",
                                             "OwningMembership", "PartDefinition"}));
  EXPECT_EQ(records[6].at("qualifiedName"), "App::Car");
  EXPECT_EQ(records[8].at("qualifiedName"), "App::Car::wheels");
  EXPECT_EQ(records[8].at("name"), "wheels");
}

TEST_F(JsonOutputTest, RecordIdentifiersLeadBackToTheirElementsThroughTheMap) {
  IdMap map;
  map.insert_or_assign(*main);
  map.insert_or_assign(*library);
  for (const auto& [document, url] : {std::pair{main, main_url}, std::pair{library, library_url}}) {
    const boost::json::value json = boost::json::parse(write(*document->root(), {}));
    for (const auto& record : json.as_array()) {
      const UUID uuid = boost::uuids::string_generator()(std::string(record.at("@id").as_string()));
      const Element* element = map(url, uuid);
      ASSERT_NE(element, nullptr) << record;
      EXPECT_EQ(&element->document_ref(), document.get());
      EXPECT_EQ(type_name(element->type_id()), record.at("@type").as_string());
      EXPECT_EQ(map("", uuid), element);
    }
  }
}

TEST_F(JsonOutputTest, TwoThreadsWritingOneDocumentGetTheSameText) {
  // Every record also refers to an element of the other document that has no identifier yet, so that
  // both runs make and store it while the other reads it.
  const Element& meter = *sysml::testing::find(*library, "Units::Meter");
  ASSERT_TRUE(meter.stored_element_id().is_nil());
  const auto write_referencing = [&] {
    JsonStringWriter writer;
    Serializer serializer;
    Accepter accepter(serializer.context(), writer, everything);
    auto step = [&](Accepter& a, const Element& element) {
      a.write_reference(element, keys::Annotation::annotated_element, meter);
      a.flush_attributes();
    };
    EXPECT_TRUE(accepter.serialize(
        *main->root(), Accepter::AttributeStep{[](void* user, Accepter& a, const Element& element) {
                                                 (*static_cast<decltype(step)*>(user))(a, element);
                                               },
                                               &step}));
    return std::string(writer.result());
  };
  std::string first;
  std::string second;
  std::thread one([&] { first = write_referencing(); });
  std::thread two([&] { second = write_referencing(); });
  one.join();
  two.join();
  EXPECT_FALSE(meter.stored_element_id().is_nil());
  const std::string expected = write_referencing();
  EXPECT_NE(
      expected.find(fmt::format(R"("annotatedElement": {{ "@id": "{}", "@uri": "../lib/units.sysml" }})",
                                meter.stored_element_id())),
      std::string::npos);
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(write(*main->root(), everything), write(*main->root(), everything));
}

// Reads each file with Python's json module under the strictest settings and prints, per record, "@type"
// and then every string member as key, NUL, value, NUL (numbers, booleans and nulls as their JSON text;
// references and lists are left out), so that a test compares the values Python decoded with those the
// run wrote.
constexpr std::string_view strict_reader = R"(
import json, sys
def constant(name): raise ValueError('not JSON: ' + name)
def members(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)): raise ValueError('repeated key')
    return pairs
out = sys.stdout.buffer
for path in sys.argv[1:]:
    with open(path, encoding='utf-8', errors='strict') as f:
        records = json.loads(f.read(), parse_constant=constant, object_pairs_hook=members)
    for record in records:
        for key, value in record:
            if isinstance(value, (dict, list)): continue
            text = value if isinstance(value, str) else json.dumps(value)
            out.write(key.encode() + b'\0' + text.encode('utf-8', 'surrogatepass') + b'\0')
    out.write(b'\n')
)";

// Python's decoding of the files, or nullopt when python3 cannot run or refuses a file.
std::optional<std::string> read_with_python(const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path script = std::filesystem::temp_directory_path() /
                                       fmt::format("norvex-strict-json-{}.py", static_cast<long>(getpid()));
  std::ofstream(script) << strict_reader;
  std::string command = fmt::format("python3 '{}'", script.string());
  for (const auto& file : files) command += fmt::format(" '{}'", file.string());
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  char buffer[65536];
  std::size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, read);
  const int status = pclose(pipe);
  std::filesystem::remove(script);
  if (status != 0) return std::nullopt;
  return out;
}

// What the run handed to the writer, in the reader's form above (references and lists left out).
class DecodedForm : public Writer {
 public:
  std::string out;
  SerializerContext* context = nullptr;

  void begin_document(const BasicDocument*, VersionNumbers) override {}
  void end_document(const BasicDocument*) override { out.push_back('\n'); }
  void begin_element(std::string_view, const Element& element, SerializerContext& c) override {
    member("@type", type_name(element.type_id()));
    member("@id", fmt::format("{}", c.element_id(element).id));
  }
  void end_element(std::string_view, const Element&) override {}
  void write_reference_list(std::string_view, std::span<const Element* const>, SerializerContext&) override {}
  void write_reference(std::string_view, const Element&, SerializerContext&) override {}
  void write_owned_list(std::string_view, std::span<const Element* const>, SerializerContext&) override {}
  void write_owned_reference(std::string_view, const Element&, SerializerContext&) override {}
  void write_string_list(std::string_view, std::span<const std::pmr::string>) override {}
  void write_name_list(std::string_view, std::span<const StringID>) override {}
  void write_null(std::string_view key) override { member(key, "null"); }
  void write_uuid(std::string_view key, const UUID& uuid) override { member(key, fmt::format("{}", uuid)); }
  void write_double(std::string_view key, double value) override { member(key, fmt::format("{}", value)); }
  void write_integer(std::string_view key, std::uint64_t value) override {
    member(key, fmt::format("{}", value));
  }
  void write_string(std::string_view key, std::string_view text) override { member(key, text); }
  void write_bool(std::string_view key, bool value) override { member(key, value ? "true" : "false"); }

 private:
  void member(std::string_view key, std::string_view value) {
    out.append(key);
    out.push_back('\0');
    out.append(value);
    out.push_back('\0');
  }
};

TEST_F(JsonOutputTest, PythonsStrictParserReadsTheTextAndGetsBackWhatWasWritten) {
  // Names with quotes, backslashes, controls, separators, private use and astral code points, set on
  // the elements as the names a model may carry.
  Ref<SysMLDocument> odd = build_document("file:///models/app/odd.sysml",
                                          "package P { part def A; part def B; part def C; part def D; }");
  const std::string_view names[] = {
      "a\"b\\c", "tab\there\nline\x01\x1f\x7f", "\xc2\xa0nbsp\xe2\x80\xa8sep\xc2\x85",
      "\xee\x80\x80private\xf4\x8f\xbf\xbd", "caf\xc3\xa9 \xf0\x9f\x98\x80 / '"};
  // Found before any is renamed, the package last.
  std::vector<Element*> renamed;
  for (std::string_view path : {"P::A", "P::B", "P::C", "P::D", "P"}) {
    renamed.push_back(sysml::testing::find(*odd, path));
    ASSERT_NE(renamed.back(), nullptr) << path;
  }
  for (std::size_t i = 0; i < renamed.size(); ++i) {
    const StringID name(names[(i + 1) % std::size(names)]);
    renamed[i]->set_declared_name(name);
    renamed[i]->set_name(name);
  }
  std::vector<const Element*> roots{odd->root(), main->root()};
  for (const auto& document : sysml::testing::library().documents) roots.push_back(document->root());

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("norvex-json-{}", static_cast<long>(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> files;
  std::string expected;
  Serializer serializer;
  // The library's derived lists (every inherited member of every type) make gigabytes of text; its own
  // values under every other option are what shows real data, the two small models show the rest.
  SerializationOptions library_options = everything;
  library_options.include_derived = false;
  for (const Element* root : roots) {
    const SerializationOptions& options = files.size() < 2 ? everything : library_options;
    JsonStringWriter writer;
    // Reports of values the models lack leave the text whole under FailAction::Ignore.
    (void)serializer.accept(*root, writer, options);
    files.push_back(dir / fmt::format("{}.json", files.size()));
    std::ofstream(files.back(), std::ios::binary) << writer.result();
    DecodedForm decoded;
    (void)serializer.accept(*root, decoded, options);
    expected += decoded.out;
  }
  const auto python = read_with_python(files);
  std::filesystem::remove_all(dir);
  if (!python && std::system("python3 -c pass") != 0) GTEST_SKIP() << "python3 is not available";
  ASSERT_TRUE(python) << "Python refused the text";
  EXPECT_GT(roots.size(), 50u);
  using namespace std::string_literals;
  EXPECT_NE(expected.find("declaredName\0tab\there\nline\x01\x1f\x7f\0"s), std::string::npos);
  EXPECT_TRUE(*python == expected);  // too long to print on a failure
  if (*python != expected) {
    std::size_t i = 0;
    while (i < python->size() && i < expected.size() && (*python)[i] == expected[i]) ++i;
    ADD_FAILURE() << "first difference at byte " << i << ": " << expected.substr(i > 80 ? i - 80 : 0, 160);
  }
}

TEST(JsonOutputValues, PythonsStrictParserReadsEveryKindOfValue) {
  // Values beside the head attributes, non-finite reals and malformed UTF-8 included.
  auto doc = sysml::testing::build_document("file:///models/v.sysml", "package P;");
  SerializerContext context;
  JsonStringWriter writer;
  writer.begin_document(doc.get(), {});
  writer.begin_element("", *doc->root(), context);
  const double reals[] = {0.1,
                          -0.0,
                          1e300,
                          5e-324,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (std::size_t i = 0; i < std::size(reals); ++i) writer.write_double(fmt::format("r{}", i), reals[i]);
  writer.write_integer("big", std::numeric_limits<std::uint64_t>::max());
  writer.write_string("malformed", "\xff\xed\xa0\x80\xc0\xaf");
  writer.write_string("controls", std::string_view("\0\x1f\x7f\xc2\x85", 5));
  writer.end_element("", *doc->root());
  writer.end_document(doc.get());
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     fmt::format("norvex-values-{}.json", static_cast<long>(getpid()));
  std::ofstream(file, std::ios::binary) << writer.result();
  const auto python = read_with_python({file});
  std::filesystem::remove(file);
  if (!python && std::system("python3 -c pass") != 0) GTEST_SKIP() << "python3 is not available";
  ASSERT_TRUE(python) << "Python refused the text";
  const std::string id = fmt::format("{}", context.element_id(*doc->root()).id);
  using namespace std::string_literals;
  // Python reads 1e300 back as 1e+300, -0 as the integer 0, and each escaped malformed byte as the code
  // point of its value.
  EXPECT_EQ(*python, "@type\0Namespace\0@id\0"s + id +
                         "\0r0\0"s
                         "0.1\0"s
                         "r1\0"s
                         "0\0"s
                         "r2\0"s
                         "1e+300\0"s
                         "r3\0"s
                         "5e-324\0"s
                         "r4\0null\0r5\0null\0r6\0null\0"s
                         "big\0"s
                         "18446744073709551615\0"s
                         "malformed\0\xc3\xbf\xc3\xad\xc2\xa0\xc2\x80\xc3\x80\xc2\xaf\0"s
                         "controls\0\0\x1f\x7f\xc2\x85\0\n"s);
}

}  // namespace
}  // namespace norvex::sysml::serde
