// The records of one HTTPS request and the two blocking entry points, `upload` and `download`, that carry
// it out on a private I/O context on the calling thread.
#pragma once

#include <spdlog/logger.h>

#include <boost/url/url.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace norvex::http {

// One request header. Control bytes (CR, LF and the others) are refused in both parts, so a header can never
// add lines of its own to the request.
struct Header {
  std::string_view name;
  std::string_view value;
};

// The views in `method` and `headers` must stay valid until the request has ended.
struct Request {
  // Only https URLs are requested; a port in the URL is the port connected to, 443 otherwise. User
  // information in the URL is never sent nor logged.
  boost::urls::url url;
  // Empty: "PUT" for an upload body of at least one byte, "GET" otherwise.
  std::optional<std::string_view> method;
  // Written after the client's own headers, in this order.
  std::span<const Header> headers;
  // The bound of every wait on the network: the host lookup, the connection, the TLS handshake, each write
  // and each read. A peer that stays silent for longer ends the request with a timed-out error.
  std::chrono::milliseconds timeout{15000};
  // Redirects (301 and 302) that may be followed; the next one ends the request with its status.
  std::uint64_t max_redirects = 15;
  // Empty: nothing is logged.
  std::shared_ptr<spdlog::logger> logger;
};

// Bytes of a body moved so far and in all.
struct Progress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;

  friend bool operator==(const Progress&, const Progress&) = default;
};

struct FileRequestResult {
  Progress progress;
  // Zero is success. Otherwise a socket or lookup error (system category), a TLS error (asio's category),
  // a final status (`http` category, see status.hpp), or a protocol error (generic category) for a response
  // that is no HTTP/1.x response, a refused URL (protocol not supported) or a refused header (invalid
  // argument).
  std::error_code error;
};

struct DownloadCallbacks {
  // Called between the pieces of the body, never for the last one; may be empty.
  std::function<void(Progress)> progress;
  // Called once the response announces its Content-Length, with that length; returns where the body goes.
  // At most the span's size is read.
  std::function<std::span<std::byte>(std::int64_t)> buffer;
};

// Sends `body` with the request and blocks until the request has ended. Throws `std::system_error` only when
// the client cannot be set up (the TLS library's verification paths) or the I/O context fails.
FileRequestResult upload(Request request, std::span<const std::byte> body,
                         std::function<void(Progress)> progress = {});

// Reads the response body into the span that `callbacks.buffer` returns; blocks and throws like `upload`.
FileRequestResult download(Request request, DownloadCallbacks callbacks);

}  // namespace norvex::http
