#include "http/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ssl/error.hpp>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/version.hpp"
#include "http/request.hpp"
#include "http/status.hpp"
#include "http/tests/support/tls_server.hpp"

namespace norvex::http {
namespace {

using namespace std::chrono_literals;
using norvex::http::fixture::Reply;
using norvex::http::fixture::ServerMode;
using norvex::http::fixture::TlsServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Keeps every record as "<level> <message>".
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    lines_.push_back(std::string(spdlog::level::to_string_view(message.level).data()) + " " +
                     std::string(message.payload.data(), message.payload.size()));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

class Log {
 public:
  Log() : sink_(std::make_shared<CaptureSink>()), logger_(std::make_shared<spdlog::logger>("http", sink_)) {
    logger_->set_level(spdlog::level::debug);
  }
  const std::shared_ptr<spdlog::logger>& logger() const { return logger_; }
  std::vector<std::string> lines() const { return sink_->lines(); }
  std::vector<std::string> errors() const {
    std::vector<std::string> found;
    for (const std::string& line : lines()) {
      if (line.starts_with("error ")) found.push_back(line.substr(6));
    }
    return found;
  }

 private:
  std::shared_ptr<CaptureSink> sink_;
  std::shared_ptr<spdlog::logger> logger_;
};

std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

std::string text_of(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Reply respond(std::string bytes) { return Reply{.bytes = std::move(bytes)}; }

std::error_code http_error(int status) { return make_error_code(HttpStatus{status}); }
std::error_code timed_out() { return asio::error::timed_out; }
std::error_code protocol_error() { return std::make_error_code(std::errc::protocol_error); }

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::trust_test_authority(); }

  Request request_to(std::string url, std::chrono::milliseconds timeout = 10s) {
    Request request;
    request.url = boost::urls::url(url);
    request.timeout = timeout;
    request.logger = log.logger();
    return request;
  }

  Log log;
};

// The head the client writes before any body: request line, Host, Accept, User-Agent.
std::string head_start(std::string_view request_line, const TlsServer& server) {
  return std::string(request_line) + "\r\nHost: localhost:" + std::to_string(server.port()) +
         "\r\nAccept: */*\r\nUser-Agent: norvex/" + std::string(norvex::version()) + "\r\n";
}

TEST_F(HttpClientTest, WritesExactlyTheRequestHeadAndBody) {
  struct Case {
    const char* name;
    const char* target;
    std::optional<std::string_view> method;
    std::vector<Header> headers;
    std::string_view body;
    const char* request_line;
    // Lines after User-Agent, before the blank line.
    const char* header_lines;
  };
  const std::string big_value(70000, 'v');
  const std::string big_line = "X-Big: " + big_value + "\r\n";
  const std::vector<Case> cases = {
      {"get with an empty body", "/a?b=c", std::nullopt, {}, "", "GET /a?b=c HTTP/1.1", ""},
      {"no query, no question mark", "/a", std::nullopt, {}, "", "GET /a HTTP/1.1", ""},
      {"an empty path asks for /", "", std::nullopt, {}, "", "GET / HTTP/1.1", ""},
      {"put with a body and a content type",
       "/up/report.zst",
       std::nullopt,
       {{"Content-Type", "application/zstd"}},
       "hello",
       "PUT /up/report.zst HTTP/1.1",
       "Content-Length: 5\r\nContent-Type: application/zstd\r\n"},
      {"a body without a content type gets the default one",
       "/up",
       std::nullopt,
       {},
       "hello",
       "PUT /up HTTP/1.1",
       "Content-Length: 5\r\nContent-Type: application/octet-stream\r\n"},
      {"the caller's content type counts in any letter case",
       "/up",
       std::nullopt,
       {{"content-type", "application/zstd"}},
       "hello",
       "PUT /up HTTP/1.1",
       "Content-Length: 5\r\ncontent-type: application/zstd\r\n"},
      {"a head longer than 64 KiB",
       "/big",
       std::nullopt,
       {{"X-Big", big_value}},
       "",
       "GET /big HTTP/1.1",
       big_line.c_str()},
      {"a given method and headers in their order",
       "/x",
       "POST",
       {{"X-B", "2"}, {"X-A", "1\tone"}},
       "",
       "POST /x HTTP/1.1",
       "X-B: 2\r\nX-A: 1\tone\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsServer server(
        [](std::size_t, const std::string&) { return respond("HTTP/1.1 204 No Content\r\n\r\n"); });
    Request request = request_to(server.url(c.target));
    request.method = c.method;
    request.headers = c.headers;
    FileRequestResult result = upload(std::move(request), bytes_of(c.body));
    EXPECT_EQ(result.error, std::error_code()) << result.error.message();
    EXPECT_EQ(result.progress, (Progress{c.body.size(), c.body.size()}));
    // Everything the connection carried: no line end after a bodiless head, nothing after the body.
    EXPECT_THAT(server.received(), ElementsAre(head_start(c.request_line, server) + c.header_lines + "\r\n" +
                                               std::string(c.body)));
  }
}

TEST_F(HttpClientTest, TheHostLineAndTheLogNeverHoldUserInformation) {
  TlsServer server([](std::size_t, const std::string&) { return respond("HTTP/1.1 200 OK\r\n\r\n"); });
  std::string url = "https://reporter:s3cret@localhost:" + std::to_string(server.port()) + "/a";
  FileRequestResult result = upload(request_to(url), {});
  EXPECT_EQ(result.error, std::error_code()) << result.error.message();
  EXPECT_THAT(server.received(), ElementsAre(head_start("GET /a HTTP/1.1", server) + "\r\n"));
  for (const std::string& line : log.lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("s3cret")));
}

TEST_F(HttpClientTest, LogsEachStepAtDebugLevel) {
  TlsServer server([](std::size_t, const std::string&) { return respond("HTTP/1.1 201 Created\r\n\r\n"); });
  std::string port = std::to_string(server.port());
  FileRequestResult result = upload(request_to(server.url("/up")), bytes_of("hello"));
  ASSERT_EQ(result.error, std::error_code()) << result.error.message();
  EXPECT_THAT(log.lines(),
              ElementsAre("debug Resolving localhost:" + port + " with https",
                          "debug Connected to localhost at 127.0.0.1:" + port,
                          "debug Sending request:\n" + head_start("PUT /up HTTP/1.1", server) +
                              "Content-Length: 5\r\nContent-Type: application/octet-stream\r\n\r\n",
                          "debug Sending 5 bytes of data", "debug Sent 5 bytes", "debug Waiting for response",
                          "debug Received response:\nHTTP/1.1 201 Created\r\n\r\n"));
}

// Each case takes one connection: a redirect that cannot be followed opens no second one.
TEST_F(HttpClientTest, EndsByTheResponseHead) {
  struct Case {
    std::string response;
    std::error_code error;
    // The error line, if any.
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 204 No Content\r\n\r\n", {}, nullptr},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", {}, nullptr},
      {"HTTP/1.1 299 Fine\r\n\r\n", {}, nullptr},
      {"HTTP/1.1 200OK\r\n\r\n", {}, nullptr},
      {"HTTP/1.0 200 OK\r\n\r\n", {}, nullptr},
      {"HTTP/1.1 199 Early\r\n\r\n", http_error(199), nullptr},
      {"HTTP/1.1 300 Choices\r\n\r\n", http_error(300), nullptr},
      {"HTTP/1.1 303 See Other\r\nLocation: /elsewhere\r\n\r\n", http_error(303), nullptr},
      {"HTTP/1.1 307 Temporary\r\nLocation: /elsewhere\r\n\r\n", http_error(307), nullptr},
      {"HTTP/1.1 404 Not Found\r\n\r\n", http_error(404), nullptr},
      {"HTTP/1.1 599 Odd\r\n\r\n", http_error(599), nullptr},
      {"HTTP/1.1 0 Zero\r\n\r\n", protocol_error(), "Invalid header - status code out of range"},
      {"HTTP/1.1 99 Low\r\n\r\n", protocol_error(), "Invalid header - status code out of range"},
      {"HTTP/1.1 600 High\r\n\r\n", protocol_error(), "Invalid header - status code out of range"},
      {"HTTP/1.1 -200 Negative\r\n\r\n", protocol_error(), "Invalid header - status code out of range"},
      {"HTTP/1.1 4294967496 Wraps\r\n\r\n", protocol_error(), "Invalid header - status code out of range"},
      {"HTTP/1.1 99999999999999999999 Huge\r\n\r\n", protocol_error(),
       "Invalid header - missing status code"},
      {"HTTP/1.1  200 OK\r\n\r\n", protocol_error(), "Invalid header - missing status code"},
      {"HTTP/1.1 +200 OK\r\n\r\n", protocol_error(), "Invalid header - missing status code"},
      {"HTTP/1.1 OK\r\n\r\n", protocol_error(), "Invalid header - missing status code"},
      {"http/1.1 200 OK\r\n\r\n", protocol_error(), "Invalid header - missing HTTP version"},
      {"\r\n\r\n", protocol_error(), "Invalid header - missing HTTP version"},
      {"HTTP/1.1\r\n\r\n", protocol_error(), "Invalid header - malformed start line"},
      {"HTTP/1.1 302 Found\r\n\r\n", protocol_error(), "Could not redirect - missing Location header"},
      {"HTTP/1.1 301 Moved\r\nLocation: http://[broken\r\n\r\n", protocol_error(),
       "Could not redirect - invalid Location header"},
      // The head does not end within the client's read limit.
      {"HTTP/1.1 200 OK\r\nX-Padding: " + std::string(70'000, 'a') + "\r\n\r\n",
       make_error_code(norvex::http::ClientError::response_head_too_long),
       "HTTP response failed: response head too long"},
      // A redirect never downgrades to plain text, and user information is not logged.
      {"HTTP/1.1 302 Found\r\nLocation: http://who:pw@localhost:1/x\r\n\r\n",
       std::make_error_code(std::errc::protocol_not_supported),
       "Could not redirect to http://localhost:1/x: Protocol not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    Log case_log;
    TlsServer server([&c](std::size_t, const std::string&) { return respond(c.response); });
    Request request = request_to(server.url("/"));
    request.logger = case_log.logger();
    FileRequestResult result = upload(std::move(request), {});
    EXPECT_EQ(result.error, c.error) << result.error.message();
    if (c.logged != nullptr) {
      EXPECT_THAT(case_log.errors(), ElementsAre(c.logged));
    } else {
      EXPECT_THAT(case_log.errors(), ElementsAre());
    }
    EXPECT_EQ(server.received().size(), 1u);
  }
}

TEST_F(HttpClientTest, StatusErrorsReadAsStatusCodes) {
  TlsServer server([](std::size_t, const std::string&) { return respond("HTTP/1.1 404 Not Found\r\n\r\n"); });
  FileRequestResult result = upload(request_to(server.url("/")), bytes_of("report"));
  EXPECT_EQ(result.error.category().name(), std::string("http"));
  EXPECT_EQ(result.error.message(), "status code 404");
  EXPECT_EQ(result.progress, (Progress{6, 6}));
}

// Answers every request with a redirect to the next numbered target.
Reply redirect_onwards(std::size_t connection, const std::string&) {
  return respond("HTTP/1.1 302 Found\r\nLocation: /r" + std::to_string(connection + 1) + "\r\n\r\n");
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimitEachOnANewConnection) {
  struct Case {
    std::size_t redirects;
    std::error_code error;
  };
  for (Case c : {Case{15, {}}, Case{16, http_error(302)}}) {
    SCOPED_TRACE(c.redirects);
    TlsServer server([&c](std::size_t connection, const std::string& request) {
      if (connection < c.redirects) return redirect_onwards(connection, request);
      return respond("HTTP/1.1 200 OK\r\n\r\n");
    });
    Request request = request_to(server.url("/r0"));
    request.max_redirects = 15;
    FileRequestResult result = upload(std::move(request), {});
    EXPECT_EQ(result.error, c.error) << result.error.message();
    std::vector<std::string> received = server.received();
    ASSERT_EQ(received.size(), 16u);
    for (std::size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i], head_start("GET /r" + std::to_string(i) + " HTTP/1.1", server) + "\r\n");
    }
  }
}

TEST_F(HttpClientTest, ResolvesTheLocationAgainstTheRequestedUrl) {
  struct Case {
    const char* location;
    const char* second_request_line;
  };
  const std::vector<Case> cases = {
      {"c?x=1", "PUT /a/c?x=1 HTTP/1.1"},
      {"  /moved  ", "PUT /moved HTTP/1.1"},
      {"../up", "PUT /up HTTP/1.1"},
      {"//localhost:{port}/other", "PUT /other HTTP/1.1"},
      {"https://localhost:{port}/full", "PUT /full HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    std::string location;
    TlsServer server([&location](std::size_t connection, const std::string&) {
      if (connection == 0) return respond("HTTP/1.1 301 Moved\r\nLocation:" + location + "\r\n\r\n");
      return respond("HTTP/1.1 200 OK\r\n\r\n");
    });
    location = c.location;
    if (auto at = location.find("{port}"); at != std::string::npos) {
      location.replace(at, 6, std::to_string(server.port()));
    }
    FileRequestResult result = upload(request_to(server.url("/a/b")), bytes_of("body"));
    EXPECT_EQ(result.error, std::error_code()) << result.error.message();
    std::vector<std::string> received = server.received();
    ASSERT_EQ(received.size(), 2u);
    // The body goes again, whole, on the new connection.
    std::string tail = "Content-Length: 4\r\nContent-Type: application/octet-stream\r\n\r\nbody";
    EXPECT_EQ(received[1], head_start(c.second_request_line, server) + tail);
  }
}

TEST_F(HttpClientTest, RefusesBeforeConnecting) {
  TlsServer server([](std::size_t, const std::string&) { return respond("HTTP/1.1 200 OK\r\n\r\n"); });
  struct Case {
    const char* name;
    std::optional<std::string_view> method;
    std::vector<Header> headers;
    // Empty: the server's own URL.
    std::string url;
    std::error_code error = std::make_error_code(std::errc::invalid_argument);
  };
  const auto unsupported = std::make_error_code(std::errc::protocol_not_supported);
  const std::vector<Case> cases = {
      {"plain http",
       std::nullopt,
       {},
       "http://localhost:" + std::to_string(server.port()) + "/",
       unsupported},
      {"another scheme",
       std::nullopt,
       {},
       "ftp://localhost:" + std::to_string(server.port()) + "/",
       unsupported},
      {"no host", std::nullopt, {}, "https:///path"},
      {"a port out of range", std::nullopt, {}, "https://localhost:65536/"},
      {"a line end in the method", "GET / HTTP/1.1\r\nX-Evil: 1\r\n", {}},
      {"a blank in the method", "G T", {}},
      {"an empty method", "", {}},
      {"a line end in a header name", std::nullopt, {{"X-A\r\nX-B", "1"}}},
      {"a colon in a header name", std::nullopt, {{"X-A: 1\r\nX-B", "1"}}},
      {"an empty header name", std::nullopt, {{"", "1"}}},
      {"CR LF in a header value", std::nullopt, {{"X-A", "1\r\nX-B: 2"}}},
      {"LF in a header value", std::nullopt, {{"X-A", "1\nX-B: 2"}}},
      {"CR in a header value", std::nullopt, {{"X-A", "1\r"}}},
      {"NUL in a header value", std::nullopt, {{"X-A", std::string_view("1\0", 2)}}},
      {"DEL in a header value", std::nullopt, {{"X-A", "1\x7f"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = request_to(c.url.empty() ? server.url("/") : c.url);
    request.method = c.method;
    request.headers = c.headers;
    FileRequestResult result = upload(std::move(request), bytes_of("data"));
    EXPECT_EQ(result.error, c.error) << result.error.message();
    EXPECT_EQ(result.progress, Progress{});
  }
  EXPECT_THAT(server.received(), ElementsAre());
}

TEST_F(HttpClientTest, VerifiesTheServerAndSpeaksOnlyTls13) {
  struct Case {
    const char* name;
    ServerMode mode;
    const char* host;
    bool succeeds;
  };
  const std::vector<Case> cases = {
      {"the certificate names the host", ServerMode::tls, "localhost", true},
      {"the certificate carries the address", ServerMode::tls, "127.0.0.1", true},
      {"a certificate for another host", ServerMode::other_host, "localhost", false},
      {"a certificate for another host, by address", ServerMode::other_host, "127.0.0.1", false},
      {"a server that offers TLS 1.2 at most", ServerMode::tls12_only, "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log case_log;
    TlsServer server([](std::size_t, const std::string&) { return respond("HTTP/1.1 200 OK\r\n\r\n"); },
                     c.mode);
    Request request = request_to(server.url("/", c.host));
    request.logger = case_log.logger();
    FileRequestResult result = upload(std::move(request), bytes_of("data"));
    EXPECT_EQ(result.progress, (c.succeeds ? Progress{4, 4} : Progress{}));
    if (c.succeeds) {
      EXPECT_EQ(result.error, std::error_code()) << result.error.message();
      EXPECT_THAT(case_log.errors(), ElementsAre());
    } else {
      EXPECT_EQ(result.error.category(), asio::error::get_ssl_category()) << result.error.message();
      EXPECT_THAT(case_log.errors(), ElementsAre(StartsWith("TLS `handshake` failed: ")));
    }
  }
}

TEST_F(HttpClientTest, ASilentPeerEndsTheRequestWithinTheDeadline) {
  struct Case {
    const char* name;
    ServerMode mode;
    Reply reply;
    const char* logged;
    Progress progress;
  };
  const std::vector<Case> cases = {
      {"silent before the handshake",
       ServerMode::silent_tcp,
       {},
       "TLS `handshake` failed: Connection timed out",
       {}},
      {"silent after the request",
       ServerMode::tls,
       Reply{.silent = true},
       "HTTP response failed: Connection timed out",
       {}},
      {"silent in the middle of the body",
       ServerMode::tls,
       respond("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"),
       "HTTP download failed: Connection timed out",
       {10, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log case_log;
    TlsServer server([&c](std::size_t, const std::string&) { return c.reply; }, c.mode);
    Request request = request_to(server.url("/"), 300ms);
    request.logger = case_log.logger();
    std::vector<std::byte> buffer;
    auto started = std::chrono::steady_clock::now();
    FileRequestResult result = download(std::move(request), {.buffer = [&buffer](std::int64_t length) {
                                          buffer.resize(static_cast<std::size_t>(length));
                                          return std::span(buffer);
                                        }});
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.error, timed_out()) << result.error.message();
    EXPECT_EQ(result.progress, c.progress);
    EXPECT_THAT(case_log.errors(), ElementsAre(c.logged));
    // One deadline of 300 ms, with room for a loaded machine; without it the request would never end.
    EXPECT_LT(elapsed, 5s);
  }
}

TEST_F(HttpClientTest, UploadsInPiecesWithProgressBetweenThem) {
  std::string body(1 << 20, 'x');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  TlsServer server([](std::size_t, const std::string&) { return respond("HTTP/1.1 200 OK\r\n\r\n"); });
  std::vector<Progress> calls;
  FileRequestResult result = upload(request_to(server.url("/big")), bytes_of(body),
                                    [&calls](Progress progress) { calls.push_back(progress); });
  ASSERT_EQ(result.error, std::error_code()) << result.error.message();
  EXPECT_EQ(result.progress, (Progress{body.size(), body.size()}));
  ASSERT_FALSE(calls.empty());
  std::uint64_t last = 0;
  for (Progress call : calls) {
    EXPECT_EQ(call.total, body.size());
    EXPECT_GT(call.done, last);
    EXPECT_LT(call.done, body.size());
    last = call.done;
  }
  std::vector<std::string> received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].ends_with("\r\n\r\n" + body));
}

TEST_F(HttpClientTest, DownloadsTheAnnouncedBodyIntoTheCallersBuffer) {
  std::string big(1 << 20, 'y');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 26);
  struct Case {
    const char* name;
    Reply reply;
    // Bytes of buffer the callback hands out; -1 hands out as many as announced.
    std::int64_t buffer_size;
    std::optional<std::int64_t> announced;
    std::string body;
    std::error_code error;
    bool progress_calls;
  };
  const std::vector<Case> cases = {
      {"a small body",
       respond("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
       -1,
       5,
       "hello",
       {},
       false},
      {"the field name in any letter case",
       respond("HTTP/1.1 200 OK\r\ncontent-LENGTH:5\r\n\r\nhello"),
       -1,
       5,
       "hello",
       {},
       false},
      {"a buffer smaller than the body",
       respond("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"),
       4,
       10,
       "0123",
       {},
       false},
      {"an empty body", respond("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), -1, 0, "", {}, false},
      {"no Content-Length", respond("HTTP/1.1 200 OK\r\n\r\nhello"), -1, std::nullopt, "", {}, false},
      {"a blank before the colon",
       respond("HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\nhello"),
       -1,
       std::nullopt,
       "",
       {},
       false},
      {"a large body",
       respond("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big),
       -1,
       static_cast<std::int64_t>(big.size()),
       big,
       {},
       true},
      {"a connection that ends in the middle",
       Reply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", .close_after = true}, -1,
       100, "0123456789", asio::ssl::error::stream_truncated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsServer server([&c](std::size_t, const std::string&) { return c.reply; });
    std::vector<std::byte> buffer;
    std::vector<std::int64_t> announced;
    std::vector<Progress> calls;
    DownloadCallbacks callbacks{
        .progress = [&calls](Progress progress) { calls.push_back(progress); },
        .buffer =
            [&](std::int64_t length) {
              announced.push_back(length);
              buffer.resize(static_cast<std::size_t>(c.buffer_size < 0 ? length : c.buffer_size));
              return std::span(buffer);
            },
    };
    FileRequestResult result = download(request_to(server.url("/file")), std::move(callbacks));
    EXPECT_EQ(result.error, c.error) << result.error.message();
    if (c.announced) {
      EXPECT_THAT(announced, ElementsAre(*c.announced));
    } else {
      EXPECT_THAT(announced, ElementsAre());
    }
    EXPECT_EQ(result.progress.done, c.body.size());
    EXPECT_EQ(text_of(std::span(buffer).first(c.body.size())), c.body);
    EXPECT_EQ(!calls.empty(), c.progress_calls);
    for (Progress call : calls) EXPECT_LT(call.done, call.total);
  }
}

TEST_F(HttpClientTest, ClientCompletesOnceAndOnlyForStartedRequests) {
  TlsServer server([](std::size_t, const std::string&) { return Reply{.silent = true}; });
  asio::io_context context;
  std::vector<FileRequestResult> results;
  auto client = std::make_shared<Client>(context.get_executor(), nullptr,
                                         [&results](FileRequestResult result) { results.push_back(result); });
  Request refused = request_to("http://localhost/");
  EXPECT_EQ(client->start(std::move(refused), {}), std::make_error_code(std::errc::protocol_not_supported));
  context.run();
  EXPECT_TRUE(results.empty());

  client = std::make_shared<Client>(context.get_executor(), nullptr,
                                    [&results](FileRequestResult result) { results.push_back(result); });
  EXPECT_EQ(client->start(request_to(server.url("/"), 200ms), {}), std::error_code());
  client.reset();
  context.restart();
  context.run();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].error, timed_out());
}

}  // namespace
}  // namespace norvex::http
