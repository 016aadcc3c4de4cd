#include "protocol.lsp/workspace_symbol_result.hpp"

#include <algorithm>
#include <boost/json/value_to.hpp>
#include <memory_resource>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/error.hpp"

namespace norvex::protocol::lsp {
namespace {

// Whether the element is a workspace symbol that no symbol information could stand for.
bool is_workspace_symbol(const boost::json::value& element) {
  const boost::json::object* object = element.if_object();
  if (object == nullptr) return false;
  if (object->contains("data")) return true;
  const boost::json::value* location = object->if_contains("location");
  return location != nullptr && location->is_object() && !location->get_object().contains("range");
}

template <class Vector>
boost::system::result<WorkspaceSymbolResult> read_as(const boost::json::value& jv) {
  auto read = boost::json::try_value_to<Vector>(jv);
  if (!read) return read.error();
  return WorkspaceSymbolResult(std::in_place_type<Vector>, std::move(*read));
}

}  // namespace

boost::system::result<WorkspaceSymbolResult> tag_invoke(boost::json::try_value_to_tag<WorkspaceSymbolResult>,
                                                        const boost::json::value& jv) {
  if (jv.is_null()) return WorkspaceSymbolResult();
  NORVEX_PROTOCOL_CHECK_SITE(not_array);
  const boost::json::array* array = jv.if_array();
  if (array == nullptr) return protocol::invalid_argument_error(not_array);
  if (std::any_of(array->begin(), array->end(), is_workspace_symbol)) {
    return read_as<std::pmr::vector<WorkspaceSymbol>>(jv);
  }
  return read_as<std::pmr::vector<SymbolInformation>>(jv);
}

}  // namespace norvex::protocol::lsp
