#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace norvex {

// A version after Semantic Versioning 2.0.0, parsed strictly.
class SemanticVersion {
 public:
  // Dot-separated identifiers of ASCII letters, digits and '-'; made only through `from`,
  // which checks them. The empty text has no identifiers.
  class Prerelease {
   public:
    static std::expected<Prerelease, std::string> from(std::string&& text);
    static std::expected<Prerelease, std::string> from(std::string_view text);
    Prerelease() = default;
    std::string_view view() const noexcept { return text_; }
    bool empty() const noexcept { return text_.empty(); }

   private:
    explicit Prerelease(std::string text) noexcept : text_(std::move(text)) {}
    std::string text_;
  };

  class BuildMetadata {
   public:
    static std::expected<BuildMetadata, std::string> from(std::string&& text);
    static std::expected<BuildMetadata, std::string> from(std::string_view text);
    BuildMetadata() = default;
    std::string_view view() const noexcept { return text_; }
    bool empty() const noexcept { return text_.empty(); }

   private:
    explicit BuildMetadata(std::string text) noexcept : text_(std::move(text)) {}
    std::string text_;
  };

  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  Prerelease prerelease;
  BuildMetadata build;

  static std::expected<SemanticVersion, std::string> parse(std::string_view text);

  // Precedence; build metadata never takes part, so versions that differ only there are equal.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) noexcept;
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) noexcept {
    return (a <=> b) == 0;
  }
};

}  // namespace norvex
