#include "sysml.parser/model_builder.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/relationship_body.hpp"
#include "sysml.parser/util/comment_lines.hpp"
#include "sysml.parser/util/strings.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex::sysml {

namespace {

DiagnosticArgs error_at(const CstNode& node, std::string_view code) {
  return DiagnosticArgs{DocumentSegment::from_cst(node), DiagnosticCode(code), DiagnosticSeverity::error};
}

const StringID& doc_note_name() {
  static const StringID name("doc-note");
  return name;
}

// Rewrites a note's text as the model keeps it: without delimiters and continuation decoration; a
// documentation note ("//**") is named "doc-note" and its text begins with a line feed.
void normalise_note(AstComment& note) {
  const std::string_view text = note.text;
  fmt::memory_buffer joined;
  if (!note.multiline) {
    std::string_view body = text;
    if (body.starts_with("//")) body.remove_prefix(2);
    body = trim_comment_whitespace(body);
    joined.append(body.data(), body.data() + body.size());
  } else if (text.starts_with("//*") && trim_comment_whitespace(text.substr(3)).starts_with('*')) {
    note.name = doc_note_name();
    fmt::memory_buffer lines;
    join_comment_lines(lines, text.substr(3), comment_body_settings);
    std::string_view body = trim_trailing_comment_whitespace(std::string_view(lines.data(), lines.size()));
    if (body.find('\n') == std::string_view::npos) body = trim_comment_whitespace(body);
    joined.push_back('\n');
    joined.append(body.data(), body.data() + body.size());
  } else {
    join_comment_lines(joined, text, note_settings);
  }
  note.text.assign(joined.data(), joined.size());
}

}  // namespace

ModelBuilder::ModelBuilder(bool is_kerml, std::pmr::memory_resource* pending_resource)
    : AstBuilder(is_kerml ? kerml_language() : sysml_language()),
      is_kerml_(is_kerml),
      pending_(pending_resource) {}

ModelBuilder::~ModelBuilder() {
  // The pending list goes back to its resource before the document and the base are released.
  pending_.clear();
  pending_.shrink_to_fit();
}

const LanguageData& ModelBuilder::kerml_language() {
  static const LanguageData data(tree_sitter::LanguageRef(tree_sitter_kerml()), detail::type_names,
                                 detail::kerml_field_names);
  return data;
}

const LanguageData& ModelBuilder::sysml_language() {
  static const LanguageData data(tree_sitter::LanguageRef(tree_sitter_sysml()), detail::type_names,
                                 detail::sysml_field_names);
  return data;
}

void ModelBuilder::parse_document(BasicDocument& document, bool is_kerml) {
  tree_sitter::Parser parser;
  parser.set_language((is_kerml ? kerml_language() : sysml_language()).language());
  SourceFileBuilder::parse(document, parser);
}

SourceFileBuilder::Finalizer ModelBuilder::build(Ref<SysMLDocument> document, TextDocument* text,
                                                 const BuildOptions& options) {
  document_.reset();
  if (document != nullptr) document_ = std::move(document);
  walked_.clear();
  pending_.clear();
  return SourceFileBuilder::build(Ref<BasicDocument>(this->document()), text, options);
}

void ModelBuilder::build_tree(std::stop_token stop) {
  std::uint32_t count = 0;
  while (auto item = next_item()) {
    build_node(*item);
    if (++count % 10 == 0 && stop.stop_requested()) return;
  }
}

// --- The walk ---------------------------------------------------------------------------------------

void ModelBuilder::build_node(const WorkItem& item) {
  const auto [node, walk] = make_node(item);
  if (!walk) return;
  if (node != nullptr) {
    node->set_cst_node(item.cst);
    for (const Child& child : children(item.cst, node)) dispatch_field(*node, child.node, child.field);
    if (!pending_.empty()) {
      push_children(pending_);
      pending_.clear();
    }
    return;
  }
  // A transparent node: its content is walked in its place, owned by nothing.
  const LanguageData& data = language();
  for (const Child& child : children(item.cst, nullptr)) {
    const auto symbol = static_cast<std::uint16_t>(child.node.symbol());
    if (!child.node.is_named() &&
        (symbol == data.open_paren() || symbol == data.close_paren() || symbol == data.comma()))
      continue;
    push_child(nullptr, child.node, child.field);
  }
}

ModelBuilder::MadeNode ModelBuilder::make_node(const WorkItem& item) {
  if (item.node != nullptr) {
    // A node that a handler returned was walked then; its queued item comes too late.
    if (!walked_.empty() && walked_.contains(item.node)) return {nullptr, false};
    return {static_cast<Element*>(item.node), true};
  }
  if (item.parent != nullptr && item.field) {
    Element* node = dispatch_field(*static_cast<Element*>(item.parent), item.cst, item.field);
    return {mark_walked(node), true};
  }
  const auto type = node_kind(item.cst, item.parent == nullptr);
  if (!type) return {nullptr, true};
  const auto kind = static_cast<Types>(type->type);
  if (type->affixed) {
    Element* scope = item.parent != nullptr ? static_cast<Element*>(item.parent) : nullptr;
    bool partial = false;
    if (item.parent == nullptr) std::tie(scope, partial) = reference_scope_from_tree(item.cst);
    (void)build_reference(scope, item.cst, kind, detail::target_options, partial, item.field);
    return {nullptr, false};
  }
  if (kind == Types::Annotation) {
    if (item.cst.child_by_field_id(language().target_field())) {
      Element& holder = make_holder(Types::Comment, item.cst);
      return {mark_walked(build_annotation(holder, item.cst)), true};
    }
    Element& holder = make_holder(Types::Membership, item.cst);
    return {mark_walked(build_relationship_child(holder, item.cst)), true};
  }
  if (const detail::RelationshipListRow* row = detail::holder_list_of(kind)) {
    Element& holder = make_holder(Types::Type, item.cst);
    return {mark_walked(build_relationship_list_item(holder, item.cst, *row)), true};
  }
  return {&create(kind), true};
}

Element* ModelBuilder::mark_walked(Element* node) {
  if (node != nullptr) walked_.insert(node);
  return node;
}

Element& ModelBuilder::make_holder(Types kind, const CstNode& node) {
  Element& holder = create(kind);
  if (const auto parent = node.parent()) holder.set_cst_node(*parent);
  return holder;
}

std::pair<Element*, bool> ModelBuilder::reference_scope_from_tree(const CstNode& node) {
  const tree_sitter::Tree* tree = document().cst();
  if (tree == nullptr) return {nullptr, false};
  std::optional<CstNode> current = tree->root_node();
  std::optional<CstNode> scope_node;
  bool partial = false;
  while (current && *current != node) {
    if (!current->is_error()) scope_node = current;
    partial = current->is_error();
    current = current->child_with_descendant(node);
  }
  Element* scope = nullptr;
  if (scope_node) {
    if (const auto link = document().find_ast_node(*scope_node))
      scope = static_cast<Element*>(link->as_node());
  }
  return {scope, partial};
}

std::optional<SymbolType> ModelBuilder::node_kind(const CstNode& node, bool silent) {
  const auto name = symbol_name(node);
  if (!name || name->empty()) {
    DiagnosticArgs args = error_at(node, "type-error");
    report(args, "Unnamed node at {}", cst_range(node));
    return std::nullopt;
  }
  const auto type = node_type(node);
  if (!type && !silent) {
    DiagnosticArgs args = error_at(node, "type-error");
    report(args, "Unknown node type '{}'", *name);
  }
  return type;
}

std::pair<Element*, ReferenceID> ModelBuilder::build_reference(Element* scope, const CstNode& node,
                                                               Types kind, ReferenceMetadata options,
                                                               bool partial,
                                                               std::optional<tree_sitter::FieldId> field) {
  BasicAstNode& scope_node = scope != nullptr
                                 ? static_cast<BasicAstNode&>(*scope)
                                 : static_cast<BasicAstNode&>(*placeholder_namespace_reference());
  SysMLDocument& model = document();
  const ReferenceID id =
      add_reference(model, scope_node, node, field, static_cast<std::uint8_t>(kind), options, partial);
  const tree_sitter::FieldId global = language().is_global_field();
  for (const Child& child : children(node, nullptr)) {
    if (child.field && *child.field == global) {
      reference_metadata(id).extra = 1;
      continue;
    }
    // Invalid escapes in the names of references are left as written, without a report.
    add_reference_segment(model, id, parse_as_identifier(node_text(child.node)), child.node);
  }
  return {select_placeholder_reference(kind).get(), id};
}

void ModelBuilder::report_orphan(std::string_view language_name, const CstNode& node) {
  DiagnosticArgs args = error_at(node, "internal-error");
  report(args, "Orphan {} node without a field: {}", language_name, symbol_name(node).value_or("?"));
}

Element* ModelBuilder::dispatch_field(Element& element, const CstNode& child,
                                      std::optional<tree_sitter::FieldId> field) {
  const std::optional<std::uint16_t> code = field ? language().field_code(*field) : std::nullopt;
  if (!code) {
    report_orphan(is_kerml_ ? "KerML" : "SysML", child);
    return nullptr;
  }
  const auto saved = std::exchange(current_field_, field);
  Element* result = is_kerml_ ? detail::assign_kerml_field(*this, element, child, *code)
                              : detail::assign_sysml_field(*this, element, child, *code);
  current_field_ = saved;
  return result;
}

Element& ModelBuilder::create(Types kind) { return document().construct(kind); }

void ModelBuilder::queue(Element& owner, Element& node, const CstNode& cst) {
  pending_.push_back(WorkItem{&owner, &node, cst, std::nullopt});
}

void ModelBuilder::push_built(const ChildResult& child) {
  if (child.node != nullptr && !child.is_reference) push_child(nullptr, child.cst, child.field, child.node);
}

// --- Typed children and relationships -----------------------------------------------------------------

bool ModelBuilder::check_kind_in(const CstNode& node, Types kind, const KindSet& set) {
  if (set.contains(kind)) return true;
  report_invalid_type(node, kind, set);
  return false;
}

void ModelBuilder::report_invalid_type(const CstNode& node, Types kind, const KindSet& set) {
  DiagnosticArgs args = error_at(node, "type-error");
  report(args, "Invalid type '{}', expected one of {}", type_name(kind), set);
}

bool ModelBuilder::check_node_kind(const CstNode& node, Types expected) {
  const auto type = node_type(node);
  if (type && !type->affixed && static_cast<Types>(type->type) == expected) return true;
  DiagnosticArgs args = error_at(node, "type-error");
  report(args, "Invalid type '{}', expected {}", type ? type_name(static_cast<Types>(type->type)) : "unknown",
         type_name(expected));
  return false;
}

ModelBuilder::ChildResult ModelBuilder::build_field_child(const CstNode& parent, tree_sitter::FieldId field,
                                                          const KindSet& set, ReferenceMetadata options,
                                                          std::uint16_t flags, bool push) {
  std::optional<CstNode> child = parent.child_by_field_id(field);
  if (child && !child->is_named()) {
    // A keyword in the field comes first; the node of the field is its first named child.
    child.reset();
    BorrowedCursor cursor = borrow_cursor(parent, nullptr);
    if (cursor->goto_first_child()) {
      do {
        if (cursor->current_field_id() == field && cursor->current_node().is_named()) {
          child = cursor->current_node();
          break;
        }
      } while (cursor->goto_next_sibling());
    }
  }
  if (!child) {
    if ((flags & default_element) != 0) {
      ChildResult result;
      result.node = &create(static_cast<Types>(flags & 0xFF));
      return result;
    }
    DiagnosticArgs args = error_at(parent, "internal-error");
    report(args, "{} is missing mandatory field '{}'", symbol_name(parent).value_or("?"),
           language().language().field_name_for_id(field).value_or("?"));
    return {};
  }
  const auto type = node_kind(*child, false);
  if (!type) return {};
  const auto kind = static_cast<Types>(type->type);
  if (!check_kind_in(*child, kind, set)) return {};
  ChildResult result;
  result.cst = *child;
  result.field = field;
  if (type->affixed) {
    const auto [placeholder, id] = build_reference(nullptr, *child, kind, options, false, field);
    result.node = placeholder;
    result.reference = id;
    result.is_reference = true;
    return result;
  }
  result.node = &create(kind);
  if (push) push_built(result);
  return result;
}

ModelBuilder::RelationshipResult ModelBuilder::build_relationship(Element& /*owner*/, const CstNode& node,
                                                                  const KindSet& allowed) {
  const auto type = node_kind(node, false);
  if (!type) return {};
  const auto kind = static_cast<Types>(type->type);
  if (!check_kind_in(node, kind, allowed)) return {};
  const KindSet* targets = detail::target_set_of(kind);
  if (targets == nullptr || type->affixed) {
    report_invalid_type(node, kind, allowed);
    return {};
  }
  const ChildResult target =
      build_field_child(node, language().target_field(), *targets, detail::target_options, 0, false);
  if (target.node == nullptr) return {};
  if (target.is_reference && owns_by_kind(kind)) {
    // A relationship that owns its target cannot hold a reference.
    report_invalid_type(target.cst, target.node->type_id(), *targets);
    return {};
  }
  auto& relationship = create(kind).cast<Relationship>();
  if (target.is_reference) assign_reference_scope(document(), target.reference, relationship);
  RelationshipResult result;
  result.relationship = &relationship;
  result.target = target.node;
  result.target_is_owned = !target.is_reference;
  result.valid = true;
  result.target_child = target;
  return result;
}

void ModelBuilder::release_unattached(Element* relationship, Element* element) {
  SysMLDocument& model = document();
  if (relationship != nullptr) model.release_element(*relationship);
  if (element != nullptr && !is_placeholder(*element) && element->parent_element() == nullptr)
    model.release_element(*element);
}

Annotation* ModelBuilder::build_annotation(Element& element, const CstNode& node) {
  if (!check_node_kind(node, Types::Annotation)) return nullptr;
  return static_cast<Annotation*>(build_relationship_list_item(element, node, detail::annotations_list));
}

Annotation* ModelBuilder::finish_owned_annotation(const ChildResult& child, Relationship& owner,
                                                  const CstNode& node) {
  if (child.node == nullptr) return nullptr;
  auto body = body_of(owner);
  if (!body || child.is_reference) {
    if (!child.is_reference) release_unattached(nullptr, child.node);
    return nullptr;
  }
  Annotation* annotation = body->create_owned_annotation(*child.node).annotation;
  push_built(child);
  if (node.descendant_count() > 2) queue(owner, *annotation, node);
  return annotation;
}

// --- Notes and escapes --------------------------------------------------------------------------------

std::optional<NodeLink> ModelBuilder::select_comment_owner(AstComment& note,
                                                           const CommentCandidates& candidates,
                                                           const PendingComment& pending) {
  normalise_note(note);
  return SourceFileBuilder::select_comment_owner(note, candidates, pending);
}

void ModelBuilder::report_invalid_escape(std::size_t offset, std::string_view rest) {
  static const StringID code("invalid-escape");
  const TextDocument* source = text();
  PositionUtf8 start;
  if (source != nullptr) start = source->utf8_position_at(offset);
  const PositionUtf8 end{start.line, start.character + 2};
  DiagnosticArgs args{DocumentSegment{RangeUtf8{start, end}, offset, offset + 2}, DiagnosticCode(code),
                      DiagnosticSeverity::warning};
  report(args, "Invalid escape sequence '\\{}'", rest.substr(0, rest.empty() ? 0 : 1));
}

InvalidEscapeCb ModelBuilder::escape_reporter() noexcept {
  return InvalidEscapeCb{this, [](void* context, std::size_t offset, std::string_view rest) {
                           static_cast<ModelBuilder*>(context)->report_invalid_escape(offset, rest);
                         }};
}

}  // namespace norvex::sysml
