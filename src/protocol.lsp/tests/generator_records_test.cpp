// The generated conversions of the sample family: every member kind and flag of the record
// generator, and the generic conversions of arrays, or-types, pairs, free JSON and owning pointers.
#include <gtest/gtest.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/serialize.hpp>
#include <memory>
#include <string>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/testing/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp::testing {
namespace {

using namespace norvex::protocol::testing;

TEST(GeneratedRecords, Scalars) {
  run_cases({
      same<SampleScalars>("required member only", R"({"count":1})"),
      written<SampleScalars>(
          "optional members given null are left out",
          R"({"count":1,"size":null,"ratio":null,"enabled":null,"markup":null,"uri":null})",
          R"({"count":1})"),
      written<SampleScalars>("numbers by their rules", R"({"count":3.0,"size":4.0,"ratio":2,"symbol":5.0})",
                             R"({"count":3,"size":4,"ratio":2E0,"symbol":5})"),
      same<SampleScalars>("64-bit extremes", R"({"count":-9223372036854775808,"size":18446744073709551615})"),
      same<SampleScalars>("integers beyond 32 bits", R"({"count":4294967296})"),
      fails<SampleScalars>("a missing required member", R"({"size":1})", invalid_argument),
      fails<SampleScalars>("a required member given null", R"({"count":null})", error::not_number),
      fails<SampleScalars>("an integer above the signed range", R"({"count":9223372036854775808})",
                           error::not_exact),
      fails<SampleScalars>("a fractional integer", R"({"count":3.5})", error::not_exact),
      fails<SampleScalars>("an integer from a string", R"({"count":"3"})", error::not_number),
      fails<SampleScalars>("a negative unsigned", R"({"count":0,"size":-1})", error::not_exact),
      fails<SampleScalars>("an unsigned from 2^64", R"({"count":0,"size":18446744073709551616.0})",
                           error::not_exact),
      fails<SampleScalars>("a boolean from a number", R"({"count":0,"enabled":1})", error::not_bool),
      fails<SampleScalars>("a decimal from a string", R"({"count":0,"ratio":"1"})", error::not_number),
      fails<SampleScalars>("an enumeration above one byte", R"({"count":0,"symbol":300})", error::not_exact),
      fails<SampleScalars>("a string enumeration from a number", R"({"count":0,"markup":1})",
                           error::not_string),
      fails<SampleScalars>("a URL from a number", R"({"count":0,"uri":1})", invalid_argument),
      fails<SampleScalars>("a URL that is no URI reference", R"({"count":0,"uri":"a b"})", invalid_argument),
      fails<SampleScalars>("of two bad members the first declared counts", R"({"enabled":1,"count":"x"})",
                           error::not_number),
  });
}

TEST(GeneratedRecords, CompositeMembers) {
  run_cases({
      same<SampleComposite>("nullable members are always written", R"({"either":null,"version":null})"),
      written<SampleComposite>("absent nullable members are written as null", "{}",
                               R"({"either":null,"version":null})"),
      same<SampleComposite>("a pair", R"({"pair":[1,2],"either":null,"version":7})"),
      fails<SampleComposite>("a pair of three", R"({"pair":[1,2,3]})", error::size_mismatch),
      fails<SampleComposite>("a pair of one", R"({"pair":[1]})", error::size_mismatch),
      fails<SampleComposite>("a pair that is no array", R"({"pair":"1,2"})", error::not_array),
      fails<SampleComposite>("a pair with a negative element", R"({"pair":[1,-2]})", error::not_exact),
      same<SampleComposite>("an empty array is written", R"({"names":[],"either":null,"version":null})"),
      fails<SampleComposite>("an array element of the wrong kind", R"({"names":["a",1]})", error::not_string),
      fails<SampleComposite>("an array that is an object", R"({"names":{}})", error::not_array),
      written<SampleComposite>("an optional or-type given null is absent", R"({"choice":null})",
                               R"({"either":null,"version":null})"),
      same<SampleComposite>("the boolean alternative", R"({"choice":false,"either":null,"version":null})"),
      written<SampleComposite>("the record alternative drops unknown keys",
                               R"({"choice":{"delta":true,"x":1}})",
                               R"({"choice":{"delta":true},"either":null,"version":null})"),
      same<SampleComposite>("an empty record alternative", R"({"choice":{},"either":null,"version":null})"),
      fails<SampleComposite>("no alternative fits", R"({"choice":5})", error::exhausted_variants),
      fails<SampleComposite>("the record alternative with a bad member", R"({"choice":{"delta":1}})",
                             error::exhausted_variants),
      same<SampleComposite>("the first alternative that reads wins", R"({"either":"a","version":null})"),
      same<SampleComposite>("a later alternative", R"({"either":["a","b"],"version":null})"),
      fails<SampleComposite>("an array alternative with a bad element", R"({"either":["a",1]})",
                             error::exhausted_variants),
      same<SampleComposite>("null elements", R"({"either":null,"slots":[1,null,-3],"version":null})"),
  });
}

TEST(GeneratedRecords, FreeJson) {
  run_cases({
      written<SampleAny>("an absent optional free member reads as null and is written as null", "{}",
                         R"({"data":null,"value":null})"),
      written<SampleAny>("an optional free member given null is left out", R"({"data":null})",
                         R"({"value":null})"),
      same<SampleAny>("any JSON is copied", R"({"data":[1,{"a":null}],"value":"v","extra":{"k":[true]}})"),
      same<SampleAny>("a required free member holds null", R"({"data":1,"value":null})"),
      fails<SampleAny>("an object member given an array", R"({"extra":[]})", error::not_object),
      written<SampleAny>("an object member given null", R"({"extra":null})", R"({"data":null,"value":null})"),
  });
}

TEST(GeneratedRecords, BasesMixinsLiteralsAndDefaults) {
  run_cases({
      written<SampleRecord>(
          "bases first, then mixins, then own members",
          R"({"default":true,"kind":"sample","options":{"flag":true},"workDoneToken":"w","note":"n","id":"i"})",
          R"({"id":"i","note":"n","workDoneToken":"w","kind":"sample","options":{"flag":true},"default":true})"),
      written<SampleRecord>("an absent defaulted member is the default record, always written",
                            R"({"id":"i","kind":"sample"})", R"({"id":"i","kind":"sample","options":{}})"),
      fails<SampleRecord>("a defaulted member given null", R"({"id":"i","kind":"sample","options":null})",
                          invalid_argument),
      fails<SampleRecord>("a literal in another case", R"({"id":"i","kind":"SAMPLE"})", invalid_argument),
      fails<SampleRecord>("a literal that is no string", R"({"id":"i","kind":5})", error::not_string),
      fails<SampleRecord>("a missing literal", R"({"id":"i"})", invalid_argument),
      // Bases are read last: a bad token is reported before the missing base member.
      fails<SampleRecord>("own members before bases", R"({"kind":"sample","workDoneToken":true})",
                          error::exhausted_variants),
      fails<SampleRecord>("a missing base member", R"({"kind":"sample"})", invalid_argument),
      written<SampleFlat>("two bases are written flat, in order", R"({"tooltip":"t","id":"i","note":"n"})",
                          R"({"id":"i","note":"n","tooltip":"t"})"),
      fails<SampleFlat>("the first base fails first", R"({"tooltip":5})", invalid_argument),
      fails<SampleFlat>("the second base", R"({"id":"i","tooltip":5})", error::not_string),
  });
}

TEST(GeneratedRecords, ReaderHooks) {
  run_cases({
      same<SampleLabelled>("the string alternative", R"({"label":"l"})"),
      same<SampleLabelled>("the pair alternative", R"({"label":[1,2],"tag":"t"})"),
      written<SampleLabelled>("the hook decides about absence", "{}", R"({"label":""})"),
      fails<SampleLabelled>("the hook's error is handed on", R"({"label":5})", error::exhausted_variants),
  });
}

TEST(GeneratedRecords, AliasesAndArraysOfOrTypes) {
  run_cases({
      same<SampleHolder>("each element chooses its alternative",
                         R"({"items":[{"id":"a"},"s",{"id":"b","tooltip":"t"}]})"),
      fails<SampleHolder>("an element no alternative reads", R"({"items":[{"id":"a"},5]})",
                          error::exhausted_variants),
      fails<SampleHolder>("an element of the first failing record alternative",
                          R"({"items":[{"tooltip":"t"}]})", error::exhausted_variants),
      same<SampleHolder>(
          "arrays of base records",
          R"({"items":[],"edits":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"newText":""}]})"),
      fails<SampleHolder>("a base record element fails with its own error",
                          R"({"items":[],"edits":[{"newText":""}]})", invalid_argument),
  });
}

constexpr const char* range0 = R"({"start":{"line":0,"character":0},"end":{"line":0,"character":1}})";

std::string chain(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += std::string(R"({"range":)") + range0 + (i + 1 < depth ? R"(,"parent":)" : "");
  return text + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(GeneratedRecords, OwningPointerChains) {
  const std::string three = chain(3);
  const std::string with_null = std::string(R"({"range":)") + range0 + R"(,"parent":null})";
  const std::string bad_inner = std::string(R"({"range":)") + range0 + R"(,"parent":{"range":)" + range0 +
                                R"(,"parent":{"parent":null}}})";
  const std::string number_parent = std::string(R"({"range":)") + range0 + R"(,"parent":5})";
  run_cases({
      same<SampleChain>("a chain of three", three.c_str()),
      written<SampleChain>("a null parent is absent", with_null.c_str(), chain(1).c_str()),
      fails<SampleChain>("an innermost link without range", bad_inner.c_str(), invalid_argument),
      fails<SampleChain>("a parent that is a number", number_parent.c_str(), invalid_argument),
  });
  // The innermost failed check is the one reported.
  const auto failed = boost::json::try_value_to<SampleChain>(boost::json::parse(bad_inner));
  ASSERT_FALSE(failed);
  EXPECT_NE(std::string(failed.error().location().function_name()).find("SampleChain"), std::string::npos);

  // An engaged parent holding no record is written as null.
  SampleChain link;
  link.parent.emplace();
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(link).at("parent")), "null");

  // A chain as deep as the connection's parser allows reads and writes back whole.
  const std::string deep = chain(16);
  const auto read = boost::json::try_value_to<SampleChain>(boost::json::parse(deep));
  ASSERT_TRUE(read);
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(*read)), canonical(deep.c_str()));
}

TEST(GeneratedRecords, RecursiveArrays) {
  run_cases({
      same<SampleTree>(
          "nested children, depth first",
          R"({"name":"a","children":[{"name":"b","children":[{"name":"c"}]},{"name":"d","children":[]}]})"),
      written<SampleTree>("null children are absent", R"({"name":"a","children":null})", R"({"name":"a"})"),
      fails<SampleTree>("children that are an object", R"({"name":"a","children":{}})", error::not_array),
      fails<SampleTree>("a bad grandchild", R"({"name":"a","children":[{"name":"b","children":[{}]}]})",
                        invalid_argument),
  });
}

TEST(GeneratedRecords, EmptyRecords) {
  run_cases({
      written<SemanticTokensOptionsRange>("any object, its members not kept", R"({"delta":true})", "{}"),
      fails<SemanticTokensOptionsRange>("a boolean", "true", invalid_argument),
      fails<SemanticTokensOptionsRange>("an array", "[]", invalid_argument),
      same<SemanticTokensClientCapabilitiesRequestsRange>("an empty object", "{}"),
      written<SemanticTokensOptionsFull>("delta null", R"({"delta":null})", "{}"),
      same<SemanticTokensOptionsFull>("delta false", R"({"delta":false})"),
      fails<SemanticTokensClientCapabilitiesRequestsFull>("delta a number", R"({"delta":1})",
                                                          error::not_bool),
  });
  // Written into an object that is already there, an empty record leaves its members in place.
  boost::json::value target = boost::json::parse(R"({"keep":1})");
  boost::json::value_from(SemanticTokensOptionsRange{}, target);
  EXPECT_EQ(boost::json::serialize(target), R"({"keep":1})");
}

TEST(GeneratedRecords, MemoryOfReadValues) {
  boost::json::monotonic_resource json_memory;
  const boost::json::value input =
      boost::json::parse(R"({"data":{"a":1},"value":[1],"extra":{"b":2}})", &json_memory);
  const auto read = boost::json::try_value_to<SampleAny>(input);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->data->storage().get(), input.storage().get());
  EXPECT_EQ(read->value.storage().get(), input.storage().get());
  EXPECT_EQ(read->extra->storage().get(), input.storage().get());

  std::pmr::monotonic_buffer_resource reader_memory;
  std::pmr::memory_resource* previous = std::pmr::set_default_resource(&reader_memory);
  const auto composite = boost::json::try_value_to<SampleComposite>(boost::json::parse(R"({"names":["a"]})"));
  std::pmr::set_default_resource(previous);
  ASSERT_TRUE(composite);
  EXPECT_EQ(composite->names->get_allocator().resource(), &reader_memory);
  EXPECT_EQ(composite->names->front().get_allocator().resource(), &reader_memory);
}

}  // namespace
}  // namespace norvex::protocol::lsp::testing
