#pragma once

#include <fmt/core.h>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_hash.hpp>

namespace norvex {

// The identity of model elements; equality, ordering and hashing are Boost's.
using UUID = boost::uuids::uuid;

}  // namespace norvex

// The 36-character 8-4-4-4-12 form in lower-case hexadecimal, with the standard string
// specifications (fill, alignment, width).
template <>
struct fmt::formatter<norvex::UUID> : fmt::formatter<fmt::string_view> {
  fmt::format_context::iterator format(const norvex::UUID& uuid, fmt::format_context& ctx) const;
};
