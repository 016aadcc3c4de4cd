// Fuzz target: any bytes as the answer to a request, split at the first blank line into the response head
// and the body bytes that came with it. The head is read as the client reads it; a Location is resolved
// against the URL of a request and becomes the next request's head; an announced body is taken into a
// buffer of its length.
#include <algorithm>
#include <boost/url/url.hpp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "http/detail/request_head.hpp"
#include "http/detail/response_head.hpp"

namespace {

using namespace norvex::http::detail;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// Whatever the server wrote, the next request's head keeps its shape: the request line and the Host line
// hold no line end of their own.
void check_next_request(const boost::urls::url& target) {
  fmt::memory_buffer head;
  write_request_text(head, "GET", target, "Accept: */*\r\n");
  std::string_view text(head.data(), head.size());
  std::size_t request_line_end = text.find("\r\n");
  check(request_line_end != std::string_view::npos);
  check(text.substr(0, request_line_end).find('\n') == std::string_view::npos);
  std::string_view rest = text.substr(request_line_end + 2);
  check(rest.starts_with("Host: "));
  std::size_t host_end = rest.find("\r\n");
  check(rest.substr(0, host_end).find_first_of("\r\n") == std::string_view::npos);
  check(rest.substr(host_end + 2) == "Accept: */*\r\n\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t blank = input.find("\r\n\r\n");
  std::string_view head = blank == std::string_view::npos ? input : input.substr(0, blank + 4);
  std::string_view early = input.substr(head.size());

  auto parsed = parse_response_head(head);
  if (!parsed) {
    check(parsed.error().starts_with("Invalid header - "));
    return 0;
  }
  check(parsed->status >= 100 && parsed->status <= 599);
  if (parsed->location) {
    check(within(*parsed->location, head));
    static const boost::urls::url requested("https://reports.example:8443/upload/report.zst?v=1");
    if (auto target = redirect_target(requested, *parsed->location)) check_next_request(*target);
  }
  if (parsed->content_length) {
    std::vector<std::byte> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(*parsed->content_length, 4096)));
    std::size_t taken = take_early_body(early, buffer);
    check(taken == std::min(early.size(), buffer.size()));
    check(taken == 0 || std::memcmp(buffer.data(), early.data(), taken) == 0);
  }
  return 0;
}
