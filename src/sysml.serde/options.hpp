#pragma once
// The options of one serialization run: the naming of attributes, the five include flags and the action
// taken on errors.

#include <cstdint>
#include <optional>

namespace norvex::sysml::serde {

enum class FailAction : std::uint8_t {
  // Stop serialization on the first error.
  Fail = 0,
  // Continue diagnosing errors but stop serialization.
  Diagnose = 1,
  // Ignore errors and continue serialization.
  Ignore = 2,
};

// Seven bytes copied as one block by every run. The include flags are ordered by precedence: a flag only
// matters for attributes that the flags before it admit.
struct SerializationOptions {
  // camelCase standard names when true, snake_case internal names (plural for lists) when false.
  bool use_standard_names = true;
  bool include_derived = false;
  // Write attributes even if the metamodel redefines them.
  bool include_redefined = false;
  // Write attributes even if they hold their default value.
  bool include_default = false;
  // Write attributes that are not required even when they are null or empty.
  bool include_optional = false;
  bool include_implied = false;
  FailAction fail_action = FailAction::Diagnose;

  // A minimal output without redundant attributes: the defaults above.
  static constexpr SerializationOptions minimal() noexcept { return SerializationOptions{}; }

  // A copy with each given flag replaced; the fail action is kept.
  constexpr SerializationOptions with_options(std::optional<bool> use_standard_names_ = {},
                                              std::optional<bool> include_derived_ = {},
                                              std::optional<bool> include_redefined_ = {},
                                              std::optional<bool> include_default_ = {},
                                              std::optional<bool> include_optional_ = {},
                                              std::optional<bool> include_implied_ = {}) const noexcept {
    SerializationOptions copy = *this;
    copy.use_standard_names = use_standard_names_.value_or(use_standard_names);
    copy.include_derived = include_derived_.value_or(include_derived);
    copy.include_redefined = include_redefined_.value_or(include_redefined);
    copy.include_default = include_default_.value_or(include_default);
    copy.include_optional = include_optional_.value_or(include_optional);
    copy.include_implied = include_implied_.value_or(include_implied);
    return copy;
  }

  friend constexpr bool operator==(const SerializationOptions&, const SerializationOptions&) = default;
};

static_assert(sizeof(SerializationOptions) == 7);

}  // namespace norvex::sysml::serde
