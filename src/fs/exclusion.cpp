#include "fs/exclusion.hpp"

#include "fs/paths.hpp"

namespace norvex::fs {
namespace {

// The first occurrence of the entry, compared under case folding, must cover whole components.
bool matches_plain(std::string_view path, std::string_view entry) {
  auto span = detail::find_text(path, entry, true);
  if (!span) {
    return false;
  }
  bool starts_component = span->offset == 0 || path[span->offset - 1] == '/';
  bool ends_component = span->end == path.size() || path[span->end] == '/';
  return starts_component && ends_component;
}

}  // namespace

ExclusionMatcher::ExclusionMatcher(std::span<const Input> inputs) {
  for (const Input& input : inputs) {
    add(input);
  }
}

void ExclusionMatcher::add(const Input& input) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, GlobPattern>) {
          entries_.emplace_back(value);
        } else {
          ScratchBuffer buffer;
          append_utf8(buffer, PathView(value));
          entries_.emplace_back(std::string(file_uri_to_path(std::span<char>(buffer.data(), buffer.size()))));
        }
      },
      input);
}

const ExclusionMatcher::Entry* ExclusionMatcher::find(std::string_view normalised_path) const {
  for (const Entry& entry : entries_) {
    bool matched = std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, GlobPattern>) {
            return value.matches(normalised_path, GlobMatchOptions{false, false});
          } else {
            return matches_plain(normalised_path, value);
          }
        },
        entry);
    if (matched) {
      return &entry;
    }
  }
  return nullptr;
}

const ExclusionMatcher::Entry* ExclusionMatcher::find(PathView path) const {
  ScratchBuffer buffer;
  append_utf8(buffer, path);
  return find(file_uri_to_path(std::span<char>(buffer.data(), buffer.size())));
}

const ExclusionMatcher::Entry* ExclusionMatcher::find(boost::urls::url_view url) const {
  ScratchBuffer buffer;
  return find(detail::url_to_utf8_path(buffer, url));
}

}  // namespace norvex::fs
