#pragma once
// The key under which a registry keeps a document's URL: the URL's text after syntax-based
// normalisation (RFC 3986, section 6.2.2), so that two spellings of one URL name one entry. Boost.URL
// 1.81 compares URLs normalised but hashes them without removing dot segments or folding the case of
// percent-encodings, and its `normalize` decodes reserved characters ("%2F" becomes "/"): keys are
// therefore built here, and compared and hashed as plain text.

#include <fmt/format.h>

#include <boost/url/url_view.hpp>
#include <cstddef>
#include <string_view>

namespace norvex {

using UrlKeyBuffer = fmt::basic_memory_buffer<char, 256>;

// Writes the normalised text of the URL: scheme and host in lower case, percent-encodings of unreserved
// characters decoded and all others with upper-case hex digits, dot segments removed from the path.
// Every other byte is kept as it is.
void write_url_key(UrlKeyBuffer& out, boost::urls::url_view url);

// Hashes keys and lookups by their text.
struct UrlKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept;
};

}  // namespace norvex
