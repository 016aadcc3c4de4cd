#include "http/detail/request_head.hpp"

#include <algorithm>
#include <boost/url/grammar/ci_string.hpp>

#include "core/version.hpp"

namespace norvex::http::detail {
namespace {

bool is_token_character(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() &&
         std::ranges::all_of(text, [](char c) { return is_token_character(static_cast<unsigned char>(c)); });
}

// Visible characters, bytes from 0x80 up, spaces and tabs.
bool is_field_value(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
  });
}

void append(fmt::memory_buffer& out, std::string_view text) {
  out.append(text.data(), text.data() + text.size());
}

void append_line(fmt::memory_buffer& out, std::string_view name, std::string_view value) {
  append(out, name);
  append(out, ": ");
  append(out, value);
  append(out, "\r\n");
}

}  // namespace

std::error_code check_request(std::string_view method, std::span<const Header> headers) {
  bool valid = is_token(method) && std::ranges::all_of(headers, [](const Header& header) {
                 return is_token(header.name) && is_field_value(header.value);
               });
  return valid ? std::error_code() : std::make_error_code(std::errc::invalid_argument);
}

void append_fixed_lines(fmt::memory_buffer& out, std::span<const Header> headers, std::size_t body_size) {
  append_line(out, "Accept", "*/*");
  append(out, "User-Agent: norvex/");
  append(out, norvex::version());
  append(out, "\r\n");
  if (body_size > 0) {
    append_line(out, "Content-Length", fmt::format_int(body_size).c_str());
    bool has_type = std::ranges::any_of(headers, [](const Header& header) {
      return boost::urls::grammar::ci_is_equal(header.name, "Content-Type");
    });
    if (!has_type) append_line(out, "Content-Type", "application/octet-stream");
  }
  for (const Header& header : headers) append_line(out, header.name, header.value);
}

void write_request_text(fmt::memory_buffer& out, std::string_view method, boost::urls::url_view url,
                        std::string_view fixed_lines) {
  out.clear();
  append(out, method);
  append(out, " ");
  std::string_view path = url.encoded_path();
  append(out, path.empty() ? "/" : path);
  if (!url.encoded_query().empty()) {
    append(out, "?");
    append(out, url.encoded_query());
  }
  append(out, " HTTP/1.1\r\nHost: ");
  append(out, url.encoded_host_and_port());
  append(out, "\r\n");
  append(out, fixed_lines);
  append(out, "\r\n");
}

}  // namespace norvex::http::detail
