// The document-symbol walk: a pre-order pass over the syntax tree with one bit per level on the current
// path (set when that level's node produced a symbol), so the depth of the next symbol is known without
// a stack of symbols.

#include "basic_ide/features/document_symbols.hpp"

#include <array>

#include "basic_parser/document_segment.hpp"
#include "core/contract.hpp"

namespace norvex::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;

constexpr std::size_t reserved_levels = 512;

}  // namespace

std::string_view lsp_symbol_kind_name(lsp::SymbolKind kind) noexcept {
  static constexpr std::array<std::string_view, 26> names{
      "File",       "Module",      "Namespace", "Package",   "Class",        "Method",   "Property",
      "Field",      "Constructor", "Enum",      "Interface", "Function",     "Variable", "Constant",
      "String",     "Number",      "Boolean",   "Array",     "Object",       "Key",      "Null",
      "EnumMember", "Struct",      "Event",     "Operator",  "TypeParameter"};
  const auto value = static_cast<std::size_t>(kind);
  return value >= 1 && value <= names.size() ? names[value - 1] : std::string_view("unknown");
}

std::string_view DocumentSymbol::name_view() const noexcept {
  if (const auto* interned = std::get_if<StringID>(&name)) return interned->view();
  return std::get<std::pmr::string>(name);
}

bool operator==(const DocumentSymbol& a, const DocumentSymbol& b) {
  return a.name == b.name && a.detail == b.detail && a.depth == b.depth && a.type == b.type &&
         a.kind == b.kind && a.deprecated == b.deprecated && a.position == b.position && a.range == b.range &&
         a.selection_range == b.selection_range;
}

DocumentSymbolAccepter::Builder& DocumentSymbolAccepter::Builder::detail(std::string_view text) {
  symbol_->detail.emplace(text, resource_);
  return *this;
}

DocumentSymbolAccepter::Builder& DocumentSymbolAccepter::Builder::deprecated(bool value) noexcept {
  symbol_->deprecated = value;
  return *this;
}

DocumentSymbolAccepter::Builder& DocumentSymbolAccepter::Builder::range(RangeUtf8 value) noexcept {
  symbol_->range = value;
  return *this;
}

DocumentSymbolAccepter::Builder& DocumentSymbolAccepter::Builder::selection_range(RangeUtf8 value) noexcept {
  symbol_->selection_range = value;
  return *this;
}

DocumentSymbolAccepter::Builder DocumentSymbolAccepter::store(std::variant<StringID, std::pmr::string> name,
                                                              lsp::SymbolKind kind) const {
  DocumentSymbol& symbol = storage_->emplace();
  symbol.name = std::move(name);
  symbol.depth = walker_->depth_;
  symbol.kind = kind;
  symbol.range = cst_range(walker_->cursor_->current_node());
  return Builder(symbol, walker_->upstream_);
}

DocumentSymbolAccepter::Builder DocumentSymbolAccepter::accept(StringID name, lsp::SymbolKind kind) const {
  NORVEX_PRECONDITION(!storage_->has_value(), "Symbol has already been added");
  return store(std::move(name), kind);
}

DocumentSymbolAccepter::Builder DocumentSymbolAccepter::accept(std::string_view name,
                                                               lsp::SymbolKind kind) const {
  NORVEX_PRECONDITION(!storage_->has_value(), "Symbol has already been added");
  return store(std::pmr::string(name, walker_->upstream_), kind);
}

DocumentSymbolWalker::DocumentSymbolWalker(tree_sitter::TreeCursor& cursor, const BasicDocument& document,
                                           DocumentSymbolCallback callback,
                                           std::pmr::memory_resource* upstream,
                                           std::span<const std::uint8_t> filter)
    : scratch_(buffer_, sizeof buffer_, upstream),
      upstream_(upstream),
      cursor_(&cursor),
      document_(document),
      levels_(&scratch_),
      callback_(callback),
      filter_(filter) {
  levels_.reserve(reserved_levels);
}

bool DocumentSymbolWalker::visit() {
  const std::optional<NodeLink> link = document_.find_ast_node(cursor_->current_node());
  if (!link) return false;
  const BasicAstNode* node = link->as_node();
  if (node == nullptr) return false;
  const std::size_t id = node->raw_type_id();
  if (id < filter_.size()) {
    const auto filter = static_cast<DocumentSymbolFilter>(filter_[id]);
    if (filter == DocumentSymbolFilter::LookThrough) return false;
    if (filter == DocumentSymbolFilter::Skip) {
      descend_ = false;
      return false;
    }
  }
  callback_(*node, DocumentSymbolAccepter(output_, *this));
  if (!output_) return false;
  levels_.back() = true;
  ++depth_;
  return true;
}

std::optional<DocumentSymbol> DocumentSymbolWalker::next() {
  while (true) {
    bool visited = false;
    if (descend_ && cursor_->goto_first_child()) {
      levels_.push_back(false);
      visited = visit();
    } else if (cursor_->goto_next_sibling()) {
      descend_ = true;
      if (levels_.back()) {
        --depth_;
        levels_.back() = false;
      }
      visited = visit();
    } else if (cursor_->goto_parent()) {
      if (levels_.back()) --depth_;
      levels_.pop_back();
      descend_ = false;
    } else {
      return std::nullopt;
    }
    if (visited) {
      std::optional<DocumentSymbol> out = std::move(output_);
      output_.reset();
      return out;
    }
  }
}

DocumentSymbolWalker collect_document_symbols(tree_sitter::TreeCursor& cursor, const BasicDocument& document,
                                              DocumentSymbolCallback callback,
                                              std::pmr::memory_resource* upstream,
                                              std::span<const std::uint8_t> filter) {
  const tree_sitter::Tree* tree = document.cst();
  const std::optional<const tree_sitter::Tree*> parsed = tree != nullptr ? std::optional(tree) : std::nullopt;
  cursor.reset(parsed.value()->root_node());
  return DocumentSymbolWalker(cursor, document, callback, upstream, filter);
}

}  // namespace norvex::ide

void fmt::formatter<norvex::ide::DocumentSymbol>::fields(norvex::detail::RecordFormatter& out,
                                                         const norvex::ide::DocumentSymbol& symbol) {
  out.field("{:?}", "name", symbol.name_view());
  if (symbol.detail) out.field("{:?}", "detail", std::string_view(*symbol.detail));
  out.field("{}", "depth", symbol.depth);
  out.field("{}", "type", symbol.type);
  out.field("{}", "kind", norvex::ide::lsp_symbol_kind_name(symbol.kind));
  out.field("{}", "deprecated", symbol.deprecated);
  out.field("{}", "position", out.nested(symbol.position));
  out.field("{}", "range", out.nested(symbol.range));
  if (symbol.selection_range) out.field("{}", "selection_range", out.nested(*symbol.selection_range));
}
