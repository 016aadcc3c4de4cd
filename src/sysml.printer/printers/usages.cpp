// SysML usages and definitions: the generic usage and definition printers with their prefix keywords,
// the table of definition and usage steps, membership keyword forms, exposes, leading-keyword usages,
// connection, interface, allocation, binding and flow usages, and the dispatch of the SysML rows.

#include <array>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/keywords.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

Cmd print_actions_element(const Element& element, Ctx& ctx, const Element* previous);

namespace {

// Whether the source writes the (last word of the) keyword as a token of the element's node.
bool source_writes(const Element& element, Ctx& ctx, std::string_view keyword) {
  const std::string_view last = keyword.substr(keyword.rfind(' ') + 1);
  return ctx.printer().source_has_token(element, last);
}

ElementPrintOptions value_options(DeclarationValue value = OwnValue{}) {
  ElementPrintOptions options;
  options.value = std::move(value);
  return options;
}

// The element's feature value printed now, as a spaced value, or no value.
DeclarationValue printed_feature_value(const Element& element, Ctx& ctx) {
  if (const auto* feature = element.try_cast<Feature>()) {
    if (const Relationship* value = feature->feature_value_member()) {
      return SpacedValue{print_child_with_comments(*value, ctx)};
    }
  }
  return NoValue{};
}

// A membership written as its keyword and its member: the member as a reference when the membership only
// refers to it, else its verbatim source under the format-ignore pragma, else what `print_owned` makes of
// it, given the member's notes.
template <class PrintOwned>
Cmd print_keyword_membership(const Element& element, Ctx& ctx, std::string_view keyword,
                             const Element* previous, PrintOwned print_owned) {
  const auto& membership = static_cast<const Membership&>(element);
  const Element* member = membership.member_element();
  const RelationshipEnd end{member, find_cst_field(membership, ctx, "target"), "target"};
  std::optional<Cmd> printed = print_related_element(membership, end, ctx);
  if (!printed) {
    if (member == nullptr) throw_bad_optional_access();
    if (has_format_ignore_pragma(*member, ctx)) printed = print_verbatim_source(*member, ctx);
    if (!printed) printed = print_owned(*member);
    printed = attach_comments(*member, *printed, ctx, previous);
  }
  return prefix_member_keyword(keyword, membership, *printed, ctx);
}

Cmd print_subject_like(const Element& element, Ctx& ctx, std::string_view keyword, const Element* previous,
                       bool check_mode) {
  if (check_mode) require_mode(element, ctx, PrintMode::SysML);
  return print_keyword_membership(element, ctx, keyword, previous, [&](const Element& member) {
    ElementPrintOptions options = value_options();
    options.prefix_keywords = Handles{};
    return print_generic_usage(Handles{}, std::monostate{}, member, ctx, options, usage_prefix);
  });
}

Cmd print_requirement_verification_membership(const Element& element, Ctx& ctx, const Element* previous,
                                              std::string_view leading, std::string_view kind) {
  require_mode(element, ctx, PrintMode::SysML);
  return print_keyword_membership(element, ctx, leading, previous, [&](const Element& member) {
    if (!member.is(Types::Usage))
      throw_print_error(&member, "Cannot cast {} to {}", member.type_id(), Types::Usage);
    const auto& option = ctx.format().framed_concern_keyword;
    bool as_needed = option.fallback == OptionalKw::as_needed;
    if (option.preserve && member.cst_node()) as_needed = !source_writes(member, ctx, kind);
    if (as_needed && is_reference_short_form(member, Types::ReferenceSubsetting))
      return print_relationships_and_body(member, ctx);
    if (!member.is(Types::OccurrenceUsage))
      throw_print_error(&member, "Cannot cast {} to {}", member.type_id(), Types::OccurrenceUsage);
    const bool has_prefix_metadata = static_cast<const Namespace&>(member).prefixes().size() > 0;
    Keyword keyword;
    if (!as_needed || !has_prefix_metadata) keyword = StaticKeyword{kind};
    ElementPrintOptions options = value_options();
    return print_generic_usage(std::nullopt, keyword, member, ctx, options, occurrence_usage_prefix);
  });
}

Cmd print_reference_usage(const Element& element, Ctx& ctx) {
  const auto& usage = static_cast<const Usage&>(element);
  const auto& option = ctx.format().reference_usage_keyword;
  bool forced = false;
  if (is_variant(usage) && is_reference_short_form(usage, Types::ReferenceSubsetting) &&
      has_declaration(usage)) {
    bool always = option.fallback == OptionalKw::always;
    if (option.preserve && usage.cst_node()) always = ctx.printer().source_has_token(usage, "ref");
    if (!always) return print_relationships_and_body(usage, ctx);
    forced = true;
  }
  // Without a declaration `ref` keeps the member from printing as nothing; but it also makes the usage a
  // reference, so a composite one that has prefix words of its own (`abstract;`) is printed without it.
  const bool bare = !has_declaration(usage) &&
                    (is_reference_explicitly(usage) ||
                     (usage_prefix_keywords(usage, ctx, true).empty() && usage.prefixes().size() == 0));
  // A usage declared `ref` keeps the word: without it the usage would be built as a composite one.
  bool keyword = forced || is_variant(usage) || bare || is_reference_explicitly(usage);
  if (!keyword) {
    keyword = option.fallback == OptionalKw::always;
    if (option.preserve && usage.cst_node()) keyword = ctx.printer().source_has_token(usage, "ref");
  }
  ElementPrintOptions options = value_options();
  return print_generic_usage(std::nullopt, keyword ? Keyword(StaticKeyword{"ref"}) : Keyword{}, usage, ctx,
                             options, usage_prefix);
}

Cmd print_attribute_usage(const Element& element, Ctx& ctx) {
  ElementPrintOptions options = value_options();
  options.omit_ref = omit_ref_by(element, ctx, ctx.format().attribute_usage_reference_keyword);
  return print_generic_usage(std::nullopt, StaticKeyword{"attribute"}, element, ctx, options, usage_prefix);
}

Cmd print_enumeration_usage(const Element& element, Ctx& ctx) {
  ElementPrintOptions options = value_options(printed_feature_value(element, ctx));
  Keyword keyword = StaticKeyword{"enum"};
  const Element* owner = owning_element(element);
  if (owner != nullptr && owner->type_id() == Types::EnumerationDefinition) {
    const auto& option = ctx.format().enum_member_keyword;
    bool always = option.fallback == AlwaysNever::always;
    if (option.preserve && element.cst_node()) always = ctx.printer().source_has_token(element, "enum");
    if (!always) keyword = std::monostate{};
    options.omit_ref = true;
  } else {
    options.omit_ref = omit_ref_by(element, ctx, ctx.format().attribute_usage_reference_keyword);
  }
  return print_generic_usage(std::nullopt, keyword, element, ctx, options, usage_prefix);
}

Cmd print_occurrence_usage(const Element& element, Ctx& ctx) {
  bool keyword = true;
  if (is_individual(element) || portion_kind(element)) {
    keyword = preserved_first_value(element, ctx, "occurrence", ctx.format().occurrence_keyword);
  }
  ElementPrintOptions options = value_options();
  return print_generic_usage(std::nullopt, keyword ? Keyword(StaticKeyword{"occurrence"}) : Keyword{},
                             element, ctx, options, occurrence_usage_prefix);
}

Cmd print_occurrence_definition(const Element& element, Ctx& ctx) {
  std::string_view keyword = "occurrence def";
  if (is_individual(element) &&
      !preserved_first_value(element, ctx, "occurrence", ctx.format().occurrence_keyword)) {
    keyword = "def";
  }
  ElementPrintOptions options = value_options();
  return print_generic_occurrence_definition(std::nullopt, keyword, element, ctx, options);
}

Cmd print_port_usage(const Element& element, Ctx& ctx) {
  const auto& port = static_cast<const Feature&>(element);
  const Element* membership = port.parent_element();
  const Element* owner = owning_element(port);
  if (port.is_end_explicitly() && membership != nullptr && membership->is(Types::FeatureMembership) &&
      owner != nullptr &&
      (owner->type_id() == Types::InterfaceUsage || owner->type_id() == Types::InterfaceDefinition)) {
    const auto& option = ctx.format().interface_port_keyword;
    bool always = option.fallback == AlwaysNever::always;
    if (option.preserve && port.cst_node()) always = ctx.printer().source_has_token(port, "port");
    // An end written without `port` has no place for a cross feature.
    if (port.cross_feature_member() != nullptr) always = true;
    if (!always) {
      require_mode(port, ctx, PrintMode::SysML);
      ElementPrintOptions options = value_options();
      return print_feature_declaration(Handles{static_text(ctx, "end").handle()}, std::monostate{},
                                       std::nullopt, port, ctx, options);
    }
  }
  ElementPrintOptions options = value_options(printed_feature_value(port, ctx));
  const bool in_port = owner != nullptr &&
                       (owner->type_id() == Types::PortUsage || owner->type_id() == Types::PortDefinition ||
                        owner->type_id() == Types::ConjugatedPortDefinition);
  options.omit_ref = !in_port && omit_ref_by(port, ctx, ctx.format().port_usage_reference_keyword);
  return print_generic_usage(std::nullopt, StaticKeyword{"port"}, port, ctx, options,
                             occurrence_usage_prefix);
}

Cmd print_metadata_definition(const Element& element, Ctx& ctx) {
  Handles prefix;
  if (element.flag(flags::abstract)) prefix.push_back(static_text(ctx, "abstract").handle());
  ElementPrintOptions options = value_options();
  return print_generic_definition(prefix, "metadata def", element, ctx, options);
}

// The kind keyword of a connection or allocation usage: one without ends after `connect` or `allocate`
// (its ends, if any, stand in its body) is told from other usages by this word alone.
std::optional<std::string_view> connector_usage_keyword(const Element& usage, std::string_view keyword,
                                                        const FormatPreserved<OptionalKw>& option,
                                                        const ConnectorEndsFormat& format, Ctx& ctx) {
  if (format.ends.empty()) return keyword;
  return optional_usage_keyword(usage, keyword, option, ctx);
}

Cmd print_interface_usage(const Element& element, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  ConnectorEndsFormat format;
  format.first_keyword = "connect";
  format.first_keyword_option = o.interface_usage_connect_keyword;
  format.second_keyword = static_text(ctx, "to");
  format.binary_choice = o.binary_interface_usages;
  if (optional_usage_keyword(element, "connect", o.interface_usage_connect_keyword, ctx)) {
    format.connector_keyword = static_text(ctx, "connect");
  }
  format.ends = print_each(connector_end_relationships(element), ctx, print_connector_end);
  return print_connector_as_usage("interface", element, ctx, format);
}

Cmd print_connection_usage(const Element& element, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  ConnectorEndsFormat format;
  format.first_keyword = "connect";
  format.first_keyword_option = {OptionalKw::always, false};
  format.second_keyword = static_text(ctx, "to");
  format.binary_choice = o.binary_connection_usages;
  format.connector_keyword = static_text(ctx, "connect");
  format.ends = print_each(connector_end_relationships(element), ctx, print_connector_end);
  format.extra = printed_feature_value(element, ctx);
  return print_connector_as_usage(
      connector_usage_keyword(element, "connection", o.connection_usage_keyword, format, ctx), element, ctx,
      format);
}

Cmd print_allocation_usage(const Element& element, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  ConnectorEndsFormat format;
  format.first_keyword = "allocate";
  format.second_keyword = static_text(ctx, "to");
  format.binary_choice = o.binary_allocation_usages;
  format.connector_keyword = static_text(ctx, "allocate");
  format.ends = print_each(connector_end_relationships(element), ctx, print_connector_end);
  return print_connector_as_usage(
      connector_usage_keyword(element, "allocation", o.allocation_usage_keyword, format, ctx), element, ctx,
      format);
}

Cmd print_binding_connector_as_usage(const Element& element, Ctx& ctx) {
  const FormatOptions& o = ctx.format();
  ConnectorEndsFormat format;
  format.first_keyword = "bind";
  format.second_keyword = ctx.doc().character('=');
  format.hug = true;
  format.binary_choice = false;
  format.ends = print_each(connector_end_relationships(element), ctx, print_connector_end);
  return print_connector_as_usage(
      optional_usage_keyword(element, "binding", o.binding_connector_as_usage_keyword, ctx), element, ctx,
      format);
}

Cmd print_flow_usage(const Element& element, Ctx& ctx) {
  const auto& flow = static_cast<const FlowUsage&>(element);
  const bool succession = element.type_id() == Types::SuccessionFlowUsage;
  const auto& rows = flow.ends();
  bool message = false;
  if (!succession) {
    if (rows.size() > 0 && rows.relationship_types()[0] != Types::EndFeatureMembership) message = true;
    if (rows.size() == 0 && ctx.printer().source_has_token(flow, "message")) message = true;
  }
  Handles ends;
  if (message) {
    ends = print_each(rows.relationships(), ctx,
                      [](const Element& m, Ctx& c) { return print_end_reference(m, c, "connector end"); });
  } else {
    ends = print_each(connector_end_relationships(flow), ctx, print_flow_end_member);
  }
  const PrintedBody body = sequenced_body(flow, ctx);
  std::optional<Cmd> cross = print_end_cross_part(flow, ctx, true);
  const bool omit_ref = omit_ref_by(flow, ctx, ctx.format().connector_as_usage_reference_keyword);
  const Handles prefix = occurrence_usage_prefix(flow, ctx, omit_ref);
  return print_flow_feature_value(
      &prefix, StaticKeyword{succession ? "succession flow" : (message ? "message" : "flow")},
      std::move(cross), flow, flow.payload_feature_member(), ctx,
      succession ? ctx.format().succession_flow_usage_from_keyword : ctx.format().flow_usage_from_keyword,
      ends, body);
}

Cmd print_satisfy_requirement_usage(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& usage = static_cast<const SatisfyRequirementUsage&>(element);
  const bool negated = is_negated(usage);
  const bool assert_word =
      preserved_first_value(usage, ctx, "assert", ctx.format().satisfy_requirement_assert_keyword);
  std::string_view leading = assert_word
                                 ? (negated ? "assert not satisfy requirement" : "assert satisfy requirement")
                                 : (negated ? "not satisfy requirement" : "satisfy requirement");
  Cmds items;
  if (const Relationship* value = usage.feature_value_member()) {
    items.push_back(doc.space());
    items.push_back(print_child_with_comments(*value, ctx));
  }
  if (const Relationship* subject = usage.satisfaction_subject_member()) {
    const auto* parameter = as_feature(subject->target_element());
    if (parameter == nullptr) throw_chain_error("satisfaction subject", 0, subject);
    const Relationship* value = parameter->feature_value_member();
    if (value == nullptr) throw_chain_error("satisfaction subject", 1, parameter);
    std::optional<Cmd> target;
    if (has_format_ignore_pragma(*value, ctx)) target = print_verbatim_source(*value, ctx);
    if (!target) target = print_relationship_target(*value, ctx, value->target_element());
    target = surround_with_comments(*target, *value, ctx);
    const Element* chain[] = {subject, parameter, value};
    target = attach_chain_comments(chain, *target, ctx);
    items.push_back(doc.line());
    items.push_back(static_text(ctx, "by "));
    items.push_back(indent(ctx, *target));
  }
  DeclarationValue value = NoValue{};
  if (!items.empty()) value = BareValue{indent(ctx, group(ctx, concat(ctx, std::span<const Cmd>(items))))};
  return print_usage_after_leading_word(
      usage, ctx,
      {leading, "requirement", ctx.format().satisfy_requirement_keyword, false, std::move(value)});
}

Cmd print_expose(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::SysML);
  if (element.type_id() == Types::MembershipExpose)
    return print_membership_import_body("expose", element, ctx);
  return print_namespace_import_body("expose", element, ctx);
}

}  // namespace

bool omit_ref_by(const Element& usage, Ctx& ctx, const FormatPreserved<AlwaysNever>& option) {
  if (option.preserve && usage.cst_node()) {
    return !(usage.is(Types::Usage) && is_reference_explicitly(static_cast<const Usage&>(usage)));
  }
  return option.fallback == AlwaysNever::never;
}

Cmd print_usage_after_leading_word(const Element& usage, Ctx& ctx, LeadingWordUsage record) {
  ElementPrintOptions options;
  options.omit_ref = record.omit_ref;
  options.value = std::move(record.value);
  if (std::holds_alternative<OwnValue>(options.value)) options.value = printed_feature_value(usage, ctx);
  bool dropped = false;
  if (!usage.declared_name() && !usage.declared_short_name()) {
    const auto& type = static_cast<const Type&>(usage);
    const auto first = first_explicit_heritage(type);
    if (first && type.heritage_container().relationship_types()[*first] == Types::ReferenceSubsetting) {
      bool as_needed = record.option.fallback == OptionalKw::as_needed;
      if (record.option.preserve && usage.cst_node()) as_needed = !source_writes(usage, ctx, record.kind);
      dropped = as_needed;
    }
  }
  if (std::holds_alternative<NoBody>(record.body)) {
    if (!dropped)
      options.keyword = StaticKeyword{record.kind_words.empty() ? record.kind : record.kind_words};
  } else {
    std::string_view leading = record.leading;
    if (dropped) {
      leading.remove_suffix(record.kind.size());
      while (!leading.empty() && leading.back() == ' ') leading.remove_suffix(1);
    }
    options.keyword = StaticKeyword{leading};
  }
  options.body = std::move(record.body);
  options.flags.omit_first_word = dropped;
  options.flags.placement_override = MultiPlacement::first_specialization;
  return print_generic_usage(std::nullopt, options.keyword, usage, ctx, options, occurrence_usage_prefix);
}

Handles usage_prefix_keywords(const Element& usage, Ctx& ctx, bool omit_ref) {
  const auto& feature = static_cast<const Feature&>(usage);
  Handles words;
  const auto add = [&](std::string_view word) { words.push_back(static_text(ctx, word).handle()); };
  if (const auto direction = feature.explicit_direction()) add(direction_text(direction));
  if (feature.is_derived()) add("derived");
  if (is_variation(usage)) {
    add("variation");
  } else if (feature.flag(flags::abstract)) {
    add("abstract");
  }
  if (feature.is_constant_explicitly()) add("constant");
  if (feature.is_end_explicitly()) add("end");
  if (!omit_ref && usage.is(Types::Usage) && is_reference_explicitly(static_cast<const Usage&>(usage)) &&
      usage.type_id() != Types::ReferenceUsage) {
    add("ref");
  }
  return words;
}

Handles occurrence_usage_prefix_keywords(const Element& usage, Ctx& ctx, bool omit_ref) {
  Handles words = usage_prefix_keywords(usage, ctx, omit_ref);
  if (is_individual(usage)) words.push_back(static_text(ctx, "individual").handle());
  if (const auto portion = portion_kind(usage)) {
    words.push_back(static_text(ctx, *portion == PortionKind::timeslice ? "timeslice" : "snapshot").handle());
  }
  return words;
}

Handles usage_prefix(const Element& usage, Ctx& ctx, bool omit_ref) {
  if (static_cast<const Feature&>(usage).is_end_explicitly())
    return Handles{static_text(ctx, "end").handle()};
  return usage_prefix_keywords(usage, ctx, omit_ref);
}

Handles occurrence_usage_prefix(const Element& usage, Ctx& ctx, bool omit_ref) {
  if (static_cast<const Feature&>(usage).is_end_explicitly())
    return Handles{static_text(ctx, "end").handle()};
  return occurrence_usage_prefix_keywords(usage, ctx, omit_ref);
}

std::optional<std::string_view> optional_usage_keyword(const Element& usage, std::string_view keyword,
                                                       const FormatPreserved<OptionalKw>& option, Ctx& ctx) {
  if (option.preserve && usage.cst_node()) {
    if (source_writes(usage, ctx, keyword)) return keyword;
  } else if (option.fallback == OptionalKw::always) {
    return keyword;
  }
  if (has_declaration(usage)) return keyword;
  return std::nullopt;
}

Cmd print_generic_usage(std::optional<Handles> prefix, Keyword keyword, const Element& usage, Ctx& ctx,
                        ElementPrintOptions& options, PrefixBuilder builder) {
  require_mode(usage, ctx, PrintMode::SysML);
  if (!prefix && !options.prefix_keywords) prefix = builder(usage, ctx, options.omit_ref);
  if (std::holds_alternative<DefaultBody>(options.body)) {
    const PrintedBody body = sequenced_body(usage, ctx);
    options.body = GivenBody{body.command, body.attached};
  }
  if (std::holds_alternative<OwnValue>(options.value)) options.value = printed_feature_value(usage, ctx);
  const auto& feature = static_cast<const Feature&>(usage);
  return print_feature_declaration(std::move(prefix), std::move(keyword),
                                   print_end_cross_part(feature, ctx, true), feature, ctx, options);
}

Cmd print_generic_definition(std::optional<Handles> prefix, std::string_view keyword,
                             const Element& definition, Ctx& ctx, ElementPrintOptions& options) {
  require_mode(definition, ctx, PrintMode::SysML);
  if (!prefix) {
    prefix = Handles{};
    // An enumeration definition is a variation by definition; the notation has no `variation enum def`.
    if (is_variation(definition) && definition.type_id() != Types::EnumerationDefinition) {
      prefix->push_back(static_text(ctx, "variation").handle());
    } else if (definition.flag(flags::abstract)) {
      prefix->push_back(static_text(ctx, "abstract").handle());
    }
  }
  if (std::holds_alternative<DefaultBody>(options.body)) {
    const PrintedBody body = sequenced_body(definition, ctx);
    options.body = GivenBody{body.command, body.attached};
  }
  options.prefix_keywords = *prefix;
  return print_type_with_keyword(&*prefix, keyword, static_cast<const Type&>(definition), ctx, options);
}

Cmd print_generic_occurrence_definition(std::optional<Handles> prefix, std::string_view keyword,
                                        const Element& definition, Ctx& ctx, ElementPrintOptions& options) {
  require_mode(definition, ctx, PrintMode::SysML);
  if (!prefix) {
    prefix = Handles{};
    if (is_variation(definition)) {
      prefix->push_back(static_text(ctx, "variation").handle());
    } else if (definition.flag(flags::abstract)) {
      prefix->push_back(static_text(ctx, "abstract").handle());
    }
    if (is_individual(definition)) prefix->push_back(static_text(ctx, "individual").handle());
  }
  return print_generic_definition(prefix, keyword, definition, ctx, options);
}

bool is_reference_short_form(const Element& element, Types kind) {
  const auto* usage = element.try_cast<Feature>();
  if (usage == nullptr) return false;
  if (usage->prefixes().size() > 0 || usage->explicit_direction()) return false;
  if (usage->flag(flags::abstract) || is_variation(*usage)) return false;
  if (usage->is_constant_explicitly() || usage->is_derived() || usage->is_end_explicitly()) return false;
  if (usage->is(Types::Usage) && is_reference_explicitly(static_cast<const Usage&>(*usage)) &&
      usage->type_id() != Types::ReferenceUsage) {
    return false;
  }
  if (usage->feature_value_member() != nullptr) return false;
  if (usage->declared_name() || usage->declared_short_name()) return false;
  if (usage->declared_multiplicity_member() != nullptr || usage->is_ordered() || usage->is_nonunique())
    return false;
  const auto first = first_explicit_heritage(*usage);
  return first && usage->heritage_container().relationship_types()[*first] == kind;
}

Cmd print_relationships_and_body(const Element& element, Ctx& ctx) {
  const auto& usage = static_cast<const Type&>(element);
  RelationshipFlags flags;
  flags.omit_first_word = true;
  flags.without_multiplicity = true;
  flags.placement_override = MultiPlacement::first_specialization;
  const std::optional<Cmd> relationships = print_declaration_relationships(usage, ctx, flags);
  BodyOptions options;
  options.leading_space = true;
  options.with_result_expression = true;
  const PrintedBody body = print_body_block(usage, body_members(usage), ctx, options);
  if (!relationships) return body.command;
  return ctx.doc().concat({*relationships, body.command});
}

Cmd print_connector_as_usage(std::optional<std::string_view> keyword, const Element& usage, Ctx& ctx,
                             ConnectorEndsFormat& format) {
  require_mode(usage, ctx, PrintMode::SysML);
  if (!format.body) format.body = sequenced_body(usage, ctx);
  const auto& feature = static_cast<const Feature&>(usage);
  std::optional<Cmd> cross = print_end_cross_part(feature, ctx, true);
  const Handles prefix = feature.is_end_explicitly() ? Handles{static_text(ctx, "end").handle()}
                                                     : usage_prefix_keywords(usage, ctx, false);
  return print_connector_with_ends(&prefix, keyword ? Keyword(StaticKeyword{*keyword}) : Keyword{},
                                   std::move(cross), usage, ctx, format);
}

// The SysML definitions and usages whose step is only their keyword: the generic printer that prints
// them with the element's own value and default body, and for usages the prefix builder it calls. The
// words come from the metaclass keyword table that the diagram labels read too; the case and rendering
// metaclasses, which the labels name by their metaclass names, keep their notation words here.
enum class GenericPrinter : std::uint8_t { usage, definition, occurrence_definition };
struct KeywordStep {
  Types kind;
  std::string_view keyword;
  GenericPrinter printer;
  PrefixBuilder prefix;
};
constexpr KeywordStep keyword_steps[] = {
    {Types::Definition, metaclass_keyword(Types::Definition), GenericPrinter::definition, nullptr},
    {Types::ItemUsage, metaclass_keyword(Types::ItemUsage), GenericPrinter::usage, occurrence_usage_prefix},
    {Types::PartUsage, metaclass_keyword(Types::PartUsage), GenericPrinter::usage, occurrence_usage_prefix},
    {Types::ActionUsage, metaclass_keyword(Types::ActionUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::CalculationUsage, metaclass_keyword(Types::CalculationUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::ConstraintUsage, metaclass_keyword(Types::ConstraintUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::RequirementUsage, metaclass_keyword(Types::RequirementUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::ConcernUsage, metaclass_keyword(Types::ConcernUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::CaseUsage, "case", GenericPrinter::usage, occurrence_usage_prefix},
    {Types::AnalysisCaseUsage, metaclass_keyword(Types::AnalysisCaseUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::VerificationCaseUsage, metaclass_keyword(Types::VerificationCaseUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::UseCaseUsage, metaclass_keyword(Types::UseCaseUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::ViewUsage, metaclass_keyword(Types::ViewUsage), GenericPrinter::usage, occurrence_usage_prefix},
    {Types::ViewpointUsage, metaclass_keyword(Types::ViewpointUsage), GenericPrinter::usage,
     occurrence_usage_prefix},
    {Types::RenderingUsage, "rendering", GenericPrinter::usage, occurrence_usage_prefix},
    {Types::AttributeDefinition, metaclass_keyword(Types::AttributeDefinition), GenericPrinter::definition,
     nullptr},
    {Types::EnumerationDefinition, metaclass_keyword(Types::EnumerationDefinition),
     GenericPrinter::definition, nullptr},
    {Types::PortDefinition, metaclass_keyword(Types::PortDefinition), GenericPrinter::definition, nullptr},
    {Types::ItemDefinition, metaclass_keyword(Types::ItemDefinition), GenericPrinter::occurrence_definition,
     nullptr},
    {Types::PartDefinition, metaclass_keyword(Types::PartDefinition), GenericPrinter::occurrence_definition,
     nullptr},
    {Types::ActionDefinition, metaclass_keyword(Types::ActionDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::AllocationDefinition, metaclass_keyword(Types::AllocationDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::ConnectionDefinition, metaclass_keyword(Types::ConnectionDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::InterfaceDefinition, metaclass_keyword(Types::InterfaceDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::FlowDefinition, metaclass_keyword(Types::FlowDefinition), GenericPrinter::occurrence_definition,
     nullptr},
    {Types::CalculationDefinition, metaclass_keyword(Types::CalculationDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::ConstraintDefinition, metaclass_keyword(Types::ConstraintDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::RequirementDefinition, metaclass_keyword(Types::RequirementDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::ConcernDefinition, metaclass_keyword(Types::ConcernDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::CaseDefinition, "case def", GenericPrinter::occurrence_definition, nullptr},
    {Types::AnalysisCaseDefinition, metaclass_keyword(Types::AnalysisCaseDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::VerificationCaseDefinition, metaclass_keyword(Types::VerificationCaseDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::UseCaseDefinition, metaclass_keyword(Types::UseCaseDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::ViewDefinition, metaclass_keyword(Types::ViewDefinition), GenericPrinter::occurrence_definition,
     nullptr},
    {Types::ViewpointDefinition, metaclass_keyword(Types::ViewpointDefinition),
     GenericPrinter::occurrence_definition, nullptr},
    {Types::RenderingDefinition, "rendering def", GenericPrinter::occurrence_definition, nullptr},
};

// The row of a metaclass, indexed by its type id.
constexpr auto keyword_step_index = [] {
  std::array<std::int16_t, metaclass_count> index{};
  index.fill(-1);
  for (std::size_t row = 0; row < std::size(keyword_steps); ++row)
    index[static_cast<std::size_t>(keyword_steps[row].kind)] = static_cast<std::int16_t>(row);
  return index;
}();

std::optional<Cmd> print_keyword_step(const Element& element, Ctx& ctx) {
  const std::int16_t row = keyword_step_index[static_cast<std::size_t>(element.type_id())];
  if (row < 0) return std::nullopt;
  const KeywordStep& step = keyword_steps[row];
  ElementPrintOptions options = value_options();
  switch (step.printer) {
    case GenericPrinter::usage:
      return print_generic_usage(std::nullopt, StaticKeyword{step.keyword}, element, ctx, options,
                                 step.prefix);
    case GenericPrinter::definition:
      return print_generic_definition(std::nullopt, step.keyword, element, ctx, options);
    case GenericPrinter::occurrence_definition:
      return print_generic_occurrence_definition(std::nullopt, step.keyword, element, ctx, options);
  }
  return std::nullopt;
}

Cmd print_sysml_element(const Element& element, Ctx& ctx, const Element* previous) {
  if (std::optional<Cmd> printed = print_keyword_step(element, ctx)) return *printed;
  const FormatOptions& o = ctx.format();
  switch (element.type_id()) {
    case Types::Usage: {
      ElementPrintOptions options = value_options();
      return print_generic_usage(std::nullopt, std::monostate{}, element, ctx, options, usage_prefix);
    }
    case Types::ReferenceUsage:
      return print_reference_usage(element, ctx);
    case Types::AttributeUsage:
      return print_attribute_usage(element, ctx);
    case Types::EnumerationUsage:
      return print_enumeration_usage(element, ctx);
    case Types::OccurrenceUsage:
      return print_occurrence_usage(element, ctx);
    case Types::PortUsage:
      return print_port_usage(element, ctx);
    case Types::MetadataDefinition:
      return print_metadata_definition(element, ctx);
    case Types::OccurrenceDefinition:
      return print_occurrence_definition(element, ctx);
    case Types::InterfaceUsage:
      return print_interface_usage(element, ctx);
    case Types::ConnectionUsage:
      return print_connection_usage(element, ctx);
    case Types::AllocationUsage:
      return print_allocation_usage(element, ctx);
    case Types::BindingConnectorAsUsage:
      return print_binding_connector_as_usage(element, ctx);
    case Types::FlowUsage:
    case Types::SuccessionFlowUsage:
      return print_flow_usage(element, ctx);
    case Types::RequirementVerificationMembership:
      return print_requirement_verification_membership(element, ctx, previous, "verify", "requirement");
    case Types::FramedConcernMembership:
      return print_requirement_verification_membership(element, ctx, previous, "frame", "concern");
    case Types::ViewRenderingMembership:
      return print_requirement_verification_membership(element, ctx, previous, "render", "rendering");
    case Types::RequirementConstraintMembership:
      return print_requirement_verification_membership(
          element, ctx, previous,
          requirement_constraint_kind(static_cast<const RequirementConstraintMembership&>(element)) ==
                  RequirementConstraintKind::requirement
              ? "require"
              : "assume",
          "constraint");
    case Types::SubjectMembership:
      return print_subject_like(element, ctx, "subject", previous, true);
    case Types::ActorMembership:
      return print_subject_like(element, ctx, "actor", previous, true);
    case Types::StakeholderMembership:
      return print_subject_like(element, ctx, "stakeholder", previous, true);
    case Types::ObjectiveMembership:
      require_mode(element, ctx, PrintMode::SysML);
      return print_subject_like(element, ctx, "objective", previous, false);
    case Types::MembershipExpose:
    case Types::NamespaceExpose:
      return print_expose(element, ctx);
    case Types::EventOccurrenceUsage:
      return print_usage_after_leading_word(
          element, ctx,
          {"event occurrence", "occurrence", o.event_occurrence_keyword,
           omit_ref_by(element, ctx, o.event_occurrence_reference_keyword)});
    case Types::PerformActionUsage:
      return print_usage_after_leading_word(element, ctx,
                                            {"perform action", "action", o.perform_action_usage_keyword,
                                             omit_ref_by(element, ctx, o.perform_action_reference_keyword)});
    case Types::IncludeUseCaseUsage:
      return print_usage_after_leading_word(
          element, ctx,
          {"include use case", "use case", o.include_use_case_usage_keyword,
           omit_ref_by(element, ctx, o.include_use_case_reference_keyword)});
    case Types::AssertConstraintUsage:
      return print_usage_after_leading_word(
          element, ctx,
          {is_negated(element) ? "assert not constraint" : "assert constraint", "constraint",
           o.assert_constraint_usage_keyword, false, NoValue{}});
    case Types::SatisfyRequirementUsage:
      return print_satisfy_requirement_usage(element, ctx);
    default:
      return print_actions_element(element, ctx, previous);
  }
}

}  // namespace norvex::sysml::detail
