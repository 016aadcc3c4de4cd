#include "protocol/url.hpp"

#include <boost/container/small_vector.hpp>
#include <boost/url/parse.hpp>
#include <string_view>

#include "protocol/error.hpp"

namespace boost::urls {
namespace {

// "file:///" + letter + "%3a" in any case of the escape.
bool has_lower_case_encoded_drive(std::string_view text) {
  constexpr std::string_view prefix = "file:///";
  if (text.size() < prefix.size() + 4 || !text.starts_with(prefix)) return false;
  const char letter = text[prefix.size()];
  const char tail = text[prefix.size() + 3];
  return letter >= 'a' && letter <= 'z' && text[prefix.size() + 1] == '%' && text[prefix.size() + 2] == '3' &&
         (tail == 'a' || tail == 'A');
}

}  // namespace

void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, const url& value) {
  jv.emplace_string().assign(value.buffer());
}

boost::system::result<url> tag_invoke(boost::json::try_value_to_tag<url>, const boost::json::value& jv) {
  NORVEX_PROTOCOL_CHECK_SITE(not_string);
  const boost::json::string* string = jv.if_string();
  if (string == nullptr) return norvex::protocol::invalid_argument_error(not_string);
  std::string_view text = *string;
  // Texts up to this length are normalised without touching the heap.
  boost::container::small_vector<char, 500> normalised;
  if (has_lower_case_encoded_drive(text)) {
    normalised.assign(text.begin(), text.end());
    normalised[8] = static_cast<char>(normalised[8] - 'a' + 'A');
    text = std::string_view(normalised.data(), normalised.size());
  }
  NORVEX_PROTOCOL_CHECK_SITE(not_uri_reference);
  auto parsed = parse_uri_reference(text);
  if (!parsed) return norvex::protocol::invalid_argument_error(not_uri_reference);
  return url(*parsed);
}

}  // namespace boost::urls
