// References: the spelling written in the source while it still names the same element, synthetic
// references by name preference (the shortest qualification that resolves from the referent), the
// relationship ends that print as owned children or owned feature chains, and the notes of references.

#include <fmt/format.h>

#include <algorithm>

#include "basic_parser/document.hpp"
#include "core/text.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/reference_scope.hpp"
#include "sysml.model/types/import.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml {

namespace detail {
namespace {

// The element that owns this one: the owning element of its owning relationship, or its parent.
const Element* document_root(const Element& element) {
  const Element* current = &element;
  while (const Element* owner = owning_element(*current)) current = owner;
  return current;
}

// The element and its owners outward, without the document's root.
boost::container::small_vector<const Element*, 16> chain_of(const Element& element) {
  boost::container::small_vector<const Element*, 16> chain;
  for (const Element* current = &element; current != nullptr; current = owning_element(*current)) {
    if (owning_element(*current) == nullptr) break;
    chain.push_back(current);
  }
  return chain;
}

std::optional<StringID> any_name(const Element& element) {
  if (auto name = element.name()) return name;
  return element.short_name();
}

// Whether the element's name, looked up from the namespace, finds nothing, the element itself or its
// membership.
bool is_name_unshadowed_in(const Element& element, const Element& ns) {
  const auto* names = ns.try_cast<Namespace>();
  if (names == nullptr) return true;
  const std::optional<StringID> name = any_name(element);
  if (!name) return true;
  const OptionalNodeRef<Relationship> found = names->find_member(*name);
  if (!found) return true;
  if (found.get() == element.parent_element()) return true;
  return found->target_element() == &element;
}

bool is_import_kind(Types kind) {
  return kind == Types::Import || kind == Types::NamespaceImport || kind == Types::MembershipImport ||
         is_expose_kind(kind);
}

// How much fits in one line's width: the printed length of a name, quoted as needed.
std::size_t printed_length(const StringID& name, PrintMode mode) {
  const KeywordSet& keywords = mode == PrintMode::SysML ? sysml_keywords() : kerml_keywords();
  if (!needs_quoting(name, keywords)) return name.view().size();
  std::size_t length = text_width(name.view()) + 2;
  for (char c : name.view()) {
    if (c == '\'' || c == '\\') length += 1;
    if (c == '\t' || c == '\b' || c == '\r' || c == '\n' || c == '\f' || c == '\v') length += 2;
  }
  return length;
}

Cmd join_path(Ctx& ctx, std::span<const Cmd> names, bool global) {
  pprinter::Doc& doc = ctx.doc();
  Cmds segments;
  if (global) segments.push_back(doc.character('$'));
  segments.insert(segments.end(), names.begin(), names.end());
  if (segments.size() == 1) return segments.front();
  Cmds items;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i == 0) {
      items.push_back(segments[i]);
    } else {
      items.push_back(doc.softline());
      items.push_back(doc.concat({doc.double_colon(), segments[i]}));
    }
  }
  return doc.fill(std::span<const Cmd>(items));
}

Cmd print_quoted_name(Ctx& ctx, const StringID& name) {
  return print_name(ctx, name.view(), needs_quoting(name, ctx.printer().keywords()));
}

const Reference* reference_record(const Element& referent, const CstNode& node,
                                  ReferenceID* id_out = nullptr) {
  BasicDocument* document = referent.document();
  if (document == nullptr) return nullptr;
  const std::optional<NodeLink> link = document->find_ast_node(node);
  if (!link) return nullptr;
  const std::optional<ReferenceID> id = link->reference_id();
  if (!id) return nullptr;
  const std::optional<Reference*> record = document->reference(*id);
  if (!record) return nullptr;
  if (id_out != nullptr) *id_out = *id;
  return *record;
}

bool has_global_prefix(const CstNode& node, Ctx& ctx) {
  tree_sitter::TreeCursor& cursor = ctx.printer().cursor_at(node);
  if (!cursor.goto_first_child()) return false;
  do {
    const auto field = cursor.current_field_name();
    if (field && *field == "isGlobal") return true;
  } while (cursor.goto_next_sibling());
  return false;
}

std::span<const AstComment> reference_notes(const Reference& record) {
  return ::norvex::detail::comments_of(record.comments);
}

// The notes of the reference labelled for one segment, printed and marked.
Cmds collect_labelled_notes(std::span<const AstComment> notes, std::string_view label, Ctx& ctx,
                            const AstComment** last) {
  Cmds printed;
  for (const AstComment& comment : notes) {
    if (comment.name.empty() || comment.name.view() != label) continue;
    if (!ctx.printer().mark_comment_printed(comment)) continue;
    printed.push_back(print_note(ctx, comment));
    *last = &comment;
  }
  return printed;
}

Cmd place_reference_notes(const Cmd& command, const Reference& record, Ctx& ctx) {
  const std::span<const AstComment> notes = reference_notes(record);
  if (notes.empty()) return command;
  return place_outer_notes(place_inner_notes(command, notes, ctx, "element reference"), notes, ctx);
}

}  // namespace

Cmd print_name(Ctx& ctx, std::string_view name, bool quoted) {
  if (!quoted) return ctx.doc().text(name);
  fmt::memory_buffer buffer;
  buffer.push_back('\'');
  write_escaped(buffer, name, EscapeMode::Name);
  buffer.push_back('\'');
  return ctx.doc().text(std::string_view(buffer.data(), buffer.size()));
}

std::optional<Cmd> print_source_reference(const Element& referent, const CstNode& node, Ctx& ctx) {
  const Reference* record = reference_record(referent, node);
  if (record == nullptr) return std::nullopt;
  pprinter::Doc& doc = ctx.doc();
  BasicDocument& document = *referent.document();
  const std::span<const AstComment> notes = reference_notes(*record);
  const bool labelled =
      std::any_of(notes.begin(), notes.end(), [](const AstComment& c) { return !c.name.empty(); });

  Cmds items;
  if (has_global_prefix(node, ctx)) {
    items.push_back(doc.character('$'));
    items.push_back(doc.double_colon());
  }
  Cmd separator = doc.softline();
  for (std::uint32_t index = record->first_segment; index < record->end_segment; ++index) {
    const std::uint32_t i = index - record->first_segment;
    const std::optional<ReferenceSegment*> segment = document.reference_segment(ReferenceSegmentID{index});
    if (!segment) throw_bad_optional_access();
    const ReferenceSegment& written = **segment;
    StringID name = written.name;
    if (written.target != nullptr) {
      const auto* membership = static_cast<const Element*>(written.target)->try_cast<Membership>();
      if (membership != nullptr) {
        const std::optional<StringID> member_name = membership->member_name();
        const std::optional<StringID> member_short = membership->member_short_name();
        if (name != member_name && name != member_short) {
          if (member_name) {
            name = *member_name;
          } else if (member_short) {
            name = *member_short;
          }
        }
      }
    }
    bool quoted = needs_quoting(name, ctx.printer().keywords());
    if (!quoted && !ctx.format().strip_unnecessary_quotes) {
      if (const auto segment_node = tree_sitter::make_node(written.node)) {
        quoted = ctx.node_text(*segment_node).starts_with('\'');
      }
    }
    const Cmd written_name = print_name(ctx, name.view(), quoted);
    Cmd x = written_name;
    if (labelled) {
      const AstComment* last = nullptr;
      Cmds pieces;
      const Cmds leading = collect_labelled_notes(notes, fmt::format("leading-{}", i), ctx, &last);
      if (!leading.empty()) {
        Cmd joined = doc.join(std::span<const Cmd>(leading), doc.hardline());
        if (i > 0) joined = indent(ctx, joined);
        if (!last->multiline) joined = concat(ctx, {joined, doc.hardline()});
        joined = mark_leading_notes(ctx, joined);
        if (i > 0) pieces.push_back(doc.line());
        pieces.push_back(joined);
        pieces.push_back(doc.line());
      }
      pieces.push_back(written_name);
      last = nullptr;
      const Cmds trailing = collect_labelled_notes(notes, fmt::format("trailing-{}", i), ctx, &last);
      Cmd next_separator = doc.softline();
      if (!trailing.empty()) {
        pieces.push_back(indent(ctx, doc.line()));
        pieces.push_back(indent(ctx, doc.join(std::span<const Cmd>(trailing), doc.hardline())));
        next_separator = last->multiline ? doc.line() : doc.hardline();
      }
      x = pieces.size() > 1 ? group(ctx, concat(ctx, std::span<const Cmd>(pieces))) : written_name;
      if (i == 0) {
        items.push_back(x);
      } else {
        items.push_back(indent(ctx, separator));
        items.push_back(indent(ctx, concat(ctx, {doc.double_colon(), x})));
      }
      separator = next_separator;
      continue;
    }
    if (i == 0) {
      items.push_back(x);
    } else {
      items.push_back(indent(ctx, separator));
      items.push_back(indent(ctx, concat(ctx, {doc.double_colon(), x})));
    }
    separator = doc.softline();
  }
  Cmd result = doc.fill(std::span<const Cmd>(items));
  result = place_reference_notes(result, *record, ctx);
  const bool leading_notes = std::any_of(
      notes.begin(), notes.end(), [](const AstComment& c) { return c.position == CommentPosition::leading; });
  if (leading_notes) result = doc.label(group_id("with-leading-notes"), result);
  return result;
}

bool reference_has_leading_notes(const Element& referent, const CstNode& node, Ctx& ctx) {
  (void)ctx;
  const Reference* record = reference_record(referent, node);
  if (record == nullptr) return false;
  const auto notes = reference_notes(*record);
  return std::any_of(notes.begin(), notes.end(),
                     [](const AstComment& c) { return c.position == CommentPosition::leading; });
}

Cmd print_element_reference(const Element* target, const Element& referent,
                            const std::optional<CstNode>& node, Ctx& ctx, std::string_view message,
                            std::string_view role) {
  if (target == nullptr || is_placeholder(*target)) {
    if (node) {
      if (auto printed = print_source_reference(referent, *node, ctx)) return *printed;
    }
    if (!message.empty())
      throw_print_error(&referent, fmt::format(fmt::runtime(message), referent.type_id(), role));
    throw_print_error(&referent, "Missing reference in {}", referent.type_id());
  }
  if (!target->is_alive()) {
    throw_print_error(&referent, "Cannot print reference to a dead element referenced by {}",
                      element_path(referent));
  }
  if (node) {
    if (const Reference* record = reference_record(referent, *node)) {
      const auto* stored = static_cast<const Element*>(record->target());
      bool written = stored == nullptr || stored == target;
      if (!written) {
        if (const auto* membership = stored->try_cast<Membership>())
          written = membership->member_element() == target;
      }
      if (written) return *print_source_reference(referent, *node, ctx);
    }
  }
  const ReferencePrinter* printer = ctx.printer().reference_printer();
  if (printer == nullptr) throw_bad_optional_access();
  return (*printer)(*target, referent, ctx);
}

std::optional<Cmd> print_related_element(const Element& relationship, const RelationshipEnd& end, Ctx& ctx) {
  if (end.related != nullptr && end.related->parent_element() == &relationship) {
    if (end.related->type_id() != Types::Feature) return std::nullopt;
    switch (relationship.type_id()) {
      case Types::Specialization:
      case Types::Subclassification:
      case Types::Subsetting:
      case Types::Redefinition:
      case Types::FeatureTyping:
      case Types::TypeFeaturing:
      case Types::FeatureInverting:
      case Types::FeatureChaining:
      case Types::ReferenceSubsetting:
      case Types::Conjugation:
      case Types::Intersecting:
      case Types::Unioning:
      case Types::Disjoining:
      case Types::Differencing:
      case Types::PortConjugation:
      case Types::ConjugatedPortTyping:
      case Types::CrossSubsetting:
        break;
      default:
        return std::nullopt;
    }
    const auto& feature = static_cast<const Feature&>(*end.related);
    std::optional<Cmd> command;
    if (has_format_ignore_pragma(feature, ctx)) command = print_verbatim_source(feature, ctx);
    if (!command) command = indent(ctx, print_owned_feature_chain(feature, ctx));
    return surround_with_comments(*command, feature, ctx);
  }
  return print_element_reference(end.related, relationship, end.reference_node, ctx,
                                 "{} is missing {} reference", end.role);
}

Cmd print_relationship_target(const Element& relationship, Ctx& ctx, const Element* target,
                              const Element* previous, std::string_view role) {
  const RelationshipEnd end{target, find_cst_field(relationship, ctx, role), role};
  if (auto printed = print_related_element(relationship, end, ctx)) return *printed;
  if (target == nullptr) throw_bad_optional_access();
  return print_child_with_comments(*target, ctx, previous);
}

Cmd print_owned_feature_chain(const Feature& feature, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  Cmds items;
  const auto& relationships = feature.type_relationships_container();
  for (std::size_t i = 0; i < relationships.size(); ++i) {
    const Element& chaining = *relationships.relationships()[i];
    if (chaining.type_id() != Types::FeatureChaining) continue;
    const Element* target = static_cast<const Relationship&>(chaining).target_element();
    Cmd link = print_relationship_target(chaining, ctx, target);
    link = surround_with_comments(link, chaining, ctx);
    if (items.empty()) {
      items.push_back(link);
    } else {
      items.push_back(chain_separator(ctx, items.back()));
      items.push_back(indent(ctx, concat(ctx, {doc.dot(), break_before_leading_notes(ctx, link)})));
    }
  }
  const Cmd chain = doc.fill(std::span<const Cmd>(items));
  return surround_with_comments(chain, feature, ctx);
}

Cmd chain_separator(Ctx& ctx, const Cmd& before) {
  return ends_with_trailing_notes(before) ? ctx.doc().hardline() : ctx.doc().softline();
}

Cmd print_target_reference(const Element& relationship, Ctx& ctx, const Element* target,
                           const Element* previous) {
  std::optional<Cmd> command;
  if (has_format_ignore_pragma(relationship, ctx)) command = print_verbatim_source(relationship, ctx);
  if (!command) command = print_relationship_target(relationship, ctx, target, previous);
  return attach_comments(relationship, *command, ctx, previous);
}

}  // namespace detail

std::optional<StringID> name_by_preference(const Element& element, NamePreference preference,
                                           PrintMode mode) {
  std::optional<StringID> name = element.name();
  std::optional<StringID> short_name = element.short_name();
  switch (preference) {
    case NamePreference::Automatic:
    case NamePreference::Regular:
      return name ? name : short_name;
    case NamePreference::Short:
      return short_name ? short_name : name;
    case NamePreference::Shortest:
    case NamePreference::Longest:
      if (!name || !short_name) return name ? name : short_name;
      {
        const bool shorter = detail::printed_length(*short_name, mode) < detail::printed_length(*name, mode);
        if (preference == NamePreference::Shortest) return shorter ? short_name : name;
        return shorter ? name : short_name;
      }
  }
  return name;
}

pprinter::CommandRef<> print_reference_by_preference(const Element& original_target, const Element& referent,
                                                     ModelPrinterContext& ctx, NamePreference preference) {
  using namespace detail;
  const Element* target = &original_target;
  if (target->type_id() == Types::ConjugatedPortDefinition &&
      referent.type_id() == Types::ConjugatedPortTyping) {
    if (const auto* definition =
            original_port_definition(static_cast<const ConjugatedPortDefinition&>(*target))) {
      target = definition;
    }
  }
  const ReferenceScope scope = reference_scope(referent);
  if (scope.members_only) {
    const std::optional<StringID> name = name_by_preference(*target, preference, ctx.mode());
    if (!name) {
      throw_print_error(&original_target, "Cannot print reference to an anonymous element `{}`",
                        element_path(original_target));
    }
    return print_quoted_name(ctx, *name);
  }
  const Element* context = scope.scope != nullptr ? static_cast<const Element*>(scope.scope) : &referent;
  const Element* stop = nullptr;
  bool global = false;

  const auto target_chain = chain_of(*target);
  const auto context_chain = chain_of(*context);
  const bool same_document = target->document() == context->document();
  if (same_document) {
    // The chains from their outer ends.
    std::vector<const Element*> outer_target(target_chain.rbegin(), target_chain.rend());
    std::vector<const Element*> outer_context(context_chain.rbegin(), context_chain.rend());
    std::size_t shared = 0;
    while (shared < outer_target.size() && shared < outer_context.size() &&
           outer_target[shared] == outer_context[shared]) {
      ++shared;
    }
    if (shared > 0) {
      if (shared == outer_target.size()) {
        stop = target;
      } else {
        std::size_t a = shared;
        while (true) {
          const Element* ancestor = outer_target[a];
          if (!any_name(*ancestor)) {
            // Nothing names the ancestor, so no path below it resolves.
            throw_print_error(
                &referent,
                "Cannot print reference to {}: no path found because one of its ancestors is unnamed",
                element_path(original_target));
          }
          bool resolves = true;
          for (std::size_t j = a; j < outer_context.size() && resolves; ++j) {
            resolves = is_name_unshadowed_in(*ancestor, *outer_context[j]);
          }
          if (resolves) {
            stop = a == 0 ? document_root(*context) : outer_target[a - 1];
            break;
          }
          if (a == 0) {
            stop = document_root(*context);
            global = true;
            break;
          }
          --a;
        }
      }
    }
  }
  if (stop == nullptr) {
    if (!is_import_kind(referent.type_id())) {
      const auto in_target_chain = [&](const Element* element) {
        return std::find(target_chain.begin(), target_chain.end(), element) != target_chain.end();
      };
      for (const Element* x = context; x != nullptr && stop == nullptr; x = owning_element(*x)) {
        const auto* ns = x->try_cast<Namespace>();
        if (ns == nullptr) continue;
        for (Element* child : ns->children().relationships()) {
          if (!is_import_kind(child->type_id())) continue;
          const auto& import = static_cast<const Import&>(*child);
          const Element* imported = import.import_target();
          if (imported == nullptr) continue;
          if (const auto* membership = imported->try_cast<Membership>()) {
            if (membership->member_element() != nullptr) imported = membership->member_element();
          }
          if (!in_target_chain(imported)) continue;
          const Element* candidate = nullptr;
          if (import.is_recursive()) {
            candidate = owning_element(*target);
          } else if (import.type_id() == Types::NamespaceImport ||
                     import.type_id() == Types::NamespaceExpose) {
            candidate = imported;
          } else {
            candidate = owning_element(*imported);
          }
          if (candidate != nullptr && candidate != context) {
            stop = candidate;
            break;
          }
        }
      }
    }
    if (stop == nullptr) {
      stop = context;
      if (same_document && !is_import_kind(referent.type_id()) && !target_chain.empty()) {
        const Element* outermost = target_chain.back();
        if (any_name(*outermost)) {
          for (const Element* x = context; x != nullptr; x = owning_element(*x)) {
            if (!is_name_unshadowed_in(*outermost, *x)) {
              global = true;
              break;
            }
          }
        }
      }
    }
  }
  // Adjustments: an inherited member by its own name; a membership by its member; a stop at the target
  // itself moves out by one.
  const Element* target_owner = owning_element(*target);
  if (target_owner != nullptr && stop->is(Types::Type) && target_owner->is(Types::Type) &&
      stop != target_owner &&
      static_cast<const Type&>(*stop).specializes(static_cast<const Type&>(*target_owner))) {
    stop = target_owner;
  }
  if (const auto* membership = target->try_cast<OwningMembership>()) {
    if (membership->member_element() != nullptr) target = membership->member_element();
  }
  if (target == stop) {
    stop = owning_element(*target) != nullptr ? owning_element(*target) : document_root(*target);
  }

  Cmds names;
  const Element* current = target;
  while (current != stop) {
    const Element* owner = owning_element(*current);
    if (owner == nullptr) break;  // the document root
    const std::optional<StringID> name = name_by_preference(*current, preference, ctx.mode());
    if (!name) {
      throw_print_error(&referent,
                        "Cannot print reference to {}: no path found because one of its ancestors is unnamed",
                        element_path(original_target));
    }
    names.push_back(print_quoted_name(ctx, *name));
    if (stop == current->parent_element()) break;
    current = owner;
  }
  if (names.empty()) {
    throw_print_error(&referent, "Cannot print reference to {}: path terminates early",
                      element_path(original_target));
  }
  std::reverse(names.begin(), names.end());
  return join_path(ctx, names, global);
}

pprinter::CommandRef<> default_reference_printer(const Element& target, const Element& referent,
                                                 ModelPrinterContext& ctx) {
  return print_reference_by_preference(target, referent, ctx, NamePreference::Automatic);
}

ReferencePrinter preference_reference_printer(NamePreference preference) {
  return [preference](const Element& target, const Element& referent, ModelPrinterContext& ctx) {
    return print_reference_by_preference(target, referent, ctx, preference);
  };
}

}  // namespace norvex::sysml
