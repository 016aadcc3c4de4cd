// The AST symbol tree: the accepter, the cursors over children and ancestors, and the model-type check.

#include "basic_ide/features/ast_symbols.hpp"

#include "basic_ide/features/utils.hpp"
#include "core/contract.hpp"

namespace norvex::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;

// Collects every child pointer of one visit; the metaclass ids of typed batches are not needed.
class ChildCollector final : public AstNodeVisitor<BasicAstNode> {
 public:
  explicit ChildCollector(std::pmr::vector<const BasicAstNode*>& out) noexcept : out_(out) {}
  VisitAction visit(std::span<BasicAstNode* const> nodes) override {
    out_.insert(out_.end(), nodes.begin(), nodes.end());
    return VisitAction::Continue;
  }
  VisitAction visit_typed(std::span<const type_id>, std::span<BasicAstNode* const> nodes) override {
    return visit(nodes);
  }

 private:
  std::pmr::vector<const BasicAstNode*>& out_;
};

const StringID& empty_name() {
  static const StringID name{std::string_view{}};
  return name;
}

}  // namespace

std::string_view AstSymbol::name_view() const noexcept {
  if (const auto* interned = std::get_if<StringID>(&name)) return interned->view();
  return std::get<std::pmr::string>(name);
}

AstSymbolAccepter::Builder AstSymbolAccepter::store(const BasicAstNode& node,
                                                    std::variant<StringID, std::pmr::string> name,
                                                    lsp::SymbolKind kind, BlockPosition position) const {
  storage_.emplace(AstSymbol{std::move(name), std::nullopt, node.raw_type_id(), kind, false, position,
                             DocumentSegment::from_node(node), std::nullopt});
  return Builder{&*storage_, resource_};
}

AstSymbolAccepter::Builder AstSymbolAccepter::accept(const BasicAstNode& node, lsp::SymbolKind kind,
                                                     BlockPosition position) const {
  NORVEX_PRECONDITION(!storage_, "Symbol has already been added");
  return store(node, empty_name(), kind, position);
}

AstSymbolAccepter::Builder AstSymbolAccepter::accept(const BasicAstNode& node, StringID name,
                                                     lsp::SymbolKind kind, BlockPosition position) const {
  NORVEX_PRECONDITION(!storage_, "Symbol has already been added");
  return store(node, std::move(name), kind, position);
}

AstSymbolAccepter::Builder AstSymbolAccepter::accept(const BasicAstNode& node, std::string_view name,
                                                     lsp::SymbolKind kind, BlockPosition position) const {
  NORVEX_PRECONDITION(!storage_, "Symbol has already been added");
  return store(node, std::pmr::string(name, resource_), kind, position);
}

void assert_model_type(const BasicAstSymbols& symbols, const BasicDocument& doc) {
  NORVEX_PRECONDITION(symbols.model_type() == doc.model_type(), "Incompatible model types: {} != {}",
                      model_type_name(symbols.model_type()), model_type_name(doc.model_type()));
}

std::optional<AstChildren> BasicAstSymbols::children(const BasicAstNode& node,
                                                     std::pmr::memory_resource* resource) const {
  assert_model_type(*this, *node.document());
  std::pmr::vector<const BasicAstNode*> nodes(resource);
  ChildCollector collector(nodes);
  node.do_visit(collector);
  if (nodes.empty()) return std::nullopt;
  return AstChildren(*this, std::move(nodes));
}

std::optional<AstChildren> BasicAstSymbols::root_children(const BasicDocument& document,
                                                          std::pmr::memory_resource* resource) const {
  assert_model_type(*this, document);
  return children(document.root_node(), resource);
}

std::optional<AstSymbol> BasicAstSymbols::symbol(const BasicAstNode& node,
                                                 std::pmr::memory_resource* resource) const {
  assert_model_type(*this, *node.document());
  std::optional<AstSymbol> result;
  accept_symbol(node, AstSymbolAccepter(result, resource));
  return result;
}

AstTooltip BasicAstSymbols::tooltip(const BasicAstNode& node, std::pmr::memory_resource* resource) const {
  assert_model_type(*this, *node.document());
  return tooltip_of(node, resource);
}

AstAncestors BasicAstSymbols::ancestors(const BasicAstNode& node) const {
  if (node.parent() == nullptr) return AstAncestors(*this, nullptr);
  assert_model_type(*this, *node.document());
  return AstAncestors(*this, &node);
}

std::optional<AstAncestors> BasicAstSymbols::resolve(const BasicDocument& document, AstNodeKey key) const {
  assert_model_type(*this, document);
  const BasicAstNode* node = node_at(document, key);
  if (node == nullptr) return std::nullopt;
  return AstAncestors(*this, node);
}

const BasicAstNode* BasicAstSymbols::find(const BasicDocument& document, AstNodeKey key) const {
  assert_model_type(*this, document);
  return node_at(document, key);
}

std::optional<AstChildren> AstTooltip::children(const BasicAstSymbols& symbols) const {
  std::pmr::memory_resource* resource =
      contents ? contents->value.get_allocator().resource() : std::pmr::new_delete_resource();
  return symbols.children(*node, resource);
}

const BasicAstNode* AstChildren::current() const {
  NORVEX_PRECONDITION(index_ < nodes_.size());
  return nodes_[index_];
}

const BasicAstNode* AstChildren::next() noexcept {
  if (index_ < nodes_.size()) ++index_;
  return index_ < nodes_.size() ? nodes_[index_] : nullptr;
}

std::optional<AstSymbol> AstChildren::symbol() const {
  return symbols_->symbol(*current(), nodes_.get_allocator().resource());
}

AstTooltip AstChildren::tooltip() const {
  return symbols_->tooltip(*current(), nodes_.get_allocator().resource());
}

std::optional<AstNodeKey> AstAncestors::next() {
  if (current_ == nullptr) return std::nullopt;
  const AstNodeKey key = symbols_->key_of(*current_);
  const BasicAstNode* parent = current_->parent();
  current_ = parent == nullptr || parent->parent() == nullptr ? nullptr : parent;
  return key;
}

}  // namespace norvex::ide
