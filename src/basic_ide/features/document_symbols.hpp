#pragma once
// Document symbols (the editor's outline): a walk over the document's syntax tree in document order that
// offers each syntax node carrying a model element to a per-language callback, which adds at most one
// symbol for it. Every symbol carries its depth, the number of symbols that enclose it, from which the
// caller rebuilds the hierarchy. A filter table over the metaclass id lets a language look through an
// element (offer its children only) or skip its whole subtree. The walk allocates nothing per node.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basic_parser/document.hpp"
#include "core/arena.hpp"
#include "core/protocol_types.hpp"
#include "core/record_format.hpp"
#include "core/string_id.hpp"
#include "fs/function_ref.hpp"
#include "protocol.lsp/enumerations.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::ide {

struct DocumentSymbol {
  std::variant<StringID, std::pmr::string> name;
  std::optional<std::pmr::string> detail;
  // The number of enclosing symbols: 0 at the top level.
  std::uint32_t depth = 0;
  std::uint8_t type = 0;
  ::norvex::protocol::lsp::SymbolKind kind{};
  bool deprecated = false;
  BlockPosition position;
  RangeUtf8 range;
  std::optional<RangeUtf8> selection_range;

  std::string_view name_view() const noexcept;
  friend bool operator==(const DocumentSymbol& a, const DocumentSymbol& b);
};

// What the filter table says of a metaclass.
enum class DocumentSymbolFilter : std::uint8_t {
  Offer = 0,
  // Not offered, its children are walked.
  LookThrough = 1,
  // Neither the node nor anything below it.
  Skip = 2,
};

class DocumentSymbolWalker;

// The protocol's name of a symbol kind ("File" .. "TypeParameter"), "unknown" outside 1 to 26.
std::string_view lsp_symbol_kind_name(::norvex::protocol::lsp::SymbolKind kind) noexcept;

class DocumentSymbolAccepter {
 public:
  class Builder {
   public:
    Builder(DocumentSymbol& symbol, std::pmr::memory_resource* resource) noexcept
        : symbol_(&symbol), resource_(resource) {}
    Builder& detail(std::string_view text);
    Builder& deprecated(bool value) noexcept;
    Builder& range(RangeUtf8 value) noexcept;
    Builder& selection_range(RangeUtf8 value) noexcept;

   private:
    DocumentSymbol* symbol_;
    std::pmr::memory_resource* resource_;
  };

  DocumentSymbolAccepter(std::optional<DocumentSymbol>& storage, DocumentSymbolWalker& walker) noexcept
      : storage_(&storage), walker_(&walker) {}

  // A second symbol for the node being visited is a broken contract ("Symbol has already been added").
  Builder accept(StringID name, ::norvex::protocol::lsp::SymbolKind kind) const;
  Builder accept(std::string_view name, ::norvex::protocol::lsp::SymbolKind kind) const;

 private:
  Builder store(std::variant<StringID, std::pmr::string> name,
                ::norvex::protocol::lsp::SymbolKind kind) const;

  std::optional<DocumentSymbol>* storage_;
  DocumentSymbolWalker* walker_;
};

using DocumentSymbolCallback = fs::FunctionRef<void(const BasicAstNode&, const DocumentSymbolAccepter&)>;

class DocumentSymbolWalker {
 public:
  DocumentSymbolWalker(tree_sitter::TreeCursor& cursor, const BasicDocument& document,
                       DocumentSymbolCallback callback, std::pmr::memory_resource* upstream,
                       std::span<const std::uint8_t> filter);
  DocumentSymbolWalker(const DocumentSymbolWalker&) = delete;
  DocumentSymbolWalker& operator=(const DocumentSymbolWalker&) = delete;

  // The next symbol in document order, or empty once the tree is exhausted.
  std::optional<DocumentSymbol> next();

 private:
  friend class DocumentSymbolAccepter;

  // Offers the node under the cursor; true when it produced a symbol.
  bool visit();

  alignas(std::max_align_t) std::byte buffer_[64];
  std::pmr::monotonic_buffer_resource scratch_;
  std::pmr::memory_resource* upstream_;
  tree_sitter::TreeCursor* cursor_;
  const BasicDocument& document_;
  std::pmr::vector<bool> levels_;
  std::uint32_t depth_ = 0;
  bool descend_ = true;
  DocumentSymbolCallback callback_;
  std::span<const std::uint8_t> filter_;
  std::optional<DocumentSymbol> output_;
};

// Puts the cursor on the root of the document's tree and returns a walker before its first node. A
// document that was never parsed throws std::bad_optional_access.
DocumentSymbolWalker collect_document_symbols(tree_sitter::TreeCursor& cursor, const BasicDocument& document,
                                              DocumentSymbolCallback callback,
                                              std::pmr::memory_resource* upstream,
                                              std::span<const std::uint8_t> filter);

}  // namespace norvex::ide

template <>
struct fmt::formatter<norvex::ide::DocumentSymbol>
    : norvex::detail::RecordFormatterBase<norvex::ide::DocumentSymbol> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::ide::DocumentSymbol& symbol);
};
