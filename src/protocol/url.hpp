#pragma once
// The JSON conversion of URLs (the protocol's DocumentUri and URI): a JSON string holding the URI
// reference. Declared in boost::urls so that the JSON library finds it by argument-dependent lookup.

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/system/result.hpp>
#include <boost/url/url.hpp>

namespace boost::urls {

// Writes the URL's whole stored text, unchanged.
void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, const url& value);

// Reads a JSON string as a URI reference. A file URL whose drive letter comes lower-case before a
// percent-encoded colon ("file:///c%3A/...") gets that letter upper-cased, so that every document
// has one key. A value that is not a string, or text that is no URI reference, fails with
// errc::invalid_argument located at the failing check; the reader never throws for bad input.
boost::system::result<url> tag_invoke(boost::json::try_value_to_tag<url>, const boost::json::value& jv);

}  // namespace boost::urls
