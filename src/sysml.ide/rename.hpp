#pragma once
// The KerML and SysML hooks of rename: keywords and names that are not basic are written between single
// quotes rather than refused, a name clash in the owning namespace fails the rename, an anonymous feature
// that takes its name from the renamed one is checked too, and only the occurrences that name the
// element the way the rename's origin does (declared name or short name) change. Plain functions
// without state; callers hold the documents' shared locks.

#include <expected>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include "basic_ide/features/rename.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml::ide {

using ::norvex::ide::BasicRenameContext;
using ::norvex::ide::NewName;
using ::norvex::ide::ReportNodes;
using RenameFacade = ::norvex::ide::RenameFacade<SysMLTraits>;

// The element a node names: the member of an owning membership, and for an anonymous feature the
// feature it takes its name from, followed as far as it goes.
const Element& resolve_named_element(const Element& node);

// Reports the node with its owning membership, a membership with its member, or the node alone.
void report_related_nodes(const Element& node, ReportNodes report);

// "Name '<new>' already exists in <namespace>" when another member of the node's owning namespace
// carries the new name; otherwise reports the node's related nodes.
std::expected<void, std::string> check_name_clash(const Element& node, const StringID& new_name,
                                                  ReportNodes report);

// The name text without its single quotes; escapes stay as written.
std::pmr::string unquote_name(const StringID& language, std::string_view text,
                              std::pmr::memory_resource* resource);

// The new name as an identifier and as the text to write: quoted when it is a keyword of the language or
// not a basic name. A bad escape gives "Invalid escape sequence '\<c>' at offset <n>", the offset
// counted in the text as typed; an empty name is refused.
std::expected<NewName, std::string> check_new_name(tree_sitter::LanguageRef language, std::string new_name);

// Whether a rename's origin names its element by the declared name (true) or by the short name.
bool origin_name_kind(const BasicDocument& document, const tree_sitter::Node& name,
                      const ::norvex::ide::SymbolAtCursor& symbol);

// The filter of one found occurrence for a rename whose origin has the given name kind.
std::expected<bool, std::string> rename_filter(const BasicDocument& document,
                                               const BasicRenameContext& context, bool name_kind);

RenameFacade::filter_t make_filter(const BasicDocument& document, const tree_sitter::Node& name,
                                   const ::norvex::ide::SymbolAtCursor& symbol);

std::expected<void, std::string> related_nodes(const BasicAstNode& node, const StringID* new_name,
                                               ReportNodes report);

std::optional<::norvex::ide::NameNode> declaration_node(tree_sitter::TreeCursor& cursor,
                                                        const BasicAstNode& node, const StringID* name);

// The hooks together, with the lowest tier that may be edited.
RenameFacade rename_facade(DocumentTier min_tier);

}  // namespace norvex::sysml::ide
