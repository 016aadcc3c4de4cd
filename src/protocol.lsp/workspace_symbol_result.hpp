#pragma once
// The reader of the "workspace/symbol" result, the one conversion of the protocol that chooses an
// alternative by looking at keys: a workspace symbol whose location has a range is also a valid
// symbol information, so the generic trial in order could not tell the two array forms apart.

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/system/result.hpp>

#include "protocol.lsp/records.hpp"

namespace norvex::protocol::lsp {

// Null is no result; an array reads as workspace symbols when an element carries "data" or a
// location without "range" (the first such element decides), else as symbol informations; the
// chosen array's first bad element is the error. Any other JSON fails with errc::invalid_argument.
// The result is written by the generic conversions.
boost::system::result<WorkspaceSymbolResult> tag_invoke(boost::json::try_value_to_tag<WorkspaceSymbolResult>,
                                                        const boost::json::value& jv);

}  // namespace norvex::protocol::lsp
