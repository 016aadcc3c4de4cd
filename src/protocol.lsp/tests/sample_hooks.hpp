#pragma once
// The reader hook that the sample records of the generator's tests name.

#include <boost/assert/source_location.hpp>
#include <boost/json/object.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

namespace norvex::protocol::lsp::testing {

// Reads a label that is a string or an offset pair; an absent label is the empty string.
boost::system::result<std::variant<std::pmr::string, std::tuple<std::uint64_t, std::uint64_t>>>
read_sample_label(const boost::json::object& object, std::string_view key,
                  const boost::source_location& absent);

}  // namespace norvex::protocol::lsp::testing
