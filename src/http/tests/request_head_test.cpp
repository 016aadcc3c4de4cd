#include "http/detail/request_head.hpp"

#include <gtest/gtest.h>

#include <boost/url/url.hpp>
#include <string>

namespace norvex::http::detail {
namespace {

TEST(RequestHeadTest, TheRequestLineAndHostLineComeFromTheUrl) {
  struct Case {
    const char* url;
    const char* start;
  };
  const Case cases[] = {
      {"https://reports.example/a?b=c", "GET /a?b=c HTTP/1.1\r\nHost: reports.example\r\n"},
      {"https://reports.example", "GET / HTTP/1.1\r\nHost: reports.example\r\n"},
      {"https://reports.example/a?", "GET /a HTTP/1.1\r\nHost: reports.example\r\n"},
      {"https://reports.example/a#part", "GET /a HTTP/1.1\r\nHost: reports.example\r\n"},
      {"https://reports.example/p%20q?x=%41", "GET /p%20q?x=%41 HTTP/1.1\r\nHost: reports.example\r\n"},
      {"https://user:secret@reports.example:8443/a", "GET /a HTTP/1.1\r\nHost: reports.example:8443\r\n"},
      {"https://[::1]:8443/v6", "GET /v6 HTTP/1.1\r\nHost: [::1]:8443\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    fmt::memory_buffer out;
    write_request_text(out, "GET", boost::urls::url(c.url), "Accept: */*\r\n");
    EXPECT_EQ(std::string(out.data(), out.size()), std::string(c.start) + "Accept: */*\r\n\r\n");
  }
}

}  // namespace
}  // namespace norvex::http::detail
