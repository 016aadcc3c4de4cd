#include "protocol.lsp/member_readers.hpp"

#include "protocol/members.hpp"

namespace norvex::protocol::lsp {

boost::system::result<std::variant<std::monostate, std::pmr::string, MarkupContent>>
read_documentation_member(const boost::json::object& object, std::string_view key,
                          const boost::source_location& absent) {
  // The or-type's own errors carry the JSON library's location, so no site of ours is attached.
  return protocol::members::read_optional<std::variant<std::monostate, std::pmr::string, MarkupContent>>(
      object, key, absent);
}

boost::system::result<std::variant<std::pmr::string, NotebookDocumentFilter>> read_notebook_member(
    const boost::json::object& object, std::string_view key, const boost::source_location& absent) {
  return protocol::members::read_required<std::variant<std::pmr::string, NotebookDocumentFilter>>(
      object, key, absent, absent);
}

}  // namespace norvex::protocol::lsp
