#include "core/semantic_version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace norvex {
namespace {

bool is_digits(std::string_view text) noexcept {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_identifier_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Nothing when the text is acceptable, else the message.
std::expected<void, std::string> check_identifiers(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    const auto identifier = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (identifier.empty()) {
      return std::unexpected(fmt::format("Unexpected empty identifier in {:?}", text));
    }
    if (is_digits(identifier)) {
      if (identifier.size() > 1 && identifier.front() == '0') {
        return std::unexpected(fmt::format("Unexpected numeric identifier with leading 0: {:?}", text));
      }
    } else {
      for (const char c : identifier) {
        if (!is_identifier_char(c)) {
          return std::unexpected(fmt::format("Invalid identifier: {:?}", text));
        }
      }
    }
    if (dot == std::string_view::npos) {
      return {};
    }
    start = dot + 1;
  }
}

std::optional<std::uint64_t> parse_number(std::string_view text) noexcept {
  if (!is_digits(text)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

constexpr std::string_view incomplete = "Invalid argument: incomplete semantic version";

}  // namespace

std::expected<SemanticVersion::Prerelease, std::string> SemanticVersion::Prerelease::from(
    std::string&& text) {
  if (auto checked = check_identifiers(text); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return Prerelease(std::move(text));
}

std::expected<SemanticVersion::Prerelease, std::string> SemanticVersion::Prerelease::from(
    std::string_view text) {
  return from(std::string(text));
}

std::expected<SemanticVersion::BuildMetadata, std::string> SemanticVersion::BuildMetadata::from(
    std::string&& text) {
  if (auto checked = check_identifiers(text); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return BuildMetadata(std::move(text));
}

std::expected<SemanticVersion::BuildMetadata, std::string> SemanticVersion::BuildMetadata::from(
    std::string_view text) {
  return from(std::string(text));
}

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  SemanticVersion result;

  const auto first_dot = text.find('.');
  const auto major_text = text.substr(0, first_dot);
  const auto major = parse_number(major_text);
  if (!major) {
    return std::unexpected(fmt::format("Invalid major part: {:?}", major_text));
  }
  if (first_dot == std::string_view::npos) {
    return std::unexpected(std::string(incomplete));
  }
  result.major = *major;

  const auto rest = text.substr(first_dot + 1);
  const auto second_dot = rest.find('.');
  const auto minor_text = rest.substr(0, second_dot);
  const auto minor = parse_number(minor_text);
  if (!minor) {
    return std::unexpected(fmt::format("Invalid minor part: {:?}", minor_text));
  }
  if (second_dot == std::string_view::npos) {
    return std::unexpected(std::string(incomplete));
  }
  result.minor = *minor;

  const auto tail = rest.substr(second_dot + 1);
  const auto patch_end = tail.find_first_of("-+");
  const auto patch_text = tail.substr(0, patch_end);
  const auto patch = parse_number(patch_text);
  if (!patch) {
    return std::unexpected(fmt::format("Invalid patch part: {:?}", patch_text));
  }
  result.patch = *patch;
  if (patch_end == std::string_view::npos) {
    return result;
  }

  auto after = tail.substr(patch_end);
  if (after.front() == '-') {
    after.remove_prefix(1);
    const auto plus = after.find('+');
    auto prerelease = Prerelease::from(after.substr(0, plus));
    if (!prerelease) {
      return std::unexpected(fmt::format("Invalid prerelease: {}", prerelease.error()));
    }
    result.prerelease = std::move(*prerelease);
    if (plus == std::string_view::npos) {
      return result;
    }
    after = after.substr(plus);
  }
  // `after` now begins with '+'.
  auto build = BuildMetadata::from(after.substr(1));
  if (!build) {
    return std::unexpected(fmt::format("Invalid build metadata: {}", build.error()));
  }
  result.build = std::move(*build);
  return result;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) noexcept {
  if (auto c = a.major <=> b.major; c != 0) {
    return c;
  }
  if (auto c = a.minor <=> b.minor; c != 0) {
    return c;
  }
  if (auto c = a.patch <=> b.patch; c != 0) {
    return c;
  }
  const auto pa = a.prerelease.view();
  const auto pb = b.prerelease.view();
  if (pa.empty() || pb.empty()) {
    // A version without prerelease ranks above one with a prerelease.
    return pa.empty() <=> pb.empty();
  }
  std::size_t ia = 0;
  std::size_t ib = 0;
  for (;;) {
    const bool a_done = ia > pa.size();
    const bool b_done = ib > pb.size();
    if (a_done || b_done) {
      return b_done <=> a_done;
    }
    const auto ea = std::min(pa.find('.', ia), pa.size());
    const auto eb = std::min(pb.find('.', ib), pb.size());
    const auto xa = pa.substr(ia, ea - ia);
    const auto xb = pb.substr(ib, eb - ib);
    const auto na = parse_number(xa);
    const auto nb = parse_number(xb);
    std::strong_ordering c = std::strong_ordering::equal;
    if (na && nb) {
      c = *na <=> *nb;
    } else if (na || nb) {
      // A numeric identifier is lower than a non-numeric one.
      c = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = xa.compare(xb) <=> 0;
    }
    if (c != 0) {
      return c;
    }
    ia = ea + 1;
    ib = eb + 1;
  }
}

}  // namespace norvex
