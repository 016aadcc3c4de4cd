// Subtrees written as JSON text: the text parses, each record holds "@type", "@id" and the head attributes,
// and the identifiers of two documents' records lead back to their elements through the identifier map.
// Two threads writing one document get the same text.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/uuid/string_generator.hpp>
#include <thread>

#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.serde/id_map.hpp"
#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/serializer.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::serde {
namespace {

using sysml::testing::build_document;

constexpr std::string_view main_url = "file:///models/app/main.sysml";
constexpr std::string_view library_url = "file:///models/lib/units.sysml";

std::string write(const Element& root, const SerializationOptions& options) {
  JsonStringWriter writer;
  Serializer serializer;
  EXPECT_TRUE(serializer.accept(root, writer, options));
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
  ASSERT_EQ(records.size(), 10u);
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
                                             "FeatureMembership", "PartUsage", "OwningMembership"}));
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
  const std::string expected = write(*main->root(), everything);
  std::string first;
  std::string second;
  std::thread one([&] { first = write(*main->root(), everything); });
  std::thread two([&] { second = write(*main->root(), everything); });
  one.join();
  two.join();
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
}

}  // namespace
}  // namespace norvex::sysml::serde
