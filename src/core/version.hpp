#pragma once

#include <cstdint>
#include <string_view>

namespace norvex {

class SemanticVersion;

struct VersionNumbers {
  std::uint64_t major;
  std::uint64_t minor;
  std::uint64_t patch;
};

// The build moment in UTC.
struct BuildDate {
  std::int32_t year;
  std::uint8_t month;
  std::uint8_t day;
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
};

// "0.8.6".
std::string_view version() noexcept;
VersionNumbers version_numbers() noexcept;
// The source revision: 40 lower-case hexadecimal digits.
std::string_view build_commit() noexcept;
// The version text, a space and the commit in parentheses.
std::string_view build_version() noexcept;
// YYYY-MM-DDTHH:MM:SSZ.
std::string_view build_time() noexcept;
BuildDate build_date() noexcept;
// The library's version with the commit as build metadata.
const SemanticVersion& semantic_version();

}  // namespace norvex
