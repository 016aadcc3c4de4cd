#include "fs/paths.hpp"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/scheme.hpp>
#include <cstring>

#include "core/grapheme.hpp"
#include "core/text.hpp"

namespace norvex::fs {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_encoded_drive_root(std::string_view text) {
  if (text.size() < 5) {
    return false;
  }
  std::string_view tail = text.substr(text.size() - 5);
  return is_ascii_letter(tail[0]) && tail[1] == '%' && tail[2] == '3' && to_lower(tail[3]) == 'a' &&
         tail[4] == '/';
}

// Output that ".." must not climb above: a root directory, a drive root or a URL's root.
bool is_root(std::string_view written) {
  return written == "/" ||
         (written.size() == 3 && is_ascii_letter(written[0]) && written[1] == ':' && written[2] == '/') ||
         written.ends_with(":///") || ends_with_encoded_drive_root(written);
}

void append_code_point(ScratchBuffer& buffer, char32_t cp) {
  char bytes[4];
  buffer.append(bytes, bytes + norvex::detail::encode_utf8(cp, bytes));
}

void append_hex_escape(ScratchBuffer& buffer, unsigned char byte, bool lower_case) {
  const char* digits = lower_case ? "0123456789abcdef" : "0123456789ABCDEF";
  const char escape[3] = {'%', digits[byte >> 4], digits[byte & 0xF]};
  buffer.append(escape, escape + 3);
}

// Runs the separator step over the output after its first `origin` bytes, which it never cuts.
void write_separator(ScratchBuffer& out, std::size_t origin) {
  auto step = detail::separator_step(std::string_view(out.data() + origin, out.size() - origin));
  out.resize(origin + step.keep);
  if (step.write_separator) {
    out.push_back('/');
  }
}

bool is_url_unreserved(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

char32_t PathView::unit(std::size_t i) const {
  switch (encoding_) {
    case PathEncoding::utf16:
      return static_cast<const char16_t*>(data_)[i];
    case PathEncoding::wide:
      return static_cast<char32_t>(static_cast<const wchar_t*>(data_)[i]);
    default:
      return static_cast<unsigned char>(static_cast<const char*>(data_)[i]);
  }
}

std::filesystem::path::format PathView::path_format() const {
  switch (format_) {
    case PathFormat::generic:
      return std::filesystem::path::generic_format;
    case PathFormat::native:
      return std::filesystem::path::native_format;
    default:
      return std::filesystem::path::auto_format;
  }
}

void append_utf8(ScratchBuffer& buffer, PathView path) {
  if (path.is_narrow()) {
    auto text = path.narrow_text();
    buffer.append(text.data(), text.data() + text.size());
    return;
  }
  if (path.encoding() == PathEncoding::utf16) {
    for (std::size_t i = 0; i < path.size(); ++i) {
      char32_t unit = path.unit(i);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < path.size()) {
        char32_t low = path.unit(i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          append_code_point(buffer, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
      append_code_point(buffer, unit);  // an unpaired surrogate becomes U+FFFD
    }
    return;
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    append_code_point(buffer, path.unit(i));
  }
}

std::string_view file_uri_to_path(std::span<char> storage) {
  std::string_view text(storage.data(), storage.size());
  std::size_t out = 0;
  std::size_t start = 0;
  std::size_t skip = text.starts_with('/') ? 1 : 0;
  if (text.size() >= skip + 2 && is_ascii_letter(text[skip]) && text[skip + 1] == ':') {
    storage[0] = to_upper(text[skip]);
    storage[1] = ':';
    out = 2;
    start = skip + 2;
  }
  std::string_view rest = text.substr(start);
  for (GraphemeClusterIterator it(rest); !it.at_end(); ++it) {
    std::string_view cluster = *it;
    if (cluster == "\\") {
      storage[out++] = '/';
    } else if (cluster == "/") {
      auto step = detail::separator_step(std::string_view(storage.data(), out));
      out = step.keep;
      if (step.write_separator) {
        storage[out++] = '/';
      }
    } else {
      // Output never runs ahead of input, so the copy moves bytes leftwards at most.
      std::memmove(storage.data() + out, cluster.data(), cluster.size());
      out += cluster.size();
    }
  }
  return {storage.data(), out};
}

void file_url_from_utf8_path(boost::urls::url& out, std::string_view path,
                             boost::urls::encoding_opts options) {
  ScratchBuffer text;
  constexpr std::string_view scheme = "file:";
  text.append(scheme.data(), scheme.data() + scheme.size());
  std::size_t start = 0;
  if (has_drive_letter(path)) {
    const char drive[4] = {'/', '/', '/', to_upper(path[0])};
    text.append(drive, drive + 4);
    const std::string_view colon = options.lower_case ? "%3a" : "%3A";
    text.append(colon.data(), colon.data() + colon.size());
    start = 2;
  } else if (path.starts_with('/')) {
    text.append(std::string_view("///"));
    start = 1;
  }
  // A relative path is cleaned up on its own, after "file:": its ".." segments then cancel
  // only the segments before them and never the scheme, and "./" goes as it does in paths.
  // Absolute paths are cleaned up with the "file:///" in front, which stops ".." at the root.
  const std::size_t origin = start == 0 ? scheme.size() : 0;
  for (std::string_view cluster : GraphemeClusters(path.substr(start))) {
    if (cluster.size() == 1) {
      char c = cluster[0];
      if (c == '/' || c == '\\') {
        write_separator(text, origin);
        continue;
      }
      if (is_url_unreserved(c)) {
        text.push_back(c);
        continue;
      }
      if (c == ' ' && options.space_as_plus) {
        text.push_back('+');
        continue;
      }
    }
    for (char c : cluster) {
      append_hex_escape(text, static_cast<unsigned char>(c), options.lower_case);
    }
  }
  out = boost::urls::parse_uri(std::string_view(text.data(), text.size())).value();
}

void path_to_file_url(boost::urls::url& out, PathView path, boost::urls::encoding_opts options) {
  ScratchBuffer buffer;
  append_utf8(buffer, path);
  file_url_from_utf8_path(out, std::string_view(buffer.data(), buffer.size()), options);
}

std::string_view url_path_view(boost::urls::url_view url) {
  std::string_view text(url.buffer().data(), url.buffer().size());
  if (text.size() >= 5 && text.starts_with("file:")) {
    text.remove_prefix(5);
  }
  if (text.size() >= 2 && text.starts_with("//")) {
    text.remove_prefix(2);
  }
  if (text.size() >= 5 && text[0] == '/' && is_ascii_letter(text[1]) && text[2] == '%' && text[3] == '3' &&
      to_lower(text[4]) == 'a') {
    text.remove_prefix(1);
  }
  return text;
}

bool is_editor_scheme(boost::urls::url_view url) {
  if (url.scheme_id() != boost::urls::scheme::unknown) {
    return false;
  }
  std::string_view scheme(url.scheme().data(), url.scheme().size());
  constexpr std::array<std::string_view, 6> prefixes = {"git", "vscode", "zed", "vi", "nvi", "eclipse"};
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return scheme.starts_with(p); });
}

bool is_virtual_document_url(boost::urls::url_view url) {
  if (url.scheme_id() == boost::urls::scheme::unknown &&
      (is_editor_scheme(url) || url.scheme() == "untitled")) {
    return true;
  }
  if (!url.has_scheme()) {
    return false;
  }
  std::string_view text(url.buffer().data(), url.buffer().size());
  std::string_view after_scheme = text.substr(url.scheme().size());
  return after_scheme == ":" || after_scheme == "://";
}

void to_path(std::filesystem::path& out, std::string_view utf8) {
  std::string text(utf8);
  if (has_drive_letter(text)) {
    text[0] = to_upper(text[0]);
  }
  out = std::move(text);
}

void to_path(std::filesystem::path& out, PathView path) {
  if (path.is_narrow()) {
    to_path(out, path.narrow_text());
    return;
  }
  ScratchBuffer buffer;
  append_utf8(buffer, path);
  to_path(out, std::string_view(buffer.data(), buffer.size()));
}

std::filesystem::path to_path(std::string_view utf8) {
  std::filesystem::path out;
  to_path(out, utf8);
  return out;
}

std::filesystem::path to_path(PathView path) {
  std::filesystem::path out;
  to_path(out, path);
  return out;
}

bool has_drive_letter(std::string_view text) {
  return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

void append_path_utf8(std::string& out, PathView path) {
  if (!out.empty() && !out.ends_with('/') && !out.ends_with('\\')) {
    out.push_back('/');
  }
  ScratchBuffer buffer;
  append_utf8(buffer, path);
  out.append(buffer.data(), buffer.size());
}

std::string join_utf8(PathView base, PathView relative) {
  std::string out;
  out.reserve(base.size() + relative.size() + 1);
  if (relative.has_root()) {
    append_path_utf8(out, relative);
    return out;
  }
  append_path_utf8(out, base);
  append_path_utf8(out, relative);
  return out;
}

std::pmr::string to_utf8_string(PathView path, std::pmr::memory_resource* resource) {
  ScratchBuffer buffer;
  append_utf8(buffer, path);
  return std::pmr::string(buffer.data(), buffer.size(), resource);
}

void assign_wide(std::wstring& out, PathView path) {
  out.clear();
  if (path.encoding() == PathEncoding::wide) {
    out.assign(static_cast<const wchar_t*>(path.data()), path.size());
    return;
  }
  ScratchBuffer buffer;
  append_utf8(buffer, path);
  std::string_view text(buffer.data(), buffer.size());
  for (std::size_t pos = 0; pos < text.size();) {
    out.push_back(static_cast<wchar_t>(norvex::detail::decode_utf8(text, pos)));
  }
}

namespace detail {

SeparatorStep separator_step(std::string_view written) {
  const std::size_t size = written.size();
  if (size == 0) {
    return {0, true};
  }
  const char last = written.back();
  if (last != '.' && last != '/') {
    return {size, true};
  }
  if (written.ends_with("://")) {
    return {size, true};
  }
  if (last == '/') {
    return {size, false};
  }
  if (written == ".") {
    return {0, false};
  }
  if (written.ends_with("/.")) {
    return {size - 1, false};
  }
  if (written.ends_with("..")) {
    if (written == "..") {
      return {size, true};
    }
    if (written[size - 3] != '/') {
      return {size, true};
    }
    std::string_view parent = written.substr(0, size - 2);
    if (parent.ends_with("../")) {
      return {size, true};
    }
    // Only a real root stops a "..". A rule that stopped at any prefix shorter than six bytes
    // (the length of the shortest URL root, "file:/") would keep the parent of a short path and
    // map "/ab/../x" to "/ab/x"; the parent is cancelled instead, so it gives "/x".
    if (is_root(parent)) {
      return {parent.size(), false};
    }
    std::string_view above = parent.substr(0, parent.size() - 1);
    std::size_t slash = above.rfind('/');
    return {slash == std::string_view::npos ? 0 : slash + 1, false};
  }
  return {size, true};
}

char* append_to_buffer_t::prepare(std::size_t n) {
  if (mode == Mode::replace) {
    buffer->clear();
  }
  std::size_t old_size = buffer->size();
  buffer->try_resize(old_size + n);
  return buffer->data() + old_size;
}

std::string_view url_to_utf8_path(ScratchBuffer& buffer, boost::urls::url_view url) {
  std::string_view encoded = url_path_view(url);
  auto checked = boost::urls::make_pct_string_view(encoded);
  if (checked) {
    boost::urls::encoding_opts options;
    options.space_as_plus = false;
    options.lower_case = false;
    options.disallow_null = false;
    checked->decode(options, append_to_buffer_t(buffer, append_to_buffer_t::Mode::replace));
  } else {
    buffer.clear();
    buffer.append(encoded.data(), encoded.data() + encoded.size());
  }
  return file_uri_to_path(std::span<char>(buffer.data(), buffer.size()));
}

}  // namespace detail
}  // namespace norvex::fs
