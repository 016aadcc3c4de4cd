// Reading a response head: the status of its start line, and the Content-Length and Location fields. Kept
// free of I/O so that the fuzz target drives the same code as the client.
#pragma once

#include <boost/system/result.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace norvex::http::detail {

struct ResponseHead {
  // Always within 100 to 599.
  int status = 0;
  // The first Content-Length field's number; empty when there is none or it is no count of bytes.
  std::optional<std::uint64_t> content_length;
  // The first Location field's value, without blanks on either side.
  std::optional<std::string_view> location;
};

// `head` runs from the start of the response to its blank line. A head that is no HTTP/1.x response gives
// the message that says why ("Invalid header - missing HTTP version", "Invalid header - malformed start
// line", "Invalid header - missing status code", "Invalid header - status code out of range"). The views in
// the result point into `head`.
std::expected<ResponseHead, std::string_view> parse_response_head(std::string_view head);

// The value of the first field of that name (compared without regard to letter case; the colon must follow
// the name directly), without blanks on either side.
std::optional<std::string_view> find_field(std::string_view head, std::string_view name);

// A redirect's Location resolved against the URL that was requested, so that a relative reference keeps the
// scheme, host and port of the request. Fails for a text that is no URI reference.
boost::system::result<boost::urls::url> redirect_target(boost::urls::url_view requested,
                                                        std::string_view location);

// Copies the body bytes that arrived together with the head into the start of the caller's buffer; returns
// their count, at most the buffer's size.
std::size_t take_early_body(std::string_view early, std::span<std::byte> buffer);

}  // namespace norvex::http::detail
