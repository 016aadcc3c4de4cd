#include "languageserver.documents/url_key.hpp"

#include <boost/container_hash/hash.hpp>

namespace norvex {

namespace {

constexpr bool is_unreserved(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

constexpr int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char to_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char to_upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Appends an encoded component with its percent-encodings normalised; `fold` lower-cases the other
// letters (scheme and host are case-insensitive).
void append_component(UrlKeyBuffer& out, std::string_view text, bool fold) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      const char decoded = static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      if (is_unreserved(decoded)) {
        out.push_back(fold ? to_lower(decoded) : decoded);
      } else {
        out.push_back('%');
        out.push_back(to_upper(text[i + 1]));
        out.push_back(to_upper(text[i + 2]));
      }
      i += 2;
      continue;
    }
    out.push_back(fold ? to_lower(c) : c);
  }
}

// Removes the "." and ".." segments of a normalised path (RFC 3986, section 5.2.4).
void append_path(UrlKeyBuffer& out, std::string_view path) {
  const std::size_t base = out.size();
  const auto drop_last_segment = [&] {
    std::size_t end = out.size();
    while (end > base && out[end - 1] != '/') --end;
    out.resize(end > base ? end - 1 : base);
  };
  while (!path.empty()) {
    if (path.starts_with("../")) {
      path.remove_prefix(3);
    } else if (path.starts_with("./")) {
      path.remove_prefix(2);
    } else if (path.starts_with("/./")) {
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.starts_with("/../")) {
      path.remove_prefix(3);
      drop_last_segment();
    } else if (path == "/..") {
      path = "/";
      drop_last_segment();
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      const std::size_t next = path.find('/', path.front() == '/' ? 1 : 0);
      const std::string_view segment = path.substr(0, next);
      out.append(segment);
      path.remove_prefix(segment.size());
    }
  }
}

}  // namespace

void write_url_key(UrlKeyBuffer& out, boost::urls::url_view url) {
  out.clear();
  if (url.has_scheme()) {
    append_component(out, url.scheme(), true);
    out.push_back(':');
  }
  if (url.has_authority()) {
    out.append(std::string_view("//"));
    if (url.has_userinfo()) {
      append_component(out, url.encoded_userinfo(), false);
      out.push_back('@');
    }
    append_component(out, url.encoded_host(), true);
    if (url.has_port()) {
      out.push_back(':');
      out.append(url.port());
    }
  }
  UrlKeyBuffer path;
  append_component(path, url.encoded_path(), false);
  append_path(out, std::string_view(path.data(), path.size()));
  if (url.has_query()) {
    out.push_back('?');
    append_component(out, url.encoded_query(), false);
  }
  if (url.has_fragment()) {
    out.push_back('#');
    append_component(out, url.encoded_fragment(), false);
  }
}

std::size_t UrlKeyHash::operator()(std::string_view key) const noexcept {
  return boost::hash<std::string_view>{}(key);
}

}  // namespace norvex
