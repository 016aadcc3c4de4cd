// Connector-like declarations: connector ends with their cross multiplicities, the binary and n-ary
// forms of the ends, KerML connectors, successions, bindings, flows and flow ends.

#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

namespace {

std::optional<Cmd> print_owned_cross_multiplicity(const Feature& end, Ctx& ctx) {
  const Relationship* cross_membership = end.cross_feature_member();
  if (cross_membership == nullptr) return std::nullopt;
  const auto* cross = as_feature(cross_membership->target_element());
  if (cross == nullptr || cross->declared_multiplicity_member() == nullptr) return std::nullopt;
  const Relationship* multiplicity_membership = cross->declared_multiplicity_member();
  const Element* range = multiplicity_membership->target_element();
  if (range == nullptr || range->type_id() != Types::MultiplicityRange) {
    throw_chain_error("owned cross multiplicity", 3, multiplicity_membership);
  }
  const Relationship* bounds_membership =
      static_cast<const MultiplicityRange&>(*range).bounds_expression_member();
  if (bounds_membership == nullptr || bounds_membership->target_element() == nullptr) {
    throw_chain_error("owned cross multiplicity", 4, range);
  }
  const Element* bounds = bounds_membership->target_element();
  const Element* chain[] = {cross_membership,  cross, multiplicity_membership, range,
                            bounds_membership, bounds};
  return group(ctx, attach_chain_comments(chain, print_bracketed(*bounds, ctx), ctx));
}

struct EndReference {
  const Feature* feature;
  Cmd target;
};

EndReference print_end_target(const Element& membership, Ctx& ctx, std::string_view descriptor) {
  const auto* feature = as_feature(static_cast<const Membership&>(membership).owned_member_element());
  if (feature == nullptr)
    throw_print_error(&membership, "Invalid {} member - missing target element", descriptor);
  const Relationship* subsetting = first_heritage_of(*feature, Types::ReferenceSubsetting);
  if (subsetting == nullptr)
    throw_print_error(feature, "Invalid {} feature - missing reference subsetting", descriptor);
  return {feature, print_target_reference(*subsetting, ctx, subsetting->target_element())};
}

Cmd visit_extra(const DeclarationValue& value, bool lead, Ctx& ctx, bool& emitted) {
  pprinter::Doc& doc = ctx.doc();
  emitted = true;
  return std::visit(
      [&](const auto& v) -> Cmd {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, SpacedValue>) {
          return lead ? doc.concat({doc.space(), v.command}) : v.command;
        } else if constexpr (std::is_same_v<V, LineValue>) {
          return lead ? doc.concat({doc.line(), v.command}) : v.command;
        } else if constexpr (std::is_same_v<V, IndentedLineValue>) {
          return lead ? doc.concat({indent(ctx, doc.line()), v.command}) : v.command;
        } else if constexpr (std::is_same_v<V, BareValue>) {
          return v.command;
        } else {
          emitted = false;
          return doc.empty();
        }
      },
      value);
}

// The ends part of a connector-like declaration, appended after the declaration's other pieces.
void print_connector_ends(const ConnectorEndsFormat& format, const Element& element, bool nary, bool lead,
                          Ctx& ctx, const ValueAppend& append) {
  pprinter::Doc& doc = ctx.doc();
  bool emitted = false;
  const Cmd extra = visit_extra(format.extra, lead, ctx, emitted);
  if (emitted) {
    const CommandHandle handle = extra.handle();
    append(std::span<const CommandHandle>(&handle, 1));
    // The ends follow the extra part after a separator of their own.
    lead = true;
  }
  Cmds collected;
  if (nary) {
    const StringID& nary_ends = group_id("nary-ends");
    const Cmd line = indent(ctx, group(ctx, doc.line(), nary_ends));
    if (lead && format.connector_keyword) {
      collected.push_back(doc.space());
      collected.push_back(*format.connector_keyword);
      collected.push_back(line);
    } else if (lead) {
      collected.push_back(line);
    } else if (format.connector_keyword) {
      collected.push_back(*format.connector_keyword);
      collected.push_back(line);
    }
    const Cmd ends =
        doc.join(std::span<const CommandHandle>(format.ends), doc.concat({doc.comma(), doc.line()}));
    collected.push_back(doc.indent_if_break(
        group(ctx, doc.concat({doc.lparen(), indent(ctx, doc.concat({doc.softline(), ends})), doc.softline(),
                               doc.rparen()})),
        nary_ends));
  } else {
    if (lead) collected.push_back(indent(ctx, doc.line()));
    // After a declaration or a value (a flow's payload) the grammar needs the first keyword to tell where
    // the ends start.
    bool keyword = emitted || has_declaration(element);
    if (!keyword)
      keyword = preserved_first_value(element, ctx, format.first_keyword, format.first_keyword_option);
    const Cmd first_end = format.ends[0].resolve(doc);
    const Cmd second_end = format.ends[1].resolve(doc);
    const Cmd first = keyword ? group(ctx, doc.concat({static_text(ctx, format.first_keyword), doc.space(),
                                                       indent(ctx, first_end)}))
                              : group(ctx, indent(ctx, first_end));
    const Cmd second =
        format.hug
            ? group(ctx,
                    doc.concat({doc.space(), *format.second_keyword, doc.line(), indent(ctx, second_end)}))
            : group(ctx,
                    doc.concat({doc.line(), *format.second_keyword, doc.space(), indent(ctx, second_end)}));
    collected.push_back(indent(ctx, group(ctx, doc.concat({first, second}))));
  }
  const Cmd all = concat(ctx, std::span<const Cmd>(collected));
  const CommandHandle handle = all.handle();
  append(std::span<const CommandHandle>(&handle, 1));
}

}  // namespace

std::span<Element* const> connector_end_relationships(const Element& element) {
  if (const auto* connector = element.try_cast<Connector>()) return connector->ends().relationships();
  if (const auto* usage = element.try_cast<ConnectorAsUsage>()) {
    if (related_feature_count(*usage) == 0) return {};
    return connector_ends(*usage).relationships();
  }
  return {};
}

Cmd print_end_reference(const Element& membership, Ctx& ctx, std::string_view descriptor) {
  const EndReference end = print_end_target(membership, ctx, descriptor);
  return attach_comments(membership, surround_with_comments(end.target, *end.feature, ctx), ctx);
}

Cmd print_connector_end(const Element& membership, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const EndReference end = print_end_target(membership, ctx, "connector end");
  Cmds items;
  if (auto multiplicity = print_owned_cross_multiplicity(*end.feature, ctx)) {
    items.push_back(*multiplicity);
    items.push_back(doc.space());
  }
  Cmd tail = end.target;
  if (const auto name = end.feature->declared_name()) {
    items.push_back(print_name(ctx, name->view(), needs_quoting(*name, ctx.printer().keywords())));
    bool keyword = ctx.format().declaration_reference_subsetting.fallback == KwToken::keyword;
    if (ctx.format().declaration_reference_subsetting.preserve && end.feature->cst_node()) {
      keyword = !ctx.printer().source_has_token(*end.feature, "::>");
      if (keyword) {
        if (const Relationship* subsetting = first_heritage_of(*end.feature, Types::ReferenceSubsetting)) {
          keyword = !ctx.printer().source_has_token(*subsetting, "::>");
        }
      }
    }
    tail = doc.concat({doc.line(), static_text(ctx, keyword ? "references " : "::> "), end.target});
  }
  items.push_back(indent(ctx, group(ctx, tail)));
  const Cmd printed = concat(ctx, std::span<const Cmd>(items));
  return attach_comments(membership, surround_with_comments(printed, *end.feature, ctx), ctx);
}

Handles print_each(std::span<Element* const> relationships, Ctx& ctx,
                   const std::function<Cmd(const Element&, Ctx&)>& printer) {
  Handles handles;
  for (Element* relationship : relationships) handles.push_back(printer(*relationship, ctx).handle());
  return handles;
}

Cmd print_connector_with_ends(const Handles* prefix, Keyword keyword, std::optional<Cmd> cross,
                              const Element& element, Ctx& ctx, ConnectorEndsFormat& format) {
  ElementPrintOptions options;
  if (prefix != nullptr) options.prefix_keywords = *prefix;
  options.keyword = std::move(keyword);
  options.prefix_tail = std::move(cross);
  if (format.body) options.body = GivenBody{format.body->command, format.body->attached};
  const std::size_t count = format.ends.size();
  if (count == 0) {
    options.value = format.extra;
    return print_declaration_and_body(element, ctx, options, &options);
  }
  if (count == 1) throw_print_error(&element, "Invalid {} - must have at least 2 ends", element.type_id());
  bool nary = true;
  if (const bool* plain = std::get_if<bool>(&format.binary_choice)) {
    nary = *plain;
    // A kind without an n-ary form (successions, bindings, flows) writes exactly two ends.
    if (!nary && count != 2)
      throw_print_error(&element, "Invalid {} - must have exactly 2 ends", element.type_id());
  } else if (count == 2) {
    const auto& option = std::get<FormatPreserved<AlwaysNever>>(format.binary_choice);
    nary = option.fallback == AlwaysNever::never;
    if (option.preserve && element.cst_node()) nary = ctx.printer().source_has_token(element, "(");
  }
  options.value = ValueCallback{[&format, &element, nary](bool lead, Ctx& c, const ValueAppend& append) {
    print_connector_ends(format, element, nary, lead, c, append);
  }};
  return print_declaration_and_body(element, ctx, options, &options);
}

std::optional<Cmd> print_end_cross_part(const Feature& feature, Ctx& ctx, bool sysml_form) {
  if (!feature.is_end() || feature.cross_feature_member() == nullptr) return std::nullopt;
  const auto* cross = as_feature(feature.cross_feature_member()->target_element());
  if (cross == nullptr) return std::nullopt;
  Handles prefix;
  if (!sysml_form) {
    prefix = print_feature_prefix(*cross, ctx);
  } else if (cross->is(Types::Usage)) {
    prefix = usage_prefix_keywords(*cross, ctx, true);
    // A cross feature is composite unless it is written `ref`: leaving the word out would turn a reference
    // into a composite feature when the printout is built again.
    if (is_reference_explicitly(static_cast<const Usage&>(*cross)))
      prefix.push_back(static_text(ctx, "ref").handle());
  }
  return print_owned_cross_feature(feature, &prefix, ctx);
}

Cmd print_kerml_connector(std::string_view keyword, const Element& element, Ctx& ctx,
                          ConnectorEndsFormat& format) {
  const auto& connector = static_cast<const Feature&>(element);
  std::optional<Cmd> cross = print_end_cross_part(connector, ctx, false);
  Keyword resolved = connector.flag(flags::sufficient) ? Keyword(OwnedKeyword{fmt::format("{} all", keyword)})
                                                       : Keyword(StaticKeyword{keyword});
  const Handles prefix = print_feature_prefix(connector, ctx);
  return print_connector_with_ends(&prefix, std::move(resolved), std::move(cross), connector, ctx, format);
}

Cmd print_connector(const Element& element, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  ConnectorEndsFormat format;
  format.first_keyword = "from";
  format.first_keyword_option = o.binary_connectors_from_keyword;
  format.second_keyword = static_text(ctx, "to");
  format.binary_choice = o.binary_connectors;
  format.ends = print_each(connector_end_relationships(element), ctx, print_connector_end);
  if (const Relationship* value = static_cast<const Feature&>(element).feature_value_member()) {
    format.extra = SpacedValue{print_child_with_comments(*value, ctx)};
  }
  return print_kerml_connector("connector", element, ctx, format);
}

Cmd print_succession(const Element& element, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  ConnectorEndsFormat format;
  format.first_keyword = "first";
  format.first_keyword_option = o.binary_succession_first_keyword;
  format.second_keyword = static_text(ctx, "then");
  // The notation has no n-ary succession, whatever `binary_successions` says.
  format.binary_choice = false;
  format.ends = print_each(connector_end_relationships(element), ctx, print_connector_end);
  return print_kerml_connector("succession", element, ctx, format);
}

Cmd print_binding_connector(const Element& element, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  ConnectorEndsFormat format;
  format.first_keyword = "of";
  format.first_keyword_option = o.binary_binding_connector_of_keyword;
  format.second_keyword = ctx.doc().character('=');
  format.hug = true;
  // The notation has no n-ary binding, whatever `binary_binding_connectors` says.
  format.binary_choice = false;
  format.ends = print_each(connector_end_relationships(element), ctx, print_connector_end);
  return print_kerml_connector("binding", element, ctx, format);
}

Cmd print_flow_end_member(const Element& membership, Ctx& ctx) {
  const Element* owned = static_cast<const Membership&>(membership).owned_member_element();
  if (owned == nullptr)
    throw_print_error(&membership, "Invalid connector end member - missing target element");
  if (owned->type_id() != Types::FlowEnd) {
    throw_print_error(owned, "Invalid connector end member - bad target element type {}", owned->type_id());
  }
  return attach_comments(membership, print_child_with_comments(*owned, ctx), ctx);
}

Cmd print_flow_end(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& end = static_cast<const Feature&>(element);
  const Element* feature_member = nullptr;
  const Feature* flow_feature = nullptr;
  for (Element* child : body_members(end)) {
    if (!child->is(Types::Membership)) continue;
    if (const auto* feature = as_feature(static_cast<const Membership&>(*child).member_element())) {
      feature_member = child;
      flow_feature = feature;
      break;
    }
  }
  if (flow_feature == nullptr) throw_print_error(&end, "Invalid flow end - missing flow feature member");
  const Relationship* redefinition = first_heritage_of(*flow_feature, Types::Redefinition, true);
  if (redefinition == nullptr)
    throw_print_error(flow_feature, "Invalid flow feature member - missing redefinition");
  Cmd path = doc.empty();
  if (const Relationship* subsetting = first_heritage_of(end, Types::ReferenceSubsetting)) {
    const Cmd reference = print_target_reference(*subsetting, ctx, subsetting->target_element()).inner();
    const Cmd redefined = print_target_reference(*redefinition, ctx, redefinition->target_element());
    path = doc.fill_append(reference, std::vector<Cmd>{doc.softline(), doc.concat({doc.dot(), redefined})});
  } else {
    path = print_relationship_target(*redefinition, ctx, redefinition->target_element());
  }
  const Element* chain[] = {feature_member, flow_feature};
  return attach_chain_comments(chain, path, ctx);
}

Cmd print_flow_feature_value(const Handles* prefix, Keyword keyword, std::optional<Cmd> cross,
                             const Element& flow, const Element* payload, Ctx& ctx,
                             FormatPreserved<OptionalKw> from_option, Handles ends,
                             std::optional<PrintedBody> body) {
  pprinter::Doc& doc = ctx.doc();
  Cmds parts;
  if (const Relationship* value = static_cast<const Feature&>(flow).feature_value_member()) {
    parts.push_back(
        group(ctx, indent(ctx, doc.concat({doc.space(), print_child_with_comments(*value, ctx)}))));
  }
  if (payload != nullptr) {
    parts.push_back(
        group(ctx, indent(ctx, doc.concat({doc.line(), static_text(ctx, "of "),
                                           group(ctx, print_child_with_comments(*payload, ctx))}))));
  }
  ConnectorEndsFormat format;
  format.first_keyword = "from";
  format.first_keyword_option = from_option;
  format.second_keyword = static_text(ctx, "to");
  format.binary_choice = false;
  format.ends = std::move(ends);
  format.body = std::move(body);
  if (!parts.empty()) format.extra = BareValue{concat(ctx, std::span<const Cmd>(parts))};
  return print_connector_with_ends(prefix, std::move(keyword), std::move(cross), flow, ctx, format);
}

Cmd print_flow(const Element& element, Ctx& ctx) {
  const auto& flow = static_cast<const Flow&>(element);
  const bool succession = element.type_id() == Types::SuccessionFlow;
  const Handles ends = print_each(connector_end_relationships(flow), ctx, print_flow_end_member);
  std::optional<Cmd> cross = print_end_cross_part(flow, ctx, false);
  const Handles prefix = print_feature_prefix(flow, ctx);
  return print_flow_feature_value(
      &prefix, StaticKeyword{succession ? "succession flow" : "flow"}, std::move(cross), flow,
      flow.payload_feature_member(), ctx,
      succession ? ctx.format().succession_flow_from_keyword : ctx.format().flow_from_keyword, ends,
      std::nullopt);
}

Cmd print_succession_flow(const Element& element, Ctx& ctx) { return print_flow(element, ctx); }

}  // namespace norvex::sysml::detail
