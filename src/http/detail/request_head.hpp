// The request head, built by appending checked pieces: no caller text is ever read as a format template.
#pragma once

#include <fmt/format.h>

#include <boost/url/url_view.hpp>
#include <cstddef>
#include <span>
#include <string_view>
#include <system_error>

#include "http/request.hpp"

namespace norvex::http::detail {

// Refuses (invalid argument) a method or a header name that is no HTTP token, and a header value that holds
// a control byte other than a tab: any of them could end a line of the head and add lines of its own.
std::error_code check_request(std::string_view method, std::span<const Header> headers);

// The lines after the Host line, the same for every URL a request visits: Accept, User-Agent, for a body of
// at least one byte its Content-Length and, unless the caller gives a Content-Type in any letter case, the
// default one, then the caller's headers.
void append_fixed_lines(fmt::memory_buffer& out, std::span<const Header> headers, std::size_t body_size);

// The whole head for one URL: the request line with the URL's path ("/" when empty) and query, the Host
// line with host and port (never user information), the fixed lines and the blank line that ends the head.
void write_request_text(fmt::memory_buffer& out, std::string_view method, boost::urls::url_view url,
                        std::string_view fixed_lines);

}  // namespace norvex::http::detail
