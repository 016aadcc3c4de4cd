#pragma once
// Where the metaclass-specific fields live in the seven flag bytes of the element header. Element
// owns byte 0 (semantic state, released mark, declared-name marks); relationships keep their
// visibility in byte 1 (bits 5-6) and isImplied in byte 3 (bit 6), where memberships and trigger
// expressions keep their kind (bits 0-1); the operator of an operator
// expression takes bits 0-5 of byte 4; features keep their end marks in bits 0-1 of byte 6.
// Construction defaults of the fields come from `construction_flags` in metaclasses.json.

#include <cstdint>

namespace norvex::sysml::flags {

inline constexpr std::uint8_t initial_node = 1u << 5;  // byte 0, plain memberships

inline constexpr std::uint8_t import_all = 1u << 4;        // byte 1, imports
inline constexpr std::uint8_t import_recursive = 1u << 0;  // byte 2, imports

// Byte 3, memberships: the kind of a requirement-constraint (bit 0), state-subaction or
// transition-feature membership (bits 0-1); isInitial and isDefault of a feature value.
inline constexpr std::uint8_t membership_kind = 0x03;
inline constexpr std::uint8_t feature_value_initial = 1u << 2;
inline constexpr std::uint8_t feature_value_default = 1u << 3;
// Byte 3, trigger invocation expressions: the trigger kind (bits 0-1).
inline constexpr std::uint8_t trigger_kind = 0x03;
// Byte 3, specializations: an implied specialization that validation skips.
inline constexpr std::uint8_t ignored = 1u << 5;

// Byte 2, definitions and usages: isVariation.
inline constexpr std::uint8_t variation = 1u << 7;

// Byte 4, operator expressions: the operator (bits 0-5).
inline constexpr std::uint8_t operator_field = 0x3F;

// Byte 6, expressions, constraint and calculation usages: isModelLevelEvaluable, the value bit low and
// the fixed mark high; while the mark is set the value does not change.
inline constexpr std::uint8_t model_level_evaluable = 1u << 4;
inline constexpr std::uint8_t model_level_evaluable_fixed = 1u << 5;
// Byte 6, multiplicity ranges: whether the cached bounds are computed.
inline constexpr std::uint8_t cached_bounds = 1u << 6;

}  // namespace norvex::sysml::flags
