// Fuzz target of the protocol codecs. The first byte chooses a type: the parameters of a method of
// the method table, or a record that the server reads outside that table (the connection's own
// parameters, the syntax-tree requests, the client capabilities). The rest is parsed as a message
// body is (at most 32 levels of nesting) and read as that type; what reads is written back, and the
// written JSON must read again. Readers must neither crash, leak, throw nor fail to return.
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
#include <type_traits>

#include "protocol.lsp/methods.hpp"
#include "protocol.lsp/request_params.hpp"
#include "protocol.norvex/request_params.hpp"
#include "protocol/request_params.hpp"

namespace {

namespace lsp = norvex::protocol::lsp;

template <class Method>
using params_of = typename Method::Params;
template <class Method>
using has_params = boost::mp11::mp_bool<!std::is_void_v<typename Method::Params>>;

// The parameter types of the method table, each once, then the records read outside it.
using Decoded = boost::mp11::mp_unique<boost::mp11::mp_append<
    boost::mp11::mp_transform<params_of, boost::mp11::mp_filter<has_params, lsp::methods::All>>,
    norvex::protocol::FuzzedRecords, lsp::FuzzedRecords, norvex::protocol::norvex::FuzzedRecords>>;

template <class T>
void decode(const boost::json::value& input) {
  const auto read = boost::json::try_value_to<T>(input);
  if (!read) return;
  const boost::json::value written = boost::json::value_from(*read);
  if (!boost::json::try_value_to<T>(written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  boost::json::parse_options options;
  options.max_depth = 32;
  boost::json::error_code error;
  const boost::json::value input = boost::json::parse(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), error, {}, options);
  if (error) return 0;
  boost::mp11::mp_with_index<boost::mp11::mp_size<Decoded>::value>(
      data[0] % boost::mp11::mp_size<Decoded>::value,
      [&](auto index) { decode<boost::mp11::mp_at_c<Decoded, decltype(index)::value>>(input); });
  return 0;
}
