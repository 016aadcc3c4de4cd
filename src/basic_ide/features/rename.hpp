#pragma once
// The language hooks of rename (`RenameFacade<Traits>`): which documents may be edited, how a name token
// reads without its quotes, how a new name is checked and quoted, which element a node really names,
// which nodes carry the name, and which found occurrences belong to the rename. They are the one place of
// name checks and quoting; the language-neutral part here is the tier rule and the prepare step, which
// answers the name token under the cursor with its placeholder text.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "basic_ide/features/utils.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/node_ref.hpp"
#include "core/protocol_types.hpp"
#include "core/string_id.hpp"
#include "fs/function_ref.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::ide {

// Collects nodes that carry the name being renamed (one or two at a time, all of one document).
using ReportNodes = fs::FunctionRef<void(std::span<const NodeRef<const BasicAstNode>>)>;

// What the filter knows of one found occurrence.
struct BasicRenameContext {
  StringID new_name;
  // The matched segment's index within its reference.
  std::uint32_t index = 0;
  const ReferenceSegment* segment = nullptr;
  // Further nodes that the rename must change too (and search for).
  ReportNodes report;
};

// A checked new name: the identifier it stands for and the text to write.
struct NewName {
  StringID identifier;
  std::string text;
  friend bool operator==(const NewName&, const NewName&) = default;
};

// The answer of prepare-rename: the name token's range and the name as the user edits it.
struct PrepareRename {
  RangeUtf8 range;
  std::pmr::string placeholder;
};

inline constexpr std::string_view cannot_rename_external = "Cannot rename external symbol";

template <class Traits>
struct RenameFacade {
  // Whether a found occurrence (document, context) belongs to the rename, or why the rename fails.
  using filter_t =
      std::function<std::expected<bool, std::string>(const BasicDocument&, const BasicRenameContext&)>;

  // Documents of a lower tier may not be edited.
  DocumentTier min_tier = DocumentTier::Project;
  std::pmr::string (*unquote_name)(const StringID& language, std::string_view text,
                                   std::pmr::memory_resource* resource) = nullptr;
  std::expected<NewName, std::string> (*check_new_name)(tree_sitter::LanguageRef language,
                                                        std::string new_name) = nullptr;
  // The filter of the occurrences of a rename that starts at the name token under the cursor.
  filter_t (*make_filter)(const BasicDocument& document, const tree_sitter::Node& name,
                          const SymbolAtCursor& symbol) = nullptr;
  // Reports the nodes that carry the name of the element behind `node`; with a new name, fails on a clash.
  std::expected<void, std::string> (*related_nodes)(const BasicAstNode& node, const StringID* new_name,
                                                    ReportNodes report) = nullptr;
  // The declaration's name token of the element behind `node`.
  std::optional<NameNode> (*declaration_node)(tree_sitter::TreeCursor& cursor, const BasicAstNode& node,
                                              const StringID* name) = nullptr;

  bool editable(const BasicDocument& document) const noexcept { return document.document_tier() >= min_tier; }
  filter_t filter(const BasicDocument& document, const tree_sitter::Node& name,
                  const SymbolAtCursor& symbol) const {
    return make_filter(document, name, symbol);
  }
};

// Prepare-rename on the name token under the cursor (the caller holds the document's shared lock):
// "Cannot rename external symbol" when the document, or the document declaring the element, may not be
// edited; nothing off a symbol; otherwise the token's range and its unquoted text. Takes the text
// document's shared lock.
template <class Traits>
std::expected<std::optional<PrepareRename>, std::string> prepare_rename(const RenameFacade<Traits>& facade,
                                                                        const BasicDocument& document,
                                                                        tree_sitter::TreeCursor& cursor,
                                                                        std::pmr::memory_resource* resource) {
  if (!facade.editable(document)) return std::unexpected(std::string(cannot_rename_external));
  const tree_sitter::Node token = cursor.current_node();
  const SymbolAtCursor symbol = symbol_at_cursor(document, cursor);
  if (!symbol) return std::nullopt;
  const BasicAstNode& element =
      symbol->index() == 0 ? *std::get<0>(*symbol).element : *std::get<1>(*symbol).target;
  bool external = false;
  const std::expected<void, std::string> related =
      facade.related_nodes(element, nullptr, [&](std::span<const NodeRef<const BasicAstNode>> nodes) {
        if (!nodes.empty() && !facade.editable(*nodes.front()->document())) external = true;
      });
  if (!related) return std::unexpected(related.error());
  if (external) return std::unexpected(std::string(cannot_rename_external));
  const auto& text = document.text_document();
  if (!text) return std::nullopt;
  const auto guard = text->lock_shared();
  const TSPoint start = token.start_point();
  const TSPoint end = token.end_point();
  return PrepareRename{RangeUtf8{{start.row, start.column}, {end.row, end.column}},
                       facade.unquote_name(document.language(), token.text(guard->text()), resource)};
}

}  // namespace norvex::ide
