#pragma once

#include <fmt/format.h>

#include <boost/url/encoding_opts.hpp>
#include <boost/url/grammar/string_token.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <filesystem>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "fs/path_view.hpp"

namespace norvex::fs {

// Conversions build their output here, so ordinary paths need no heap memory.
using ScratchBuffer = fmt::basic_memory_buffer<char, 500>;

// Appends the view's text as UTF-8. UTF-16 and wide text is re-encoded (an unpaired surrogate
// or an invalid code point becomes U+FFFD); narrow, byte and UTF-8 text is copied unchanged.
void append_utf8(ScratchBuffer& buffer, PathView path);

// Rewrites UTF-8 path text in place into its canonical form: "/c:/x" becomes "C:/x",
// backslashes become slashes, repeated separators and "." segments go and ".." segments
// cancel their parent. Returns a view of the start of the same storage.
std::string_view file_uri_to_path(std::span<char> text);

// Builds a "file:" URL from UTF-8 path text; drive letters become "C%3A".
void file_url_from_utf8_path(boost::urls::url& out, std::string_view path,
                             boost::urls::encoding_opts options = {});
void path_to_file_url(boost::urls::url& out, PathView path, boost::urls::encoding_opts options = {});

// The still percent-encoded path text of a URL, as a view into the URL's own text: without
// "file:", without "//", and without the "/" before an encoded drive letter.
std::string_view url_path_view(boost::urls::url_view url);

// URLs of editor buffers and version-control views that do not denote files.
bool is_editor_scheme(boost::urls::url_view url);
bool is_virtual_document_url(boost::urls::url_view url);

// A path from UTF-8 text (or a view of any encoding); a lower-case drive letter is upper-cased.
std::filesystem::path to_path(std::string_view utf8);
std::filesystem::path to_path(PathView path);
void to_path(std::filesystem::path& out, std::string_view utf8);
void to_path(std::filesystem::path& out, PathView path);
inline std::filesystem::path to_path(const char* utf8) { return to_path(std::string_view(utf8)); }
inline std::filesystem::path to_path(const std::string& utf8) { return to_path(std::string_view(utf8)); }
template <class Range>
requires(!std::is_convertible_v<const Range&, std::string_view> &&
         !std::is_convertible_v<const Range&, PathView> && requires(const Range& r) {
           std::string_view(std::data(r), std::size(r));
         }) std::filesystem::path to_path(const Range& range) {
  return to_path(std::string_view(std::data(range), std::size(range)));
}

bool has_drive_letter(std::string_view text);

// Appends a "/" separator (unless the text is empty or ends in one) and the view as UTF-8.
void append_path_utf8(std::string& out, PathView path);
// The base joined with the relative view; a relative view with a root replaces the base.
std::string join_utf8(PathView base, PathView relative);

std::pmr::string to_utf8_string(PathView path, std::pmr::memory_resource* resource);

// Fills the string with the view as wide (UTF-32) text.
void assign_wide(std::wstring& out, PathView path);

namespace detail {

struct SeparatorStep {
  std::size_t keep;
  bool write_separator;

  friend bool operator==(const SeparatorStep&, const SeparatorStep&) = default;
};

// Decides, just before a "/" would be written after `written`, how much of it to keep and
// whether to write the "/": separators collapse, "." segments go, ".." cancels its parent
// (never above a root).
SeparatorStep separator_step(std::string_view written);

// The sink through which Boost.URL's decoding writes into a scratch buffer.
struct append_to_buffer_t : boost::urls::string_token::arg {
  enum class Mode : bool { replace, append };
  using result_type = void;

  explicit append_to_buffer_t(ScratchBuffer& target, Mode mode = Mode::replace)
      : buffer(&target), mode(mode) {}

  // Empties the buffer in replace mode, then makes room for n more bytes and returns them.
  char* prepare(std::size_t n) override;
  void result() {}

  ScratchBuffer* buffer;
  Mode mode;
};

// Percent-decodes the path of a URL into the buffer and rewrites it with file_uri_to_path.
std::string_view url_to_utf8_path(ScratchBuffer& buffer, boost::urls::url_view url);

}  // namespace detail
}  // namespace norvex::fs
