#include "http/detail/response_head.hpp"

#include <algorithm>
#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>
#include <charconv>
#include <cstring>

#include "core/text.hpp"

namespace norvex::http::detail {
namespace {

// Digits with an optional minus sign, up to the first other byte; no sign, blank or digit-less text.
std::optional<std::int64_t> leading_number(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string_view> find_field(std::string_view head, std::string_view name) {
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
    std::string_view line = head.substr(at + 2);
    line = line.substr(0, line.find("\r\n"));
    if (line.size() > name.size() && line[name.size()] == ':' &&
        boost::urls::grammar::ci_is_equal(line.substr(0, name.size()), name)) {
      return norvex::trim(line.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

std::expected<ResponseHead, std::string_view> parse_response_head(std::string_view head) {
  if (!head.starts_with("HTTP/")) return std::unexpected("Invalid header - missing HTTP version");
  std::string_view start_line = head.substr(0, head.find("\r\n"));
  std::size_t blank = start_line.find(' ');
  if (blank == std::string_view::npos) return std::unexpected("Invalid header - malformed start line");
  std::optional<std::int64_t> status = leading_number(start_line.substr(blank + 1));
  if (!status) return std::unexpected("Invalid header - missing status code");
  // A status of 0 or one that only fits after narrowing would otherwise read as success.
  if (*status < 100 || *status > 599) return std::unexpected("Invalid header - status code out of range");

  ResponseHead result{.status = static_cast<int>(*status)};
  if (std::optional<std::string_view> length = find_field(head, "Content-Length")) {
    std::optional<std::int64_t> count = leading_number(*length);
    if (count && *count >= 0) result.content_length = static_cast<std::uint64_t>(*count);
  }
  result.location = find_field(head, "Location");
  return result;
}

boost::system::result<boost::urls::url> redirect_target(boost::urls::url_view requested,
                                                        std::string_view location) {
  boost::system::result<boost::urls::url_view> reference = boost::urls::parse_uri_reference(location);
  if (!reference) return reference.error();
  boost::urls::url target;
  if (auto resolved = boost::urls::resolve(requested, *reference, target); !resolved) return resolved.error();
  return target;
}

std::size_t take_early_body(std::string_view early, std::span<std::byte> buffer) {
  std::size_t count = std::min(early.size(), buffer.size());
  if (count > 0) std::memcpy(buffer.data(), early.data(), count);
  return count;
}

}  // namespace norvex::http::detail
