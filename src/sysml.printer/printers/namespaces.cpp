// The KerML constructs: dependencies and the specialization-like statements, memberships, namespaces,
// imports, types, classifiers, packages, features, steps, expressions as declarations, multiplicities,
// invariants, feature values, payloads and the special memberships.

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/dependency.hpp"
#include "sysml.model/types/import.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

namespace {

bool is_kind_below(const Element* element, Types kind) { return element != nullptr && element->is(kind); }

const Element* membership_owner(const Element& membership) { return membership.parent_element(); }

// The element that owns a feature through its owning membership.
const Element* feature_owner(const Element& feature) {
  const Element* membership = feature.parent_element();
  return membership != nullptr ? membership->parent_element() : nullptr;
}

Cmd print_dependency_ends(const Dependency& dependency, Ctx& ctx, std::span<Element* const> elements,
                          std::string_view field, const Cmd& separator) {
  pprinter::Doc& doc = ctx.doc();
  Cmds items;
  const auto print_end = [&](const Element* element, std::optional<CstNode> node) {
    const RelationshipEnd end{element, node, field};
    if (auto printed = print_related_element(dependency, end, ctx)) return *printed;
    if (element == nullptr) throw_bad_optional_access();
    return print_child_with_comments(*element, ctx);
  };
  if (const auto node = dependency.cst_node()) {
    tree_sitter::TreeCursor& cursor = ctx.printer().cursor_at(*node);
    std::vector<CstNode> fields;
    if (cursor.goto_first_child()) {
      do {
        const auto name = cursor.current_field_name();
        if (name && *name == field) {
          fields.push_back(cursor.current_node());
        } else if (!fields.empty() && cursor.current_node().is_named() && !cursor.current_node().is_extra()) {
          break;
        }
      } while (cursor.goto_next_sibling());
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Element* element = i < elements.size() ? elements[i] : nullptr;
      if (!items.empty()) items.push_back(separator);
      items.push_back(print_end(element, fields[i]));
    }
    return concat(ctx, std::span<const Cmd>(items));
  }
  for (const Element* element : elements) items.push_back(print_end(element, std::nullopt));
  return doc.join(std::span<const Cmd>(items), separator);
}

struct SpecializationPartFormat {
  std::optional<FormatPreserved<OptionalKw>> keyword_option;
  std::string_view source_keyword;
  std::string_view target_keyword;
};

Cmd print_specialization_part(std::string_view leading, const Relationship& relationship, Ctx& ctx,
                              const SpecializationPartFormat& format) {
  require_mode(relationship, ctx, PrintMode::KerML);
  pprinter::Doc& doc = ctx.doc();
  const std::optional<Cmd> names = print_declared_names(relationship, ctx);
  bool keyword = true;
  if (!names && format.keyword_option) {
    keyword = preserved_first_value(relationship, ctx, leading, *format.keyword_option);
  }
  Cmds head;
  if (keyword) head.push_back(static_text(ctx, leading));
  if (names) head.push_back(*names);
  const Cmd head_group = group(ctx, doc.join(std::span<const Cmd>(head), doc.space()));
  const Cmd separator = indent(ctx, head.empty() ? doc.empty() : doc.line());
  const Cmd source =
      print_relationship_target(relationship, ctx, relationship.source_element(), nullptr, "source");
  const Cmd target =
      print_relationship_target(relationship, ctx, relationship.target_element(), nullptr, "target");
  const Cmd ends = indent(
      ctx,
      group(ctx,
            doc.concat({format.source_keyword.empty() ? doc.empty() : static_text(ctx, format.source_keyword),
                        format.source_keyword.empty() ? doc.empty() : doc.space(), source, doc.line(),
                        static_text(ctx, format.target_keyword), doc.space(), target})));
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  const PrintedBody body = print_body_block(relationship, body_members(relationship), ctx, body_options);
  return doc.concat({group(ctx, doc.concat({head_group, separator, ends})), body.command});
}

// The token or keyword of a declaration option, by the preserved choice with the token as deciding text.
std::string_view token_or_keyword(const Element& element, Ctx& ctx, const FormatPreserved<KwToken>& option,
                                  std::string_view token, std::string_view keyword) {
  return preserved_first_value(element, ctx, token, option) ? token : keyword;
}

ElementPrintOptions own_value_options() {
  ElementPrintOptions options;
  options.value = OwnValue{};
  return options;
}

}  // namespace

Cmd prefix_visibility(const Element& relationship, const Cmd& command, Ctx& ctx) {
  const auto& rel = static_cast<const Relationship&>(relationship);
  if (!rel.has_visibility()) return command;
  return ctx.doc().concat({static_text(ctx, visibility_text(rel.visibility())), ctx.doc().space(), command});
}

Cmd prefix_import_visibility(const Element& import, const Cmd& command, Ctx& ctx) {
  if (is_expose_kind(import.type_id())) return command;
  const auto& rel = static_cast<const Relationship&>(import);
  if (!rel.has_visibility()) return command;
  return ctx.doc().concat({static_text(ctx, visibility_text(rel.visibility())), ctx.doc().space(), command});
}

Cmd prefix_member_keyword(std::optional<std::string_view> keyword, const Element& membership,
                          const Cmd& member, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  Cmd result = member;
  if (keyword) {
    const bool bare = member.handle() == doc.semicolon().handle();
    result = group(ctx, doc.concat({static_text(ctx, *keyword), bare ? doc.empty() : doc.space(), member}));
  }
  return prefix_visibility(membership, result, ctx);
}

Cmd print_member(const Element& membership, Ctx& ctx, const Element* previous) {
  return print_relationship_target(membership, ctx,
                                   static_cast<const Relationship&>(membership).target_element(), previous);
}

Cmd print_dependency(const Element& element, Ctx& ctx) {
  const auto& dependency = static_cast<const Dependency&>(element);
  pprinter::Doc& doc = ctx.doc();
  Cmds head;
  if (dependency.prefixes().size() > 0) {
    head.push_back(indent(ctx, doc.fill(std::vector<Cmd>{print_prefix_metadata(dependency, ctx)})));
    head.push_back(doc.space());
  }
  head.push_back(static_text(ctx, "dependency"));
  const std::optional<Cmd> names = print_names_after_keyword(dependency, ctx);
  if (names) head.push_back(*names);
  const Cmd separator = doc.concat({doc.comma(), doc.line()});
  Cmds suppliers{static_text(ctx, "to"), doc.line()};
  Cmds clients;
  if (names || preserved_first_value(dependency, ctx, "from", ctx.format().dependency_from_keyword)) {
    clients.push_back(static_text(ctx, "from"));
    clients.push_back(doc.line());
  } else {
    clients.push_back(doc.if_break(doc.concat({static_text(ctx, "from"), doc.line()}), doc.empty()));
  }
  suppliers.push_back(
      print_dependency_ends(dependency, ctx, dependency.suppliers().elements(), "supplier", separator));
  clients.push_back(
      print_dependency_ends(dependency, ctx, dependency.clients().elements(), "client", separator));
  const Cmd statement = group(
      ctx,
      doc.concat(
          {group(ctx, concat(ctx, std::span<const Cmd>(head))),
           indent(ctx, doc.concat({doc.line(),
                                   group(ctx, indent(ctx, concat(ctx, std::span<const Cmd>(clients))))})),
           indent(ctx, doc.concat({doc.line(), group(ctx, indent(ctx, concat(ctx, std::span<const Cmd>(
                                                                                      suppliers))))}))}));
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  const PrintedBody body = print_body_block(dependency, body_members(dependency), ctx, body_options);
  return doc.concat({statement, body.command});
}

Cmd print_specialization_family(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::KerML);
  const auto& relationship = static_cast<const Relationship&>(element);
  const FormatOptions& o = ctx.format();
  SpecializationPartFormat format;
  std::string_view leading = "specialization";
  switch (element.type_id()) {
    case Types::Specialization:
      format = {o.specialization_keyword_specialization, "subtype",
                token_or_keyword(element, ctx, o.declaration_specialization, ":>", "specializes")};
      break;
    case Types::Subclassification:
      format = {o.specialization_keyword_subclassification, "subclassifier",
                token_or_keyword(element, ctx, o.declaration_subclassification, ":>", "specializes")};
      break;
    case Types::Subsetting:
      format = {o.specialization_keyword_subsetting, "subset",
                token_or_keyword(element, ctx, o.declaration_subsetting, ":>", "subsets")};
      break;
    case Types::Redefinition:
      format = {o.specialization_keyword_redefinition, "redefinition",
                token_or_keyword(element, ctx, o.declaration_redefinition, ":>>", "redefines")};
      break;
    case Types::FeatureTyping:
      format = {o.specialization_keyword_feature_typing, "typing",
                token_or_keyword(element, ctx, o.declaration_feature_typing, ":", "typed by")};
      break;
    case Types::Conjugation:
      leading = "conjugation";
      format = {o.conjugation_keyword, "conjugate",
                token_or_keyword(element, ctx, o.declaration_conjugation, "~", "conjugates")};
      break;
    case Types::FeatureInverting:
      leading = "inverting";
      format = {o.inverting_keyword, "inverse", "of"};
      break;
    case Types::Disjoining:
      leading = "disjoining";
      format = {o.disjoining_keyword, "disjoint", "from"};
      break;
    case Types::TypeFeaturing: {
      leading = "featuring";
      const bool of = element.declared_name() || element.declared_short_name() ||
                      preserved_first_value(element, ctx, "of", o.featuring_of_keyword);
      format = {std::nullopt, of ? "of" : "", "by"};
      break;
    }
    default:
      throw_print_error(&element, "Unhandled relationship type {}", element.type_id());
  }
  return print_specialization_part(leading, relationship, ctx, format);
}

Cmd print_owning_membership(const Element& element, Ctx& ctx, const Element* previous) {
  const auto& membership = static_cast<const Membership&>(element);
  const Element* member = membership.owned_member_element();
  const bool member_form =
      ctx.mode() == PrintMode::KerML && member != nullptr && member->is(Types::Feature) &&
      member->type_id() != Types::Multiplicity && member->type_id() != Types::MultiplicityRange &&
      member->type_id() != Types::MetadataFeature && is_kind_below(membership_owner(membership), Types::Type);
  return prefix_member_keyword(member_form ? std::optional<std::string_view>("member") : std::nullopt,
                               membership, print_member(membership, ctx, previous), ctx);
}

Cmd print_feature_membership(const Element& element, Ctx& ctx, const Element* previous) {
  return prefix_member_keyword(std::nullopt, element, print_member(element, ctx, previous), ctx);
}

Cmd print_membership(const Element& element, Ctx& ctx) {
  const auto& membership = static_cast<const Membership&>(element);
  pprinter::Doc& doc = ctx.doc();
  const Cmd member = print_member(membership, ctx, nullptr);
  const Element* owner = membership_owner(membership);
  if (owner != nullptr && owner->is(Types::Expression) && owner->type_id() != Types::Expression) {
    return indent(ctx, member);
  }
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  const PrintedBody body = print_body_block(membership, body_members(membership), ctx, body_options);
  if (membership.is_initial_node()) {
    const Cmd first = prefix_member_keyword("first", membership, member, ctx);
    require_mode(membership, ctx, PrintMode::SysML);
    return doc.concat({first, body.command});
  }
  const std::optional<Cmd> names = print_declared_names(membership, ctx, doc.space());
  const Cmd head =
      group(ctx, doc.concat({static_text(ctx, "alias"),
                             indent(ctx, doc.concat({names ? *names : doc.empty(), doc.line(),
                                                     static_text(ctx, "for "), indent(ctx, member)}))}));
  return prefix_visibility(membership, doc.concat({head, body.command}), ctx);
}

Cmd print_namespace(const Element& element, Ctx& ctx) {
  if (element.parent_element() != nullptr) {
    require_mode(element, ctx, PrintMode::KerML);
    return print_package(std::nullopt, "namespace", element, ctx);
  }
  pprinter::Doc& doc = ctx.doc();
  Cmds children;
  const Element* previous = nullptr;
  for (Element* child : static_cast<const Namespace&>(element).children().relationships()) {
    if (is_implied(*child)) continue;
    children.push_back(print_child_with_comments(*child, ctx, previous));
    previous = child;
  }
  if (children.empty()) {
    if (auto comments = print_unprinted_inner_comments(element, ctx, false)) return *comments;
    return doc.empty();
  }
  return doc.join(std::span<const Cmd>(children), doc.hardline());
}

Cmd print_namespace_import_body(std::string_view keyword, const Element& element, Ctx& ctx) {
  const auto& import = static_cast<const Import&>(element);
  pprinter::Doc& doc = ctx.doc();
  Cmds items{static_text(ctx, keyword), doc.space()};
  std::optional<Cmd> filters;
  const Element* imported = import.import_target();
  if (imported != nullptr && imported->parent_element() == &import && imported->type_id() == Types::Package) {
    const auto children = body_members(*imported);
    if (children.empty()) {
      throw_print_error(&import, "Invalid filter package - missing owned package children");
    }
    const Element& inner = *children.front();
    items.push_back(indent(ctx, print_relationship_target(
                                    inner, ctx, static_cast<const Relationship&>(inner).target_element())));
    if (inner.type_id() == Types::NamespaceImport || inner.type_id() == Types::NamespaceExpose) {
      items.push_back(doc.double_colon());
      items.push_back(doc.character('*'));
    }
    if (inner.is(Types::Import) && static_cast<const Import&>(inner).is_recursive()) {
      items.push_back(doc.double_colon());
      items.push_back(static_text(ctx, "**"));
    }
    Cmds conditions;
    const Element* previous = &inner;
    for (std::size_t i = 1; i < children.size(); ++i) {
      if (is_implied(*children[i])) continue;
      conditions.push_back(print_child_with_comments(*children[i], ctx, previous));
      previous = children[i];
    }
    // The package and the inner import print in place; their notes go around the filters.
    filters = attach_comments(*imported, indent(ctx, concat(ctx, std::span<const Cmd>(conditions))), ctx);
    filters = surround_with_comments(*filters, inner, ctx);
  } else {
    items.push_back(indent(ctx, print_relationship_target(import, ctx, imported)));
    items.push_back(doc.double_colon());
    items.push_back(doc.character('*'));
    if (import.is_recursive()) {
      items.push_back(doc.double_colon());
      items.push_back(doc.character('*'));
      items.push_back(doc.character('*'));
    }
  }
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  const PrintedBody body = print_body_block(import, body_members(import), ctx, body_options);
  return prefix_import_visibility(import,
                                  doc.concat({group(ctx, concat(ctx, std::span<const Cmd>(items))),
                                              filters ? *filters : doc.empty(), body.command}),
                                  ctx);
}

Cmd print_membership_import_body(std::string_view keyword, const Element& element, Ctx& ctx) {
  const auto& import = static_cast<const Import&>(element);
  pprinter::Doc& doc = ctx.doc();
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  const PrintedBody body = print_body_block(import, body_members(import), ctx, body_options);
  const Cmd head =
      group(ctx, doc.concat({static_text(ctx, keyword), doc.space(),
                             indent(ctx, print_relationship_target(import, ctx, import.import_target())),
                             import.is_recursive() ? static_text(ctx, "::**") : doc.empty()}));
  return prefix_import_visibility(import, doc.concat({head, body.command}), ctx);
}

Cmd print_namespace_import(const Element& element, Ctx& ctx) {
  return print_namespace_import_body(
      static_cast<const Import&>(element).is_import_all() ? "import all" : "import", element, ctx);
}

Cmd print_membership_import(const Element& element, Ctx& ctx) {
  return print_membership_import_body(
      static_cast<const Import&>(element).is_import_all() ? "import all" : "import", element, ctx);
}

Cmd print_type_with_keyword(const Handles* prefix, std::string_view keyword, const Type& type, Ctx& ctx,
                            ElementPrintOptions& options) {
  Handles local;
  if (prefix == nullptr && type.flag(flags::abstract)) local.push_back(static_text(ctx, "abstract").handle());
  if (!options.prefix_keywords || options.prefix_keywords->empty()) {
    options.prefix_keywords = prefix != nullptr ? *prefix : local;
  }
  if (std::holds_alternative<std::monostate>(options.keyword)) {
    if (type.flag(flags::sufficient)) {
      options.keyword = OwnedKeyword{fmt::format("{} all", keyword)};
    } else {
      options.keyword = StaticKeyword{keyword};
    }
  }
  return print_declaration_and_body(type, ctx, options, &options);
}

Cmd print_kerml_type(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::KerML);
  std::string_view keyword;
  switch (element.type_id()) {
    case Types::Type:
      keyword = "type";
      break;
    case Types::Classifier:
      keyword = "classifier";
      break;
    case Types::Class:
      keyword = "class";
      break;
    case Types::Structure:
      keyword = "struct";
      break;
    case Types::DataType:
      keyword = "datatype";
      break;
    case Types::Behavior:
      keyword = "behavior";
      break;
    case Types::Function:
      keyword = "function";
      break;
    case Types::Metaclass:
      keyword = "metaclass";
      break;
    case Types::Association:
      keyword = "assoc";
      break;
    case Types::AssociationStructure:
      keyword = "assoc struct";
      break;
    case Types::Interaction:
      keyword = "interaction";
      break;
    case Types::Predicate:
      keyword = "predicate";
      break;
    default:
      throw_print_error(&element, "Unhandled type {}", element.type_id());
  }
  ElementPrintOptions options = own_value_options();
  return print_type_with_keyword(nullptr, keyword, static_cast<const Type&>(element), ctx, options);
}

Cmd print_package(std::optional<std::string_view> prefix_keyword, std::string_view keyword,
                  const Element& element, Ctx& ctx) {
  ElementPrintOptions options;
  Handles prefix;
  if (prefix_keyword) prefix.push_back(static_text(ctx, *prefix_keyword).handle());
  options.prefix_keywords = prefix;
  options.keyword = StaticKeyword{keyword};
  BodyOptions body_options;
  body_options.with_result_expression = true;
  const PrintedBody body = print_body_block(element, body_members(element), ctx, body_options);
  options.body = GivenBody{body.command, body.attached};
  return print_declaration_and_body(element, ctx, options, nullptr);
}

Cmd print_library_package(const Element& element, Ctx& ctx) {
  return print_package(is_standard(element) ? "standard library" : "library", "package", element, ctx);
}

Cmd print_feature_declaration(std::optional<Handles> prefix, Keyword keyword, std::optional<Cmd> prefix_tail,
                              const Feature& feature, Ctx& ctx, ElementPrintOptions& options) {
  if (std::holds_alternative<OwnValue>(options.value)) {
    if (const Relationship* value = feature.feature_value_member()) {
      options.value = SpacedValue{print_child_with_comments(*value, ctx)};
    } else {
      options.value = NoValue{};
    }
  }
  if ((!options.prefix_keywords || options.prefix_keywords->empty()) && prefix)
    options.prefix_keywords = prefix;
  if (std::holds_alternative<std::monostate>(options.keyword)) options.keyword = std::move(keyword);
  if (!options.prefix_tail && prefix_tail) options.prefix_tail = prefix_tail;
  return print_declaration_and_body(feature, ctx, options, &options);
}

std::optional<Cmd> print_owned_cross_feature(const Feature& feature, const Handles* prefix, Ctx& ctx) {
  const Relationship* membership = feature.cross_feature_member();
  if (membership == nullptr || !feature.is_end()) return std::nullopt;
  const Element* cross = membership->target_element();
  if (cross == nullptr) throw_chain_error("owned cross feature", 1, membership);
  std::optional<Cmd> command;
  if (has_format_ignore_pragma(*cross, ctx)) command = print_verbatim_source(*cross, ctx);
  if (!command) {
    ElementPrintOptions options;
    if (prefix != nullptr) options.prefix_keywords = *prefix;
    DeclarationParts parts;
    print_declaration(parts, *cross, ctx, options, nullptr);
    command = parts.empty() ? ctx.doc().empty()
                            : concat(ctx, std::span<const CommandHandle>(parts.data(), parts.size()));
  }
  const Element* chain[] = {membership, cross};
  return group(ctx, attach_chain_comments(chain, surround_with_comments(*command, *cross, ctx), ctx));
}

Cmd print_feature_with_keyword(std::string_view keyword, const Feature& feature, Ctx& ctx,
                               ElementPrintOptions options) {
  require_mode(feature, ctx, PrintMode::KerML);
  Keyword resolved;
  if (feature.flag(flags::sufficient)) {
    resolved = keyword.empty() ? Keyword(StaticKeyword{"all"})
                               : Keyword(OwnedKeyword{fmt::format("{} all", keyword)});
  } else if (!keyword.empty()) {
    resolved = StaticKeyword{keyword};
  }
  std::optional<Cmd> cross;
  if (feature.is_end()) {
    if (const Relationship* membership = feature.cross_feature_member()) {
      if (const auto* cross_feature = as_feature(membership->target_element())) {
        const Handles cross_prefix = print_feature_prefix(*cross_feature, ctx);
        cross = print_owned_cross_feature(feature, &cross_prefix, ctx);
      }
    }
  }
  const Handles prefix = print_feature_prefix(feature, ctx);
  return print_feature_declaration(prefix, std::move(resolved), cross, feature, ctx, options);
}

Cmd print_feature(const Element& element, Ctx& ctx) {
  const auto& feature = static_cast<const Feature&>(element);
  const Element* membership = feature.parent_element();
  const Element* owner = feature_owner(feature);
  if (membership != nullptr && membership->type_id() == Types::ParameterMembership &&
      is_kind_below(owner, Types::InvocationExpression)) {
    return print_argument(feature, ctx);
  }
  if (owner != nullptr && owner->type_id() == Types::OperatorExpression) {
    const Relationship* typing = first_heritage_of(feature, Types::FeatureTyping, true);
    if (typing == nullptr) {
      throw_print_error(&feature, "Invalid operator expression argument feature - missing feature typing");
    }
    return print_target_reference(*typing, ctx, typing->target_element());
  }
  if (owner != nullptr && owner->type_id() == Types::FeatureChainExpression) {
    return print_owned_feature_chain(feature, ctx);
  }
  if (owner != nullptr && owner->type_id() == Types::FeatureReferenceExpression && membership != nullptr &&
      membership->type_id() == Types::ReturnParameterMembership) {
    return ctx.doc().empty();
  }
  bool keyword = preserved_first_value(feature, ctx, "feature", ctx.format().feature_keyword);
  if (!keyword) {
    keyword = feature.prefixes().size() == 0 && !feature.flag(flags::sufficient) &&
              !feature.declared_name() && !feature.declared_short_name() && !has_explicit_heritage(feature);
  }
  // After an end's cross feature the grammar needs the word to tell where the declaration starts.
  if (feature.is_end() && feature.cross_feature_member() != nullptr) keyword = true;
  return print_feature_with_keyword(keyword ? "feature" : "", feature, ctx, own_value_options());
}

Cmd print_step(const Element& element, Ctx& ctx) {
  return print_feature_with_keyword("step", static_cast<const Feature&>(element), ctx, own_value_options());
}

Cmd print_expression(const Element& element, Ctx& ctx) {
  const Element* membership = element.parent_element();
  const Element* owner = feature_owner(element);
  if (membership != nullptr && membership->is(Types::FeatureMembership) && owner != nullptr &&
      owner->type_id() == Types::FeatureReferenceExpression) {
    return print_expression_body(element, ctx);
  }
  return print_feature_with_keyword("expr", static_cast<const Feature&>(element), ctx, own_value_options());
}

Cmd print_boolean_expression(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::KerML);
  return print_feature_with_keyword("bool", static_cast<const Feature&>(element), ctx, own_value_options());
}

Cmd print_invariant(const Element& element, Ctx& ctx) {
  std::string_view keyword = "inv false";
  if (!is_negated(element)) {
    keyword =
        preserved_first_value(element, ctx, "true", ctx.format().invariant_true_keyword) ? "inv true" : "inv";
  }
  return print_feature_with_keyword(keyword, static_cast<const Feature&>(element), ctx, own_value_options());
}

Cmd print_multiplicity(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::KerML);
  pprinter::Doc& doc = ctx.doc();
  const auto& type = static_cast<const Type&>(element);
  const std::optional<Cmd> names = print_names_after_keyword(element, ctx);
  const Cmd head = group(ctx, doc.concat({static_text(ctx, "multiplicity"), names ? *names : doc.empty()}));
  const auto clauses = print_relationship_clauses(type.heritage_container().relationships(), ctx, false);
  if (!clauses) throw_bad_optional_access("Invalid multiplicity - missing subsetting");
  const Cmd statement = group(ctx, doc.concat({head, indent(ctx, doc.concat({doc.line(), *clauses}))}));
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  return doc.concat({statement, print_body_block(element, body_members(element), ctx, body_options).command});
}

Cmd print_multiplicity_range(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::KerML);
  pprinter::Doc& doc = ctx.doc();
  const auto& range = static_cast<const MultiplicityRange&>(element);
  const std::optional<Cmd> names = print_names_after_keyword(element, ctx);
  const Relationship* bounds_membership = range.bounds_expression_member();
  const Element* bounds = bounds_membership != nullptr ? bounds_membership->target_element() : nullptr;
  std::optional<Cmd> modifiers = print_multiplicity_modifiers(range, ctx, bounds);
  if (modifiers && bounds_membership != nullptr) {
    const Element* chain[] = {bounds_membership, bounds};
    modifiers = attach_chain_comments(chain, *modifiers, ctx);
  }
  const Cmd head =
      group(ctx, doc.concat({static_text(ctx, "multiplicity"), names ? *names : indent(ctx, doc.empty()),
                             doc.space(), indent(ctx, modifiers ? *modifiers : doc.empty())}));
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  return doc.concat({head, print_body_block(element, body_members(element), ctx, body_options).command});
}

Cmd print_feature_value(const Element& element, Ctx& ctx) {
  const auto& value = static_cast<const Membership&>(element);
  pprinter::Doc& doc = ctx.doc();
  const Element* expression = value.member_element();
  if (expression != nullptr && expression->type_id() == Types::TriggerInvocationExpression) {
    return print_relationship_target(value, ctx, expression);
  }
  Cmds tokens;
  const bool initial = value.flag(flags::feature_value_initial);
  if (value.flag(flags::feature_value_default)) {
    tokens.push_back(static_text(ctx, "default"));
    if (initial) {
      tokens.push_back(static_text(ctx, ":="));
    } else if (preserved_first_value(value, ctx, "=", ctx.format().feature_value_equals)) {
      tokens.push_back(doc.character('='));
    }
  } else {
    tokens.push_back(initial ? static_text(ctx, ":=") : doc.character('='));
  }
  if (expression == nullptr) throw_print_error(&value, "Invalid feature value - missing value");
  return print_assigned_value(doc.join(std::span<const Cmd>(tokens), doc.space()), *expression, ctx,
                              std::nullopt);
}

Cmd print_payload_feature(const Element& element, Ctx& ctx) {
  const auto& payload = static_cast<const Feature&>(element);
  pprinter::Doc& doc = ctx.doc();
  Cmds commands;
  const std::optional<Cmd> names = print_declared_names(payload, ctx);
  if (names) commands.push_back(*names);
  std::size_t count = 0;
  const Element* first = nullptr;
  for (Element* relationship : payload.heritage_container().relationships()) {
    if (is_implied(*relationship)) continue;
    if (first == nullptr) first = relationship;
    ++count;
  }
  RelationshipFlags flags;
  if (!names && payload.feature_value_member() == nullptr && count == 1 &&
      (first->type_id() == Types::FeatureTyping || first->type_id() == Types::ConjugatedPortTyping)) {
    flags.omit_first_word = true;
  }
  if (count != 0 || payload.declared_multiplicity_member() != nullptr) {
    if (auto relationships = print_declaration_relationships(payload, ctx, flags)) {
      if (names) commands.push_back(indent(ctx, doc.line()));
      commands.push_back(*relationships);
    }
  }
  if (const Relationship* value = payload.feature_value_member()) {
    commands.push_back(doc.space());
    commands.push_back(print_child_with_comments(*value, ctx));
  }
  return concat(ctx, std::span<const Cmd>(commands));
}

Cmd print_element_filter_membership(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Element* owner = element.parent_element();
  const Element* owner_owner = owner != nullptr ? owner->parent_element() : nullptr;
  if (owner != nullptr && owner->type_id() == Types::Package && owner_owner != nullptr &&
      (owner_owner->type_id() == Types::NamespaceImport ||
       owner_owner->type_id() == Types::NamespaceExpose)) {
    const Cmd member = print_member(element, ctx, nullptr);
    return group(ctx, doc.concat({doc.lbracket(), indent(ctx, doc.concat({doc.softline(), member})),
                                  doc.softline(), doc.rbracket()}));
  }
  const Cmd condition =
      print_condition(static_text(ctx, "filter"), element, ctx, ctx.format().element_filter_parenthesize);
  return prefix_visibility(element, group(ctx, doc.concat({condition, doc.semicolon()})), ctx);
}

Cmd print_result_expression_membership(const Element& element, Ctx& ctx, const Element* previous) {
  return prefix_member_keyword(std::nullopt, element, print_member(element, ctx, previous), ctx);
}

Cmd print_variant_membership(const Element& element, Ctx& ctx, const Element* previous) {
  require_mode(element, ctx, PrintMode::SysML);
  const Element* owner = element.parent_element();
  const bool enumerated = owner != nullptr && owner->type_id() == Types::EnumerationDefinition;
  return prefix_member_keyword(enumerated ? std::nullopt : std::optional<std::string_view>("variant"),
                               element, print_member(element, ctx, previous), ctx);
}

Cmd print_return_parameter_membership(const Element& element, Ctx& ctx, const Element* previous) {
  return prefix_member_keyword("return", element, print_member(element, ctx, previous), ctx);
}

}  // namespace norvex::sysml::detail
