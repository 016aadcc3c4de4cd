// Fuzz target of the protocol codecs. The first line of an input names a type: the parameters of a
// method of the method table, or a record that the server reads outside that table (the connection's
// own parameters, the syntax-tree requests, the client capabilities). The rest is parsed as a message
// body is (at most 32 levels of nesting) and read as that type; what reads is written back, and the
// written JSON must read again. Readers must neither crash, leak, throw nor fail to return.
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "protocol.norvex/fuzz/codec_types.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input =
      norvex::protocol::fuzzing::split_input(std::string_view(reinterpret_cast<const char*>(data), size));
  boost::json::parse_options options;
  options.max_depth = 32;
  boost::json::error_code error;
  const boost::json::value json = boost::json::parse(input.json, error, {}, options);
  if (error) return 0;
  norvex::protocol::fuzzing::with_type(input.type, [&]<class T>(std::type_identity<T>) {
    const auto read = boost::json::try_value_to<T>(json);
    if (!read) return;
    const boost::json::value written = boost::json::value_from(*read);
    if (!boost::json::try_value_to<T>(written)) std::abort();
  });
  return 0;
}
