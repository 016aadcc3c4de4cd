// KerML/SysML completion: the typed layer, the three kinds of reference completion (qualified, feature
// chain, unqualified with the exported names of the store), the items of one member with their quoting
// and data, and the resolution of an item to its element's hover text.

#include "sysml.ide/completion.hpp"

#include <fmt/format.h>

#include <boost/json/object.hpp>
#include <boost/url/url.hpp>
#include <gsl/narrow>
#include <typeinfo>

#include "basic_ide/features/utils.hpp"
#include "sysml.ide/hover.hpp"
#include "sysml.ide/symbol_kind.hpp"
#include "sysml.model/names.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/reference_scope.hpp"
#include "sysml.model/types/expression.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml.model/types/relationship.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/type.hpp"
#include "sysml.model/visitable.hpp"

namespace norvex::ide {

Completion<sysml::SysMLTraits>::Collector Completion<sysml::SysMLTraits>::typed(
    BasicCompletion::Collector& collector) const {
  const Context& context = collector.context();
  if (context.element != nullptr)
    detail::assert_node_model_type(*context.element, typeid(sysml::SysMLTraits));
  detail::assert_document_model_type(*context.document, typeid(sysml::SysMLTraits));
  return Collector{collector, context, static_cast<const sysml::Element*>(context.element),
                   static_cast<const SysMLDocument*>(context.document),
                   typed_prefix(context.text_document->text(), context.token_start, context.token_end,
                                context.cursor_offset)};
}

bool Completion<sysml::SysMLTraits>::keyword_completions(BasicCompletion::Collector& collector,
                                                         std::stop_token stop) {
  Collector typed_collector = typed(collector);
  return do_keyword_completions(typed_collector, std::move(stop));
}

bool Completion<sysml::SysMLTraits>::reference_completions(BasicCompletion::Collector& collector,
                                                           std::stop_token stop) {
  Collector typed_collector = typed(collector);
  return do_reference_completions(typed_collector, std::move(stop));
}

bool Completion<sysml::SysMLTraits>::do_keyword_completions(Collector& collector, std::stop_token stop) {
  return BasicCompletion::keyword_completions(collector.base, std::move(stop));
}

}  // namespace norvex::ide

namespace norvex::sysml::ide {
namespace lsp = ::norvex::protocol::lsp;
using ::norvex::ide::name_symbol;
using ::norvex::ide::seek_previous_sibling;

namespace {

constexpr std::uint8_t visibility_private = 0;
constexpr std::uint8_t visibility_public = 2;

// What a syntax node was built into: an element, or the resolved target of a reference segment.
std::optional<NodeLink> link_of(const BasicDocument& document, const tree_sitter::Node& node) {
  return document.find_ast_node(node);
}

const BasicAstNode* segment_target(const BasicDocument& document, ReferenceSegmentID id) {
  const ParseResult* parse = document.parse_result();
  if (parse == nullptr || id.raw >= parse->segments.size()) return nullptr;
  return parse->segments[id.raw].target;
}

// The member element of a membership that has one, else the element itself.
const Element* member_or_self(const Element& element) {
  if (element.is(Types::Membership)) {
    if (const Element* member = static_cast<const Membership&>(element).member_element()) return member;
  }
  return &element;
}

const Namespace* as_namespace(const Element* element) {
  return element != nullptr && element->is(Types::Namespace) ? static_cast<const Namespace*>(element)
                                                             : nullptr;
}

// The namespace around a syntax node: the first ancestor (the node itself included) built into an element
// gives it, the element when it is a namespace, else the scope that encloses the element.
const Namespace* enclosing_scope(const BasicDocument& document, std::optional<tree_sitter::Node> node) {
  for (; node; node = node->parent()) {
    const std::optional<NodeLink> link = link_of(document, *node);
    if (!link || link->as_node() == nullptr) continue;
    const auto& element = static_cast<const Element&>(*link->as_node());
    if (const Namespace* ns = as_namespace(&element)) return ns;
    if (const Namespace* outer = outer_reference_scope(element)) return outer;
  }
  return nullptr;
}

void append_escaped(fmt::memory_buffer& out, std::string_view name) {
  write_escaped(out, name, EscapeMode::Name);
}

}  // namespace

struct SysMLCompletion::Walk {
  std::uint64_t count = 0;
  std::uint64_t last_poll = 0;
};

boost::json::value completion_item_data(const Element& element, boost::json::storage_ptr storage) {
  const GeneratedDocument& document = element.document_ref();
  boost::json::object data(std::move(storage));
  data["url"] = std::string_view(document.url().buffer());
  if (const std::optional<ElementKey> key = document.element_key(element)) {
    data["type"] = static_cast<std::uint64_t>(key->type);
    data["index"] = (std::uint64_t{key->position.block} << 32) | key->position.item;
  }
  return data;
}

SysMLCompletion::SysMLCompletion(std::shared_ptr<Documents<BasicDocument>> documents, bool is_kerml,
                                 std::uint64_t item_limit)
    : documents_{std::move(documents)}, is_kerml_{is_kerml}, item_limit_{item_limit} {}

SysMLCompletion::~SysMLCompletion() = default;

tree_sitter::TreeCursor& SysMLCompletion::own_cursor(const tree_sitter::TreeCursor& main) {
  if (cursor_)
    cursor_->reset_to(main);
  else
    cursor_.emplace(main.copy());
  return *cursor_;
}

std::size_t SysMLCompletion::add_member_items(Collector& collector, const MemberRecord& member,
                                              std::uint64_t sort_index) {
  const Context& context = collector.context;
  const Element& source =
      member.membership->type_id() == Types::Membership ? *member.membership : *member.element;
  const Element& shown = *member_or_self(source);
  const std::string_view text = context.text_document->text();
  std::string_view prefix = collector.prefix;
  if (prefix.starts_with('\'')) prefix.remove_prefix(1);
  const bool in_quotes = context.cursor_offset > context.token_start && context.token_start < text.size() &&
                         text[context.token_start] == '\'';
  const std::string_view token = context.cursor->current_node().text(text);

  std::size_t added = 0;
  for (const std::optional<StringID>& name : {source.name(), source.short_name()}) {
    if (!name) continue;
    const std::string_view label = name->view();
    BasicCompletion::Item* item = collector.base.named_item(reinterpret_cast<std::uintptr_t>(&source), label);
    if (item == nullptr) continue;
    if (!BasicCompletion::Collector::matches_prefix(label, prefix)) {
      collector.base.discard(item);
      continue;
    }
    const bool needs_quotes = is_kerml_ ? needs_quoting_kerml(*name) : needs_quoting_sysml(*name);
    if (in_quotes || needs_quotes) {
      // A quoted name is written with its quotes and backslashes escaped.
      fmt::memory_buffer escaped;
      append_escaped(escaped, label);
      const std::string_view body(escaped.data(), escaped.size());
      std::string new_text;
      if (token.empty() || (in_quotes && token.size() < 2)) {
        new_text = in_quotes ? fmt::format("{}'", body) : fmt::format("'{}'", body);
      } else {
        const bool ends_with_quote = token.back() == '\'';
        if (in_quotes)
          new_text = ends_with_quote ? std::string(body) : fmt::format("{}'", body);
        else
          new_text = ends_with_quote ? fmt::format("'{}", body) : fmt::format("'{}'", body);
      }
      const PositionUtf8 start =
          context.text_document->utf8_position_at(context.cursor_offset - prefix.size());
      item->set_text_edit(new_text, RangeUtf8{start, context.request.position});
    }
    item->set_kind(
        ::norvex::ide::symbol_kind_to_completion_item_kind(symbol_kind_of(shown.type_id(), &shown)));
    item->set_sort_text(fmt::format("{:04d}", sort_index));
    item->set_data(completion_item_data(source, collector.base.json_storage()));
    if (collector.base.commit(item)) ++added;
  }
  return added;
}

bool ScopeAcceptor::accepts(const Membership& membership, const Element& element) const {
  return static_cast<std::uint8_t>(membership.visibility()) >= min_visibility && !is_placeholder(element) &&
         &element != excluded;
}

bool SysMLCompletion::visit_scope(Collector& collector, Walk& walk, const ScopeAcceptor& acceptor,
                                  std::stop_token stop) {
  bool go_on = true;
  Visitable<Membership, Element>(acceptor.scope->member())
      .visit([&](const RelatedElement<Membership, Element>& pair) {
        if (!acceptor.accepts(*pair.relationship, *pair.element)) return VisitAction::Continue;
        walk.count += add_member_items(
            collector, {pair.relationship_type, pair.element_type, pair.relationship, pair.element},
            walk.count);
        if (walk.count - walk.last_poll >= 10) {
          walk.last_poll = walk.count;
          if (stop.stop_requested()) go_on = false;
        }
        if (walk.count >= item_limit_) go_on = false;
        return go_on ? VisitAction::Continue : VisitAction::Stop;
      });
  return go_on;
}

bool SysMLCompletion::exported_pass(Collector& collector, Walk& walk, std::stop_token stop) {
  if (documents_ == nullptr) return true;
  documents_->visit([&](const Documents<BasicDocument>::url_type&, basic_shared_document_t handle) {
    if (handle.unsafe_get()->model_type() == typeid(SysMLTraits)) collected_.push_back(std::move(handle));
  });
  // The collected handles go however the pass ends.
  struct Release {
    std::vector<basic_shared_document_t>& documents;
    ~Release() { documents.clear(); }
  } release{collected_};

  const std::uint64_t sort_index = walk.count;
  std::uint64_t last_poll = 0;
  bool complete = true;
  for (basic_shared_document_t& handle : collected_) {
    auto guard = handle.try_lock_shared();
    if (!guard) {
      complete = false;
      continue;
    }
    for (const auto& [name, node] : guard->get()->exported_names()) {
      const auto& membership = static_cast<const Element&>(*node);
      const Element& element = *member_or_self(membership);
      walk.count += add_member_items(
          collector, {membership.type_id(), element.type_id(), &membership, &element}, sort_index);
      bool cut = walk.count > item_limit_;
      if (!cut && walk.count - last_poll >= 10) {
        last_poll = walk.count;
        cut = stop.stop_requested();
      }
      if (cut) return false;
    }
  }
  return complete;
}

std::optional<const Namespace*> SysMLCompletion::qualifier_scope(Collector& collector,
                                                                 tree_sitter::Node token) {
  tree_sitter::TreeCursor& cursor = *cursor_;
  if (!(cursor.current_node() == token) || !seek_previous_sibling(cursor)) return std::nullopt;
  const std::optional<NodeLink> link = link_of(*collector.document, cursor.current_node());
  if (!link || !link->segment_id()) return std::nullopt;
  const auto* target = static_cast<const Element*>(segment_target(*collector.document, *link->segment_id()));
  if (target == nullptr) return std::nullopt;
  return as_namespace(member_or_self(*target));
}

const Namespace* SysMLCompletion::chain_scope(Collector& collector, tree_sitter::Node token) {
  tree_sitter::TreeCursor& cursor = *cursor_;
  if (!(cursor.current_node() == token) || !cursor.goto_previous_sibling()) return nullptr;
  const std::optional<NodeLink> link = link_of(*collector.document, cursor.current_node());
  if (!link || link->as_node() == nullptr) return nullptr;
  const auto& e = static_cast<const Element&>(*link->as_node());
  const Element* x = nullptr;
  if (e.is(Types::ParameterMembership))
    x = owned_member_parameter(static_cast<const ParameterMembership&>(e));
  else if (e.is(Types::Expression))
    x = &e;
  if (x != nullptr && x->is(Types::Expression)) {
    if (const Type* type = static_cast<const Expression*>(x)->cached_result_type().type)
      return static_cast<const Namespace*>(static_cast<const Element*>(type));
  }
  if (e.is(Types::Relationship)) return as_namespace(static_cast<const Relationship&>(e).target_element());
  return nullptr;
}

bool SysMLCompletion::do_reference_completions(Collector& collector, std::stop_token stop) {
  const Context& context = collector.context;
  const std::string_view text = context.text_document->text();
  const tree_sitter::TreeCursor& main = *context.cursor;
  tree_sitter::Node token = main.current_node();
  // The own cursor rests on the token before the cursor: the one before a name being typed.
  tree_sitter::TreeCursor& token_cursor = own_cursor(main);
  if (token.symbol() == name_symbol && seek_previous_sibling(token_cursor))
    token = token_cursor.current_node();
  const std::string_view before = token.text(text);
  Walk walk;

  if (before.size() >= 2 && before.ends_with("::")) {
    if (const std::optional<const Namespace*> scope = qualifier_scope(collector, token)) {
      if (*scope == nullptr) return true;
      return visit_scope(collector, walk, {*scope, nullptr, visibility_public}, stop);
    }
  } else if (!before.empty() && before.ends_with('.')) {
    if (const Namespace* scope = chain_scope(collector, token))
      return visit_scope(collector, walk, {scope, nullptr, visibility_public}, stop);
  }

  tree_sitter::TreeCursor& cursor = own_cursor(main);
  const Namespace* scope = nullptr;
  const Element* excluded = nullptr;
  if (collector.element != nullptr) {
    const ReferenceScope reference = reference_scope(*collector.element);
    excluded = collector.element;
    if (reference.members_only) {
      if (reference.scope == nullptr) return true;
      return visit_scope(collector, walk, {reference.scope, excluded, visibility_public}, stop);
    }
    scope = reference.scope;
  } else {
    scope = enclosing_scope(*collector.document, cursor.current_node());
  }

  const Element* root = collector.document->root();
  while (scope != nullptr) {
    if (!visit_scope(collector, walk, {scope, excluded, visibility_private}, stop)) return false;
    if (scope == root) break;
    const Namespace* next = outer_reference_scope(*scope);
    if (next == nullptr) {
      const std::optional<CstNode> node = scope->cst_node();
      if (node) next = enclosing_scope(scope->document_ref(), node->parent());
    }
    if (next == scope) break;
    scope = next;
  }
  return exported_pass(collector, walk, stop);
}

void SysMLCompletion::do_resolve(::norvex::ide::CompletionResolution& resolution,
                                 const boost::json::value& data,
                                 std::span<const lsp::WorkspaceFolder> folders) {
  const boost::json::object* object = data.if_object();
  if (object == nullptr || documents_ == nullptr) return;
  const boost::json::value* url = object->if_contains("url");
  const boost::json::value* type = object->if_contains("type");
  const boost::json::value* index = object->if_contains("index");
  if (url == nullptr || type == nullptr || index == nullptr || !url->is_string()) return;
  auto unsigned_of = [](const boost::json::value& value) -> std::optional<std::uint64_t> {
    if (value.is_uint64()) return value.get_uint64();
    if (value.is_int64() && value.get_int64() >= 0) return static_cast<std::uint64_t>(value.get_int64());
    return std::nullopt;
  };
  const std::optional<std::uint64_t> type_id = unsigned_of(*type);
  const std::optional<std::uint64_t> slot = unsigned_of(*index);
  if (!type_id || !slot) return;
  const auto metaclass = static_cast<Types>(gsl::narrow<std::uint8_t>(*type_id));
  const boost::urls::url location(std::string_view(url->get_string()));
  const std::optional<basic_shared_document_t> handle = documents_->find(location);
  if (!handle || handle->unsafe_get()->model_type() != typeid(SysMLTraits)) return;
  const auto guard = handle->lock_shared();
  const auto& document = static_cast<const SysMLDocument&>(**guard);
  const ElementKey key{metaclass, BlockPosition{static_cast<std::uint32_t>(*slot >> 32),
                                                static_cast<std::uint32_t>(*slot & 0xffffffffu)}};
  const Element* element = document.element_at_key_const(key);
  if (element == nullptr) return;
  if (std::optional<std::pmr::string> text = hover_markdown(*element, folders))
    resolution.documentation = lsp::MarkupContent{lsp::MarkupKind::Markdown, std::move(*text)};
}

}  // namespace norvex::sysml::ide
