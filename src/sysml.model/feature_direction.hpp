#pragma once
// Feature directions. Stored in two bits of a feature's flag bytes, with 3 standing for none.

#include <cstdint>
#include <optional>
#include <string_view>

namespace norvex::sysml {

class Feature;

enum class FeatureDirectionKind : std::uint8_t { in = 0, inout = 1, out = 2 };

// Whether the feature has a direction equal to `kind` or `inout` (which counts as both in and out).
bool is_direction(const Feature& feature, FeatureDirectionKind kind) noexcept;
// Whether the feature has any direction.
bool is_directed(const Feature& feature) noexcept;
// The keyword of a direction: "in", "inout" or "out".
std::string_view direction_keyword(FeatureDirectionKind kind) noexcept;

}  // namespace norvex::sysml
