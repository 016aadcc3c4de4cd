#pragma once
// Failure reporting of the protocol readers: the two functions every reader returns its errors
// through, and the check sites whose locations the errors carry.
//
// Every check that can fail in a reader declares its own site, a location constant of static
// storage. An error made at a site points at that constant, so it keeps naming its own check
// whatever fails later, on this thread or another; no location record is shared between errors.

#include <boost/assert/source_location.hpp>
#include <boost/system/error_code.hpp>

// Declares a check site named `name` at this line of the enclosing function. Its function name is
// the enclosing function's full signature, as the compiler reports it.
#define NORVEX_PROTOCOL_CHECK_SITE(name) \
  static constexpr ::boost::source_location name = BOOST_CURRENT_LOCATION

namespace norvex::protocol {

// The error of a check that failed in a reader itself (the value is not an object, a required
// member is absent, a literal differs): errc::invalid_argument of the generic category, located at
// `site`, which must have static storage (declare it with NORVEX_PROTOCOL_CHECK_SITE).
boost::system::error_code invalid_argument_error(const boost::source_location& site) noexcept;

// The error a reader hands on when a member, element or base failed with `error`: `error` itself
// when it already carries a location (the innermost failed check stays the one reported), else
// `error` located at `site`. A default-constructed code and a wrapped std::error_code are returned
// unchanged.
boost::system::error_code propagate_error(const boost::system::error_code& error,
                                          const boost::source_location& site) noexcept;

}  // namespace norvex::protocol
