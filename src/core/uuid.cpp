#include "core/uuid.hpp"

#include <fmt/format.h>

#include <boost/uuid/uuid_io.hpp>

fmt::format_context::iterator fmt::formatter<norvex::UUID>::format(const norvex::UUID& uuid,
                                                                   fmt::format_context& ctx) const {
  char text[36];
  boost::uuids::to_chars(uuid, text, text + sizeof text);
  return fmt::formatter<fmt::string_view>::format(fmt::string_view(text, sizeof text), ctx);
}
