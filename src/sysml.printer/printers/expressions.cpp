// Expressions: literals and null, operator expressions with their precedence and parentheses, sequence
// expressions, invocations (the call and the arrow forms), constructors, feature references, metadata
// access, arguments, expression bodies, conditions and assigned values.

#include <charconv>
#include <cmath>
#include <limits>

#include "basic_parser/comments.hpp"
#include "sysml.model/types/literal_values.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/operator_expression.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

namespace {

constexpr auto metadata_access = static_cast<Operator>(39);

constexpr std::string_view operator_texts[] = {"if", "??", "implies", "or",   "|",        "xor",    "and",
                                               "&",  "==", "===",     "!=",   "!==",      "istype", "hastype",
                                               "@",  "@@", "as",      "meta", "<",        "<=",     ">",
                                               ">=", "..", "+",       "-",    "*",        "/",      "%",
                                               "**", "^",  "~",       "not",  "all",      "[",      ",",
                                               "#",  ".",  "collect", ".?",   ".metadata"};

std::string_view operator_text(Operator op) {
  const auto index = static_cast<std::size_t>(op);
  return index < std::size(operator_texts) ? operator_texts[index] : std::string_view("unknown");
}

std::vector<Element*> argument_memberships(const Element& expression) {
  std::vector<Element*> result;
  if (const auto* ns = expression.try_cast<Namespace>()) {
    for (Element* child : ns->children().relationships()) {
      if (child->is(Types::Membership)) result.push_back(child);
    }
  }
  return result;
}

// The children of exactly the kind ParameterMembership, with their positions among the children.
std::vector<std::pair<std::size_t, Element*>> parameter_children(const Element& expression, bool family) {
  std::vector<std::pair<std::size_t, Element*>> result;
  if (const auto* ns = expression.try_cast<Namespace>()) {
    const auto children = ns->children().relationships();
    for (std::size_t i = 0; i < children.size(); ++i) {
      const bool admitted = family ? children[i]->is(Types::ParameterMembership)
                                   : children[i]->type_id() == Types::ParameterMembership;
      if (admitted) result.emplace_back(i, children[i]);
    }
  }
  return result;
}

int operator_precedence(Operator op, bool unary) {
  switch (op) {
    case Operator::If:
      return 1;
    case Operator::NullCoalescing:
      return 2;
    case Operator::Implies:
      return 3;
    case Operator::LogicalOr:
    case Operator::Or:
      return 4;
    case Operator::Xor:
      return 5;
    case Operator::LogicalAnd:
    case Operator::And:
      return 6;
    case Operator::Equals:
    case Operator::Same:
    case Operator::NotEquals:
    case Operator::NotSame:
      return 7;
    case Operator::IsType:
    case Operator::HasType:
    case Operator::At:
    case Operator::AtAt:
    case Operator::As:
    case Operator::Meta:
      return 8;
    case Operator::Less:
    case Operator::LessEqual:
    case Operator::Greater:
    case Operator::GreaterEqual:
      return 9;
    case Operator::Range:
      return 10;
    case Operator::Plus:
    case Operator::Minus:
      return unary ? 14 : 11;
    case Operator::Multiply:
    case Operator::Divide:
    case Operator::Modulo:
      return 12;
    case Operator::ExponentStar:
    case Operator::ExponentCaret:
      return 13;
    case Operator::Conjugation:
    case Operator::Not:
      return 14;
    case Operator::All:
      return 15;
    case Operator::Comma:
      return 0;
    default:
      return 16;
  }
}

bool needs_parens(int p, int q) {
  if (q <= p) return true;
  if (q == 6) return p == 3 || p == 4 || p == 5;
  if (q == 4 || p == 5) return p == 3;
  if (q == 14 || q == 15) return p >= 10 && p <= 13;
  if (p == 10) return q >= 11 && q <= 13;
  return false;
}

// The value expression held by a parameter feature through its feature value.
const Element* feature_value_expression(const Element& feature) {
  const auto* f = feature.try_cast<Feature>();
  if (f == nullptr || f->feature_value_member() == nullptr) return nullptr;
  return f->feature_value_member()->target_element();
}

Cmd print_binary_operator_expression(const Element& expression, Ctx& ctx);
Cmd print_conditional_expression(const Element& expression, Ctx& ctx, bool nested);
Cmd print_unary_operator_expression(const Element& expression, Ctx& ctx);
Cmd print_feature_reference_target(const Element& membership, Ctx& ctx);

Cmd print_instantiated_type(std::string_view kind, const Element& expression, Ctx& ctx,
                            const Cmd& arguments) {
  pprinter::Doc& doc = ctx.doc();
  const Element* member = nullptr;
  for (Element* child : body_members(expression)) {
    const Types t = child->type_id();
    if (t == Types::Membership || t == Types::OwningMembership || t == Types::ElementFilterMembership ||
        t == Types::FeatureValue || t == Types::VariantMembership) {
      member = child;
      break;
    }
  }
  if (member == nullptr)
    throw_print_error(&expression, "Invalid {} expression - missing instantiated type member", kind);
  Cmds items;
  if (expression.type_id() == Types::ConstructorExpression) {
    items.push_back(static_text(ctx, "new"));
    items.push_back(doc.space());
  }
  if (member->type_id() == Types::OwningMembership) {
    const auto* feature = as_feature(static_cast<const Membership&>(*member).owned_member_element());
    if (feature == nullptr) throw_chain_error("instantiated type chaining", 1, member);
    std::optional<Cmd> chain;
    if (has_format_ignore_pragma(*feature, ctx)) chain = print_verbatim_source(*feature, ctx);
    if (!chain) chain = print_owned_feature_chain(*feature, ctx);
    items.push_back(attach_comments(*member, *chain, ctx));
  } else {
    items.push_back(
        print_target_reference(*member, ctx, static_cast<const Relationship&>(*member).target_element()));
  }
  items.push_back(arguments);
  return concat(ctx, std::span<const Cmd>(items));
}

Cmd join_arguments(Ctx& ctx, std::span<const std::pair<std::size_t, Element*>> arguments) {
  pprinter::Doc& doc = ctx.doc();
  Cmds items;
  for (const auto& [index, membership] : arguments) items.push_back(print_argument_member(*membership, ctx));
  return doc.join(std::span<const Cmd>(items), doc.concat({doc.comma(), doc.line()}));
}

}  // namespace

std::optional<Operator> expression_operator(const Element& element) {
  switch (element.type_id()) {
    case Types::OperatorExpression:
      return static_cast<const OperatorExpression&>(element).operator_kind();
    case Types::SelectExpression:
      return Operator::Select;
    case Types::CollectExpression:
      return Operator::Collect;
    case Types::FeatureChainExpression:
      return Operator::Dot;
    case Types::IndexExpression:
      return Operator::Index;
    case Types::MetadataAccessExpression: {
      const Element* owner = owning_element(element);
      const Element* operand_owner = owner != nullptr ? owning_element(*owner) : nullptr;
      if (operand_owner != nullptr && operand_owner->type_id() == Types::OperatorExpression) {
        const Operator op = static_cast<const OperatorExpression&>(*operand_owner).operator_kind();
        if (op == Operator::AtAt || op == Operator::Meta) return std::nullopt;
      }
      return metadata_access;
    }
    case Types::FeatureReferenceExpression: {
      const Feature* referent = sysml::referent(static_cast<const Expression&>(element));
      if (referent != nullptr && owning_element(*referent) == &element) return expression_operator(*referent);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

int precedence(const Element& element) {
  const std::optional<Operator> op = expression_operator(element);
  if (!op) return 17;
  if (*op == Operator::Plus || *op == Operator::Minus) {
    return operator_precedence(*op, parameter_children(element, true).size() < 2);
  }
  return operator_precedence(*op, false);
}

Cmd parenthesize(Ctx& ctx, const Cmd& command, bool wrap) {
  if (!wrap) return command;
  pprinter::Doc& doc = ctx.doc();
  return doc.concat({doc.lparen(), indent(ctx, command), doc.rparen()});
}

const Element* operand_element(const Element& membership) {
  if (membership.is(Types::ParameterMembership)) {
    if (const Element* parameter = static_cast<const Membership&>(membership).owned_member_element()) {
      if (const Element* value = feature_value_expression(*parameter)) {
        if (value->is(Types::Expression)) return value;
      }
      return parameter;
    }
  }
  if (const auto* m = membership.try_cast<Membership>()) {
    if (m->member_element() != nullptr) return m->member_element();
  }
  return &membership;
}

Cmd print_operator_operand(const Element& membership, Ctx& ctx, bool nested_binary) {
  const auto& m = static_cast<const Membership&>(membership);
  if (m.type_id() == Types::Membership) return print_target_reference(m, ctx, m.member_element());
  if (m.type_id() == Types::OwningMembership) {
    const auto* feature = as_feature(m.owned_member_element());
    if (feature == nullptr) {
      throw_print_error(&m, "Invalid owning membership of operator expression - expected an owned feature");
    }
    if (feature->type_id() == Types::Feature && feature->type_relationships_container().size() == 0) {
      return ctx.doc().empty();
    }
    return attach_comments(m, print_owned_feature_chain(*feature, ctx), ctx);
  }
  const auto* feature = as_feature(m.member_element());
  if (feature == nullptr) throw_chain_error("operator expression member", 0, &m);
  const bool parameter =
      m.type_id() == Types::ParameterMembership || m.type_id() == Types::ReturnParameterMembership;
  if (parameter && feature->feature_value_member() == nullptr) {
    const Relationship* typing = typing_relationship(*feature);
    if (typing == nullptr) throw_chain_error("operator expression member", 1, feature);
    std::optional<Cmd> type;
    if (has_format_ignore_pragma(*typing, ctx)) type = print_verbatim_source(*typing, ctx);
    if (!type) type = print_target_reference(*typing, ctx, typing->target_element());
    const Element* chain[] = {&m, feature, typing};
    return attach_chain_comments(chain, *type, ctx);
  }
  if (feature->type_id() == Types::Feature && feature->feature_value_member() == nullptr) {
    if (feature->type_relationships_container().size() == 0) return ctx.doc().empty();
    const Element* chain[] = {&m, feature};
    return attach_chain_comments(chain, print_owned_feature_chain(*feature, ctx), ctx);
  }
  const Relationship* value = feature->feature_value_member();
  if (value == nullptr) throw_chain_error("operator expression member", 1, feature);
  const Element* expression = value->target_element();
  if (expression == nullptr) throw_chain_error("operator expression member", 2, value);
  std::optional<Cmd> printed;
  if (has_format_ignore_pragma(*expression, ctx)) printed = print_verbatim_source(*expression, ctx);
  if (printed) {
    printed = attach_comments(*expression, *printed, ctx);
  } else if (nested_binary) {
    if (!expression->is(Types::OperatorExpression)) {
      throw_print_error(expression, "Cannot cast {} to {}", expression->type_id(), Types::OperatorExpression);
    }
    printed = attach_comments(*expression, print_binary_operator_expression(*expression, ctx), ctx);
  } else if (expression->type_id() == Types::Expression) {
    printed = attach_comments(*expression, print_expression_body(*expression, ctx), ctx);
  } else {
    printed = print_child_with_comments(*expression, ctx);
  }
  const Element* chain[] = {&m, feature, value, expression};
  return attach_chain_comments(chain, *printed, ctx);
}

Cmd print_argument(const Feature& feature, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Relationship* value = feature.feature_value_member();
  if (value == nullptr) throw_print_error(&feature, "Invalid argument - missing feature value");
  const Element* expression = value->target_element();
  if (expression == nullptr) throw_chain_error("argument value", 2, value);
  const Cmd printed = attach_comments(*value, print_child_with_comments(*expression, ctx), ctx);
  const Relationship* redefinition = first_heritage_of(feature, Types::Redefinition, true);
  if (redefinition == nullptr) return printed;
  const StringID& arg_list = group_id("arg-list");
  const Cmd gap = doc.if_break(doc.space(), doc.empty(), arg_list);
  const std::optional<Operator> op = expression_operator(*expression);
  const Cmd part = op == Operator::Comma
                       ? doc.concat({gap, printed})
                       : doc.indent_if_break(doc.concat({gap, printed}), group_id("assignment"));
  return group(ctx,
               doc.concat({print_target_reference(*redefinition, ctx, redefinition->target_element()), gap,
                           doc.character('='), part}),
               group_id("assignment"));
}

Cmd print_argument_member(const Element& membership, Ctx& ctx) {
  return print_with_comments_using(membership, ctx, [](const Element& m, Ctx& c) {
    const Element* target = static_cast<const Relationship&>(m).target_element();
    const RelationshipEnd end{target, find_cst_field(m, c, "target"), "target"};
    if (auto printed = print_related_element(m, end, c)) return *printed;
    if (target == nullptr) throw_bad_optional_access();
    return print_with_comments_using(*target, c, [](const Element& parameter, Ctx& cc) {
      if (const auto* feature = parameter.try_cast<Feature>()) return print_argument(*feature, cc);
      return print_element(parameter, cc, nullptr);
    });
  });
}

Cmd print_argument_list(const Element& expression, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto arguments = parameter_children(expression, false);
  const Cmd joined = join_arguments(ctx, arguments);
  return group(ctx,
               doc.concat({doc.lparen(), indent(ctx, doc.concat({doc.softline(), joined})), doc.softline(),
                           doc.rparen()}),
               group_id("arg-list"));
}

Cmd print_expression_body(const Element& expression, Ctx& ctx) {
  const auto& type = static_cast<const Type&>(expression);
  if (has_explicit_heritage(type)) {
    const Relationship* typing = typing_relationship(type);
    if (typing == nullptr) throw_bad_optional_access("Invalid expression body - missing feature typing");
    return print_target_reference(*typing, ctx, typing->target_element());
  }
  BodyOptions options;
  options.force_braces = true;
  options.with_result_expression = true;
  options.no_auto_break = true;
  return group(ctx, print_body_block(expression, body_members(expression), ctx, options).command);
}

Cmd print_keyword_and_value(std::optional<Cmd> keyword, const Element& value, Ctx& ctx, const Cmd& printed,
                            std::optional<StringID> id) {
  return print_assigned_value(keyword, value, ctx, std::move(id), printed);
}

Cmd print_assigned_value(std::optional<Cmd> op, const Element& value, Ctx& ctx, std::optional<StringID> id,
                         std::optional<Cmd> printed) {
  pprinter::Doc& doc = ctx.doc();
  const Cmd command = printed ? *printed : print_child_with_comments(value, ctx);
  if (!op) return command;
  const std::optional<Operator> effective = expression_operator(value);
  const bool chained = value.type_id() == Types::InvocationExpression ||
                       (effective && (*effective == Operator::Comma ||
                                      (operator_precedence(*effective, false) == 16 &&
                                       *effective != Operator::Dot && *effective != metadata_access)));
  if (chained) {
    const StringID& assignment = group_id("assignment-expr");
    return group(ctx,
                 doc.concat({*op, group(ctx, indent(ctx, doc.line()), assignment), doc.line_suffix_boundary(),
                             doc.indent_if_break(group(ctx, command), assignment)}),
                 std::move(id));
  }
  return group(ctx, doc.concat({*op, indent(ctx, doc.concat({doc.line(), group(ctx, command)}))}),
               std::move(id));
}

Cmd print_condition(const Cmd& keyword, const Element& condition, Ctx& ctx,
                    OptionalToken parenthesize_option) {
  pprinter::Doc& doc = ctx.doc();
  const Element* feature = nullptr;
  std::optional<Cmd> expression;
  if (condition.is(Types::OwningMembership)) {
    const auto& membership = static_cast<const Membership&>(condition);
    feature = membership.owned_member_element();
    if (feature == nullptr) {
      throw_bad_optional_access("Invalid condition - owning membership missing feature target");
    }
    if (!feature->is(Types::Feature)) throw_bad_optional_access("Invalid condition target - not a feature");
    expression = print_relationship_target(membership, ctx, feature);
  } else {
    feature = &condition;
    expression = print_child_with_comments(condition, ctx);
  }
  OptionalToken mode = parenthesize_option;
  if (expression_operator(*feature) == Operator::Comma) mode = OptionalToken::never;
  const StringID& condition_id = group_id("condition");
  if (mode != OptionalToken::always && mode != OptionalToken::on_break) {
    return print_keyword_and_value(keyword, *feature, ctx, *expression, condition_id);
  }
  const Cmd open = mode == OptionalToken::always ? doc.lparen() : doc.if_break(doc.lparen(), doc.empty());
  const Cmd close = mode == OptionalToken::always ? doc.rparen() : doc.if_break(doc.rparen(), doc.empty());
  const Cmd parenthesized = group(
      ctx, doc.concat({open, indent(ctx, doc.concat({doc.softline(), *expression})), doc.softline(), close}),
      condition_id);
  const StringID& outer = group_id("condition-outer");
  return doc.concat(
      {keyword, group(ctx, indent(ctx, doc.line()), outer), doc.indent_if_break(parenthesized, outer)});
}

// ---------------------------------------------------------------------------------------------------
// Literals

Cmd print_literal_string(const Element& element, Ctx& ctx) {
  const std::string_view value = static_cast<const LiteralString&>(element).value();
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    if (const auto node = element.cst_node()) {
      const std::string_view source = ctx.node_text(*node);
      std::string_view inner = source;
      if (inner.size() >= 2 && inner.front() == '"') inner = inner.substr(1, inner.size() - 2);
      fmt::memory_buffer unescaped;
      unescape(unescaped, inner);
      if (std::string_view(unescaped.data(), unescaped.size()) == value) return ctx.doc().join_lines(source);
    }
  }
  fmt::memory_buffer buffer;
  buffer.push_back('"');
  write_escaped(buffer, value, EscapeMode::StringLiteral);
  buffer.push_back('"');
  return ctx.doc().text(std::string_view(buffer.data(), buffer.size()));
}

Cmd print_literal_rational(const Element& element, Ctx& ctx) {
  const double value = static_cast<const LiteralRational&>(element).value();
  if (const auto node = element.cst_node()) {
    const std::string_view source = ctx.node_text(*node);
    double parsed = 0;
    const auto [end, error] = std::from_chars(source.data(), source.data() + source.size(), parsed);
    (void)end;
    // The source still denotes the value when the two agree to the precision of a double, relative to
    // their size, so that small values are compared as finely as large ones.
    if (error == std::errc{} &&
        std::fabs(parsed - value) <=
            std::numeric_limits<double>::epsilon() * std::max(std::fabs(parsed), std::fabs(value))) {
      return ctx.doc().text(source);
    }
  }
  switch (ctx.format().literal_real) {
    case FloatFormat::exp:
      return ctx.doc().text(fmt::format("{:e}", value));
    case FloatFormat::prec:
      return ctx.doc().text(fmt::format("{:g}", value));
    default:
      return ctx.doc().text(fmt::format("{}", value));
  }
}

Cmd print_literal_integer(const Element& element, Ctx& ctx) {
  return ctx.doc().text(fmt::format("{:d}", static_cast<const LiteralInteger&>(element).value()));
}

Cmd print_null_expression(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& option = ctx.format().null_expression;
  bool brackets = option.fallback == NullFormat::brackets;
  if (option.preserve && element.cst_node()) brackets = !ctx.printer().source_has_token(element, "null");
  Cmds comments;
  const AstComment* last = nullptr;
  for (const AstComment& comment : notes_of(element)) {
    if (comment.position != CommentPosition::inner) continue;
    if (!ctx.printer().mark_comment_printed(comment)) continue;
    comments.push_back(print_note(ctx, comment));
    last = &comment;
  }
  if (comments.empty()) return brackets ? static_text(ctx, "()") : doc.null_text();
  // A line note ends its line; a block note lets text follow on its line.
  const bool same_line = last->multiline != 0;
  Cmd part = doc.concat({doc.space(), doc.join(std::span<const Cmd>(comments), doc.hardline())});
  if (!same_line) part = doc.concat({part, doc.hardline()});
  if (brackets)
    return group(ctx, doc.concat({doc.lparen(), part, same_line ? doc.space() : doc.empty(), doc.rparen()}));
  return group(ctx, doc.concat({doc.null_text(), part}));
}

// ---------------------------------------------------------------------------------------------------
// Invocations and references

Cmd print_feature_reference_expression(const Element& element, Ctx& ctx) {
  const Membership* membership = referent_membership(static_cast<const Expression&>(element));
  if (membership == nullptr)
    throw_bad_optional_access("Invalid feature reference expression - missing expression");
  return print_feature_reference_target(*membership, ctx);
}

namespace {

Cmd print_feature_reference_target(const Element& membership, Ctx& ctx) {
  if (has_format_ignore_pragma(membership, ctx)) {
    if (auto verbatim = print_verbatim_source(membership, ctx))
      return attach_comments(membership, *verbatim, ctx);
  }
  const Element* target = static_cast<const Relationship&>(membership).target_element();
  const RelationshipEnd end{target, find_cst_field(membership, ctx, "target"), "target"};
  std::optional<Cmd> printed = print_related_element(membership, end, ctx);
  if (!printed) {
    if (target == nullptr) throw_bad_optional_access();
    if (has_format_ignore_pragma(*target, ctx)) printed = print_verbatim_source(*target, ctx);
    if (!printed) {
      if (!target->is(Types::Feature)) {
        throw_print_error(target, "Cannot cast {} to {}", target->type_id(), Types::Feature);
      }
      if (target->type_id() == Types::Feature) {
        const auto& feature = static_cast<const Feature&>(*target);
        printed = feature.type_relationships_container().size() > 0 ? print_owned_feature_chain(feature, ctx)
                                                                    : ctx.doc().empty();
      } else {
        printed = print_element(*target, ctx, nullptr);
      }
    }
    printed = surround_with_comments(*printed, *target, ctx);
  }
  return attach_comments(membership, *printed, ctx);
}

}  // namespace

Cmd print_invocation_expression(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto exact = parameter_children(element, false);
  if (element.cst_node() && ctx.printer().source_has_token(element, "->") && !exact.empty()) {
    const auto family = parameter_children(element, true);
    const auto& [first_index, first] = family.front();
    const Element* first_value = operand_element(*first);
    const std::optional<Operator> first_op = expression_operator(*first_value);
    Cmd a1 = print_operator_operand(*first, ctx, false);
    a1 = parenthesize(ctx, a1, precedence(*first_value) <= 15 && first_op != Operator::Comma);
    const Element* type_member = nullptr;
    for (Element* child : body_members(element)) {
      const Types t = child->type_id();
      if (t == Types::Membership || t == Types::OwningMembership || t == Types::ElementFilterMembership ||
          t == Types::FeatureValue || t == Types::VariantMembership) {
        type_member = child;
        break;
      }
    }
    if (type_member == nullptr) throw_bad_optional_access();
    const Cmd arrow = indent(
        ctx, doc.concat({static_text(ctx, "->"),
                         break_before_leading_notes(
                             ctx, print_target_reference(
                                      *type_member, ctx,
                                      static_cast<const Relationship&>(*type_member).target_element()))}));
    const std::pair<std::size_t, Element*>* second = family.size() > 1 ? &family[1] : nullptr;
    if (exact.size() == 2 && second != nullptr) {
      const Element* value = operand_element(*second->second);
      if (value->type_id() == Types::FeatureReferenceExpression) {
        const Membership* referent = referent_membership(static_cast<const Expression&>(*value));
        if (referent != nullptr && referent->type_id() == Types::FeatureMembership &&
            referent->member_element() != nullptr &&
            referent->member_element()->type_id() == Types::Expression) {
          const Cmd a2 = print_operator_operand(*second->second, ctx, false);
          if (!has_explicit_heritage(static_cast<const Type&>(*referent->member_element()))) {
            return group(ctx, doc.concat({a1, arrow, doc.space(), a2}));
          }
          return doc.fill(
              std::vector<Cmd>{a1, doc.softline(), arrow, indent(ctx, doc.line()), indent(ctx, a2)});
        }
      }
    }
    const std::size_t from = second != nullptr ? second->first : first_index + 1;
    std::vector<std::pair<std::size_t, Element*>> rest;
    for (const auto& entry : exact) {
      if (entry.first >= from) rest.push_back(entry);
    }
    const Cmd arguments = join_arguments(ctx, rest);
    return group(ctx,
                 doc.concat(std::vector<Cmd>{a1, arrow, doc.lparen(),
                                             indent(ctx, doc.concat({doc.softline(), arguments})),
                                             doc.softline(), doc.rparen()}),
                 group_id("arg-list"));
  }
  return print_instantiated_type("invocation", element, ctx, print_argument_list(element, ctx));
}

Cmd print_constructor_expression(const Element& element, Ctx& ctx) {
  const Element* result = nullptr;
  for (Element* child : body_members(element)) {
    if (child->type_id() == Types::ReturnParameterMembership) {
      result = child;
      break;
    }
  }
  if (result == nullptr) throw_chain_error("constructor result", 0, &element);
  const auto* feature = as_feature(static_cast<const Membership&>(*result).member_element());
  if (feature == nullptr) throw_chain_error("constructor result", 1, result);
  std::optional<Cmd> arguments;
  if (has_format_ignore_pragma(*feature, ctx)) arguments = print_verbatim_source(*feature, ctx);
  if (!arguments) arguments = print_argument_list(*feature, ctx);
  arguments = surround_with_comments(*arguments, *feature, ctx);
  const Element* chain[] = {&element, result, feature};
  // The expression's own notes are placed by whoever prints it; only the result membership's here.
  arguments = attach_chain_comments(std::span<const Element* const>(chain).subspan(1), *arguments, ctx);
  return print_instantiated_type("invocation", element, ctx, *arguments);
}

Cmd print_metadata_access_expression(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Relationship* member =
      static_cast<const MetadataAccessExpression&>(element).referenced_element_member();
  if (member == nullptr) {
    throw_print_error(&element, "Invalid metadata access expression - missing referenced element member");
  }
  const Cmd reference = print_target_reference(*member, ctx, member->target_element());
  if (!expression_operator(element)) return reference;
  return group(
      ctx, doc.concat({reference,
                       indent(ctx, doc.concat({doc.softline(), doc.dot(), static_text(ctx, "metadata")}))}));
}

// ---------------------------------------------------------------------------------------------------
// Operator expressions

Cmd print_operator_expression(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Operator op = *expression_operator(element);
  switch (op) {
    case Operator::If:
      return print_conditional_expression(element, ctx, false);
    case Operator::Plus:
    case Operator::Minus:
      if (parameter_children(element, false).size() == 1 && !body_members(element).empty()) {
        return print_unary_operator_expression(element, ctx);
      }
      break;
    case Operator::Conjugation:
    case Operator::Not:
    case Operator::All:
      return print_unary_operator_expression(element, ctx);
    case Operator::Comma: {
      const auto arguments = parameter_children(element, false);
      Cmds items;
      for (const auto& [index, membership] : arguments) {
        const Cmd item = print_argument_member(*membership, ctx);
        // An item that starts with notes starts its own line, else the notes would follow the comma.
        if (!items.empty())
          items.push_back(
              doc.concat({doc.comma(), starts_with_leading_notes(item) ? doc.hardline() : doc.line()}));
        items.push_back(item);
      }
      Cmd fill = doc.fill(std::span<const Cmd>(items));
      const StringID& sequence = group_id("sequence-expr");
      switch (ctx.format().sequence_expression_trailing_comma) {
        case OptionalToken::always:
          fill = doc.fill_append(fill, std::vector<Cmd>{doc.empty(), doc.comma()});
          break;
        case OptionalToken::on_break:
          fill = doc.fill_append(
              fill, std::vector<Cmd>{doc.empty(), doc.if_break(doc.comma(), doc.empty(), sequence)});
          break;
        default:
          break;
      }
      return group(ctx,
                   doc.concat({doc.lparen(), indent(ctx, doc.concat({doc.softline(), fill})), doc.softline(),
                               doc.rparen()}),
                   sequence);
    }
    default:
      break;
  }
  return group(ctx, print_binary_operator_expression(element, ctx));
}

namespace {

Cmd print_unary_operator_expression(const Element& expression, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto arguments = argument_memberships(expression);
  if (arguments.empty()) throw_bad_optional_access("Invalid operator expression - missing operand");
  const Operator op = *expression_operator(expression);
  const Element* value = operand_element(*arguments.front());
  const Cmd operand =
      parenthesize(ctx, print_operator_operand(*arguments.front(), ctx, false),
                   precedence(*value) <= 13 && expression_operator(*value) != Operator::Comma);
  const bool word = op == Operator::Not || op == Operator::All;
  return doc.concat({static_text(ctx, operator_text(op)), word ? doc.space() : doc.empty(), operand});
}

Cmd print_binary_operator_expression(const Element& expression, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Operator op = *expression_operator(expression);
  const auto arguments = argument_memberships(expression);
  if (arguments.empty()) throw_print_error(&expression, "Invalid operator expression - no arguments");
  const int p = precedence(expression);
  std::optional<Cmd> left;
  const Element* right_membership = arguments.front();
  if (arguments.size() >= 2) {
    right_membership = arguments[1];
    const Element* left_value = operand_element(*arguments.front());
    const int q = precedence(*left_value);
    const std::optional<Operator> left_op = expression_operator(*left_value);
    bool flatten = false;
    if (q == p && left_op && left_value->is(Types::OperatorExpression)) {
      if (p == 7 || p == 13) {
        flatten = false;
      } else if (p == 12) {
        flatten = *left_op == op && op != Operator::Modulo;
      } else {
        flatten = true;
      }
    }
    if (flatten) {
      left = print_operator_operand(*arguments.front(), ctx, true);
    } else {
      left = parenthesize(ctx, print_operator_operand(*arguments.front(), ctx, false),
                          left_op != Operator::Comma && needs_parens(p, q));
    }
  }
  const Element* right_value = operand_element(*right_membership);
  const Cmd right = parenthesize(ctx, print_operator_operand(*right_membership, ctx, false),
                                 needs_parens(p, precedence(*right_value)));
  const bool after = ctx.format().operator_break == OperatorBreak::after;
  Cmd part = doc.empty();
  switch (op) {
    case Operator::If:
    case Operator::Conjugation:
    case Operator::Not:
    case Operator::All:
    case Operator::Comma:
      throw_print_error(nullptr, "Cannot print {} as binary operator expression", operator_text(op));
    case Operator::IsType:
    case Operator::HasType:
    case Operator::At:
    case Operator::AtAt:
    case Operator::As:
    case Operator::Meta:
      if (!left) {
        part = doc.concat({static_text(ctx, operator_text(op)), doc.line(), right});
      } else {
        part = after ? doc.concat({doc.space(), static_text(ctx, operator_text(op)), doc.line(), right})
                     : doc.concat({doc.line(), static_text(ctx, operator_text(op)), doc.space(), right});
      }
      break;
    case Operator::Range:
    case Operator::ExponentStar:
    case Operator::ExponentCaret:
      part = after ? doc.concat({doc.empty(), static_text(ctx, operator_text(op)), doc.softline(), right})
                   : doc.concat({doc.softline(), static_text(ctx, operator_text(op)), doc.empty(), right});
      if (!after) part = indent(ctx, part);
      break;
    case Operator::Quantity:
      part =
          doc.concat({doc.space(),
                      group(ctx, doc.concat({doc.lbracket(), indent(ctx, doc.concat({doc.softline(), right})),
                                             doc.softline(), doc.rbracket()}))});
      break;
    case Operator::Index:
      part = group(
          ctx, doc.concat({doc.character('#'), doc.lparen(), indent(ctx, doc.concat({doc.softline(), right})),
                           doc.softline(), doc.rparen()}));
      break;
    case Operator::Dot: {
      const Cmd target = left ? *left : doc.empty();
      return doc.fill_append(
          target,
          std::vector<Cmd>{indent(ctx, chain_separator(ctx, target)),
                           indent(ctx, doc.concat({doc.dot(), break_before_leading_notes(ctx, right)}))});
    }
    case Operator::Collect:
      part = doc.concat({doc.dot(), break_before_leading_notes(ctx, right)});
      break;
    case Operator::Select:
      part = doc.concat({doc.dot(), doc.character('?'), break_before_leading_notes(ctx, right)});
      break;
    default:
      if (static_cast<std::size_t>(op) >= 39) {
        throw_print_error(nullptr, "Cannot print {} as binary operator expression", operator_text(op));
      }
      part = after ? doc.concat({doc.space(), static_text(ctx, operator_text(op)), doc.line(), right})
                   : doc.concat({doc.line(), static_text(ctx, operator_text(op)), doc.space(), right});
      break;
  }
  if (!left) return part;
  return doc.concat({*left, part});
}

Cmd print_conditional_expression(const Element& element, Ctx& ctx, bool nested) {
  pprinter::Doc& doc = ctx.doc();
  const Element* expression = &element;
  if (element.type_id() == Types::FeatureReferenceExpression) {
    const Feature* referent = sysml::referent(static_cast<const Expression&>(element));
    if (referent == nullptr || referent->type_id() != Types::OperatorExpression ||
        static_cast<const OperatorExpression&>(*referent).operator_kind() != Operator::If) {
      throw_print_error(
          &element,
          "Invalid conditional expression - feature reference expression does not refer to conditional "
          "expression");
    }
    expression = referent;
  }
  const auto arguments = argument_memberships(*expression);
  if (arguments.size() < 3)
    throw_print_error(expression, "Invalid conditional expression - missing arguments");
  const Element* condition_value = operand_element(*arguments[0]);
  const Element* else_value = operand_element(*arguments[2]);
  const bool condition_is_conditional = expression_operator(*condition_value) == Operator::If;
  const bool else_is_conditional = expression_operator(*else_value) == Operator::If;
  const Cmd condition = print_operator_operand(*arguments[0], ctx, false);
  const Cmd then_value = print_operator_operand(*arguments[1], ctx, false);
  Cmd else_part = doc.empty();
  if (else_is_conditional) {
    // The nested conditional shares this group; its membership chain keeps its notes.
    const auto& membership = static_cast<const Membership&>(*arguments[2]);
    const Element* parameter = membership.member_element();
    const Relationship* value =
        parameter != nullptr ? as_feature(parameter)->feature_value_member() : nullptr;
    std::optional<Cmd> nested_command;
    if (has_format_ignore_pragma(*else_value, ctx)) nested_command = print_verbatim_source(*else_value, ctx);
    if (!nested_command) nested_command = print_conditional_expression(*else_value, ctx, true);
    nested_command = attach_comments(*else_value, *nested_command, ctx);
    if (parameter != nullptr && value != nullptr) {
      const Element* chain[] = {&membership, parameter, value, else_value};
      nested_command = attach_chain_comments(chain, *nested_command, ctx);
    }
    else_part = *nested_command;
  } else {
    else_part =
        indent(ctx, break_before_leading_notes(ctx, print_operator_operand(*arguments[2], ctx, false)));
  }
  const Cmd wrapped_condition =
      condition_is_conditional
          ? group(ctx, doc.concat({doc.lparen(), indent(ctx, doc.concat({doc.softline(), condition})),
                                   doc.softline(), doc.rparen()}))
          : indent(ctx, condition);
  const Cmd head = group(ctx, doc.concat({static_text(ctx, "if"), doc.space(), wrapped_condition}));
  const Cmd tail = doc.concat(std::vector<Cmd>{
      doc.line(), doc.if_break(static_text(ctx, "?    "), static_text(ctx, "? ")),
      indent(ctx, break_before_leading_notes(ctx, then_value)), doc.line(), static_text(ctx, "else "),
      else_is_conditional ? break_before_leading_notes(ctx, else_part) : else_part});
  if (nested) return doc.concat({head, tail});
  return group(ctx, doc.concat({head, indent(ctx, tail)}));
}

}  // namespace

}  // namespace norvex::sysml::detail
