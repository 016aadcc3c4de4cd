#pragma once
// Feature directions. Stored in two bits of a feature's flag bytes, with 3 standing for none.

#include <cstdint>
#include <optional>

namespace norvex::sysml {

class Feature;

enum class FeatureDirectionKind : std::uint8_t { in = 0, inout = 1, out = 2 };

// Whether the feature has a direction equal to `kind` or `inout` (which counts as both in and out).
bool is_direction(const Feature& feature, FeatureDirectionKind kind) noexcept;
// Whether the feature has any direction.
bool is_directed(const Feature& feature) noexcept;

}  // namespace norvex::sysml
