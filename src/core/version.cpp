#include "core/version.hpp"

#include "core/build_info.hpp"
#include "core/semantic_version.hpp"

namespace norvex {

std::string_view version() noexcept { return NORVEX_VERSION_TEXT; }

VersionNumbers version_numbers() noexcept {
  return {NORVEX_VERSION_MAJOR, NORVEX_VERSION_MINOR, NORVEX_VERSION_PATCH};
}

std::string_view build_commit() noexcept { return NORVEX_BUILD_COMMIT; }

std::string_view build_version() noexcept { return NORVEX_VERSION_TEXT " (" NORVEX_BUILD_COMMIT ")"; }

std::string_view build_time() noexcept { return NORVEX_BUILD_TIME; }

BuildDate build_date() noexcept {
  return {NORVEX_BUILD_YEAR,
          static_cast<std::uint8_t>(NORVEX_BUILD_MONTH),
          static_cast<std::uint8_t>(NORVEX_BUILD_DAY),
          static_cast<std::uint8_t>(NORVEX_BUILD_HOUR),
          static_cast<std::uint8_t>(NORVEX_BUILD_MINUTE),
          static_cast<std::uint8_t>(NORVEX_BUILD_SECOND)};
}

const SemanticVersion& semantic_version() {
  static const SemanticVersion version{
      NORVEX_VERSION_MAJOR, NORVEX_VERSION_MINOR, NORVEX_VERSION_PATCH,
      SemanticVersion::Prerelease::from(std::string_view()).value(),
      SemanticVersion::BuildMetadata::from(std::string_view(NORVEX_BUILD_COMMIT)).value()};
  return version;
}

}  // namespace norvex
