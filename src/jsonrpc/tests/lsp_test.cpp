#include "jsonrpc/lsp.hpp"

#include <gtest/gtest.h>

#include <boost/json/error.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <limits>
#include <memory_resource>
#include <string>
#include <vector>

namespace norvex::jsonrpc {
namespace {

// The outcome of one decode call as text: the message's JSON, "-" for nothing, or the error's category
// and message.
std::string outcome(const MessageDecoder::result_type& result) {
  if (!result) return std::string(result.error().category().name()) + ": " + result.error().message();
  if (!*result) return "-";
  return boost::json::serialize(**result);
}

std::string decoder_error(DecoderError error) { return "JSON-RPC: " + make_error_code(error).message(); }

std::string json_error(boost::json::error error) {
  const auto code = boost::json::make_error_code(error);
  return std::string(code.category().name()) + ": " + code.message();
}

std::vector<std::string> one_byte_each(const std::string& text) {
  std::vector<std::string> chunks;
  for (const char byte : text) chunks.emplace_back(1, byte);
  return chunks;
}

std::vector<std::string> nothing_until_last(std::size_t calls, const std::string& last) {
  std::vector<std::string> outcomes(calls - 1, "-");
  outcomes.push_back(last);
  return outcomes;
}

std::string deep_array(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

constexpr std::size_t unread_unchecked = std::numeric_limits<std::size_t>::max();

struct DecodeCase {
  std::string name;
  std::vector<std::string> chunks;    // one decode call each; "" is a call with an empty chunk
  std::vector<std::string> outcomes;  // the outcome of each call
  DecoderLimits limits = {};
  std::size_t unread_after = unread_unchecked;  // bytes still buffered after the last call
};

TEST(MessageDecoder, DecodesFramesAndReportsBadInput) {
  const std::string invalid_header = decoder_error(DecoderError::invalid_header_field);
  const std::string invalid_length = decoder_error(DecoderError::invalid_content_length);
  const std::string invalid_type = decoder_error(DecoderError::invalid_content_type);
  const std::string missing_length = decoder_error(DecoderError::missing_content_length);
  const std::string invalid_utf8 = decoder_error(DecoderError::invalid_utf8);
  const DecoderLimits no_cap{.max_content_length = std::numeric_limits<std::size_t>::max()};
  const std::string split_frame = "Content-Length: 7\r\n\r\n[1,\"a\"]";

  const std::vector<DecodeCase> cases = {
      {"one frame, then nothing", {"Content-Length: 2\r\n\r\n{}", ""}, {"{}", "-"}, {}, 0},
      {"two frames in one chunk",
       {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", "", ""},
       {"{}", "[1]", "-"},
       {},
       0},
      {"one byte per call",
       one_byte_each(split_frame),
       nothing_until_last(split_frame.size(), "[1,\"a\"]"),
       {},
       0},
      {"header and body in separate chunks",
       {"Content-Length: 4\r\n", "\r\n", "nu", "ll"},
       {"-", "-", "-", "null"}},
      {"a lower-case name is another header", {"content-length: 2\r\n\r\n{}"}, {missing_length}},
      {"a block that is only a blank line", {"\r\n"}, {missing_length}, {}, 0},
      {"a header line without a blank after the colon", {"Content-Length:2\r\n\r\n{}"}, {invalid_header}},
      {"a header line without a colon", {"Content-Length 2\r\n\r\n{}"}, {invalid_header}},
      {"a header line of one byte", {"x\r\n\r\n{}"}, {invalid_header}, {}, 0},
      {"an empty header name is ignored", {": x\r\nContent-Length: 1\r\n\r\n1"}, {"1"}},
      {"other headers are ignored", {"X-Other: y\r\nContent-Length: 1\r\n\r\n2"}, {"2"}},
      {"two blanks before the length", {"Content-Length:  2\r\n\r\n{}"}, {invalid_length}},
      {"an empty length", {"Content-Length: \r\n\r\n{}"}, {invalid_length}},
      {"a signed length", {"Content-Length: +2\r\n\r\n{}"}, {invalid_length}},
      {"letters after the digits are ignored", {"Content-Length: 2abc\r\n\r\n{}"}, {"{}"}},
      {"the largest 64-bit length waits for its body",
       {"Content-Length: 18446744073709551615\r\n\r\nab"},
       {"-"},
       no_cap,
       2},
      {"a length above 64 bits",
       {"Content-Length: 18446744073709551616\r\n\r\n{}"},
       {invalid_length},
       no_cap},
      {"a UTF-8 charset",
       {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n[]"},
       {"[]"}},
      {"a utf8 charset without blank",
       {"Content-Type: a/b;charset=utf8\r\nContent-Length: 2\r\n\r\n[]"},
       {"[]"}},
      {"the first charset parameter decides",
       {"Content-Type: a/b; q=1 ;  charset=utf-8  ; charset=latin1\r\nContent-Length: 2\r\n\r\n[]"},
       {"[]"}},
      {"a media type alone",
       {"Content-Length: 2\r\nContent-Type: application/json\r\n\r\n[]"},
       {invalid_type}},
      {"an upper-case charset",
       {"Content-Length: 2\r\nContent-Type: a/b; charset=UTF-8\r\n\r\n[]"},
       {invalid_type}},
      {"a quoted charset",
       {"Content-Length: 2\r\nContent-Type: a/b; charset=\"utf-8\"\r\n\r\n[]"},
       {invalid_type}},
      {"a charset without a media type before it",
       {"Content-Length: 2\r\nContent-Type: charset=utf-8\r\n\r\n[]"},
       {invalid_type}},
      {"a bad type before the length is overruled",
       {"Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n[]"},
       {"[]"}},
      {"a bad type after the length is not",
       {"Content-Length: 2\r\nContent-Type: text/plain\r\n\r\n[]Content-Length: 1\r\n\r\n3", ""},
       {invalid_type, "3"}},
      {"the last length decides", {"Content-Length: x\r\nContent-Length: 1\r\n\r\n4"}, {"4"}},
      {"an empty frame is skipped", {"Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\n5"}, {"5"}, {}, 0},
      {"an empty frame is no message",
       {"Content-Length: 0\r\n\r\n", "Content-Length: 1\r\n\r\n5"},
       {"-", "5"},
       {},
       0},
      {"a body that begins with CR LF keeps it",
       {"Content-Length: 4\r\n\r\n\r\n{}Content-Length: 1\r\n\r\n6", ""},
       {"{}", "6"},
       {},
       0},
      {"a body that is CR LF only",
       {"Content-Length: 2\r\n\r\n\r\n"},
       {json_error(boost::json::error::incomplete)}},
      {"a bad line before the length: that frame still decodes",
       {"Bad\r\nContent-Length: 2\r\n\r\n{}", ""},
       {invalid_header, "{}"},
       {},
       0},
      {"resynchronisation inside a body",
       {"Content-Length: x\r\n\r\n{\"a\":\"Content-Length: 1\r\n\r\n8", ""},
       {invalid_length, "8"}},
      {"nothing to resynchronise on drops the rest",
       {"Content-Length: x\r\n\r\nno length here", "Content-Length: 1\r\n\r\n9"},
       {invalid_length, "9"}},
      {"a header error drops a start of the next frame shorter than the name",
       {"Bad\r\nContent-Le", "ngth: 2\r\n\r\n{}"},
       {invalid_header, missing_length},
       {},
       0},
      {"an overlong two-byte form", {frame("\"\xC0\x80\"") + frame("1"), ""}, {invalid_utf8, "1"}},
      {"an encoded surrogate", {frame("\"\xED\xA0\x80\"") + frame("2"), ""}, {invalid_utf8, "2"}},
      {"a body cut by its length",
       {frame("[1]x") + frame("3"), ""},
       {json_error(boost::json::error::extra_data), "3"}},
      {"32 levels of nesting", {frame(deep_array(32))}, {deep_array(32)}},
      {"33 levels of nesting",
       {frame(deep_array(33)) + frame("4"), ""},
       {json_error(boost::json::error::too_deep), "4"}},
      {"no comments", {frame("[/**/1]")}, {json_error(boost::json::error::syntax)}},
      {"no trailing commas", {frame("[1,]")}, {json_error(boost::json::error::syntax)}},
      {"a length above the cap is refused at its header",
       {"Content-Length: 9\r\n\r\n123456789Content-Length: 1\r\n\r\n5", ""},
       {invalid_length, "5"},
       {.max_content_length = 8},
       0},
      {"a body as long as the cap",
       {"Content-Length: 8\r\n\r\n12345678"},
       {"12345678"},
       {.max_content_length = 8},
       0},
      {"the default cap is 64 MiB",
       {"Content-Length: 67108865\r\n\r\n", std::string(1000, 'x')},
       {invalid_length, "-"},
       {},
       1000},
      {"an unterminated header line beyond the header limit is dropped",
       {"X: 0123456789", "0123456789", "\r\nContent-Length: 1\r\n\r\n7", ""},
       {"-", invalid_header, missing_length, "7"},
       {.max_header_size = 16},
       0},
      {"header lines beyond the header limit without a blank line",
       {"A: b\r\nA: b\r\n", "A: b\r\nA: b\r\n"},
       {"-", invalid_header},
       {.max_header_size = 16},
       0},
  };
  for (const DecodeCase& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_EQ(test.chunks.size(), test.outcomes.size());
    MessageDecoder decoder(std::pmr::get_default_resource(), test.limits);
    for (std::size_t call = 0; call < test.chunks.size(); ++call) {
      EXPECT_EQ(outcome(decoder.decode(test.chunks[call])), test.outcomes[call]) << "call " << call;
    }
    if (test.unread_after != unread_unchecked) {
      EXPECT_EQ(decoder.buffered(), test.unread_after);
    }
  }
}

TEST(MessageDecoder, EveryDecoderErrorIsAFailureOfTheJsonRpcCategory) {
  const std::vector<std::pair<DecoderError, std::string>> errors = {
      {DecoderError::invalid_utf8, "invalid utf-8"},
      {DecoderError::invalid_header_field, "invalid header field"},
      {DecoderError::invalid_content_length, "invalid content len"},
      {DecoderError::invalid_content_type, "invalid content type"},
      {DecoderError::missing_content_length, "missing content len"},
  };
  for (const auto& [error, message] : errors) {
    const boost::system::error_code code = error;
    EXPECT_TRUE(code.failed()) << message;
    EXPECT_EQ(code.message(), message);
    EXPECT_STREQ(code.category().name(), "JSON-RPC");
  }
  EXPECT_EQ(boost::system::error_code(0, make_error_code(DecoderError::invalid_utf8).category()).message(),
            "internal decoder error");
}

// The decoder buffers on the resource it is given.
TEST(MessageDecoder, BuffersOnItsMemoryResource) {
  struct Counting : std::pmr::memory_resource {
    std::size_t allocated = 0;
    void* do_allocate(std::size_t bytes, std::size_t align) override {
      allocated += bytes;
      return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t align) override {
      std::pmr::new_delete_resource()->deallocate(pointer, bytes, align);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
      return this == &other;
    }
  } counting;
  MessageDecoder decoder(&counting);
  const std::string body = "[\"" + std::string(100, 'x') + "\"]";
  EXPECT_EQ(outcome(decoder.decode(frame(body))), body);
  EXPECT_GE(counting.allocated, body.size());
}

TEST(EncodeMessage, FramesCompactJsonWithItsByteLength) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", "Content-Length: 2\r\n\r\n{}"},
      {"\"\xC3\xA9\"", "Content-Length: 4\r\n\r\n\"\xC3\xA9\""},
      {"{ \"a\" : [ 1 , null ] }", "Content-Length: 14\r\n\r\n{\"a\":[1,null]}"},
  };
  for (const auto& [json, framed] : cases) {
    SCOPED_TRACE(json);
    std::pmr::monotonic_buffer_resource memory;
    const std::pmr::string frame = encode_message(boost::json::parse(json), &memory);
    EXPECT_EQ(std::string_view(frame), framed);
    EXPECT_EQ(frame.get_allocator().resource(), &memory);
    MessageDecoder decoder;
    EXPECT_EQ(outcome(decoder.decode(frame)), boost::json::serialize(boost::json::parse(json)));
  }
  // A number beyond the range of a double reads as infinity; framed again, it must still be JSON.
  MessageDecoder decoder;
  const auto huge = decoder.decode(frame("[1e400,-1e400,{\"a\":1.5}]"));
  ASSERT_TRUE(huge && *huge);
  boost::json::value with_nan = **huge;
  with_nan.as_array().push_back(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(std::string_view(encode_message(with_nan)), frame("[null,null,{\"a\":1.5E0},null]"));

  const std::string large(5000, 'y');
  EXPECT_EQ(std::string_view(encode_message(boost::json::value(large))),
            "Content-Length: 5002\r\n\r\n\"" + large + "\"");
}

TEST(IsValidUtf8, AcceptsWellFormedTextAndLocatesTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    std::size_t invalid_at;  // npos when valid
  };
  constexpr std::size_t valid = std::string::npos;
  const std::string ascii(9, 'a');
  const std::vector<Case> cases = {
      {"", valid},
      {"plain ASCII text beyond eight bytes", valid},
      {"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", valid},
      {std::string("a\0b", 3), valid},
      {"\xC0\x80", 0},
      {"\xC1\xBF", 0},
      {"ab\xE0\x9F\xBF", 2},
      {"\xED\xA0\x80", 0},
      {"\xF0\x8F\xBF\xBF", 0},
      {"\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\x80", 0},
      {"\xE2\x82", 0},
      {"\xC3\xA9\xC3", 2},
      {"\xE2\x82\x41", 0},
      {ascii + "\xC3\x28" + ascii, 9},
      {ascii + ascii + "\xF0\x9F\x98\x80" + ascii + "\xFE", 31},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.bytes));
    std::size_t offset = 12345;
    const bool ok = is_valid_utf8(test.bytes.data(), test.bytes.data() + test.bytes.size(), &offset);
    EXPECT_EQ(ok, test.invalid_at == valid);
    // The offset is written only for bad input.
    EXPECT_EQ(offset, test.invalid_at == valid ? 12345u : test.invalid_at);
    EXPECT_EQ(is_valid_utf8(test.bytes.data(), test.bytes.data() + test.bytes.size()), ok);
  }
}

}  // namespace
}  // namespace norvex::jsonrpc
