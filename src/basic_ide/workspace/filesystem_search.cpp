// The file search of the workspace sources: normalised roots and candidate paths, the folder walk's
// directory filter and file visitor, extension dispatch, and the two file-system sources.

#include "basic_ide/workspace/filesystem_search.hpp"

#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/url_view.hpp>
#include <cerrno>
#include <utility>

#include "core/contract.hpp"

namespace norvex::ide {
namespace {

// Rewrites the buffer's text into its normalised form and cuts the buffer to it.
std::string_view normalize_in_place(fs::ScratchBuffer& buffer) {
  const std::string_view normalized = fs::file_uri_to_path(std::span<char>(buffer.data(), buffer.size()));
  buffer.resize(normalized.size());
  return {buffer.data(), buffer.size()};
}

bool is_hidden(fs::PathView name) { return !name.empty() && name.unit(0) == U'.'; }

// The status errors that make a path count as a plain file (and its load fail later).
bool counts_as_missing(const std::error_code& error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) return false;
  switch (error.value()) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
      return true;
    default:
      return false;
  }
}

// Equal length and equal code units; a wide name is compared unit by unit with the entry's bytes.
bool extension_equals(fs::PathView name, std::size_t from, std::string_view extension) {
  if (name.size() - from != extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (name.unit(from + i) != static_cast<char32_t>(static_cast<unsigned char>(extension[i]))) return false;
  }
  return true;
}

std::string_view url_path_of(fs::ScratchBuffer& buffer, const boost::urls::url_view_base& url) {
  return fs::detail::url_to_utf8_path(buffer, boost::urls::url_view(url));
}

}  // namespace

NormalizedRoot normalize_workspace_path(std::filesystem::path&& path) {
  if (!path.is_absolute()) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) absolute = std::filesystem::weakly_canonical(absolute, error);
    if (error) throw std::filesystem::filesystem_error("weakly_canonical", path, error);
    path = std::move(absolute);
  }
  NormalizedRoot root;
  fs::ScratchBuffer buffer;
  fs::append_utf8(buffer, fs::PathView(path));
  buffer.push_back('/');
  const std::string_view generic = normalize_in_place(buffer);
  root.generic.assign(generic);
  if (!root.generic.ends_with('/')) root.generic.push_back('/');
  root.native = std::move(path);
  return root;
}

void throw_status_error(std::string_view operation, std::error_code error,
                        const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(std::string(operation), path, error);
}

void schedule_matching_file(IOScheduler& scheduler, std::span<const FileExtension> extensions,
                            std::shared_ptr<const fs::PathHandle> folder, fs::PathView name,
                            DocumentTier tier, fs::FunctionRef<bool()> accept,
                            std::optional<fs::PathView> location) {
  std::size_t dot = name.size();
  while (dot > 0 && name.unit(dot - 1) != U'.') --dot;
  if (dot == 0) return;
  const FileExtension* match = nullptr;
  for (const FileExtension& entry : extensions) {
    if (extension_equals(name, dot, entry.extension)) {
      match = &entry;
      break;
    }
  }
  if (match == nullptr || !accept()) return;
  IOScheduler::Options options{match->language, tier};
  if (!folder) {
    scheduler.schedule(fs::to_path(name), std::move(options));
  } else {
    scheduler.schedule(std::move(folder), fs::to_path(name), std::move(options), location);
  }
}

WorkspaceScan::WorkspaceScan(std::optional<std::filesystem::path> root) : root_path_(std::move(root)) {}

const NormalizedRoot& WorkspaceScan::root() {
  if (!root_) {
    root_ = normalize_workspace_path(root_path_ ? std::filesystem::path(*root_path_)
                                                : std::filesystem::current_path());
  }
  return *root_;
}

void WorkspaceScan::set_entry(const SearchEntry& entry) {
  if (const auto* path = std::get_if<std::filesystem::path>(&entry)) {
    pattern_.reset();
    relative_candidates_ = false;
    current_path_ = path->is_absolute() ? *path : root().native / *path;
    return;
  }
  const auto& pattern = std::get<fs::GlobPattern>(entry);
  pattern_ = pattern;
  const auto& base = pattern.prefix_path();
  if (base && base->is_absolute()) {
    relative_candidates_ = false;
    current_path_ = *base;
  } else {
    relative_candidates_ = true;
    current_path_ = base && !base->empty() ? root().native / *base : root().native;
  }
}

std::string_view WorkspaceScan::candidate(const fs::DirEntry& entry) {
  buffer_.clear();
  fs::append_utf8(buffer_, entry.path);
  buffer_.push_back('/');
  fs::append_utf8(buffer_, entry.leaf);
  std::string_view text = normalize_in_place(buffer_);
  if (relative_candidates_) {
    const std::string& prefix = root().generic;
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  }
  return text;
}

bool WorkspaceScan::directory_filter(const fs::DirEntry& entry, const FilesystemSearchOptions& options) {
  if (!pattern_ && !options.include_hidden && is_hidden(entry.leaf)) return false;
  if (!pattern_ && !options.exclusions) return true;
  const std::string_view path = candidate(entry);
  if (pattern_ && !pattern_->matches_directory(path, {.anchored = true, .full = true})) return false;
  return !options.exclusions || options.exclusions->find(path) == nullptr;
}

void WorkspaceScan::file_visitor(const fs::DirEntry& entry, IOScheduler& scheduler,
                                 const FilesystemSearchOptions& options, DocumentTier tier) {
  if (!pattern_ && !options.include_hidden && is_hidden(entry.leaf)) return;
  const auto accept = [&] {
    const std::string_view path = candidate(entry);
    if (pattern_ && !pattern_->matches(path, {.anchored = true, .full = true})) return false;
    return !options.exclusions || options.exclusions->find(path) == nullptr;
  };
  schedule_matching_file(scheduler, options.extensions, entry.dir, entry.leaf, tier, accept, entry.path);
}

void WorkspaceScan::scan(IOScheduler& scheduler, const FilesystemSearchOptions& options, DocumentTier tier) {
  std::error_code error;
  // Links are never followed: a link to a folder is offered as a file, so a loop cannot be walked.
  const std::filesystem::file_status status = std::filesystem::symlink_status(current_path_, error);
  if (error && !counts_as_missing(error)) throw_status_error("status", error, current_path_);
  if (!error && status.type() == std::filesystem::file_type::directory) {
    const auto descend = [&](const fs::DirEntry& entry) { return directory_filter(entry, options); };
    const auto visit = [&](const fs::DirEntry& entry) { file_visitor(entry, scheduler, options, tier); };
    fs::for_each_file(fs::PathView(current_path_), visit,
                      fs::ScanOptions{.recursive = true, .should_descend = descend});
    return;
  }
  schedule_matching_file(
      scheduler, options.extensions, nullptr, fs::PathView(current_path_), tier, [] { return true; },
      std::nullopt);
}

FilesystemWorkspaceResource::FilesystemWorkspaceResource(
    std::filesystem::path root_, std::vector<SearchEntry> entries_,
    std::shared_ptr<const FilesystemSearchOptions> options_, DocumentTier tier_)
    : root(std::move(root_)), entries(std::move(entries_)), options(std::move(options_)), tier(tier_) {
  NORVEX_PRECONDITION(options != nullptr, "A workspace resource needs search options");
}

void FilesystemWorkspaceResource::schedule(IOScheduler& scheduler) {
  WorkspaceScan scan(root);
  for (const SearchEntry& entry : entries) {
    scan.set_entry(entry);
    scan.scan(scheduler, *options, tier);
  }
}

FilesystemWorkspaceDocuments::FilesystemWorkspaceDocuments(
    std::shared_ptr<const FilesystemSearchOptions> options_, DocumentTier tier_)
    : options(std::move(options_)), tier(tier_) {
  NORVEX_PRECONDITION(options != nullptr, "Workspace documents need search options");
}

void FilesystemWorkspaceDocuments::schedule(IOScheduler& scheduler, std::span<const WorkspaceFolder> given) {
  WorkspaceScan scan;
  folders.reserve(folders.size() + given.size());
  fs::ScratchBuffer buffer;
  for (const WorkspaceFolder& folder : given) {
    folders.push_back(folder.uri);
    const std::string_view path = url_path_of(buffer, folder.uri);
    scan.set_entry(SearchEntry(fs::to_path(path)));
    scan.scan(scheduler, *options, tier);
  }
}

bool FilesystemWorkspaceDocuments::contains(const boost::urls::url_view_base& url) const {
  fs::ScratchBuffer url_buffer;
  const std::string_view path = url_path_of(url_buffer, url);
  fs::ScratchBuffer folder_buffer;
  bool inside = false;
  for (const boost::urls::url& folder : folders) {
    if (!boost::urls::grammar::ci_is_equal(folder.scheme(), url.scheme())) continue;
    std::string_view folder_path = url_path_of(folder_buffer, folder);
    if (folder_path.size() > 1 && folder_path.ends_with('/')) folder_path.remove_suffix(1);
    if (path == folder_path ||
        (path.starts_with(folder_path) && (folder_path.ends_with('/') || path[folder_path.size()] == '/'))) {
      inside = true;
      break;
    }
  }
  if (!inside) return false;
  return !options->exclusions || options->exclusions->find(boost::urls::url_view(url)) == nullptr;
}

}  // namespace norvex::ide

namespace norvex::sysml::ide {

std::shared_ptr<const FilesystemSearchOptions> default_search_options() {
  static const std::shared_ptr<const FilesystemSearchOptions> defaults = [] {
    auto options = std::make_shared<FilesystemSearchOptions>();
    options->extensions = {{"sysml", StringID("sysml")}, {"kerml", StringID("kerml")}};
    return std::shared_ptr<const FilesystemSearchOptions>(std::move(options));
  }();
  return defaults;
}

std::shared_ptr<FilesystemSearchOptions> make_search_options(std::span<const SearchEntry> exclusions) {
  auto options = std::make_shared<FilesystemSearchOptions>(*default_search_options());
  if (!exclusions.empty()) options->exclusions = std::make_shared<const fs::ExclusionMatcher>(exclusions);
  return options;
}

std::shared_ptr<FilesystemSearchOptions> make_search_options(const std::vector<SearchEntry>& exclusions) {
  return make_search_options(std::span<const SearchEntry>(exclusions));
}

std::unique_ptr<FilesystemWorkspaceResource> make_filesystem_resource(std::filesystem::path path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) throw std::filesystem::filesystem_error("absolute", path, error);
  std::vector<SearchEntry> entries;
  entries.emplace_back(std::move(absolute));
  return std::make_unique<FilesystemWorkspaceResource>(
      std::move(path), std::move(entries), default_search_options(), DocumentTier::StandardLibrary);
}

std::unique_ptr<FilesystemWorkspaceDocuments> make_filesystem_documents(
    std::span<const SearchEntry> exclusions) {
  return std::make_unique<FilesystemWorkspaceDocuments>(make_search_options(exclusions),
                                                        DocumentTier::Project);
}

std::unique_ptr<FilesystemWorkspaceDocuments> make_filesystem_documents(
    std::shared_ptr<const FilesystemSearchOptions> options) {
  return std::make_unique<FilesystemWorkspaceDocuments>(std::move(options), DocumentTier::Project);
}

}  // namespace norvex::sysml::ide
