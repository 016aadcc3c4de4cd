#include "protocol/records.hpp"

#include <gtest/gtest.h>

#include <boost/json/monotonic_resource.hpp>
#include <memory_resource>
#include <string>
#include <thread>
#include <variant>

#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol {
namespace {

using namespace testing;

TEST(BaseRecords, ReadAndWriteBack) {
  run_cases({
      written<Position>("undeclared keys are ignored", R"({"line":3,"character":4,"other":true})",
                        R"({"line":3,"character":4})"),
      same<Position>("characters beyond 32 bits", R"({"line":0,"character":4294967296})"),
      written<Position>("an integral double", R"({"line":2.0,"character":0})", R"({"line":2,"character":0})"),
      fails<Position>("a negative line", R"({"line":-1,"character":0})", error::not_exact),
      fails<Position>("a fractional line", R"({"line":2.5,"character":0})", error::not_exact),
      fails<Position>("a string line", R"({"line":"2","character":0})", error::not_number),
      fails<Position>("a null line", R"({"line":null,"character":0})", error::not_number),
      fails<Position>("a boolean line", R"({"line":true,"character":0})", error::not_number),
      fails<Position>("a missing character", R"({"line":3})", invalid_argument),
      fails<Position>("an array", "[]", invalid_argument),
      fails<Position>("null", "null", invalid_argument),
      same<Range>("keys in declaration order",
                  R"({"start":{"line":0,"character":0},"end":{"line":0,"character":5}})"),
      written<Range>("keys out of order",
                     R"({"end":{"character":5,"line":0},"start":{"character":0,"line":0}})",
                     R"({"start":{"line":0,"character":0},"end":{"line":0,"character":5}})"),
      fails<Range>("an end without line", R"({"start":{"line":0,"character":0},"end":{"character":5}})",
                   invalid_argument),
      same<TextEdit>(
          "a text edit",
          R"({"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":3}},"newText":"x"})"),
      fails<TextEdit>(
          "newText null",
          R"({"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":3}},"newText":null})",
          error::not_string),
      fails<TextEdit>("no range", R"({"newText":"x"})", invalid_argument),
      written<LogTraceParams>("verbose null is left out", R"({"message":"m","verbose":null})",
                              R"({"message":"m"})"),
      same<LogTraceParams>("verbose held", R"({"message":"m","verbose":"v"})"),
      fails<LogTraceParams>("verbose a number", R"({"message":"m","verbose":1})", error::not_string),
      same<CancelParams>("a string id", R"({"id":"abc"})"),
      same<CancelParams>("a signed id", R"({"id":12})"),
      same<CancelParams>("a double id", R"({"id":1.5})"),
      same<CancelParams>("an unsigned id", R"({"id":18446744073709551615})"),
      written<CancelParams>("an integral double id", R"({"id":7.0})", R"({"id":7})"),
      fails<CancelParams>("a null id", R"({"id":null})", error::exhausted_variants),
      fails<CancelParams>("a boolean id", R"({"id":true})", error::exhausted_variants),
      written<ProgressParams>("absent value is null", R"({"token":1})", R"({"token":1,"value":null})"),
      same<ProgressParams>("any value is copied", R"({"token":"t","value":{"kind":"begin","x":[1,null]}})"),
      fails<ProgressParams>("no token", R"({"value":1})", invalid_argument),
      same<SetTraceParams>("verbose", R"({"value":"verbose"})"),
      written<SetTraceParams>("an unknown level reads as off", R"({"value":"loud"})", R"({"value":"off"})"),
      fails<SetTraceParams>("a number", R"({"value":1})", error::not_string),
  });
}

TEST(BaseRecords, ProgressTokenAlternatives) {
  struct Expect {
    const char* input;
    std::size_t index;
  };
  for (const Expect& e : {Expect{"7", 0}, Expect{"7.0", 0}, Expect{"-3", 0}, Expect{"9223372036854775808", 1},
                          Expect{"1e19", 1}, Expect{"1.5", 2}, Expect{"1e30", 2}, Expect{"\"t\"", 3}}) {
    auto token = boost::json::try_value_to<ProgressToken>(boost::json::parse(e.input));
    ASSERT_TRUE(token) << e.input;
    EXPECT_EQ(token->index(), e.index) << e.input;
  }
  // The writer keeps the kind of the alternative held.
  EXPECT_TRUE(boost::json::value_from(ProgressToken(std::int64_t{7})).is_int64());
  EXPECT_TRUE(boost::json::value_from(ProgressToken(std::uint64_t{7})).is_uint64());
  EXPECT_TRUE(boost::json::value_from(ProgressToken(7.0)).is_double());
}

TEST(BaseRecords, WriterAddsToAnExistingObject) {
  boost::json::value target = boost::json::parse(R"({"keep":1,"line":"old"})");
  boost::json::value_from(Position{5, 6}, target);
  EXPECT_EQ(boost::json::serialize(target), R"({"keep":1,"line":5,"character":6})");
  boost::json::value number = 3;
  boost::json::value_from(Position{1, 2}, number);
  EXPECT_EQ(boost::json::serialize(number), R"({"line":1,"character":2})");
}

TEST(BaseRecords, MemoryOfReadAndWrittenValues) {
  // Strings made by a reader come from the default resource at the time of the call.
  std::pmr::monotonic_buffer_resource reader_memory;
  std::pmr::memory_resource* previous = std::pmr::set_default_resource(&reader_memory);
  boost::json::monotonic_resource json_memory;
  const boost::json::value input =
      boost::json::parse(R"({"token":"a token","value":{"a":[1,2]}})", &json_memory);
  auto params = boost::json::try_value_to<ProgressParams>(input);
  std::pmr::set_default_resource(previous);
  ASSERT_TRUE(params);
  EXPECT_EQ(std::get<std::pmr::string>(params->token).get_allocator().resource(), &reader_memory);
  // Free JSON stays on the storage of the JSON it was read from.
  EXPECT_EQ(params->value.storage().get(), input.storage().get());
  // A writer builds everything on the storage it is given.
  boost::json::monotonic_resource output_memory;
  const boost::json::value output = boost::json::value_from(*params, &output_memory);
  EXPECT_EQ(output.storage().get(), output.get_object().at("value").storage().get());
  EXPECT_EQ(output.get_object().at("value").get_object().at("a").storage().get(), output.storage().get());
}

// The reader's error carries the location of the check that failed, in the reader's own source.
void expect_located_in(const boost::system::error_code& error, const std::string& record) {
  ASSERT_TRUE(error.has_location());
  EXPECT_NE(std::string(error.location().file_name()).find("records_records.cpp"), std::string::npos)
      << error.location().file_name();
  const std::string function = error.location().function_name();
  // The reader's full signature: its result type, the record's name and the conversion's name.
  EXPECT_TRUE(function.starts_with("boost::system::result<")) << function;
  EXPECT_NE(function.find(record), std::string::npos) << function;
  EXPECT_NE(function.find("tag_invoke"), std::string::npos) << function;
  EXPECT_GT(error.location().line(), 0U);
}

TEST(ErrorLocations, InnermostCheckIsReported) {
  const auto range = boost::json::try_value_to<Range>(
      boost::json::parse(R"({"start":{"line":0,"character":0},"end":{"character":5}})"));
  ASSERT_FALSE(range);
  EXPECT_EQ(range.error(), invalid_argument);
  expect_located_in(range.error(), "Position");

  // An error of the JSON library's own conversions keeps the library's location.
  const auto position =
      boost::json::try_value_to<Position>(boost::json::parse(R"({"line":"x","character":0})"));
  ASSERT_FALSE(position);
  ASSERT_TRUE(position.error().has_location());
  EXPECT_NE(std::string(position.error().location().file_name()).find("boost/json"), std::string::npos);
}

TEST(ErrorLocations, EveryCheckHasItsOwnSite) {
  const auto not_object = boost::json::try_value_to<Position>(boost::json::parse("[]")).error();
  const auto no_line = boost::json::try_value_to<Position>(boost::json::parse(R"({"character":1})")).error();
  const auto no_character = boost::json::try_value_to<Position>(boost::json::parse(R"({"line":1})")).error();
  EXPECT_LT(not_object.location().line(), no_line.location().line());
  EXPECT_LT(no_line.location().line(), no_character.location().line());
}

TEST(ErrorLocations, TwoFailuresInARowEachKeepTheirOwn) {
  const auto first = boost::json::try_value_to<Position>(boost::json::parse("{}")).error();
  const boost::source_location first_location = first.location();
  const auto second = boost::json::try_value_to<TextEdit>(boost::json::parse("{}")).error();
  expect_located_in(first, "Position");
  expect_located_in(second, "TextEdit");
  EXPECT_EQ(first.location().line(), first_location.line());
  EXPECT_STREQ(first.location().function_name(), first_location.function_name());
}

TEST(ErrorLocations, ThreadsDoNotShareLocations) {
  boost::system::error_code on_thread;
  const auto here = boost::json::try_value_to<Position>(boost::json::parse("{}")).error();
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i)
      on_thread = boost::json::try_value_to<TextEdit>(boost::json::parse("{}")).error();
  });
  for (int i = 0; i < 1000; ++i) {
    const auto again = boost::json::try_value_to<Position>(boost::json::parse("{}")).error();
    ASSERT_EQ(&again.location(), &here.location());
  }
  other.join();
  expect_located_in(here, "Position");
  expect_located_in(on_thread, "TextEdit");
}

TEST(ErrorLocations, PropagateKeepsALocatedErrorAndLocatesTheOthers) {
  NORVEX_PROTOCOL_CHECK_SITE(inner);
  NORVEX_PROTOCOL_CHECK_SITE(outer);
  const auto located = invalid_argument_error(inner);
  EXPECT_EQ(&propagate_error(located, outer).location(), &inner);
  const boost::system::error_code bare = make_error_code(boost::json::error::not_number);
  const auto handed_on = propagate_error(bare, outer);
  EXPECT_EQ(handed_on, boost::json::error::not_number);
  EXPECT_EQ(&handed_on.location(), &outer);
  EXPECT_FALSE(propagate_error(boost::system::error_code(), outer).has_location());
  const boost::system::error_code wrapped(std::make_error_code(std::errc::invalid_argument));
  EXPECT_FALSE(propagate_error(wrapped, outer).has_location());
}

}  // namespace
}  // namespace norvex::protocol
