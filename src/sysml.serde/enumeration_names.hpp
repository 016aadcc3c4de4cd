#pragma once
// The texts of the model's enumerations in JSON element records and in the reader's messages, and the fmt
// formatters that write an enumeration value as its text ("unknown" past the last value), so that a message
// argument can be the value itself. Operators print by the model's one list of operator names.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/operator_names.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.serde/generated/reader_enums.hpp"

namespace norvex::sysml::serde {

inline constexpr std::array<std::string_view, 3> visibility_kind_names{"private", "protected", "public"};
inline constexpr std::array<std::string_view, 3> feature_direction_kind_names{"in", "inout", "out"};
inline constexpr std::array<std::string_view, 2> portion_kind_names{"timeslice", "snapshot"};
inline constexpr std::array<std::string_view, 3> trigger_kind_names{"when", "at", "after"};
inline constexpr std::array<std::string_view, 2> requirement_constraint_kind_names{"assumption",
                                                                                   "requirement"};
inline constexpr std::array<std::string_view, 3> state_subaction_kind_names{"entry", "do", "exit"};
inline constexpr std::array<std::string_view, 3> transition_feature_kind_names{"trigger", "guard", "effect"};

// The name at the value's index, "unknown" past the end.
template <class E, std::size_t N>
constexpr std::string_view enumeration_name(E value, const std::array<std::string_view, N>& names) noexcept {
  auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : std::string_view{"unknown"};
}

// The value whose name is the text (exact, whole-text comparison), or none.
template <class E, std::size_t N>
constexpr std::optional<E> parse_enumeration(std::string_view text,
                                             const std::array<std::string_view, N>& names) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i].size() == text.size() && names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

std::string_view operator_text(Operator op) noexcept;
std::string_view operator_text(ExplicitOperator op) noexcept;
// The operator named by the text among the 39 operator names, or none.
std::optional<Operator> parse_operator(std::string_view text) noexcept;

inline std::string_view data_attribute_name(DataAttribute a) noexcept {
  return enumeration_name(a, data_attribute_names);
}
inline std::string_view node_slot_name(NodeSlot s) noexcept { return enumeration_name(s, node_slot_names); }

}  // namespace norvex::sysml::serde

// Each writes the name with the standard string specification (fill, alignment, width, precision, also
// from arguments).
#define NORVEX_SERDE_NAME_FORMATTER(Type, expression)                   \
  template <>                                                           \
  struct fmt::formatter<Type> : fmt::formatter<std::string_view> {      \
    template <class Context>                                            \
    auto format(Type v, Context& ctx) const {                           \
      return fmt::formatter<std::string_view>::format(expression, ctx); \
    }                                                                   \
  };

NORVEX_SERDE_NAME_FORMATTER(norvex::sysml::serde::DataAttribute, norvex::sysml::serde::data_attribute_name(v))
NORVEX_SERDE_NAME_FORMATTER(norvex::sysml::serde::NodeSlot, norvex::sysml::serde::node_slot_name(v))
NORVEX_SERDE_NAME_FORMATTER(
    norvex::sysml::VisibilityKind,
    norvex::sysml::serde::enumeration_name(v, norvex::sysml::serde::visibility_kind_names))
NORVEX_SERDE_NAME_FORMATTER(
    norvex::sysml::FeatureDirectionKind,
    norvex::sysml::serde::enumeration_name(v, norvex::sysml::serde::feature_direction_kind_names))
NORVEX_SERDE_NAME_FORMATTER(norvex::sysml::PortionKind,
                            norvex::sysml::serde::enumeration_name(v,
                                                                   norvex::sysml::serde::portion_kind_names))
NORVEX_SERDE_NAME_FORMATTER(norvex::sysml::TriggerKind,
                            norvex::sysml::serde::enumeration_name(v,
                                                                   norvex::sysml::serde::trigger_kind_names))
NORVEX_SERDE_NAME_FORMATTER(
    norvex::sysml::RequirementConstraintKind,
    norvex::sysml::serde::enumeration_name(v, norvex::sysml::serde::requirement_constraint_kind_names))
NORVEX_SERDE_NAME_FORMATTER(
    norvex::sysml::StateSubactionKind,
    norvex::sysml::serde::enumeration_name(v, norvex::sysml::serde::state_subaction_kind_names))
NORVEX_SERDE_NAME_FORMATTER(
    norvex::sysml::TransitionFeatureKind,
    norvex::sysml::serde::enumeration_name(v, norvex::sysml::serde::transition_feature_kind_names))
NORVEX_SERDE_NAME_FORMATTER(norvex::sysml::Operator, norvex::sysml::serde::operator_text(v))
NORVEX_SERDE_NAME_FORMATTER(norvex::sysml::ExplicitOperator, norvex::sysml::serde::operator_text(v))

#undef NORVEX_SERDE_NAME_FORMATTER
