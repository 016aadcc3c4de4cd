#include "protocol/error.hpp"

#include <cerrno>

namespace norvex::protocol {

boost::system::error_code invalid_argument_error(const boost::source_location& site) noexcept {
  return {EINVAL, boost::system::generic_category(), &site};
}

boost::system::error_code propagate_error(const boost::system::error_code& error,
                                          const boost::source_location& site) noexcept {
  if (error.has_location()) return error;
  // A default-constructed code has nothing to locate, and a code that wraps a std::error_code
  // cannot carry a location.
  if (!error.failed() || error.category() == boost::system::detail::interop_category()) return error;
  return {error.value(), error.category(), &site};
}

}  // namespace norvex::protocol
