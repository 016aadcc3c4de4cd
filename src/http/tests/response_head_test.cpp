#include "http/detail/response_head.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvex::http::detail {
namespace {

TEST(ResponseHeadTest, ReadsContentLengthAndLocationFromTheirOwnLines) {
  struct Case {
    const char* head;
    std::optional<std::uint64_t> content_length;
    std::optional<std::string_view> location;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", 42, std::nullopt},
      {"HTTP/1.1 200 OK\r\ncontent-length:\t42 \r\n\r\n", 42, std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", 12, std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 9\r\n\r\n", 7, std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", std::nullopt, std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\n", std::nullopt, std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\n", std::nullopt, std::nullopt},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", std::nullopt, std::nullopt},
      // An empty value does not reach into the next line.
      {"HTTP/1.1 200 OK\r\nContent-Length:\r\n5: x\r\n\r\n", std::nullopt, std::nullopt},
      {"HTTP/1.1 302 Found\r\nLocation:  /next  \r\n\r\n", std::nullopt, "/next"},
      {"HTTP/1.1 302 Found\r\nLOCATION:https://a/b\r\nLocation: /second\r\n\r\n", std::nullopt,
       "https://a/b"},
      {"HTTP/1.1 302 Found\r\nLocation:\r\n\r\n", std::nullopt, ""},
      // The start line is no field line.
      {"HTTP/1.1 302 Location: /x\r\n\r\n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    auto parsed = parse_response_head(c.head);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->content_length, c.content_length);
    EXPECT_EQ(parsed->location, c.location);
  }
}

TEST(ResponseHeadTest, ResolvesRedirectTargetsAgainstTheRequestedUrl) {
  struct Case {
    const char* location;
    const char* target;
  };
  const Case cases[] = {
      {"c", "https://host:8443/a/c"},
      {"../c?x=1", "https://host:8443/c?x=1"},
      {"/root", "https://host:8443/root"},
      {"?other", "https://host:8443/a/b?other"},
      {"//elsewhere/p", "https://elsewhere/p"},
      {"https://other.example/p?q", "https://other.example/p?q"},
      {"http://plain.example/", "http://plain.example/"},
  };
  boost::urls::url requested("https://host:8443/a/b?q=1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    auto target = redirect_target(requested, c.location);
    ASSERT_TRUE(target.has_value()) << target.error().message();
    EXPECT_EQ(target->buffer(), c.target);
  }
  for (const char* broken : {"http://[broken", "a b", "%zz"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(redirect_target(requested, broken).has_value());
  }
}

}  // namespace
}  // namespace norvex::http::detail
