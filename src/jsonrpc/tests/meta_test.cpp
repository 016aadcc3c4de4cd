#include "jsonrpc/meta.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/json/error.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/system_error.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "jsonrpc/lsp.hpp"

namespace norvex::jsonrpc {
namespace {

TEST(ErrorCodes, CarryTheirTextsInTheJsonRpcCategory) {
  const std::vector<std::pair<int, std::string>> codes = {
      {-32700, "parse error"},      {-32600, "invalid request"},   {-32601, "method not found"},
      {-32602, "invalid params"},   {-32603, "internal error"},    {-32002, "server is not initialized"},
      {-32001, "unknown error"},    {-32800, "request cancelled"}, {-32801, "content modified."},
      {-32802, "server cancelled"}, {-32803, "request failed"},    {-32000, "JSON-RPC error"},
  };
  for (const auto& [value, message] : codes) {
    const boost::system::error_code code = static_cast<ErrorCode>(value);
    EXPECT_EQ(code.value(), value);
    EXPECT_EQ(code.message(), message);
    EXPECT_STREQ(code.category().name(), "JSON-RPC");
  }
  // Two categories of one name: the decoder's codes are not JSON-RPC codes.
  EXPECT_NE(make_error_code(ErrorCode::parse_error).category(),
            make_error_code(DecoderError::invalid_utf8).category());
}

constexpr boost::source_location somewhere("f.cpp", 3, "void f()", 4);

TEST(ErrorObject, ToJson) {
  const std::vector<std::pair<error, std::string>> cases = {
      {{-32601, "x", {}, {}}, R"({"code":-32601,"message":"x"})"},
      {{1, "x", boost::json::value(5), {}}, R"({"code":1,"message":"x","data":5})"},
      {{1, "x", boost::json::value(nullptr), {}}, R"({"code":1,"message":"x","data":null})"},
      {{-32601, "x", boost::json::value(5), somewhere},
       R"json({"code":-32601,"message":"x","data":{"data":5,"file":"f.cpp","function":"void f()","line":3,"column":4}})json"},
      {{2, "y", {}, somewhere},
       R"json({"code":2,"message":"y","data":{"file":"f.cpp","function":"void f()","line":3,"column":4}})json"},
  };
  for (const auto& [object, json] : cases) {
    EXPECT_EQ(boost::json::serialize(boost::json::value_from(object)), json);
  }
}

TEST(ErrorObject, FromJson) {
  struct Case {
    std::string json;
    boost::system::error_code failure;  // none when the object reads
    int code = 0;
    std::string message;
    std::string data = "absent";
  };
  const boost::system::error_code reads;
  const boost::system::error_code invalid_argument = make_error_code(boost::system::errc::invalid_argument);
  using boost::json::error;
  const std::vector<Case> cases = {
      {R"({"code":-32601,"message":"x"})", reads, -32601, "x"},
      {R"({"code":1.0,"message":"x","other":true})", reads, 1, "x"},
      {R"({"code":-2147483648,"message":"","data":null})", reads, -2147483648, "", "null"},
      {R"({"code":2,"message":"m","data":{"file":"f","function":"g","line":1,"column":2}})", reads, 2, "m",
       R"({"file":"f","function":"g","line":1,"column":2})"},
      {R"({"code":1.5,"message":"x"})", error::not_exact},
      {R"({"code":4294967296,"message":"x"})", error::not_exact},
      {R"({"code":2147483648,"message":"x"})", error::not_exact},
      {R"({"code":"1","message":"x"})", error::not_number},
      {R"({"code":null,"message":"x"})", error::not_number},
      {R"({"code":1})", invalid_argument},
      {R"({"message":"x"})", invalid_argument},
      {R"({"code":1,"message":5})", error::not_string},
      {R"([1,"x"])", invalid_argument},
      {"null", invalid_argument},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.json);
    const auto read = boost::json::try_value_to<jsonrpc::error>(boost::json::parse(test.json));
    if (test.failure) {
      ASSERT_TRUE(read.has_error());
      EXPECT_EQ(read.error(), test.failure);
      EXPECT_TRUE(read.error().has_location());
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->code, test.code);
    EXPECT_EQ(read->message, test.message);
    EXPECT_EQ(read->data ? boost::json::serialize(*read->data) : "absent", test.data);
    EXPECT_FALSE(read->location);
  }
}

std::stop_token stopped_token() {
  std::stop_source source;
  source.request_stop();
  return source.get_token();
}

TEST(MakeError, OfAnErrorCode) {
  namespace errc = boost::system::errc;
  const std::stop_source running;
  struct Case {
    std::string name;
    boost::system::error_code code;
    std::stop_token stop;
    int expected;
  };
  const std::vector<Case> cases = {
      {"a JSON-RPC code", ErrorCode::method_not_found, {}, -32601},
      {"content modified", ErrorCode::content_modified, {}, -32801},
      {"a JSON-RPC value outside the table", static_cast<ErrorCode>(-32000), {}, -32603},
      {"timed out", make_error_code(errc::timed_out), {}, -32802},
      {"cancelled after a stop request", make_error_code(errc::operation_canceled), stopped_token(), -32800},
      {"cancelled with a running token", make_error_code(errc::operation_canceled), running.get_token(),
       -32802},
      {"cancelled without a stop state", make_error_code(errc::operation_canceled), {}, -32802},
      {"an invalid argument", make_error_code(errc::invalid_argument), {}, -32602},
      {"another generic code", make_error_code(errc::no_such_file_or_directory), {}, -32603},
      {"a system code", {ETIMEDOUT, boost::system::system_category()}, {}, -32802},
      {"a JSON library code", boost::json::make_error_code(boost::json::error::syntax), {}, -32603},
      {"a decoder code", DecoderError::invalid_header_field, stopped_token(), -32603},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const error object = make_error(test.code, test.stop);
    EXPECT_EQ(object.code, test.expected);
    EXPECT_EQ(object.message, test.code.message());
    EXPECT_FALSE(object.data);
    EXPECT_FALSE(object.location);
  }
  static constexpr boost::source_location site = BOOST_CURRENT_LOCATION;
  const error located = make_error({EINVAL, boost::system::generic_category(), &site}, {});
  ASSERT_TRUE(located.location);
  EXPECT_EQ(located.location->line(), site.line());
  EXPECT_STREQ(located.location->file_name(), site.file_name());
}

TEST(MakeError, OfEachExceptionKind) {
  const int response_line = __LINE__ + 1;
  const ResponseError response(7, "no such thing");
  const error from_response = make_error(response);
  EXPECT_EQ(from_response.code, 7);
  EXPECT_EQ(from_response.message, "no such thing");
  ASSERT_TRUE(from_response.location);
  EXPECT_EQ(from_response.location->line(), static_cast<std::uint_least32_t>(response_line));
  EXPECT_STREQ(from_response.location->file_name(), __FILE__);
  EXPECT_EQ(make_error(ResponseError("failed")).code, -32803);
  // Without a file the location says nothing and is left out.
  EXPECT_FALSE(make_error(ResponseError(1, "m", std::source_location())).location);

  const boost::system::system_error cancelled(make_error_code(boost::system::errc::operation_canceled));
  EXPECT_EQ(make_error(cancelled, stopped_token()).code, -32800);
  EXPECT_EQ(make_error(cancelled).code, -32802);
  const boost::system::system_error invalid(make_error_code(boost::system::errc::invalid_argument));
  EXPECT_EQ(make_error(invalid).code, -32602);
  EXPECT_EQ(make_error(invalid).message, invalid.code().message());

  struct Case {
    std::string name;
    const std::exception& failure;
    std::string message;
  };
  const RpcError rpc("the peer failed", -32601);
  const std::runtime_error runtime("boom");
  const std::logic_error logic("wrong");
  for (const Case& test : std::vector<Case>{{"an RpcError", rpc, "the peer failed"},
                                            {"a runtime error", runtime, "boom"},
                                            {"a logic error", logic, "wrong"}}) {
    SCOPED_TRACE(test.name);
    const error object = make_error(test.failure, stopped_token());
    EXPECT_EQ(object.code, -32603);
    EXPECT_EQ(object.message, test.message);
    EXPECT_FALSE(object.data);
    EXPECT_FALSE(object.location);
  }
}

TEST(Exceptions, ThrowersCarryCodeMessageAndLocation) {
  try {
    throw_request_failed("gone");
  } catch (const ResponseError& e) {
    EXPECT_EQ(e.code(), -32803);
    EXPECT_STREQ(e.what(), "gone");
    EXPECT_STREQ(e.source().file_name(), __FILE__);
  }
  const std::string long_part(600, 'z');
  const int line = __LINE__ + 2;
  try {
    throw_response_error(-32602, "{} of {}: {}", fmt::make_format_args(1, 2, long_part));
  } catch (const ResponseError& e) {
    EXPECT_EQ(e.code(), -32602);
    EXPECT_EQ(std::string(e.what()), "1 of 2: " + long_part);
    EXPECT_EQ(e.source().line(), static_cast<std::uint_least32_t>(line));
  }
  EXPECT_THROW(throw_request_failed("x"), std::runtime_error);

  const RpcError modified(ErrorCode::content_modified);
  EXPECT_EQ(modified.code(), -32801);
  EXPECT_STREQ(modified.what(), "content modified.");
  const RpcError copy = RpcError(error{.code = 4, .message = "four"});
  EXPECT_EQ(copy.code(), 4);
  EXPECT_STREQ(copy.what(), "four");
}

TEST(ThrowRpcError, ThrowsThePeersErrorOrInvalidParams) {
  struct Case {
    std::string json;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"code":-32601,"message":"Method x not found","data":1})", -32601, "Method x not found"},
      {R"({"code":-32802,"message":"Pending response rejected since connection got disposed"})", -32802,
       "Pending response rejected since connection got disposed"},
      {R"("not an object")", -32602, make_error_code(boost::system::errc::invalid_argument).message()},
      {R"({"code":1.5,"message":"m"})", -32602,
       boost::json::make_error_code(boost::json::error::not_exact).message()},
      {R"({"code":1,"message":null})", -32602,
       boost::json::make_error_code(boost::json::error::not_string).message()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.json);
    try {
      throw_rpc_error(boost::json::parse(test.json));
      ADD_FAILURE() << "returned";
    } catch (const RpcError& e) {
      EXPECT_EQ(e.code(), test.code);
      EXPECT_EQ(std::string(e.what()), test.message);
    }
  }
}

TEST(TraceText, IndentsOneEntryPerLineAndEscapesOnlyControlBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a":[1,"x"],"b":{}})", "{\n  \"a\": [\n    1,\n    \"x\"\n  ],\n  \"b\": {}\n}"},
      {"null", "null"},
      {"[true,false,-1,18446744073709551615,0.1,1E300]",
       "[\n  true,\n  false,\n  -1,\n  18446744073709551615,\n  0.1,\n  1e+300\n]"},
      {"[[],[[2]]]", "[\n  [],\n  [\n    [\n      2\n    ]\n  ]\n]"},
      {R"("say \"hi\" \\ there")", R"("say "hi" \ there")"},
      {R"("line\nbreak\u001b[31m\t")", R"("line\u000abreak\u001b[31m\u0009")"},
      {R"({"key\n\"":"\u00e9"})", "{\n  \"key\\n\\\"\": \"\xC3\xA9\"\n}"},
  };
  for (const auto& [json, text] : cases) {
    EXPECT_EQ(fmt::format("{}", boost::json::parse(json)), text) << json;
  }
}

}  // namespace
}  // namespace norvex::jsonrpc
