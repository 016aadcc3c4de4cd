// The shapes shared by every declaration: declared names, prefix keywords, multiplicity modifiers,
// declaration relationship clauses, the declaration itself with its value part, prefix metadata, and
// the bodies that follow declarations.

#include <algorithm>
#include <boost/container/flat_map.hpp>

#include "basic_parser/comments.hpp"
#include "core/contract.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/dependency.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

namespace {

// The sibling token before `node`, extras skipped. The syntax tree climbs to a parent by walking down from
// the root, so a sibling lookup costs the depth of the whole tree: instead the node's parent is found by
// walking down from `ancestor`, an enclosing node of the printed element, which costs only the few levels
// between them.
std::optional<CstNode> previous_token(const std::optional<CstNode>& ancestor, const CstNode& node) {
  std::optional<CstNode> parent;
  std::optional<CstNode> current = ancestor;
  for (; current && *current != node; current = current->child_with_descendant(node)) parent = current;
  if (!current || !parent) {
    std::optional<CstNode> previous = node.prev_sibling();
    while (previous && previous->is_extra()) previous = previous->prev_sibling();
    return previous;
  }
  tree_sitter::TreeCursor cursor(*parent);
  std::optional<CstNode> previous;
  for (bool more = cursor.goto_first_child(); more; more = cursor.goto_next_sibling()) {
    const CstNode child = cursor.current_node();
    if (child == node) return previous;
    if (!child.is_extra()) previous = child;
  }
  return std::nullopt;
}

struct ClauseFormat {
  std::string_view keyword;
  std::string_view token;
  const FormatPreserved<KwToken>* option = nullptr;
  const bool* merge = nullptr;
  std::string_view prefix;
  bool dot_chain = false;
  bool group_consecutive = false;
};

ClauseFormat clause_format(const Element& relationship, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  const bool kerml = ctx.mode() == PrintMode::KerML;
  const auto kerml_only = [&] {
    if (!kerml) throw_mode_error(relationship, PrintMode::KerML);
  };
  switch (relationship.type_id()) {
    case Types::ConjugatedPortTyping:
      if (kerml) throw_mode_error(relationship, PrintMode::SysML);
      return {"defined by", ":", &o.declaration_conjugated_port_typing, nullptr, "~", false, true};
    case Types::Conjugation:
      kerml_only();
      return {"conjugates", "~", &o.declaration_conjugation, nullptr, {}, false, false};
    case Types::FeatureTyping:
      return {
          kerml ? "typed by" : "defined by", ":", &o.declaration_feature_typing, nullptr, {}, false, true};
    case Types::Redefinition:
      return {"redefines", ":>>", &o.declaration_redefinition, nullptr, {}, false, true};
    case Types::ReferenceSubsetting:
      return {"references", "::>", &o.declaration_reference_subsetting, nullptr, {}, false, false};
    case Types::CrossSubsetting:
      return {"crosses", "=>", &o.declaration_cross_subsetting, nullptr, {}, false, false};
    case Types::Specialization:
      kerml_only();
      return {"specializes", ":>", &o.declaration_specialization, nullptr, {}, false, true};
    case Types::Subclassification:
      return {"specializes", ":>", &o.declaration_subclassification, nullptr, {}, false, true};
    case Types::Subsetting:
      return {"subsets", ":>", &o.declaration_subsetting, nullptr, {}, false, true};
    case Types::Differencing:
      kerml_only();
      return {"differences", {}, nullptr, &o.merge_differencing, {}, false, true};
    case Types::Disjoining:
      kerml_only();
      return {"disjoint from", {}, nullptr, &o.merge_declaration_disjoining, {}, false, true};
    case Types::FeatureChaining:
      kerml_only();
      return {"chains", {}, nullptr, &o.merge_feature_chaining, {}, true, true};
    case Types::Intersecting:
      kerml_only();
      return {"intersects", {}, nullptr, &o.merge_intersecting, {}, false, true};
    case Types::Unioning:
      kerml_only();
      return {"unions", {}, nullptr, &o.merge_unioning, {}, false, true};
    case Types::FeatureInverting:
      kerml_only();
      return {"inverse of", {}, nullptr, nullptr, {}, false, false};
    case Types::TypeFeaturing:
      kerml_only();
      return {"featured by", {}, nullptr, &o.merge_declaration_type_featuring, {}, false, true};
    case Types::PortConjugation:
      throw_print_error(&relationship,
                        "Cannot print port conjugation - is an empty string in textual syntax");
    default:
      // A relationship of another kind among a declaration's relationships cannot be written there.
      throw_print_error(&relationship, "Unhandled relationship type {}", relationship.type_id());
  }
}

// The keyword or the token of a clause, as the option and the source decide.
std::string_view clause_word(const Element& relationship, const ClauseFormat& format, Ctx& ctx) {
  if (format.token.empty() || format.option == nullptr) return format.keyword;
  const FormatPreserved<KwToken>& option = *format.option;
  if (option.preserve) {
    if (const auto node = relationship.cst_node()) {
      const std::string_view last_word = format.keyword.substr(format.keyword.rfind(' ') + 1);
      if (ctx.printer().has_cst_token(*node, format.token)) return format.token;
      if (ctx.printer().has_cst_token(*node, last_word)) return format.keyword;
      const Element* owner = relationship.parent_element();
      if (const auto previous = previous_token(owner != nullptr ? owner->cst_node() : std::nullopt, *node)) {
        const std::string_view text = ctx.node_text(*previous);
        if (text == format.token) return format.token;
        if (!text.empty() && format.keyword.ends_with(text)) return format.keyword;
      }
    }
  }
  return option.fallback == KwToken::token ? format.token : format.keyword;
}

MultiPlacement placement_of(const Type& type, Ctx& ctx, const RelationshipFlags& flags) {
  if (ctx.mode() != PrintMode::SysML && !type.is(Types::Feature)) return MultiPlacement::first;
  return flags.placement_override.value_or(ctx.format().multiplicity_placement);
}

const Element* declared_bounds(const Element& element,
                               boost::container::small_vector<const Element*, 4>& chain) {
  const auto* type = element.try_cast<Type>();
  if (type == nullptr) return nullptr;
  const Relationship* membership = type->declared_multiplicity_member();
  if (membership == nullptr) return nullptr;
  const Element* range = membership->target_element();
  if (range == nullptr || range->type_id() != Types::MultiplicityRange) return nullptr;
  const Relationship* bounds_membership =
      static_cast<const MultiplicityRange&>(*range).bounds_expression_member();
  if (bounds_membership == nullptr || bounds_membership->target_element() == nullptr) return nullptr;
  chain = {membership, range, bounds_membership, bounds_membership->target_element()};
  return bounds_membership->target_element();
}

}  // namespace

std::optional<Cmd> keyword_command(Ctx& ctx, const Keyword& keyword) {
  if (const auto* s = std::get_if<StaticKeyword>(&keyword)) return static_text(ctx, s->text);
  if (const auto* o = std::get_if<OwnedKeyword>(&keyword)) return text(ctx, o->text);
  return std::nullopt;
}

std::optional<Cmd> print_declared_names(const Element& element, Ctx& ctx, std::optional<Cmd> prefix,
                                        std::optional<Cmd> suffix) {
  const std::optional<StringID> name = element.declared_name();
  const std::optional<StringID> short_name = element.declared_short_name();
  if (!name && !short_name) return std::nullopt;
  const KeywordSet& keywords = ctx.printer().keywords();
  bool quote_name = name && needs_quoting(*name, keywords);
  bool quote_short = short_name && needs_quoting(*short_name, keywords);
  if (!ctx.format().strip_unnecessary_quotes && ((name && !quote_name) || (short_name && !quote_short))) {
    if (const auto node = element.cst_node()) {
      tree_sitter::TreeCursor& cursor = ctx.printer().cursor_at(*node);
      if (cursor.goto_first_child()) {
        do {
          const auto field = cursor.current_field_name();
          if (!field) continue;
          const std::string_view text = ctx.node_text(cursor.current_node());
          if (*field == "declaredShortName") {
            quote_short = quote_short || text.starts_with('\'');
          } else if (*field == "declaredName") {
            quote_name = quote_name || text.starts_with('\'');
            break;
          }
        } while (cursor.goto_next_sibling());
      }
    }
  }
  pprinter::Doc& doc = ctx.doc();
  Cmds pieces;
  if (prefix) pieces.push_back(*prefix);
  if (short_name) {
    pieces.push_back(
        group(ctx, doc.concat({doc.langle(),
                               indent(ctx, concat(ctx, {doc.softline(),
                                                        print_name(ctx, short_name->view(), quote_short)})),
                               doc.softline(), doc.rangle()})));
    if (name) pieces.push_back(doc.space());
  }
  if (name) pieces.push_back(print_name(ctx, name->view(), quote_name));
  if (suffix) pieces.push_back(*suffix);
  return concat(ctx, std::span<const Cmd>(pieces));
}

std::optional<Cmd> print_names_after_keyword(const Element& element, Ctx& ctx) {
  if (auto names = print_declared_names(element, ctx, ctx.doc().space())) return indent(ctx, *names);
  return std::nullopt;
}

Handles print_feature_prefix(const Feature& feature, Ctx& ctx) {
  Handles words;
  const auto add = [&](std::string_view word) { words.push_back(static_text(ctx, word).handle()); };
  // An end feature writes only "end", after "const" when it is constant (the grammar's end prefix).
  if (feature.is_end_explicitly()) {
    if (feature.is_constant_explicitly()) add("const");
    add("end");
    return words;
  }
  // The direction written in the declaration; the one a parameter membership implies is not written.
  if (const auto direction = feature.explicit_direction()) add(direction_text(direction));
  if (feature.is_derived()) add("derived");
  if (feature.flag(flags::abstract)) add("abstract");
  if (feature.flag(flags::portion)) {
    add("portion");
  } else if (feature.is_composite_explicitly()) {
    add("composite");
  }
  if (feature.is_constant_explicitly()) {
    add("const");
  } else if (feature.is_variable_explicitly()) {
    add("var");
  }
  return words;
}

Cmd print_bracketed(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  return doc.concat({doc.lbracket(),
                     indent(ctx, concat(ctx, {doc.softline(), print_child_with_comments(element, ctx)})),
                     doc.softline(), doc.rbracket()});
}

std::optional<Cmd> print_multiplicity_modifiers(const Element& element, Ctx& ctx, const Element* bounds) {
  pprinter::Doc& doc = ctx.doc();
  Cmds words;
  if (const auto* feature = element.try_cast<Feature>()) {
    const bool ordered = feature->is_ordered();
    const bool nonunique = feature->is_nonunique();
    if (ordered && nonunique) {
      const auto& option = ctx.format().ordered_nonunique_priority;
      bool ordered_first = option.fallback == MultiOrder::ordered;
      if (option.preserve) {
        if (const auto node = element.cst_node()) {
          ordered_first = true;
          tree_sitter::TreeCursor& cursor = ctx.printer().cursor_at(*node);
          if (cursor.goto_first_child()) {
            do {
              const std::string_view type = cursor.current_node().type();
              if (type == "ordered") break;
              if (type == "nonunique") {
                ordered_first = false;
                break;
              }
            } while (cursor.goto_next_sibling());
          }
        }
      }
      words.push_back(static_text(ctx, ordered_first ? "ordered" : "nonunique"));
      words.push_back(static_text(ctx, ordered_first ? "nonunique" : "ordered"));
    } else if (ordered) {
      words.push_back(static_text(ctx, "ordered"));
    } else if (nonunique) {
      words.push_back(static_text(ctx, "nonunique"));
    }
  }
  std::optional<Cmd> bracketed;
  if (bounds != nullptr) {
    bracketed = print_bracketed(*bounds, ctx);
  } else {
    boost::container::small_vector<const Element*, 4> chain;
    if (const Element* declared = declared_bounds(element, chain)) {
      bracketed = attach_chain_comments(chain, print_bracketed(*declared, ctx), ctx);
    }
  }
  const std::optional<Cmd> joined =
      words.empty() ? std::nullopt : std::optional<Cmd>(doc.join(std::span<const Cmd>(words), doc.space()));
  if (bracketed) {
    if (joined) return group(ctx, doc.concat({*bracketed, doc.space(), *joined}));
    return group(ctx, *bracketed);
  }
  if (joined) return group(ctx, *joined);
  return std::nullopt;
}

std::optional<Cmd> print_relationship_clauses(std::span<Element* const> relationships, Ctx& ctx,
                                              bool omit_first_word) {
  struct Clause {
    std::optional<Cmd> head;
    Cmds items;
  };
  pprinter::Doc& doc = ctx.doc();
  boost::container::small_vector<Clause, 4> clauses;
  boost::container::flat_map<Types, std::size_t> merged;
  const Element* previous = nullptr;
  bool printed_any = false;
  for (Element* element : relationships) {
    if (is_implied(*element)) continue;
    const auto& relationship = static_cast<const Relationship&>(*element);
    const ClauseFormat format = clause_format(relationship, ctx);
    const std::string_view word = clause_word(relationship, format, ctx);
    std::size_t index = 0;
    if (format.merge != nullptr && *format.merge) {
      const auto found = merged.find(relationship.type_id());
      if (found != merged.end()) {
        index = found->second;
      } else {
        clauses.emplace_back();
        index = clauses.size() - 1;
        merged.emplace(relationship.type_id(), index);
      }
    } else if (format.group_consecutive && previous != nullptr &&
               previous->type_id() == relationship.type_id()) {
      index = clauses.size() - 1;
    } else {
      clauses.emplace_back();
      index = clauses.size() - 1;
    }
    const Cmd target = print_target_reference(relationship, ctx, relationship.target_element());
    Clause& clause = clauses[index];
    if (!clause.items.empty()) {
      if (format.dot_chain) {
        clause.items.push_back(doc.softline());
        clause.items.push_back(doc.dot());
      } else {
        clause.items.push_back(doc.comma());
        clause.items.push_back(doc.line());
      }
    } else if (!(omit_first_word && !printed_any)) {
      clause.head = static_text(ctx, word);
    }
    if (!format.prefix.empty()) clause.items.push_back(static_text(ctx, format.prefix));
    clause.items.push_back(target);
    previous = &relationship;
    printed_any = true;
  }
  if (!printed_any) return std::nullopt;
  Cmds documents;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const Cmd items = concat(ctx, std::span<const Cmd>(clauses[i].items));
    Cmd clause =
        clauses[i].head
            ? group(ctx, doc.concat({*clauses[i].head, indent(ctx, concat(ctx, {doc.line(), items}))}))
            : indent(ctx, group(ctx, items));
    if (i > 0) clause = group(ctx, doc.concat({doc.line(), clause}));
    documents.push_back(clause);
  }
  return concat(ctx, std::span<const Cmd>(documents));
}

std::optional<Cmd> print_declaration_relationships(const Type& type, Ctx& ctx,
                                                   const RelationshipFlags& flags) {
  pprinter::Doc& doc = ctx.doc();
  const std::span<Element* const> relationships = type.heritage_container().relationships();
  std::optional<Cmd> multiplicity;
  if (!flags.without_multiplicity) multiplicity = print_multiplicity_modifiers(type, ctx);
  if (!multiplicity) {
    auto clauses = print_relationship_clauses(relationships, ctx, flags.omit_first_word);
    if (!clauses) return std::nullopt;
    return indent(ctx, group(ctx, *clauses));
  }
  std::size_t split = 0;
  switch (placement_of(type, ctx, flags)) {
    case MultiPlacement::last:
      split = relationships.size();
      break;
    case MultiPlacement::first_specialization: {
      const auto first = first_explicit_heritage(type);
      if (!first) return indent(ctx, *multiplicity);
      split = *first + 1;
      break;
    }
    default:
      split = 0;
      break;
  }
  const auto before = print_relationship_clauses(relationships.subspan(0, split), ctx, flags.omit_first_word);
  const auto after =
      print_relationship_clauses(relationships.subspan(split), ctx, flags.omit_first_word && !before);
  if (!before && !after) return indent(ctx, *multiplicity);
  Cmds items;
  if (before) {
    items.push_back(doc.concat({*before, doc.line(), *multiplicity}));
    if (after) items.push_back(*after);
  } else {
    items.push_back(doc.concat({*multiplicity, doc.line(), *after}));
  }
  if (items.size() == 1) return indent(ctx, group(ctx, items[0]));
  return doc.concat(
      {indent(ctx, group(ctx, items[0])), indent(ctx, doc.concat({doc.line(), group(ctx, items[1])}))});
}

Cmd print_prefix_metadata(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  std::span<Element* const> memberships;
  // A dependency's prefix metadata are annotations that own the metadata as their source end; a
  // namespace's are memberships that own it as their target.
  bool annotations = false;
  if (const auto* dependency = element.try_cast<Dependency>()) {
    memberships = dependency->prefixes().relationships();
    annotations = true;
  } else if (const auto* ns = element.try_cast<Namespace>()) {
    memberships = ns->prefixes().relationships();
  } else {
    throw_print_error(&element, "Cannot cast {} to {}", element.type_id(), Types::Namespace);
  }
  const std::string_view role = annotations ? "source" : "target";
  Cmds items;
  for (Element* membership : memberships) {
    std::optional<Cmd> command;
    if (has_format_ignore_pragma(*membership, ctx)) command = print_verbatim_source(*membership, ctx);
    if (!command) {
      const auto& relationship = static_cast<const Relationship&>(*membership);
      const Element* target = annotations ? relationship.source_element() : relationship.target_element();
      const RelationshipEnd end{target, find_cst_field(*membership, ctx, role), role};
      command = print_related_element(*membership, end, ctx);
      if (!command) {
        if (target == nullptr) throw_bad_optional_access();
        const Element& metadata = *target;
        std::optional<Cmd> printed;
        if (has_format_ignore_pragma(metadata, ctx)) printed = print_verbatim_source(metadata, ctx);
        if (!printed) {
          const auto* feature = metadata.try_cast<Feature>();
          if (feature == nullptr)
            throw_print_error(&metadata, "Cannot cast {} to {}", metadata.type_id(), Types::Feature);
          const Relationship* typing = first_heritage_of(*feature, Types::FeatureTyping, true);
          if (typing == nullptr)
            throw_bad_optional_access("Invalid prefix metadata - missing feature typing");
          const Cmd reference = print_target_reference(*typing, ctx, typing->target_element());
          bool spaced = reference.label_id() == group_id("with-leading-notes");
          for (const AstComment& comment : notes_of(*typing)) {
            if (comment.position == CommentPosition::leading) spaced = true;
          }
          printed = doc.concat({static_text(ctx, spaced ? "# " : "#"), indent(ctx, reference)});
        }
        command = attach_comments(metadata, *printed, ctx);
      }
    }
    items.push_back(attach_comments(*membership, *command, ctx));
  }
  return doc.join(std::span<const Cmd>(items), doc.line());
}

void print_declaration(DeclarationParts& parts, const Element& element, Ctx& ctx,
                       const ElementPrintOptions& options, const ElementPrintOptions* extra) {
  pprinter::Doc& doc = ctx.doc();
  parts.clear();
  Cmds prefix;
  if (options.prefix_keywords && !options.prefix_keywords->empty()) {
    Cmd fill = doc.fill(doc.join(std::span<const CommandHandle>(*options.prefix_keywords), doc.line()));
    if (extra != nullptr && extra->prefix_tail) {
      fill = doc.fill_append(fill, std::vector<Cmd>{doc.space(), *extra->prefix_tail});
    }
    prefix.push_back(fill);
  } else if (extra != nullptr && extra->prefix_tail) {
    prefix.push_back(*extra->prefix_tail);
  }
  const auto* ns = element.try_cast<Namespace>();
  if (ns != nullptr && ns->prefixes().size() > 0) {
    if (!prefix.empty()) prefix.push_back(doc.line());
    prefix.push_back(print_prefix_metadata(element, ctx));
  }
  Cmds halves;
  if (!prefix.empty()) halves.push_back(indent(ctx, doc.fill(std::span<const Cmd>(prefix))));
  const std::optional<Cmd> keyword = keyword_command(ctx, options.keyword);
  const std::optional<Cmd> names = print_declared_names(element, ctx);
  if (keyword || names) {
    Cmd line = keyword && names ? doc.concat({*keyword, doc.space(), *names}) : (keyword ? *keyword : *names);
    halves.push_back(group(ctx, indent(ctx, line)));
  }
  if (halves.size() == 2) {
    parts.push_back(group(ctx, doc.join(std::span<const Cmd>(halves), doc.line())).handle());
  } else if (halves.size() == 1) {
    parts.push_back(halves.front().handle());
  }
  const auto* type = element.try_cast<Type>();
  if (type == nullptr) return;
  const RelationshipFlags no_flags;
  const auto relationships =
      print_declaration_relationships(*type, ctx, extra != nullptr ? extra->flags : no_flags);
  const auto type_relationships =
      print_relationship_clauses(type->type_relationships_container().relationships(), ctx, false);
  Cmds sub;
  if (relationships) sub.push_back(*relationships);
  if (type_relationships) {
    if (relationships) sub.push_back(indent(ctx, doc.line()));
    sub.push_back(indent(ctx, group(ctx, *type_relationships)));
  }
  if (!sub.empty()) {
    if (!parts.empty()) parts.push_back(indent(ctx, doc.line()).handle());
    parts.push_back(group(ctx, concat(ctx, std::span<const Cmd>(sub))).handle());
  }
  if (extra == nullptr || std::holds_alternative<NoValue>(extra->value)) return;
  const bool has_content = !parts.empty();
  if (has_content) {
    const Cmd merged = group(ctx, concat(ctx, std::span<const CommandHandle>(parts.data(), parts.size())));
    parts.clear();
    parts.push_back(merged.handle());
  }
  const auto add = [&](const Cmd& separator, const Cmd& command) {
    parts.push_back((has_content ? doc.concat({separator, command}) : doc.concat({command})).handle());
  };
  std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, SpacedValue>) {
          add(doc.space(), value.command);
        } else if constexpr (std::is_same_v<V, LineValue>) {
          add(doc.line(), value.command);
        } else if constexpr (std::is_same_v<V, IndentedLineValue>) {
          add(indent(ctx, doc.line()), value.command);
        } else if constexpr (std::is_same_v<V, BareValue>) {
          parts.push_back(doc.concat({value.command}).handle());
        } else if constexpr (std::is_same_v<V, ValueCallback>) {
          value.print(has_content, ctx, [&](std::span<const CommandHandle> handles) {
            parts.push_back(doc.concat(handles).handle());
          });
        }
      },
      extra->value);
}

Cmd print_declaration_and_body(const Element& element, Ctx& ctx, ElementPrintOptions& options,
                               const ElementPrintOptions* extra) {
  pprinter::Doc& doc = ctx.doc();
  DeclarationParts parts;
  print_declaration(parts, element, ctx, options, extra);
  std::optional<Cmd> declaration;
  if (!parts.empty())
    declaration = group(ctx, concat(ctx, std::span<const CommandHandle>(parts.data(), parts.size())));
  std::optional<PrintedBody> body;
  if (auto* given = std::get_if<GivenBody>(&options.body)) {
    body = PrintedBody{given->command, given->attached};
  } else if (std::holds_alternative<DefaultBody>(options.body)) {
    BodyOptions body_options;
    body_options.leading_space = declaration.has_value();
    body_options.with_result_expression = true;
    body = print_body_block(element, body_members(element), ctx, body_options);
  }
  if (!body) return declaration ? *declaration : doc.empty();
  if (!declaration) return body->command;
  return doc.concat({*declaration, body->attached ? doc.empty() : doc.space(), body->command});
}

// ---------------------------------------------------------------------------------------------------
// Bodies

namespace {

// Whether a body has anything to print: analysis adds implied members, which print as nothing, so a body
// of implied members alone prints as an empty body, as it did before analysis.
bool has_written_member(std::span<Element* const> members, const Relationship* result) {
  if (result != nullptr && !result->is_implied()) return true;
  return std::any_of(members.begin(), members.end(),
                     [](const Element* member) { return is_not_implied(*member); });
}

}  // namespace

bool should_break_body(Ctx& ctx, std::span<Element* const> members, const Element* result,
                       const BodyOptions& options) {
  if (ctx.format().force_break_bodies) return true;
  if (options.no_auto_break) return false;
  bool any_body = false;
  for (Element* member : members) {
    if (has_body_elements(*member)) {
      any_body = true;
      break;
    }
  }
  if (result == nullptr) return members.size() >= 2 && any_body;
  return any_body || (has_body_elements(*result) && members.size() >= 2);
}

PrintedBody print_body_block(const Element& element, std::span<Element* const> members, Ctx& ctx,
                             BodyOptions options) {
  return print_body_block_with(
      element, members, ctx,
      [](const Element& member, Ctx& c, const Element* previous) {
        return print_child_with_comments(member, c, previous);
      },
      std::move(options));
}

PrintedBody print_body_block_with(const Element& element, std::span<Element* const> members, Ctx& ctx,
                                  const MemberPrinter& printer, BodyOptions options) {
  const Relationship* result =
      options.with_result_expression ? result_expression_membership_of(element) : nullptr;
  if (!has_written_member(members, result)) return print_empty_body(element, ctx, options);
  pprinter::Doc& doc = ctx.doc();
  const auto span = doc.build_span([&](pprinter::SpanBuilder& builder) {
    const Element* previous = nullptr;
    for (Element* member : members) {
      if (is_implied(*member)) continue;
      builder.push_back(printer(*member, ctx, previous));
      previous = member;
    }
    if (result != nullptr && !result->is_implied()) builder.push_back(printer(*result, ctx, previous));
  });
  options.break_members = options.break_members || should_break_body(ctx, members, result, options);
  return print_body(element, span, ctx, std::move(options), false);
}

PrintedBody sequenced_body(const Element& element, Ctx& ctx, std::optional<StringID> label,
                           bool leading_space) {
  BodyOptions options;
  options.label = std::move(label);
  options.leading_space = leading_space;
  options.with_result_expression = true;
  return print_sequenced_body_block(element, body_members(element), ctx, options);
}

PrintedBody print_sequenced_body_block(const Element& element, std::span<Element* const> members, Ctx& ctx,
                                       BodyOptions options) {
  const Relationship* result =
      options.with_result_expression ? result_expression_membership_of(element) : nullptr;
  if (!has_written_member(members, result)) return print_empty_body(element, ctx, options);
  pprinter::Doc& doc = ctx.doc();
  BodySequenceState state;
  const auto span = doc.build_span([&](pprinter::SpanBuilder& builder) {
    const Element* previous = nullptr;
    const auto feed = [&](const Element& member) {
      const Cmd printed = print_child_with_comments(member, ctx, previous);
      const std::optional<Cmd> emitted = state.append(member, printed, ctx);
      builder.push_back(emitted ? *emitted : doc.empty());
      previous = &member;
    };
    for (Element* member : members) {
      if (is_implied(*member)) continue;
      feed(*member);
    }
    if (result != nullptr && !result->is_implied()) feed(*result);
    if (const std::optional<Cmd> held = state.flush(ctx)) builder.push_back(*held);
  });
  options.break_members = options.break_members || should_break_body(ctx, members, result, options);
  return print_body(element, span, ctx, std::move(options), true);
}

PrintedBody print_body(const Element& element, const Cmd& content, Ctx& ctx, BodyOptions options,
                       bool prejoined) {
  pprinter::Doc& doc = ctx.doc();
  const Cmd separator = options.break_members ? doc.hardline() : doc.line();
  Cmd members = content;
  if (!prejoined) members = doc.join(content.cast<pprinter::CommandSpan>(), separator);
  bool should_break = options.break_members;
  if (!should_break) {
    const Element* first = nullptr;
    for (Element* member : body_members(element)) {
      if (member->cst_node()) {
        first = member;
        break;
      }
    }
    if (first == nullptr) {
      if (const Relationship* result = result_expression_membership_of(element)) {
        if (result->cst_node()) first = result;
      }
    }
    if (first != nullptr) {
      const CstNode node = *first->cst_node();
      if (const auto previous = previous_token(element.cst_node(), node)) {
        if (!previous->is_named() && previous->type() == "{") {
          should_break = previous->start_point().row != node.start_point().row;
        }
      }
    }
  }
  const std::optional<Cmd> comments = print_body_inner_comments(element, ctx, should_break, false);
  const Cmd inner =
      comments ? doc.concat({group(ctx, doc.line()), *comments, members}) : doc.concat({separator, members});
  pprinter::GroupOptions group_options;
  if (options.label && !options.label->empty()) group_options.break_with = options.label;
  group_options.should_break = should_break;
  Cmds items;
  if (options.leading_space) items.push_back(doc.space());
  items.push_back(doc.lbrace());
  items.push_back(indent(ctx, inner));
  items.push_back(separator);
  items.push_back(doc.rbrace());
  return {doc.group(concat(ctx, std::span<const Cmd>(items)), group_options), options.leading_space};
}

PrintedBody print_empty_body(const Element& element, Ctx& ctx, const BodyOptions& options) {
  pprinter::Doc& doc = ctx.doc();
  bool braces = options.force_braces;
  if (!braces) {
    const auto& option = ctx.format().empty_namespace_brackets;
    if (option.preserve && element.cst_node()) {
      braces = ctx.printer().source_has_token(element, "{");
    } else {
      braces = option.fallback == AlwaysNever::always;
    }
  }
  if (!braces) {
    const Cmd text = options.omit_semicolon ? doc.empty() : doc.semicolon();
    if (const auto comments = print_body_inner_comments(element, ctx, options.break_members, true)) {
      return {group(ctx, doc.concat({text, doc.line(), *comments})), true};
    }
    return {text, true};
  }
  std::optional<Cmd> inner;
  if (const auto comments = print_body_inner_comments(element, ctx, options.break_members, false)) {
    inner = doc.concat({indent(ctx, doc.line()), *comments});
  } else if (options.break_members) {
    inner = doc.hardline();
  }
  return {group(ctx, doc.concat({options.leading_space ? doc.space() : doc.empty(), doc.lbrace(),
                                 inner ? *inner : doc.empty(), doc.rbrace()})),
          options.leading_space};
}

}  // namespace norvex::sysml::detail
