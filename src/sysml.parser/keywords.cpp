#include "sysml.parser/keywords.hpp"

#include <array>

namespace norvex::sysml {

namespace {

constexpr std::array<std::string_view, 3> directions{"in", "inout", "out"};
constexpr std::array<std::string_view, 3> visibilities{"private", "protected", "public"};
constexpr std::array<std::string_view, 2> portion_kinds{"timeslice", "snapshot"};
constexpr std::array<std::string_view, 3> state_subactions{"entry", "do", "exit"};
constexpr std::array<std::string_view, 3> triggers{"when", "at", "after"};

}  // namespace

const KeywordEnumeration feature_direction_keywords{"norvex::sysml::api::FeatureDirectionKind", directions};
const KeywordEnumeration visibility_keywords{"norvex::sysml::api::VisibilityKind", visibilities};
const KeywordEnumeration portion_kind_keywords{"norvex::sysml::api::PortionKind", portion_kinds};
const KeywordEnumeration state_subaction_keywords{"norvex::sysml::api::StateSubactionKind", state_subactions};
const KeywordEnumeration trigger_keywords{"norvex::sysml::api::TriggerKind", triggers};
const std::string_view explicit_operator_type_name = "norvex::sysml::ExplicitOperator";

std::optional<std::uint8_t> read_keyword(const KeywordEnumeration& enumeration,
                                         std::string_view text) noexcept {
  for (std::size_t i = 0; i < enumeration.keywords.size(); ++i) {
    if (enumeration.keywords[i] == text) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<ExplicitOperator> read_operator_keyword(std::string_view text) {
  for (std::size_t i = 0; i < explicit_operator_count; ++i) {
    const auto op = static_cast<ExplicitOperator>(i);
    if (operator_name(op) == text) return op;
  }
  return std::nullopt;
}

}  // namespace norvex::sysml
