#pragma once
// Member readers that the generated LSP record readers name as hooks.

#include <boost/assert/source_location.hpp>
#include <boost/json/object.hpp>
#include <boost/system/result.hpp>
#include <memory_resource>
#include <string>
#include <string_view>
#include <variant>

#include "protocol.lsp/records.hpp"

namespace norvex::protocol::lsp {

// An optional member of type string | MarkupContent ("documentation", "tooltip"): absent or null
// is std::monostate, a string the text, an object that MarkupContent reads the markup; anything
// else fails with exhausted_variants.
boost::system::result<std::variant<std::monostate, std::pmr::string, MarkupContent>>
read_documentation_member(const boost::json::object& object, std::string_view key,
                          const boost::source_location& absent);

// A required member of type string | NotebookDocumentFilter ("notebook" of a notebook selector and of
// a cell filter): absent fails at `absent`; a string is a notebook type, an object that one of the
// filters reads (tried in order) that filter; anything else fails with exhausted_variants.
boost::system::result<std::variant<std::pmr::string, NotebookDocumentFilter>> read_notebook_member(
    const boost::json::object& object, std::string_view key, const boost::source_location& absent);

}  // namespace norvex::protocol::lsp
