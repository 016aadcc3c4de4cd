#pragma once
// The keyword enumerations of textual notation: the direction of a feature, the visibility of a
// relationship, the portion kind of an occurrence usage, the kinds of state subactions and trigger
// invocations, and the explicit operators of operator expressions. A keyword reads as its value only
// when the text equals it exactly; the printed type name is what the builder's "Cannot interpret"
// diagnostic names. Values are the positions of the keywords in their tables, which are the models'
// enumerator values.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sysml.model/operator_names.hpp"

namespace norvex::sysml {

struct KeywordEnumeration {
  std::string_view type_name;
  std::span<const std::string_view> keywords;
};

extern const KeywordEnumeration feature_direction_keywords;
extern const KeywordEnumeration visibility_keywords;
extern const KeywordEnumeration portion_kind_keywords;
extern const KeywordEnumeration state_subaction_keywords;
extern const KeywordEnumeration trigger_keywords;
// "norvex::sysml::ExplicitOperator"; its keywords are the names of the 35 explicit operators.
extern const std::string_view explicit_operator_type_name;

// The value of the keyword that equals the text; empty when none does.
std::optional<std::uint8_t> read_keyword(const KeywordEnumeration& enumeration,
                                         std::string_view text) noexcept;
std::optional<ExplicitOperator> read_operator_keyword(std::string_view text);

}  // namespace norvex::sysml
