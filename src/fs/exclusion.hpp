#pragma once

#include <boost/url/url_view.hpp>
#include <filesystem>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fs/glob.hpp"
#include "fs/path_view.hpp"

namespace norvex::fs {

// A list of things to leave out of a workspace: plain folder or file names, which match whole
// path components case-insensitively, and glob patterns. Immutable once built; share it by
// std::shared_ptr and query it from any thread.
class ExclusionMatcher {
 public:
  // What GlobPattern::compile yields on success.
  using Input = std::variant<std::filesystem::path, GlobPattern>;
  // A plain entry is kept as normalised UTF-8 text.
  using Entry = std::variant<std::string, GlobPattern>;

  ExclusionMatcher() = default;
  // Throws std::bad_variant_access for an input that holds neither alternative.
  explicit ExclusionMatcher(std::span<const Input> inputs);
  template <std::ranges::input_range Range>
  requires std::convertible_to < std::ranges::range_reference_t<Range>,
  const Input& > explicit ExclusionMatcher(const Range& inputs) {
    for (const Input& input : inputs) {
      add(input);
    }
  }

  // The first entry, in list order, that matches a normalised UTF-8 path; null when none does.
  const Entry* find(std::string_view normalised_path) const;
  const Entry* find(const char* normalised_path) const { return find(std::string_view(normalised_path)); }
  const Entry* find(const std::string& normalised_path) const {
    return find(std::string_view(normalised_path));
  }
  // The same for a path of any encoding, normalised first.
  const Entry* find(PathView path) const;
  // The same for the path of a URL, percent-decoded and normalised first.
  const Entry* find(boost::urls::url_view url) const;

  std::span<const Entry> entries() const { return entries_; }

 private:
  void add(const Input& input);
  std::vector<Entry> entries_;
};

}  // namespace norvex::fs
