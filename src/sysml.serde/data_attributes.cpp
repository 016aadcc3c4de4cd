// Decoding of data values into the element being read: each value is checked for its JSON kind, the
// metaclass of the element and, for enumerations, its text; a value that fails is one warning and leaves
// the element as it was for that key.

#include <boost/uuid/string_generator.hpp>
#include <exception>
#include <expected>
#include <string>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.serde/deserializer.hpp"
#include "sysml.serde/enumeration_names.hpp"

namespace norvex::sysml::serde {
namespace {

constexpr auto fail(std::string_view message) { return std::unexpected(message); }

bool is_any(Types t, std::initializer_list<Types> kinds) {
  for (Types k : kinds) {
    if (is_subtype_of(t, k)) return true;
  }
  return false;
}

bool is_occurrence_usage(Types t) {
  return is_any(t, {Types::OccurrenceUsage, Types::ConnectionUsage, Types::FlowUsage});
}

DecodeResult decode_literal_unsigned(Element& e, std::uint64_t value) {
  if (e.type_id() == Types::LiteralInteger) {
    e.cast<LiteralInteger>().set_value(value);
    return {};
  }
  if (e.type_id() == Types::LiteralRational) {
    e.cast<LiteralRational>().set_value(static_cast<double>(value));
    return {};
  }
  return fail("not a LiteralInteger or a LiteralRational");
}

DecodeResult decode_literal_real(Element& e, double value) {
  if (e.type_id() != Types::LiteralRational) return fail("not a LiteralRational");
  e.cast<LiteralRational>().set_value(value);
  return {};
}

DecodeResult decode_bool_attribute(ElementFrame& frame, DataAttribute a, bool v) {
  Element& e = *frame.element;
  const Types t = frame.type;
  switch (a) {
    case DataAttribute::body:
    case DataAttribute::language:
      return fail("expected a string");
    case DataAttribute::declared_name:
    case DataAttribute::declared_short_name:
    case DataAttribute::locale:
    case DataAttribute::name:
    case DataAttribute::short_name:
      return fail("expected a string or null");
    case DataAttribute::direction:
      return fail("expected a FeatureDirectionKind");
    case DataAttribute::element_id:
      return fail("expected a UUID");
    case DataAttribute::kind:
      return fail("expected an enumeration");
    case DataAttribute::operator_:
      return fail("expected an Operator");
    case DataAttribute::portion_kind:
      return fail("expected a PortionKind");
    case DataAttribute::visibility:
      return fail("expected a VisibilityKind");
    case DataAttribute::literal:
      if (t != Types::LiteralBoolean) return fail("not a LiteralBoolean");
      e.cast<LiteralBoolean>().set_value(v);
      return {};
    case DataAttribute::imports_all: {
      if (!is_subtype_of(t, Types::Import)) return fail("not an Import");
      auto& import = e.cast<Import>();
      if (!import.try_set_is_import_all(v) && import.is_import_all() != v)
        return fail("does not match default value");
      return {};
    }
    case DataAttribute::is_abstract:
      if (!is_subtype_of(t, Types::Type)) return fail("not a Type");
      set_is_abstract(e, v);
      return {};
    case DataAttribute::is_sufficient:
      if (!is_subtype_of(t, Types::Type)) return fail("not a Type");
      set_is_sufficient(e, v);
      return {};
    case DataAttribute::is_composite:
    case DataAttribute::is_derived:
    case DataAttribute::is_end:
    case DataAttribute::is_unique:
    case DataAttribute::is_ordered:
    case DataAttribute::is_portion:
    case DataAttribute::is_constant:
    case DataAttribute::is_variable: {
      if (!is_subtype_of(t, Types::Feature)) return fail("not a Feature");
      auto& f = e.cast<Feature>();
      switch (a) {
        case DataAttribute::is_composite:
          f.set_is_composite(v);
          break;
        case DataAttribute::is_derived:
          f.set_is_derived(v);
          break;
        case DataAttribute::is_end:
          f.set_is_end(v);
          break;
        case DataAttribute::is_unique:
          f.set_is_unique(v);
          break;
        case DataAttribute::is_ordered:
          f.set_is_ordered(v);
          break;
        case DataAttribute::is_portion:
          f.set_is_portion(v);
          break;
        case DataAttribute::is_constant:
          f.set_is_constant(v);
          break;
        default:
          // Usages refuse isVariable: for them the same bit is mayTimeVary.
          if (!f.try_set_is_variable(v) && is_subtype_of(t, Types::Usage))
            set_may_time_vary(e.cast<Usage>(), v);
          break;
      }
      return {};
    }
    case DataAttribute::is_default:
    case DataAttribute::is_initial:
      if (!is_subtype_of(t, Types::FeatureValue)) return fail("not a FeatureValue");
      if (a == DataAttribute::is_default) {
        set_is_default(e.cast<FeatureValue>(), v);
      } else {
        set_is_initial(e.cast<FeatureValue>(), v);
      }
      return {};
    case DataAttribute::is_implied:
      if (!is_any(t, {Types::Relationship, Types::Association, Types::ConnectionDefinition,
                      Types::FlowDefinition, Types::Connector, Types::ConnectorAsUsage})) {
        return fail("not a Relationship");
      }
      set_is_implied_relationship(e, v);
      return {};
    case DataAttribute::is_implied_included:
      e.set_sema_state(v ? SemaState::resolved : SemaState::none);
      return {};
    case DataAttribute::is_individual:
      if (!is_occurrence_usage(t) && !is_subtype_of(t, Types::OccurrenceDefinition))
        return fail("not an Occurrence");
      set_is_individual(e, v);
      return {};
    case DataAttribute::is_initial_node:
      if (t != Types::Membership) return fail("not a Membership");
      e.cast<Membership>().set_is_initial_node(v);
      return {};
    case DataAttribute::is_negated:
      if (!is_any(t, {Types::Invariant, Types::AssertConstraintUsage, Types::SatisfyRequirementUsage})) {
        return fail("not an Invariant");
      }
      set_is_negated(e, v);
      return {};
    case DataAttribute::is_parallel:
      if (!is_any(t, {Types::StateUsage, Types::StateDefinition, Types::ExhibitStateUsage})) {
        return fail("not an Occurrence");
      }
      set_is_parallel(e, v);
      return {};
    case DataAttribute::is_recursive:
      if (!is_subtype_of(t, Types::Import)) return fail("not a Import");
      e.cast<Import>().set_is_recursive(v);
      return {};
    case DataAttribute::is_reference:
      if (!is_subtype_of(t, Types::Usage)) return fail("not a Usage");
      set_is_reference(e.cast<Usage>(), v);
      return {};
    case DataAttribute::is_standard:
      if (!is_subtype_of(t, Types::LibraryPackage)) return fail("not a LibraryPackage");
      set_is_standard(e, v);
      return {};
    case DataAttribute::is_variation:
      if (is_subtype_of(t, Types::Definition)) {
        if (!try_set_is_variation(e, v) && is_variation(e) != v) return fail("does not match default value");
        return {};
      }
      if (!is_subtype_of(t, Types::Usage)) return fail("not a Usage or Definition");
      try_set_is_variation(e, v);
      return {};
  }
  return fail("invalid attribute");
}

// A number: only `literal` takes one; any other attribute fails as a literal would on a non-literal.
DecodeResult decode_uint_attribute(ElementFrame& frame, DataAttribute a, std::uint64_t v) {
  if (a != DataAttribute::literal) return fail("not a LiteralInteger or a LiteralRational");
  return decode_literal_unsigned(*frame.element, v);
}

DecodeResult decode_int_attribute(ElementFrame& frame, DataAttribute a, std::int64_t v) {
  if (v >= 0) return decode_uint_attribute(frame, a, static_cast<std::uint64_t>(v));
  if (a != DataAttribute::literal) return fail("not a LiteralRational");
  return decode_literal_real(*frame.element, static_cast<double>(v));
}

DecodeResult decode_real_attribute(ElementFrame& frame, DataAttribute a, double v) {
  if (a != DataAttribute::literal) return fail("not a LiteralRational");
  return decode_literal_real(*frame.element, v);
}

// The enumeration setters: each checks that it is given its own attribute and an element of a metaclass
// that has it, then stores the value; where the metaclass fixes the value, only that value is accepted.
DecodeResult visibility_to(ElementFrame& frame, DataAttribute a, std::optional<VisibilityKind> v) {
  if (a != DataAttribute::visibility) return fail("invalid visibility kind attribute");
  if (!is_subtype_of(frame.type, Types::Relationship)) return fail("not a Relationship");
  auto& r = frame.element->cast<Relationship>();
  if (!r.set_visibility(v) && (!v || r.visibility() != *v)) {
    return fail("invalid visibility kind value, does not match default");
  }
  return {};
}

DecodeResult direction_to(ElementFrame& frame, DataAttribute a, std::optional<FeatureDirectionKind> v) {
  if (a != DataAttribute::direction) return fail("invalid feature direction kind attribute");
  if (!is_subtype_of(frame.type, Types::Feature)) return fail("not a Feature");
  frame.element->cast<Feature>().set_direction(v);
  return {};
}

DecodeResult portion_kind_to(ElementFrame& frame, DataAttribute a, std::optional<PortionKind> v) {
  if (a != DataAttribute::portion_kind) return fail("invalid portion kind attribute");
  if (!is_occurrence_usage(frame.type)) return fail("not an OccurrenceUsage");
  sysml::set_portion_kind(*frame.element, v);
  return {};
}

DecodeResult trigger_kind_to(ElementFrame& frame, DataAttribute a, TriggerKind v) {
  if (a != DataAttribute::kind) return fail("invalid trigger kind attribute");
  if (frame.type != Types::TriggerInvocationExpression) return fail("not a TriggerInvocationExpression");
  sysml::set_trigger_kind(frame.element->cast<TriggerInvocationExpression>(), v);
  return {};
}

DecodeResult requirement_constraint_kind_to(ElementFrame& frame, DataAttribute a,
                                            RequirementConstraintKind v) {
  if (a != DataAttribute::kind) return fail("invalid requirement constraint kind attribute");
  if (!is_subtype_of(frame.type, Types::RequirementConstraintMembership)) {
    return fail("not a RequirementConstraintMembership");
  }
  auto& m = frame.element->cast<RequirementConstraintMembership>();
  if (!sysml::set_requirement_constraint_kind(m, v) && requirement_constraint_kind(m) != v) {
    return fail("invalid constraint kind value, does not match default");
  }
  return {};
}

DecodeResult state_subaction_kind_to(ElementFrame& frame, DataAttribute a, StateSubactionKind v) {
  if (a != DataAttribute::kind) return fail("invalid state subaction kind attribute");
  if (frame.type != Types::StateSubactionMembership) return fail("not a StateSubactionMembership");
  sysml::set_state_subaction_kind(frame.element->cast<StateSubactionMembership>(), v);
  return {};
}

DecodeResult transition_feature_kind_to(ElementFrame& frame, DataAttribute a, TransitionFeatureKind v) {
  if (a != DataAttribute::kind) return fail("invalid transition feature kind attribute");
  if (frame.type != Types::TransitionFeatureMembership) return fail("not a TransitionFeatureMembership");
  // The membership keeps no kind of its own: it is attached to its transition in the slot of the kind.
  frame.flags |= record_flags::has_slot;
  frame.slot =
      static_cast<NodeSlot>(static_cast<std::uint8_t>(NodeSlot::trigger) + static_cast<std::uint8_t>(v));
  return {};
}

DecodeResult operator_to(ElementFrame& frame, DataAttribute a, Operator v) {
  if (a != DataAttribute::operator_) return fail("invalid operator attribute");
  if (!is_subtype_of(frame.type, Types::OperatorExpression)) return fail("not an OperatorExpression");
  auto& expression = frame.element->cast<OperatorExpression>();
  if (!expression.set_operator_kind(v) && expression.operator_kind() != v) {
    return fail("invalid operator value, does not match default");
  }
  return {};
}

// `kind` names one of four enumerations, by the metaclass of the element.
DecodeResult decode_kind(ElementFrame& frame, std::string_view text) {
  const Types t = frame.type;
  if (t == Types::TriggerInvocationExpression) {
    auto kind = parse_enumeration<TriggerKind>(text, trigger_kind_names);
    if (!kind) return fail("invalid TriggerKind value");
    return trigger_kind_to(frame, DataAttribute::kind, *kind);
  }
  if (is_subtype_of(t, Types::RequirementConstraintMembership)) {
    auto kind = parse_enumeration<RequirementConstraintKind>(text, requirement_constraint_kind_names);
    if (!kind) return fail("invalid RequirementConstraintKind value");
    return requirement_constraint_kind_to(frame, DataAttribute::kind, *kind);
  }
  if (t == Types::TransitionFeatureMembership) {
    auto kind = parse_enumeration<TransitionFeatureKind>(text, transition_feature_kind_names);
    if (!kind) return fail("invalid TransitionFeatureKind value");
    return transition_feature_kind_to(frame, DataAttribute::kind, *kind);
  }
  if (t == Types::StateSubactionMembership) {
    auto kind = parse_enumeration<StateSubactionKind>(text, state_subaction_kind_names);
    if (!kind) return fail("invalid StateSubactionKind value");
    return state_subaction_kind_to(frame, DataAttribute::kind, *kind);
  }
  return fail("invalid kind");
}

DecodeResult decode_string_attribute(ElementFrame& frame, DataAttribute a, std::string_view v) {
  Element& e = *frame.element;
  const Types t = frame.type;
  switch (a) {
    case DataAttribute::body:
      if (is_subtype_of(t, Types::Comment)) {
        e.cast<Comment>().set_body(v);
      } else if (is_subtype_of(t, Types::TextualRepresentation)) {
        e.cast<TextualRepresentation>().set_body(v);
      } else {
        return fail("not a Comment or TextualRepresentation");
      }
      return {};
    case DataAttribute::declared_name:
      e.set_declared_name(StringID{v});
      return {};
    case DataAttribute::declared_short_name:
      e.set_declared_short_name(StringID{v});
      return {};
    case DataAttribute::name:
      e.set_name(StringID{v});
      return {};
    case DataAttribute::short_name:
      e.set_short_name(StringID{v});
      return {};
    case DataAttribute::direction: {
      if (!is_subtype_of(t, Types::Feature)) return fail("not a Feature");
      auto kind = parse_enumeration<FeatureDirectionKind>(v, feature_direction_kind_names);
      if (!kind) return fail("invalid FeatureDirectionKind value");
      return direction_to(frame, a, kind);
    }
    case DataAttribute::element_id:
      try {
        e.set_element_id(boost::uuids::string_generator()(v.begin(), v.end()));
      } catch (const std::exception&) {
        return fail("could not parse UUID");
      }
      return {};
    case DataAttribute::kind:
      return decode_kind(frame, v);
    case DataAttribute::language:
      if (!is_subtype_of(t, Types::TextualRepresentation)) return fail("not a TextualRepresentation");
      e.cast<TextualRepresentation>().set_language(StringID{v});
      return {};
    case DataAttribute::literal:
      if (t != Types::LiteralString) return fail("not a LiteralString");
      e.cast<LiteralString>().set_value(v);
      return {};
    case DataAttribute::locale:
      if (!is_subtype_of(t, Types::Comment)) return fail("not a Comment");
      e.cast<Comment>().set_locale(v);
      return {};
    case DataAttribute::operator_: {
      if (!is_subtype_of(t, Types::OperatorExpression)) return fail("not an OperatorExpression");
      auto op = parse_operator(v);
      if (!op) return fail("invalid Operator value");
      return operator_to(frame, a, *op);
    }
    case DataAttribute::portion_kind: {
      if (!is_occurrence_usage(t)) return fail("not an OccurrenceUsage");
      auto kind = parse_enumeration<PortionKind>(v, portion_kind_names);
      if (!kind) return fail("invalid PortionKind value");
      return portion_kind_to(frame, a, kind);
    }
    case DataAttribute::visibility: {
      if (!is_subtype_of(t, Types::Relationship)) return fail("not a Relationship");
      auto kind = parse_enumeration<VisibilityKind>(v, visibility_kind_names);
      if (!kind) return fail("invalid VisibilityKind value");
      return visibility_to(frame, a, kind);
    }
    default:
      return fail("expected a boolean value");
  }
}

DecodeResult decode_null_attribute(ElementFrame& frame, DataAttribute a) {
  Element& e = *frame.element;
  const Types t = frame.type;
  switch (a) {
    case DataAttribute::declared_name:
      e.set_declared_name(std::nullopt);
      return {};
    case DataAttribute::declared_short_name:
      e.set_declared_short_name(std::nullopt);
      return {};
    case DataAttribute::name:
      e.set_name(std::nullopt);
      return {};
    case DataAttribute::short_name:
      e.set_short_name(std::nullopt);
      return {};
    case DataAttribute::direction:
      return direction_to(frame, a, std::nullopt);
    case DataAttribute::locale:
      if (!is_subtype_of(t, Types::Comment)) return fail("not a Comment");
      e.cast<Comment>().set_locale(std::nullopt);
      return {};
    case DataAttribute::portion_kind:
      return portion_kind_to(frame, a, std::nullopt);
    case DataAttribute::visibility:
      return visibility_to(frame, a, std::nullopt);
    default:
      return fail("expected a value");
  }
}

DataAttribute data_attribute_of(AttributeCode code) {
  return code.category == AttributeCategory::literal ? DataAttribute::literal
                                                     : static_cast<DataAttribute>(code.payload & 0xFFu);
}

}  // namespace

std::string_view operator_text(Operator op) noexcept {
  const auto index = static_cast<std::size_t>(op);
  return index < operator_count ? operator_name(op).view() : std::string_view{"unknown"};
}

std::string_view operator_text(ExplicitOperator op) noexcept {
  const auto index = static_cast<std::size_t>(op);
  return index < explicit_operator_count ? operator_name(op).view() : std::string_view{"unknown"};
}

std::optional<Operator> parse_operator(std::string_view text) noexcept {
  for (std::size_t i = 0; i < operator_count; ++i) {
    if (operator_name(static_cast<Operator>(i)).view() == text) return static_cast<Operator>(i);
  }
  return std::nullopt;
}

#define NORVEX_SERDE_ENUMERATION_SETTER(name, Enum, apply)                                            \
  DecodeResult DeserializationAccepter::name(DataAttribute attribute, Enum value) {                   \
    return apply(current(), attribute, value);                                                        \
  }                                                                                                   \
  void DeserializationAccepter::name(DataAttribute attribute, Enum value, const Location& location) { \
    if (auto r = apply(current(), attribute, value); !r) {                                            \
      warning(location, "Invalid attribute value {}::{} ({}): {}", current().type, attribute, value,  \
              r.error());                                                                             \
    }                                                                                                 \
  }

NORVEX_SERDE_ENUMERATION_SETTER(set_visibility_kind, VisibilityKind, visibility_to)
NORVEX_SERDE_ENUMERATION_SETTER(set_feature_direction, FeatureDirectionKind, direction_to)
NORVEX_SERDE_ENUMERATION_SETTER(set_portion_kind, PortionKind, portion_kind_to)
NORVEX_SERDE_ENUMERATION_SETTER(set_trigger_kind, TriggerKind, trigger_kind_to)
NORVEX_SERDE_ENUMERATION_SETTER(set_requirement_constraint_kind, RequirementConstraintKind,
                                requirement_constraint_kind_to)
NORVEX_SERDE_ENUMERATION_SETTER(set_state_subaction_kind, StateSubactionKind, state_subaction_kind_to)
NORVEX_SERDE_ENUMERATION_SETTER(set_transition_feature_kind, TransitionFeatureKind,
                                transition_feature_kind_to)
NORVEX_SERDE_ENUMERATION_SETTER(set_operator, Operator, operator_to)

#undef NORVEX_SERDE_ENUMERATION_SETTER

void DeserializationAccepter::set_null(DataAttribute attribute, const Location& location) {
  if (auto r = decode_null_attribute(current(), attribute); !r) {
    warning(location, "invalid null {} value: {}", attribute, r.error());
  }
}

void DeserializationAccepter::set_bool(DataAttribute attribute, bool value, const Location& location) {
  if (auto r = decode_bool_attribute(current(), attribute, value); !r) {
    warning(location, "Invalid attribute value {}::{} ({}): {}", current().type, attribute, value, r.error());
  }
}

void DeserializationAccepter::set_int(DataAttribute attribute, std::int64_t value, const Location& location) {
  if (auto r = decode_int_attribute(current(), attribute, value); !r) {
    warning(location, "Invalid attribute value {}::{} ({}): {}", current().type, attribute, value, r.error());
  }
}

void DeserializationAccepter::set_uint(DataAttribute attribute, std::uint64_t value,
                                       const Location& location) {
  if (auto r = decode_uint_attribute(current(), attribute, value); !r) {
    warning(location, "Invalid attribute value {}::{} ({}): {}", current().type, attribute, value, r.error());
  }
}

void DeserializationAccepter::set_real(DataAttribute attribute, double value, const Location& location) {
  if (auto r = decode_real_attribute(current(), attribute, value); !r) {
    warning(location, "Invalid attribute value {}::{} ({}): {}", current().type, attribute, value, r.error());
  }
}

void DeserializationAccepter::set_string(DataAttribute attribute, std::string_view value,
                                         const Location& location) {
  if (auto r = decode_string_attribute(current(), attribute, value); !r) {
    warning(location, "Invalid attribute value {}::{} ({:?}): {}", current().type, attribute, value,
            r.error());
  }
}

namespace {
// The data attribute of the key, or none: unknown keys are reported by the lookup, ignored keys are
// skipped, and keys of references are the error "Invalid data attribute {:?}".
std::optional<DataAttribute> data_key(const DeserializationAccepter& a, std::string_view key,
                                      const Location& location) {
  auto code = a.lookup_attribute(key, location);
  if (!code || code->category == AttributeCategory::ignored) return std::nullopt;
  if (code->category != AttributeCategory::data && code->category != AttributeCategory::literal) {
    a.error(location, "Invalid data attribute {:?}", key);
    return std::nullopt;
  }
  return data_attribute_of(*code);
}
}  // namespace

void DeserializationAccepter::accept_string(std::string_view key, std::string_view value,
                                            const Location& location) {
  if (auto a = data_key(*this, key, location)) set_string(*a, value, location);
}

void DeserializationAccepter::accept_bool(std::string_view key, bool value, const Location& location) {
  if (auto a = data_key(*this, key, location)) set_bool(*a, value, location);
}

void DeserializationAccepter::accept_int(std::string_view key, std::int64_t value, const Location& location) {
  if (auto a = data_key(*this, key, location)) set_int(*a, value, location);
}

void DeserializationAccepter::accept_uint(std::string_view key, std::uint64_t value,
                                          const Location& location) {
  if (auto a = data_key(*this, key, location)) set_uint(*a, value, location);
}

void DeserializationAccepter::accept_real(std::string_view key, double value, const Location& location) {
  if (auto a = data_key(*this, key, location)) set_real(*a, value, location);
}

void DeserializationAccepter::accept_null(std::string_view key, const Location& location) {
  auto code = lookup_attribute(key, location);
  if (!code) return;
  const Types t = current().type;
  const auto set_null_reference_of = [&](bool applies) {
    if (applies) set_null_reference(NodeAttribute::from_payload(code->payload), location);
  };
  switch (code->category) {
    case AttributeCategory::data:
      set_null(data_attribute_of(*code), location);
      return;
    case AttributeCategory::ignored:
      return;
    case AttributeCategory::literal:
      if (is_subtype_of(t, Types::LiteralExpression)) set_null(DataAttribute::literal, location);
      return;
    case AttributeCategory::node:
      set_null_reference_of(true);
      return;
    case AttributeCategory::node_exact:
      set_null_reference_of(t == node_condition_type(code->payload));
      return;
    case AttributeCategory::node_subtypes:
      set_null_reference_of(is_subtype_of(t, node_condition_type(code->payload)));
      return;
    case AttributeCategory::owned:
      if (has_owned_condition(code->payload) && !is_subtype_of(t, owned_condition_type(code->payload)))
        return;
      warning(location, "missing attribute for null reference");
      return;
  }
}

}  // namespace norvex::sysml::serde
