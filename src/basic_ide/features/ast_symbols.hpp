#pragma once
// The AST symbol tree: an editor browses a document's model node by node, asking for the symbols of a
// node's children, for one node's tooltip, and for the chain of nodes above a node. Nothing is stored per
// document; the tree is the document's model, walked on request. A node is named across requests by its
// key (metaclass id and slot in its pool). This is the language-neutral layer: the symbol record, the
// accepter through which a language fills one, the abstract service with its cursors, and the model-type
// check. No operation locks: the caller holds the document's lock while it walks.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "basic_parser/document.hpp"
#include "basic_parser/document_segment.hpp"
#include "core/arena.hpp"
#include "core/string_id.hpp"
#include "protocol.lsp/enumerations.hpp"
#include "protocol.lsp/records.hpp"

namespace norvex::ide {

// A node's stable name within its document: its metaclass id and its slot.
struct AstNodeKey {
  std::uint8_t type = 0;
  BlockPosition position;
  friend bool operator==(const AstNodeKey&, const AstNodeKey&) = default;
};

struct AstSymbol {
  // Interned when accepted with a StringID, an owned copy when accepted with a view.
  std::variant<StringID, std::pmr::string> name;
  std::optional<std::pmr::string> detail;
  std::uint8_t type = 0;
  ::norvex::protocol::lsp::SymbolKind kind{};
  bool deprecated = false;
  BlockPosition position;
  DocumentSegment segment;
  std::optional<DocumentSegment> selection_segment;

  std::string_view name_view() const noexcept;
};

// Fills at most one symbol for one node; built on the stack by the cursor and given to the language hook.
class AstSymbolAccepter {
 public:
  struct Builder {
    AstSymbol* symbol;
    std::pmr::memory_resource* resource;
  };

  AstSymbolAccepter(std::optional<AstSymbol>& storage, std::pmr::memory_resource* resource) noexcept
      : storage_(storage), resource_(resource) {}

  // A second symbol for the same storage is a broken contract ("Symbol has already been added").
  Builder accept(const BasicAstNode& node, ::norvex::protocol::lsp::SymbolKind kind,
                 BlockPosition position) const;
  Builder accept(const BasicAstNode& node, StringID name, ::norvex::protocol::lsp::SymbolKind kind,
                 BlockPosition position) const;
  Builder accept(const BasicAstNode& node, std::string_view name, ::norvex::protocol::lsp::SymbolKind kind,
                 BlockPosition position) const;

 private:
  Builder store(const BasicAstNode& node, std::variant<StringID, std::pmr::string> name,
                ::norvex::protocol::lsp::SymbolKind kind, BlockPosition position) const;

  std::optional<AstSymbol>& storage_;
  std::pmr::memory_resource* resource_;
};

struct AstTooltip;
class AstChildren;
class AstAncestors;

// The AST-symbol service of one model language; instances serve one request at a time.
class BasicAstSymbols {
 public:
  explicit BasicAstSymbols(const std::type_info& model_type) noexcept : model_type_(&model_type) {}
  BasicAstSymbols(const BasicAstSymbols&) = delete;
  BasicAstSymbols& operator=(const BasicAstSymbols&) = delete;
  virtual ~BasicAstSymbols() = default;

  // The node stored under the key, null when there is none.
  virtual const BasicAstNode* node_at(const BasicDocument& document, AstNodeKey key) const = 0;
  virtual AstNodeKey key_of(const BasicAstNode& node) const = 0;
  // The language hook: fills at most one symbol for the node.
  virtual void accept_symbol(const BasicAstNode& node, AstSymbolAccepter accepter) const = 0;
  virtual AstTooltip tooltip_of(const BasicAstNode& node, std::pmr::memory_resource* resource) const = 0;

  const std::type_info& model_type() const noexcept { return *model_type_; }

  // The direct children in the node's visit order; empty for a leaf.
  std::optional<AstChildren> children(const BasicAstNode& node, std::pmr::memory_resource* resource) const;
  std::optional<AstChildren> root_children(const BasicDocument& document,
                                           std::pmr::memory_resource* resource) const;
  std::optional<AstSymbol> symbol(const BasicAstNode& node, std::pmr::memory_resource* resource) const;
  AstTooltip tooltip(const BasicAstNode& node, std::pmr::memory_resource* resource) const;
  // The node, then each ancestor below the root; the root itself gives a finished walk.
  AstAncestors ancestors(const BasicAstNode& node) const;
  std::optional<AstAncestors> resolve(const BasicDocument& document, AstNodeKey key) const;
  const BasicAstNode* find(const BasicDocument& document, AstNodeKey key) const;

 private:
  const std::type_info* model_type_;
};

struct AstTooltip {
  const BasicAstNode* node = nullptr;
  std::optional<::norvex::protocol::lsp::MarkupContent> contents;

  // The children of the tooltip's node, allocated where the tooltip text is (new/delete without one).
  std::optional<AstChildren> children(const BasicAstSymbols& symbols) const;
};

class AstChildren {
 public:
  AstChildren(const BasicAstSymbols& symbols, std::pmr::vector<const BasicAstNode*> nodes) noexcept
      : symbols_(&symbols), nodes_(std::move(nodes)) {}

  const BasicAstNode* current() const;
  // Moves on; null once past the last child.
  const BasicAstNode* next() noexcept;
  std::optional<AstSymbol> symbol() const;
  AstTooltip tooltip() const;
  std::size_t size() const noexcept { return nodes_.size(); }

 private:
  const BasicAstSymbols* symbols_;
  std::pmr::vector<const BasicAstNode*> nodes_;
  std::size_t index_ = 0;
};

class AstAncestors {
 public:
  AstAncestors(const BasicAstSymbols& symbols, const BasicAstNode* node) noexcept
      : symbols_(&symbols), current_(node) {}

  // The key of the current node, then moves to its parent; empty once the walk is over.
  std::optional<AstNodeKey> next();

 private:
  const BasicAstSymbols* symbols_;
  const BasicAstNode* current_;
};

// A document of another model language than the service's is a broken contract.
void assert_model_type(const BasicAstSymbols& symbols, const BasicDocument& doc);

}  // namespace norvex::ide
