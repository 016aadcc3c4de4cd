// Successions and transitions in their textual forms (a bare "then", "then" with a target, "first ...
// then ...", "else", guarded forms and full transitions), and the body sequence state that joins a
// shorthand succession to the member after it and indents the members after fork and decision nodes.

#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

Cmd print_accept_clause(const Element& accept, Ctx& ctx);
std::optional<Cmd> print_subaction(const Element& action, Ctx& ctx, bool terminator);

namespace {

enum class SuccessionForm : std::uint8_t { target = 0, empty = 1, full = 2, entry_target = 3 };
enum class TransitionForm : std::uint8_t {
  default_target_succession = 0,
  guarded_target_succession = 1,
  guarded_succession = 2,
  transition_with_source = 3,
  transition = 4
};

bool is_entry_subaction(const Element* previous) {
  return previous != nullptr && previous->type_id() == Types::StateSubactionMembership &&
         state_subaction_kind(static_cast<const StateSubactionMembership&>(*previous)) ==
             StateSubactionKind::entry;
}

// Whether an end's feature was written with a relationship of its own (a reference, a typing).
bool end_is_written(const Element* end_membership) {
  if (end_membership == nullptr) return false;
  const auto* feature = as_feature(static_cast<const Membership&>(*end_membership).owned_member_element());
  return feature != nullptr && has_explicit_heritage(*feature);
}

bool is_state_kind(const Element* element) {
  return element != nullptr &&
         (element->type_id() == Types::StateUsage || element->type_id() == Types::StateDefinition ||
          element->type_id() == Types::ExhibitStateUsage);
}

bool present(const Relationship* member) { return member != nullptr; }
bool written(const Relationship* member) { return member != nullptr && !member->is_implied(); }

// One classification of a succession usage serves the body sequence and the printers; it looks only at
// relationships written in the source, so a model prints the same before and after linking.
SuccessionForm succession_shorthand_kind(const Element& succession, const Element* previous) {
  const auto ends = connector_end_relationships(succession);
  if (is_entry_subaction(previous)) {
    for (Element* end : ends) {
      if (end_is_written(end)) return SuccessionForm::entry_target;
    }
    return SuccessionForm::empty;
  }
  if (ends.empty()) return SuccessionForm::empty;
  if (ends.size() == 1) return end_is_written(ends[0]) ? SuccessionForm::target : SuccessionForm::empty;
  bool all = true;
  for (Element* end : ends) all = all && end_is_written(end);
  if (all) return SuccessionForm::full;
  return end_is_written(ends[1]) ? SuccessionForm::target : SuccessionForm::empty;
}

TransitionForm classify_transition_usage(const TransitionUsage& transition, const Element* previous) {
  const Element* owner = owning_element(transition);
  if (!is_state_kind(owner)) {
    if (!present(transition.guard_expression_member())) return TransitionForm::default_target_succession;
    if (!written(transition.source_member())) return TransitionForm::guarded_target_succession;
    return TransitionForm::guarded_succession;
  }
  if (written(transition.source_member())) return TransitionForm::transition_with_source;
  if (present(transition.effect_action_member()) || present(transition.trigger_action_member())) {
    return TransitionForm::transition;
  }
  if (is_entry_subaction(previous) && present(transition.guard_expression_member())) {
    return TransitionForm::guarded_target_succession;
  }
  return TransitionForm::transition;
}

// The bracketed multiplicity of the source end of a succession written with "then" alone.
std::optional<Cmd> print_empty_succession_multiplicity(const Element& succession, Ctx& ctx) {
  const auto ends = connector_end_relationships(succession);
  if (ends.empty()) return std::nullopt;
  const Element* end_membership = ends[0];
  const auto* end = as_feature(static_cast<const Membership&>(*end_membership).owned_member_element());
  if (end == nullptr) return std::nullopt;
  const Relationship* multiplicity_membership = end->declared_multiplicity_member();
  if (multiplicity_membership == nullptr) return std::nullopt;
  const Element* range = multiplicity_membership->target_element();
  if (range == nullptr || range->type_id() != Types::MultiplicityRange) return std::nullopt;
  const Relationship* bounds_membership =
      static_cast<const MultiplicityRange&>(*range).bounds_expression_member();
  if (bounds_membership == nullptr || bounds_membership->target_element() == nullptr) return std::nullopt;
  const Element* bounds = bounds_membership->target_element();
  std::optional<Cmd> printed;
  if (has_format_ignore_pragma(*bounds, ctx)) printed = print_verbatim_source(*bounds, ctx);
  if (!printed) printed = print_bracketed(*bounds, ctx);
  printed = surround_with_comments(*printed, *bounds, ctx);
  const Element* chain[] = {end_membership, end, multiplicity_membership, range, bounds_membership, bounds};
  return group(ctx, attach_chain_comments(chain, *printed, ctx));
}

const Element& last_end(const Element& succession) {
  const auto ends = connector_end_relationships(succession);
  if (ends.empty())
    throw_print_error(&succession, "Invalid {} - a target succession needs an end", succession.type_id());
  return *ends.back();
}

Cmd print_empty_succession(const Element& succession, Ctx& ctx) {
  if (auto multiplicity = print_empty_succession_multiplicity(succession, ctx)) {
    return ctx.doc().concat({static_text(ctx, "then "), *multiplicity});
  }
  return static_text(ctx, "then");
}

Cmd print_target_succession(const Element& succession, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Cmd end = print_connector_end(last_end(succession), ctx);
  const Cmd body = sequenced_body(succession, ctx, std::nullopt, true).command;
  if (auto multiplicity = print_empty_succession_multiplicity(succession, ctx)) {
    return doc.concat({*multiplicity, doc.space(), static_text(ctx, "then "), end, body});
  }
  return doc.concat({static_text(ctx, "then "), end, body});
}

Cmd print_entry_target_succession(const Element& succession, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  return doc.concat({print_empty_succession(succession, ctx), doc.space(),
                     print_connector_end(last_end(succession), ctx), doc.semicolon()});
}

Cmd print_default_succession_as_usage(const Element& succession, Ctx& ctx) {
  ConnectorEndsFormat format;
  format.first_keyword = "first";
  format.first_keyword_option = {OptionalKw::always, false};
  format.second_keyword = static_text(ctx, "then");
  format.binary_choice = false;
  const Element* previous = nullptr;
  for (Element* end : connector_end_relationships(succession)) {
    if (is_implied(*end)) continue;
    format.ends.push_back(print_with_comments_using(*end, ctx, print_connector_end, previous).handle());
    previous = end;
  }
  return print_connector_as_usage(
      optional_usage_keyword(succession, "succession", ctx.format().succession_as_usage_keyword, ctx),
      succession, ctx, format);
}

// "then" or "else" and the target end of the succession that a transition owns.
Cmd print_transition_succession_member(const Element& membership, std::string_view word, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  std::optional<Cmd> printed;
  if (has_format_ignore_pragma(membership, ctx)) printed = print_verbatim_source(membership, ctx);
  if (!printed) {
    const Element* succession = static_cast<const Membership&>(membership).member_element();
    if (succession == nullptr || succession->type_id() != Types::SuccessionAsUsage) {
      throw_print_error(&membership,
                        "Invalid transition usage - the succession member does not own a succession");
    }
    std::optional<Cmd> target;
    if (has_format_ignore_pragma(*succession, ctx)) target = print_verbatim_source(*succession, ctx);
    if (!target) {
      const auto ends = connector_end_relationships(*succession);
      if (ends.empty())
        throw_print_error(succession, "Invalid {} - a target succession needs an end", succession->type_id());
      target = print_connector_end(*ends[std::min<std::size_t>(ends.size(), 2) - 1], ctx);
    }
    target = surround_with_comments(*target, *succession, ctx);
    printed = group(ctx, doc.concat({static_text(ctx, word), doc.space(), *target}));
  }
  return attach_comments(membership, *printed, ctx);
}

Cmd print_guard_member(const Element& membership, Ctx& ctx) {
  std::optional<Cmd> printed;
  if (has_format_ignore_pragma(membership, ctx)) printed = print_verbatim_source(membership, ctx);
  if (!printed) {
    printed = group(ctx, print_condition(static_text(ctx, "if"), membership, ctx,
                                         ctx.format().transition_usage_parenthesize_guard));
  }
  return attach_comments(membership, *printed, ctx);
}

Cmd print_source(const Relationship& membership, Ctx& ctx) {
  if (membership.type_id() == Types::Membership) {
    return print_target_reference(membership, ctx, membership.target_element());
  }
  std::optional<Cmd> printed;
  if (has_format_ignore_pragma(membership, ctx)) printed = print_verbatim_source(membership, ctx);
  if (!printed) {
    const auto* feature = as_feature(membership.target_element());
    if (feature == nullptr) throw_bad_optional_access("Guarded succession is missing source");
    printed = print_owned_feature_chain(*feature, ctx);
  }
  return attach_comments(membership, *printed, ctx);
}

Cmd print_declaration_with(const Element& usage, Ctx& ctx, std::optional<std::string_view> keyword,
                           const Cmd& value, const PrintedBody& body) {
  ElementPrintOptions options;
  options.value = IndentedLineValue{value};
  options.body = GivenBody{body.command, body.attached};
  return print_generic_usage(std::nullopt, keyword ? Keyword(StaticKeyword{*keyword}) : Keyword{}, usage, ctx,
                             options, occurrence_usage_prefix);
}

Cmd print_default_target_succession(const TransitionUsage& transition, Ctx& ctx) {
  const Relationship* succession = transition.succession_member();
  if (succession == nullptr) throw_bad_optional_access("Default target succession is missing a succession");
  return ctx.doc().concat({print_transition_succession_member(*succession, "else", ctx),
                           sequenced_body(transition, ctx, std::nullopt, true).command});
}

Cmd print_guarded_target_succession(const TransitionUsage& transition, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Relationship* guard = transition.guard_expression_member();
  if (guard == nullptr) throw_bad_optional_access("Guarded target succession is missing guard");
  const Cmd g = print_guard_member(*guard, ctx);
  const Relationship* succession = transition.succession_member();
  if (succession == nullptr) throw_bad_optional_access("Guarded target succession is missing succession");
  const Cmd t = print_transition_succession_member(*succession, "then", ctx);
  const Cmd head = group(ctx, doc.concat({g, indent(ctx, doc.concat({doc.line(), t}))}));
  if (is_state_kind(owning_element(transition))) return doc.concat({head, doc.semicolon()});
  return doc.concat({head, sequenced_body(transition, ctx, std::nullopt, true).command});
}

Cmd print_guarded_succession(const TransitionUsage& transition, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const Relationship* source = transition.source_member();
  if (source == nullptr) throw_bad_optional_access("Guarded succession is missing source");
  const Cmd p1 =
      group(ctx, doc.concat({static_text(ctx, "first "), indent(ctx, print_source(*source, ctx))}));
  const Relationship* guard = transition.guard_expression_member();
  if (guard == nullptr) throw_bad_optional_access("Guarded succession is missing guard");
  const Cmd g = print_guard_member(*guard, ctx);
  const Relationship* succession = transition.succession_member();
  if (succession == nullptr) throw_bad_optional_access("Guarded succession is missing succession");
  const Cmd t = print_transition_succession_member(*succession, "then", ctx);
  const Cmd p3 = group(ctx, doc.concat({g, indent(ctx, doc.concat({doc.line(), t}))}));
  const Cmd a = doc.concat({p1, doc.line(), p3});
  const PrintedBody body = sequenced_body(transition, ctx, std::nullopt, false);
  return print_declaration_with(
      transition, ctx,
      has_declaration(transition) ? std::optional<std::string_view>("succession") : std::nullopt,
      indent(ctx, group(ctx, a)), body);
}

Cmd print_default_transition_usage(const TransitionUsage& transition, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  std::optional<Cmd> trigger;
  if (const Relationship* member = transition.trigger_action_member()) {
    std::optional<Cmd> printed;
    if (has_format_ignore_pragma(*member, ctx)) printed = print_verbatim_source(*member, ctx);
    if (!printed) {
      const Element* accept = member->target_element();
      if (accept == nullptr || accept->type_id() != Types::AcceptActionUsage) {
        throw_print_error(member,
                          "Invalid transition usage - the trigger member does not own an accept action");
      }
      printed = group(
          ctx,
          doc.concat({static_text(ctx, "accept "),
                      indent(ctx, surround_with_comments(print_accept_clause(*accept, ctx), *accept, ctx))}));
    }
    trigger = group(ctx, attach_comments(*member, *printed, ctx));
  }
  std::optional<Cmd> guard;
  if (const Relationship* member = transition.guard_expression_member())
    guard = group(ctx, print_guard_member(*member, ctx));
  std::optional<Cmd> effect;
  if (const Relationship* member = transition.effect_action_member()) {
    std::optional<Cmd> printed;
    if (has_format_ignore_pragma(*member, ctx)) printed = print_verbatim_source(*member, ctx);
    if (!printed) {
      const Element* action = member->target_element();
      if (action == nullptr || !action->is(Types::ActionUsage)) {
        throw_print_error(member, "Invalid transition usage - the effect member does not own an action");
      }
      const std::optional<Cmd> e = print_subaction(*action, ctx, false);
      printed = e ? doc.concat({static_text(ctx, "do "), *e}) : static_text(ctx, "do");
    }
    effect = group(ctx, attach_comments(*member, *printed, ctx));
  }
  std::optional<Cmd> then;
  if (const Relationship* member = transition.succession_member()) {
    then = group(ctx, print_transition_succession_member(*member, "then", ctx));
  }
  Cmds items;
  if (trigger) items.push_back(*trigger);
  if (guard) {
    if (effect) {
      guard = group(ctx, doc.concat({*guard, indent(ctx, doc.concat({doc.line(), *effect}))}));
      effect.reset();
    } else if (then) {
      guard = group(ctx, doc.concat({*guard, indent(ctx, doc.concat({doc.line(), *then}))}));
      then.reset();
    } else {
      throw_bad_optional_access("Invalid default transition usage - missing succession");
    }
    items.push_back(*guard);
  }
  if (effect) items.push_back(*effect);
  if (then) items.push_back(*then);
  if (items.empty())
    throw_print_error(&transition, "Invalid transition usage - missing transition succession");
  for (std::size_t i = 1; i < items.size(); ++i) items[i] = indent(ctx, doc.concat({doc.line(), items[i]}));
  if (written(transition.source_member())) {
    const auto keyword =
        optional_usage_keyword(transition, "first", ctx.format().transition_usage_first_keyword, ctx);
    Cmd source = indent(ctx, print_source(*transition.source_member(), ctx));
    if (keyword)
      source = group(ctx, indent(ctx, doc.concat({static_text(ctx, *keyword), doc.space(), source})));
    Cmds list{source, indent(ctx, doc.line())};
    list.insert(list.end(), items.begin(), items.end());
    const PrintedBody body = sequenced_body(transition, ctx, std::nullopt, false);
    return print_declaration_with(transition, ctx, std::optional<std::string_view>("transition"),
                                  group(ctx, concat(ctx, std::span<const Cmd>(list))), body);
  }
  bool keyword = present(transition.effect_action_member()) &&
                 !present(transition.guard_expression_member()) &&
                 !present(transition.trigger_action_member());
  if (!keyword) {
    keyword = preserved_first_value(transition, ctx, "transition", ctx.format().transition_usage_keyword);
  }
  const Cmd list = group(ctx, concat(ctx, std::span<const Cmd>(items)));
  const Cmd x = keyword
                    ? group(ctx, doc.concat({static_text(ctx, "transition"), indent(ctx, doc.line()), list}))
                    : list;
  return doc.concat({x, sequenced_body(transition, ctx, std::nullopt, true).command});
}

}  // namespace

Cmd print_successions_element(const Element& element, Ctx& ctx, const Element* previous) {
  switch (element.type_id()) {
    case Types::SuccessionAsUsage:
      require_mode(element, ctx, PrintMode::SysML);
      switch (succession_shorthand_kind(element, previous)) {
        case SuccessionForm::empty:
          return print_empty_succession(element, ctx);
        case SuccessionForm::full:
          return print_default_succession_as_usage(element, ctx);
        case SuccessionForm::entry_target:
          return print_entry_target_succession(element, ctx);
        default:
          return print_target_succession(element, ctx);
      }
    case Types::TransitionUsage: {
      require_mode(element, ctx, PrintMode::SysML);
      const auto& transition = static_cast<const TransitionUsage&>(element);
      switch (classify_transition_usage(transition, previous)) {
        case TransitionForm::default_target_succession:
          return print_default_target_succession(transition, ctx);
        case TransitionForm::guarded_target_succession:
          return print_guarded_target_succession(transition, ctx);
        case TransitionForm::guarded_succession:
          return print_guarded_succession(transition, ctx);
        default:
          return print_default_transition_usage(transition, ctx);
      }
    }
    default:
      throw_print_error(&element, "{} cannot be printed directly", element.type_id());
  }
}

std::optional<Cmd> BodySequenceState::append(const Element& element, std::optional<Cmd> document, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  const std::size_t count_before = count_++;
  const Element* looked = &element;
  if (const auto* membership = element.try_cast<OwningMembership>()) {
    if (const Element* owned =
            static_cast<const Membership*>(static_cast<const Element*>(membership))->owned_member_element()) {
      looked = owned;
    }
  }
  bool skip_kind = false;
  if (held_) {
    if (document) document = doc.concat({*held_, group(ctx, indent(ctx, doc.line())), *document});
    held_.reset();
    --count_;
    skip_kind = true;
  }
  if (!skip_kind) {
    switch (looked->type_id()) {
      case Types::TransitionUsage: {
        const auto& transition = static_cast<const TransitionUsage&>(*looked);
        if (!written(transition.source_member())) {
          if (present(transition.succession_member())) {
            if (!open_.empty() && open_.back().kind == Types::DecisionNode) {
              open_.back().marked = true;
            } else if (!open_.empty() && open_.back().marked) {
              open_.pop_back();
            }
          } else if (!open_.empty() && open_.back().marked) {
            open_.pop_back();
          }
        } else {
          open_.clear();
        }
        break;
      }
      case Types::SuccessionAsUsage: {
        const SuccessionForm kind = succession_shorthand_kind(*looked, previous_);
        if (kind == SuccessionForm::full) {
          open_.clear();
        } else {
          if (!open_.empty() && open_.back().marked) open_.pop_back();
          if (kind == SuccessionForm::empty) {
            if (document) held_ = document;
            if (!document) --count_;
            previous_ = &element;
            return std::nullopt;
          }
        }
        break;
      }
      default:
        open_.clear();
        break;
    }
  }
  if (count_before != 0 && document && count_ > 1) {
    Cmd result = doc.concat({doc.hardline(), *document});
    for (std::size_t i = 0; i < open_.size(); ++i) result = indent(ctx, result);
    document = result;
  }
  if (looked->type_id() == Types::ForkNode || looked->type_id() == Types::DecisionNode) {
    open_.push_back({looked->type_id(), false});
  }
  previous_ = &element;
  return document;
}

std::optional<Cmd> BodySequenceState::flush(Ctx& ctx) {
  if (!held_) return std::nullopt;
  pprinter::Doc& doc = ctx.doc();
  const Cmd held = *held_;
  held_.reset();
  if (count_ > 1) return doc.concat({doc.hardline(), held});
  return held;
}

}  // namespace norvex::sysml::detail
