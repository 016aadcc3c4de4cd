// Fuzz target of the protocol codecs: the input is parsed as a message body is (at most 32 levels
// of nesting), then read as every request and notification parameter record; what reads is written
// back, and the written JSON must read again. Readers must neither crash, leak nor throw.
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol.lsp/request_params.hpp"
#include "protocol.norvex/request_params.hpp"
#include "protocol/request_params.hpp"

namespace {

using Decoded = boost::mp11::mp_append<norvex::protocol::FuzzedRecords, norvex::protocol::lsp::FuzzedRecords,
                                       norvex::protocol::norvex::FuzzedRecords>;

template <class T>
void decode(const boost::json::value& input) {
  const auto read = boost::json::try_value_to<T>(input);
  if (!read) return;
  const boost::json::value written = boost::json::value_from(*read);
  if (!boost::json::try_value_to<T>(written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::json::parse_options options;
  options.max_depth = 32;
  boost::json::error_code error;
  const boost::json::value input =
      boost::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), error, {}, options);
  if (error) return 0;
  boost::mp11::mp_for_each<boost::mp11::mp_transform<boost::mp11::mp_identity, Decoded>>(
      [&](auto type) { decode<typename decltype(type)::type>(input); });
  return 0;
}
