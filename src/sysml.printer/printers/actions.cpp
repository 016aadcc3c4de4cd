// SysML actions and states: action nodes with their clauses (accept, send, assign, terminate), control
// nodes, loops, if actions, triggers, descendant chains of parameters, state definitions and usages
// with `parallel`, exhibited states and entry/do/exit subactions.

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/operator_expression.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

Cmd print_successions_element(const Element& element, Ctx& ctx, const Element* previous);
Cmd print_accept_clause(const Element& accept, Ctx& ctx);
std::optional<Cmd> print_subaction(const Element& action, Ctx& ctx, bool terminator);

namespace {

std::optional<std::string_view> action_keyword(const Element& action, Ctx& ctx) {
  return optional_usage_keyword(action, "action", ctx.format().action_node_keyword, ctx);
}

// The value expression three links below a parameter membership: parameter, feature value, value.
Cmd print_parameter_value_chain(std::string_view name, const Relationship* membership, const Element& action,
                                Ctx& ctx) {
  if (membership == nullptr) throw_chain_error(name, 0, &action);
  const auto* parameter = as_feature(membership->target_element());
  if (parameter == nullptr) throw_chain_error(name, 1, membership);
  const Relationship* value = parameter->feature_value_member();
  if (value == nullptr) throw_chain_error(name, 2, parameter);
  const Element* expression = value->target_element();
  if (expression == nullptr) throw_chain_error(name, 3, value);
  const Element* chain[] = {membership, parameter, value, expression};
  return attach_chain_comments(chain, print_child_with_comments(*expression, ctx), ctx);
}

// Whether a parameter membership holds an argument: a parameter whose feature value has a value. The
// builder creates the parameters of send, accept, assignment and terminate actions whether or not the
// text gives them an argument.
bool has_argument(const Relationship* membership) {
  if (membership == nullptr || membership->is_implied()) return false;
  const auto* parameter = as_feature(membership->target_element());
  return parameter != nullptr && parameter->feature_value_member() != nullptr &&
         parameter->feature_value_member()->target_element() != nullptr;
}

struct ParameterActionStyle {
  std::optional<StringID> group;
  bool tie = false;
  bool lead = false;
};

// The action owned as a parameter (a loop body or an if branch), as an action node.
Cmd print_parameter_action_chain(std::string_view name, const Relationship* membership, const Element& owner,
                                 Ctx& ctx, const ParameterActionStyle& style) {
  pprinter::Doc& doc = ctx.doc();
  if (membership == nullptr) throw_chain_error(name, 0, &owner);
  const Element* action = membership->target_element();
  if (action == nullptr) throw_chain_error(name, 1, membership);
  std::optional<Cmd> command;
  std::optional<std::string_view> keyword;
  if (has_format_ignore_pragma(*action, ctx)) command = print_verbatim_source(*action, ctx);
  if (!command) {
    keyword = action_keyword(*action, ctx);
    const PrintedBody body =
        sequenced_body(*action, ctx, style.tie ? style.group : std::nullopt, keyword.has_value());
    ElementPrintOptions options;
    options.value = NoValue{};
    options.body = GivenBody{body.command, body.attached};
    command = print_generic_usage(std::nullopt, keyword ? Keyword(StaticKeyword{*keyword}) : Keyword{},
                                  *action, ctx, options, occurrence_usage_prefix);
  }
  if (style.lead) command = doc.concat({keyword ? indent(ctx, doc.line()) : doc.space(), *command});
  command = surround_with_comments(*command, *action, ctx);
  return attach_comments(*membership, *command, ctx);
}

Cmd print_action_node(const Element& action, Ctx& ctx, std::optional<Cmd> clause, std::string_view word,
                      bool no_body) {
  pprinter::Doc& doc = ctx.doc();
  const Cmd head = clause ? group(ctx, doc.concat({static_text(ctx, word), doc.space(), group(ctx, *clause)}))
                          : static_text(ctx, word);
  ElementPrintOptions options;
  if (no_body) {
    options.body = NoBody{};
  } else {
    const PrintedBody body = sequenced_body(action, ctx);
    options.body = GivenBody{body.command, body.attached};
  }
  options.value = ValueCallback{[head](bool has_content, Ctx& c, const ValueAppend& append) {
    pprinter::Doc& d = c.doc();
    Cmd suffix = head;
    if (has_content) {
      const StringID& id = group_id("action-subtype-suffix");
      suffix = group(c, d.concat({indent(c, d.line()), d.indent_if_break(head, id)}), id);
    }
    const CommandHandle handle = suffix.handle();
    append(std::span<const CommandHandle>(&handle, 1));
  }};
  const auto keyword = action_keyword(action, ctx);
  return print_generic_usage(std::nullopt, keyword ? Keyword(StaticKeyword{*keyword}) : Keyword{}, action,
                             ctx, options, occurrence_usage_prefix);
}

Cmd print_action_node_with_clause(const Element& action, Ctx& ctx, const Cmd& clause) {
  ElementPrintOptions options;
  options.body = NoBody{};
  options.value = LineValue{clause};
  const auto keyword = action_keyword(action, ctx);
  return print_generic_usage(std::nullopt, keyword ? Keyword(StaticKeyword{*keyword}) : Keyword{}, action,
                             ctx, options, occurrence_usage_prefix);
}

Cmd print_send_action(const Element& element, Ctx& ctx, bool no_body) {
  pprinter::Doc& doc = ctx.doc();
  const auto& send = static_cast<const SendActionUsage&>(element);
  Cmds items;
  if (has_argument(send.payload_member())) {
    items.push_back(print_parameter_value_chain("payload parameter", send.payload_member(), send, ctx));
  }
  if (has_argument(send.sender_member())) {
    items.push_back(indent(
        ctx, doc.concat({items.empty() ? doc.empty() : doc.line(), static_text(ctx, "via "),
                         print_parameter_value_chain("sender parameter", send.sender_member(), send, ctx)})));
  }
  if (has_argument(send.receiver_member())) {
    items.push_back(indent(ctx, doc.concat({items.empty() ? doc.empty() : doc.line(), static_text(ctx, "to "),
                                            print_parameter_value_chain(
                                                "receiver parameter", send.receiver_member(), send, ctx)})));
  }
  std::optional<Cmd> clause;
  if (!items.empty()) clause = concat(ctx, std::span<const Cmd>(items));
  return print_action_node(send, ctx, clause, "send", no_body);
}

Cmd print_terminate_action(const Element& element, Ctx& ctx, bool no_body) {
  const auto& terminate = static_cast<const TerminateActionUsage&>(element);
  std::optional<Cmd> clause;
  const Relationship* member = terminate.terminated_occurrence_member();
  if (has_argument(member)) {
    clause = print_parameter_value_chain("terminated occurrence parameter", member, terminate, ctx);
  }
  return print_action_node(terminate, ctx, clause, "terminate", no_body);
}

Cmd print_assignment_action(const Element& element, Ctx& ctx, bool no_body) {
  pprinter::Doc& doc = ctx.doc();
  const auto& assignment = static_cast<const AssignmentActionUsage&>(element);
  Cmds items;
  if (const Relationship* target = assignment.target_member(); has_argument(target)) {
    items.push_back(print_parameter_value_chain("assignment action target", target, assignment, ctx));
    items.push_back(indent(ctx, doc.concat({doc.softline(), doc.dot()})));
  }
  const Relationship* referent = assignment.referent_member();
  if (referent == nullptr) throw_bad_optional_access("Invalid assignment action - missing target member");
  std::optional<Cmd> printed;
  if (has_format_ignore_pragma(*referent, ctx)) printed = print_verbatim_source(*referent, ctx);
  if (!printed) {
    const Element* member = referent->target_element();
    const RelationshipEnd end{member, find_cst_field(*referent, ctx, "target"), "target"};
    printed = print_related_element(*referent, end, ctx);
    if (!printed) {
      if (member == nullptr) throw_bad_optional_access();
      if (has_format_ignore_pragma(*member, ctx)) printed = print_verbatim_source(*member, ctx);
      if (!printed) {
        if (referent->is(Types::OwningMembership)) {
          const auto* feature = as_feature(member);
          if (feature == nullptr)
            throw_print_error(member, "Cannot cast {} to {}", member->type_id(), Types::Feature);
          printed = indent(ctx, print_owned_feature_chain(*feature, ctx));
        } else {
          printed = print_element(*member, ctx, nullptr);
        }
      }
      printed = surround_with_comments(*printed, *member, ctx);
    }
  }
  items.push_back(surround_with_comments(*printed, *referent, ctx));
  const Relationship* value_member = assignment.value_member();
  if (value_member == nullptr) throw_chain_error("assignment action value", 0, &assignment);
  const auto* parameter = as_feature(value_member->target_element());
  if (parameter == nullptr) throw_chain_error("assignment action value", 1, value_member);
  const Relationship* value = parameter->feature_value_member();
  if (value == nullptr) throw_chain_error("assignment action value", 2, parameter);
  const Element* expression = value->target_element();
  if (expression == nullptr) throw_chain_error("assignment action value", 3, value);
  std::optional<Cmd> assigned;
  if (has_format_ignore_pragma(*expression, ctx)) assigned = print_verbatim_source(*expression, ctx);
  if (!assigned) {
    assigned = print_assigned_value(doc.concat({doc.space(), static_text(ctx, ":=")}), *expression, ctx,
                                    std::nullopt);
  } else {
    assigned = doc.concat({doc.space(), static_text(ctx, ":="), doc.space(), *assigned});
  }
  const Element* chain[] = {value_member, parameter, value, expression};
  items.push_back(attach_chain_comments(chain, *assigned, ctx));
  return print_action_node(assignment, ctx, concat(ctx, std::span<const Cmd>(items)), "assign", no_body);
}

Cmd print_control_node(std::string_view keyword, const Element& node, Ctx& ctx) {
  require_mode(node, ctx, PrintMode::SysML);
  ElementPrintOptions options;
  options.prefix_keywords = occurrence_usage_prefix_keywords(node, ctx, false);
  const PrintedBody body = sequenced_body(node, ctx);
  options.body = GivenBody{body.command, body.attached};
  options.value = NoValue{};
  if (const Relationship* value = static_cast<const Feature&>(node).feature_value_member()) {
    options.value = SpacedValue{print_child_with_comments(*value, ctx)};
  }
  return print_feature_declaration(std::nullopt, StaticKeyword{keyword}, std::nullopt,
                                   static_cast<const Feature&>(node), ctx, options);
}

Cmd print_while_loop(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& loop = static_cast<const WhileLoopActionUsage&>(element);
  const Relationship* condition = loop.while_argument_member();
  const bool while_form =
      condition != nullptr && !condition->is_implied() && condition->target_element() != nullptr;
  const Relationship* until = loop.until_argument_member();
  const bool has_until = until != nullptr && !until->is_implied();
  const Cmd body = print_parameter_action_chain("while loop body parameter", loop.body_action_member(), loop,
                                                ctx, {group_id("condition"), has_until, while_form});
  Cmds items;
  if (while_form) {
    items.push_back(group(ctx, print_condition(static_text(ctx, "while"), *condition, ctx,
                                               ctx.format().while_loop_parenthesize_condition)));
  } else {
    items.push_back(static_text(ctx, "loop "));
  }
  items.push_back(body);
  if (has_until) {
    items.push_back(group(ctx, doc.concat({print_condition(static_text(ctx, " until"), *until, ctx,
                                                           ctx.format().while_loop_parenthesize_until),
                                           doc.semicolon()})));
  }
  return print_action_node_with_clause(loop, ctx, group(ctx, concat(ctx, std::span<const Cmd>(items))));
}

Cmd print_for_loop(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& loop = static_cast<const ForLoopActionUsage&>(element);
  const Relationship* variable_member = loop.loop_variable_member();
  if (variable_member == nullptr) throw_chain_error("for loop", 0, &loop);
  const auto* variable = as_feature(variable_member->target_element());
  if (variable == nullptr) throw_chain_error("for loop", 1, variable_member);
  std::optional<Cmd> result;
  if (has_format_ignore_pragma(*variable, ctx)) result = print_verbatim_source(*variable, ctx);
  if (!result) {
    ElementPrintOptions options;
    options.body = NoBody{};
    options.value = NoValue{};
    const Cmd declaration =
        print_feature_declaration(Handles{}, std::monostate{}, std::nullopt, *variable, ctx, options);
    const Relationship* sequence = loop.seq_member();
    if (sequence == nullptr) throw_chain_error("for loop sequence", 0, &loop);
    const Cmd header = group(ctx,
                             indent(ctx, doc.concat({declaration, doc.line(), static_text(ctx, "in "),
                                                     print_argument_member(*sequence, ctx)})),
                             group_id("for-loop"));
    const Cmd body = print_parameter_action_chain("for loop body", loop.body_action_member(), loop, ctx,
                                                  {group_id("for-loop"), false, true});
    result = print_action_node_with_clause(loop, ctx,
                                           group(ctx, doc.concat({static_text(ctx, "for "), header, body})));
  }
  result = surround_with_comments(*result, *variable, ctx);
  return attach_comments(*variable_member, *result, ctx);
}

Cmd print_if_action(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& action = static_cast<const IfActionUsage&>(element);
  const Relationship* condition = action.if_argument_member();
  if (condition == nullptr) throw_bad_optional_access("Missing if argument");
  const Relationship* else_member = action.else_action_member();
  const Element* owner = owning_element(action);
  const bool tie = else_member != nullptr || (owner != nullptr && owner->type_id() == Types::IfActionUsage);
  Cmds items;
  items.push_back(group(
      ctx, print_condition(static_text(ctx, "if"), *condition, ctx, ctx.format().if_parenthesize_condition)));
  items.push_back(print_parameter_action_chain("if then branch", action.then_action_member(), action, ctx,
                                               {group_id("condition"), tie, true}));
  if (else_member != nullptr) {
    items.push_back(static_text(ctx, " else"));
    const Element* nested = else_member->target_element();
    if (nested == nullptr) throw_chain_error("if else branch", 1, else_member);
    if (nested->type_id() == Types::IfActionUsage) {
      items.push_back(doc.space());
      std::optional<Cmd> printed;
      if (has_format_ignore_pragma(*nested, ctx)) printed = print_verbatim_source(*nested, ctx);
      if (!printed) printed = print_if_action(*nested, ctx);
      printed = attach_comments(*nested, *printed, ctx);
      items.push_back(attach_comments(*else_member, *printed, ctx));
    } else {
      items.push_back(print_parameter_action_chain("if else branch", else_member, action, ctx,
                                                   {std::nullopt, true, true}));
    }
  }
  return print_action_node_with_clause(action, ctx, group(ctx, concat(ctx, std::span<const Cmd>(items))));
}

Cmd print_trigger_invocation_expression(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::SysML);
  const auto members = body_members(element);
  if (members.empty()) throw_bad_optional_access();
  const Element& first = *members.front();
  if (!first.is(Types::FeatureMembership)) {
    throw_bad_optional_access("Expected a feature membership as first trigger invocation expression member");
  }
  const auto* inner = as_feature(static_cast<const Membership&>(first).owned_member_element());
  if (inner == nullptr) throw_chain_error("trigger invocation inner expression", 0, &first);
  const TriggerKind kind = trigger_kind(static_cast<const TriggerInvocationExpression&>(element));
  Cmd printed = attach_comments(first, print_child_with_comments(*inner, ctx), ctx);
  std::string_view keyword = "unknown";
  switch (kind) {
    case TriggerKind::when:
      keyword = "when";
      break;
    case TriggerKind::at:
      keyword = "at";
      break;
    case TriggerKind::after:
      keyword = "after";
      break;
  }
  return print_keyword_and_value(static_text(ctx, keyword), *inner, ctx, printed, std::nullopt);
}

Cmd print_state_subaction_membership(const Element& element, Ctx& ctx) {
  require_mode(element, ctx, PrintMode::SysML);
  pprinter::Doc& doc = ctx.doc();
  const auto& membership = static_cast<const StateSubactionMembership&>(element);
  const ActionUsage* action = state_subaction(membership);
  if (action == nullptr) throw_bad_optional_access("Missing action");
  const std::optional<Cmd> printed = print_subaction(*action, ctx, true);
  if (!printed) throw_bad_optional_access();
  std::string_view keyword = "unknown";
  switch (state_subaction_kind(membership)) {
    case StateSubactionKind::entry:
      keyword = "entry";
      break;
    case StateSubactionKind::do_action:
      keyword = "do";
      break;
    case StateSubactionKind::exit:
      keyword = "exit";
      break;
  }
  const Cmd result = printed->handle() == doc.semicolon().handle()
                         ? doc.concat({static_text(ctx, keyword), *printed})
                         : doc.concat({static_text(ctx, keyword), doc.space(), *printed});
  return prefix_visibility(membership, result, ctx);
}

ElementPrintOptions state_body_options(const Element& state, Ctx& ctx) {
  ElementPrintOptions options;
  const PrintedBody body = sequenced_body(state, ctx);
  options.body = GivenBody{body.command, body.attached};
  options.value = NoValue{};
  if (is_parallel(state)) options.value = LineValue{static_text(ctx, "parallel")};
  return options;
}

Cmd print_exhibit_state_usage(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& usage = static_cast<const Feature&>(element);
  DeclarationValue value = OwnValue{};
  if (is_parallel(usage)) {
    const Cmd parallel = indent(ctx, doc.concat({doc.line(), static_text(ctx, "parallel")}));
    if (const Relationship* fv = usage.feature_value_member()) {
      value = BareValue{doc.concat({doc.space(), print_child_with_comments(*fv, ctx), parallel})};
    } else {
      value = BareValue{parallel};
    }
  }
  return print_usage_after_leading_word(
      usage, ctx,
      {"exhibit state", "state", ctx.format().exhibit_state_usage_keyword,
       omit_ref_by(usage, ctx, ctx.format().exhibit_state_reference_keyword), std::move(value)});
}

}  // namespace

Cmd print_accept_clause(const Element& element, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const auto& accept = static_cast<const AcceptActionUsage&>(element);
  const Relationship* payload_member = accept.payload_member();
  if (payload_member == nullptr) throw_chain_error("payload parameter", 0, &accept);
  const auto* parameter = as_feature(payload_member->target_element());
  if (parameter == nullptr) throw_chain_error("payload parameter", 1, payload_member);
  std::optional<Cmd> payload;
  if (has_format_ignore_pragma(*parameter, ctx)) payload = print_verbatim_source(*parameter, ctx);
  if (!payload) {
    ElementPrintOptions options;
    options.body = NoBody{};
    options.value = NoValue{};
    if (const Relationship* value = parameter->feature_value_member()) {
      options.value = SpacedValue{print_child_with_comments(*value, ctx)};
    }
    std::size_t explicit_count = 0;
    const Element* first = nullptr;
    for (Element* relationship : parameter->heritage_container().relationships()) {
      if (is_implied(*relationship)) continue;
      if (first == nullptr) first = relationship;
      ++explicit_count;
    }
    options.flags.omit_first_word = !parameter->declared_name() && !parameter->declared_short_name() &&
                                    explicit_count == 1 && first->type_id() == Types::FeatureTyping &&
                                    parameter->feature_value_member() == nullptr;
    DeclarationParts parts;
    print_declaration(parts, *parameter, ctx, options, &options);
    payload =
        parts.empty() ? doc.empty() : concat(ctx, std::span<const CommandHandle>(parts.data(), parts.size()));
  }
  payload = surround_with_comments(*payload, *parameter, ctx);
  payload = attach_comments(*payload_member, *payload, ctx);
  const Relationship* receiver = accept.receiver_member();
  if (!has_argument(receiver)) return *payload;
  const Cmd via = print_parameter_value_chain("node parameter", receiver, accept, ctx);
  return doc.concat({*payload, indent(ctx, doc.concat({doc.line(), static_text(ctx, "via "), via}))});
}

std::optional<Cmd> print_subaction(const Element& action, Ctx& ctx, bool terminator) {
  std::optional<Cmd> printed;
  switch (action.type_id()) {
    case Types::AcceptActionUsage:
      printed = print_action_node(action, ctx, print_accept_clause(action, ctx), "accept", true);
      break;
    case Types::AssignmentActionUsage:
      printed = print_assignment_action(action, ctx, true);
      break;
    case Types::SendActionUsage:
      printed = print_send_action(action, ctx, true);
      break;
    case Types::PerformActionUsage: {
      LeadingWordUsage record{"perform action",
                              "action",
                              ctx.format().perform_action_usage_keyword,
                              omit_ref_by(action, ctx, ctx.format().perform_action_reference_keyword),
                              NoValue{},
                              NoBody{}};
      // In a state `entry action a;` declares a plain action: a performed one needs `perform` in front.
      if (terminator) record.kind_words = "perform action";
      printed = print_usage_after_leading_word(action, ctx, std::move(record));
      break;
    }
    default:
      // A plain action written with a declaration (`entry action a;`) keeps it; only an empty action
      // prints as ";".
      if (action.type_id() == Types::ActionUsage &&
          (has_declaration(action) || !body_members(action).empty() ||
           static_cast<const Namespace&>(action).prefixes().size() > 0)) {
        ElementPrintOptions options;
        options.body = NoBody{};
        printed = print_generic_usage(std::nullopt, StaticKeyword{"action"}, action, ctx, options,
                                      occurrence_usage_prefix);
        break;
      }
      if (terminator) return ctx.doc().semicolon();
      return std::nullopt;
  }
  if (has_format_ignore_pragma(action, ctx)) {
    if (auto verbatim = print_verbatim_source(action, ctx)) printed = verbatim;
  } else {
    // A transition's effect is followed by the rest of the transition, not by ";".
    BodyOptions options;
    options.leading_space = true;
    options.with_result_expression = true;
    options.omit_semicolon = !terminator;
    const PrintedBody body = print_sequenced_body_block(action, body_members(action), ctx, options);
    printed = group(ctx, ctx.doc().concat({*printed, body.command}));
  }
  return surround_with_comments(*printed, action, ctx);
}

Cmd print_actions_element(const Element& element, Ctx& ctx, const Element* previous) {
  switch (element.type_id()) {
    case Types::StateDefinition: {
      ElementPrintOptions options = state_body_options(element, ctx);
      return print_generic_occurrence_definition(std::nullopt, "state def", element, ctx, options);
    }
    case Types::StateUsage: {
      ElementPrintOptions options = state_body_options(element, ctx);
      return print_generic_usage(std::nullopt, StaticKeyword{"state"}, element, ctx, options,
                                 occurrence_usage_prefix);
    }
    case Types::ExhibitStateUsage:
      return print_exhibit_state_usage(element, ctx);
    case Types::StateSubactionMembership:
      return print_state_subaction_membership(element, ctx);
    case Types::AcceptActionUsage:
      return print_action_node(element, ctx, print_accept_clause(element, ctx), "accept", false);
    case Types::SendActionUsage:
      return print_send_action(element, ctx, false);
    case Types::TerminateActionUsage:
      return print_terminate_action(element, ctx, false);
    case Types::AssignmentActionUsage:
      return print_assignment_action(element, ctx, false);
    case Types::IfActionUsage:
      return print_if_action(element, ctx);
    case Types::WhileLoopActionUsage:
      return print_while_loop(element, ctx);
    case Types::ForLoopActionUsage:
      return print_for_loop(element, ctx);
    case Types::TriggerInvocationExpression:
      return print_trigger_invocation_expression(element, ctx);
    case Types::JoinNode:
      return print_control_node("join", element, ctx);
    case Types::ForkNode:
      return print_control_node("fork", element, ctx);
    case Types::MergeNode:
      return print_control_node("merge", element, ctx);
    case Types::DecisionNode:
      return print_control_node("decide", element, ctx);
    default:
      return print_successions_element(element, ctx, previous);
  }
}

}  // namespace norvex::sysml::detail
