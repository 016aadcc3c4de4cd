#pragma once
// Hover for KerML and SysML: a short Markdown text for an element (its metaclass and path, where its
// document lies, what an alias stands for, and its documentation or the first documented supertype's),
// the short location of a document URL relative to the workspace folders or the standard library, and
// the hover result that wraps the text. The text builder is shared with the AST symbols' tooltips and
// completion items.

#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "basic_ide/features/hover.hpp"
#include "protocol.lsp/records.hpp"

namespace norvex::sysml {
class Element;
}  // namespace norvex::sysml

namespace norvex::sysml::ide {

// Always engaged; allocated from the process's default memory resource. Ends with a line break.
std::optional<std::pmr::string> hover_markdown(
    const Element& element, std::span<const ::norvex::protocol::lsp::WorkspaceFolder> folders);

// The part of `url` (its text up to the fragment) after the first workspace folder that contains it, or
// after the standard library's folder; empty when neither applies. A folder contains the URL when its
// text is a prefix that ends at a "/" or at the end of the URL (hex digits of escapes compare without
// case).
std::optional<std::string_view> hover_location(
    std::string_view url, std::span<const ::norvex::protocol::lsp::WorkspaceFolder> folders);

// The hover of an element: its Markdown text and no range.
std::optional<::norvex::ide::Hover> hover(const Element& element,
                                          std::span<const ::norvex::protocol::lsp::WorkspaceFolder> folders);

}  // namespace norvex::sysml::ide
