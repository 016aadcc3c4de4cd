#include "core/exceptions.hpp"

namespace norvex {

void throw_bad_optional_access(std::string_view message, std::source_location location) {
  throw ExceptionWithSource<BadOptionalAccess>(std::string(message), location);
}

}  // namespace norvex
