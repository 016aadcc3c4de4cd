#pragma once
// The workspace's search for model files on disk: search options (registered extensions, exclusions,
// hidden names), the two file-system sources (`FilesystemWorkspaceResource` for fixed folders such as
// the standard library, `FilesystemWorkspaceDocuments` for the client's workspace folders), the steps of
// the folder walk that decide which files are scheduled for loading, and the factories of the sources.
//
// Candidate paths (what globs and exclusions see) are UTF-8 with "/" separators and lexically
// normalised; under a glob entry with a relative base they are relative to the scan root, otherwise
// full paths. Containment of a URL in a workspace folder compares percent-decoded, normalised paths
// and requires a separator after the folder.

#include <boost/url/url.hpp>
#include <boost/url/url_view_base.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "basic_ide/workspace/workspace_manager_internal.hpp"
#include "basic_parser/io_scheduler.hpp"
#include "core/string_id.hpp"
#include "fs/exclusion.hpp"
#include "fs/function_ref.hpp"
#include "fs/glob.hpp"
#include "fs/handle.hpp"
#include "fs/path_view.hpp"
#include "fs/paths.hpp"
#include "fs/walk.hpp"

namespace norvex::ide {

struct FileExtension {
  // Without the dot.
  std::string extension;
  StringID language;
};

// Immutable once built; shared by the sources and their scans.
struct FilesystemSearchOptions {
  // In priority order: the first entry whose extension matches decides the language.
  std::vector<FileExtension> extensions;
  // Null: nothing is excluded.
  std::shared_ptr<const fs::ExclusionMatcher> exclusions;
  // False: names beginning with "." are skipped, except under a glob entry.
  bool include_hidden = false;
};

// A file or folder (absolute, or relative to the root) or a glob pattern; also an exclusion entry.
using SearchEntry = std::variant<std::filesystem::path, fs::GlobPattern>;

struct NormalizedRoot {
  std::filesystem::path native;
  // UTF-8, "/" separators, lexically normalised, ending in "/".
  std::string generic;
};

// A relative path is made weakly canonical (std::filesystem::filesystem_error "weakly_canonical" on
// failure); an absolute one is kept as it is. The generic text is normalised either way.
NormalizedRoot normalize_workspace_path(std::filesystem::path&& path);

[[noreturn]] void throw_status_error(std::string_view operation, std::error_code error,
                                     const std::filesystem::path& path);

// Schedules the file when the text after the last "." of its name equals (byte for byte) a registered
// extension and `accept` agrees; `folder` null means `name` is a full path. `location` is the folder's
// path as the walk reports it, from which the scheduler names the file's URL.
void schedule_matching_file(IOScheduler& scheduler, std::span<const FileExtension> extensions,
                            std::shared_ptr<const fs::PathHandle> folder, fs::PathView name,
                            DocumentTier tier, fs::FunctionRef<bool()> accept,
                            std::optional<fs::PathView> location);

// The state of one scan (one `schedule` call): the root, the current entry and the buffer in which
// candidate paths are built.
class WorkspaceScan {
 public:
  explicit WorkspaceScan(std::optional<std::filesystem::path> root = std::nullopt);

  // The scan root, normalised on first use (the current directory when the scan has none).
  const NormalizedRoot& root();
  // A path entry (joined to the root when relative) or a glob pattern (its base folder, joined to the
  // root when relative, or the root).
  void set_entry(const SearchEntry& entry);
  // Scans the current path: a folder that is not a symbolic link is walked; anything else, also a
  // path that does not exist, is offered as one file.
  void scan(IOScheduler& scheduler, const FilesystemSearchOptions& options, DocumentTier tier);

  // The walk's steps, for one folder or file of the current entry.
  bool directory_filter(const fs::DirEntry& entry, const FilesystemSearchOptions& options);
  void file_visitor(const fs::DirEntry& entry, IOScheduler& scheduler, const FilesystemSearchOptions& options,
                    DocumentTier tier);
  // The candidate path of a walked entry, valid until the next call.
  std::string_view candidate(const fs::DirEntry& entry);

  const std::filesystem::path& current_path() const noexcept { return current_path_; }
  const fs::GlobPattern* pattern() const noexcept { return pattern_ ? &*pattern_ : nullptr; }

 private:
  std::optional<std::filesystem::path> root_path_;
  std::optional<NormalizedRoot> root_;
  fs::ScratchBuffer buffer_;
  std::filesystem::path current_path_;
  std::optional<fs::GlobPattern> pattern_;
  // The pattern's base is relative: candidates are made relative to the root.
  bool relative_candidates_ = false;
};

class FilesystemWorkspaceResource final : public WorkspaceResource {
 public:
  // Null options terminate.
  FilesystemWorkspaceResource(std::filesystem::path root, std::vector<SearchEntry> entries,
                              std::shared_ptr<const FilesystemSearchOptions> options, DocumentTier tier);
  void schedule(IOScheduler& scheduler) override;

  std::filesystem::path root;
  std::vector<SearchEntry> entries;
  std::shared_ptr<const FilesystemSearchOptions> options;
  DocumentTier tier;
};

class FilesystemWorkspaceDocuments final : public WorkspaceDocuments {
 public:
  // Null options terminate.
  FilesystemWorkspaceDocuments(std::shared_ptr<const FilesystemSearchOptions> options, DocumentTier tier);
  void schedule(IOScheduler& scheduler, std::span<const WorkspaceFolder> folders) override;
  // True when the URL's path, percent-decoded and normalised, is a scheduled folder's path or lies
  // below it (a "/" must follow the folder), the schemes agree and no exclusion matches the URL.
  bool contains(const boost::urls::url_view_base& url) const override;

  std::shared_ptr<const FilesystemSearchOptions> options;
  DocumentTier tier;
  // Every folder handed to `schedule`, in call order.
  std::vector<boost::urls::url> folders;
};

}  // namespace norvex::ide

namespace norvex::sysml::ide {

using norvex::ide::FilesystemSearchOptions;
using norvex::ide::FilesystemWorkspaceDocuments;
using norvex::ide::FilesystemWorkspaceResource;
using norvex::ide::SearchEntry;

// "sysml" and "kerml" with their languages, no exclusions, hidden names skipped; one shared instance.
std::shared_ptr<const FilesystemSearchOptions> default_search_options();
// The defaults with an exclusion matcher built from the entries (none for an empty list).
std::shared_ptr<FilesystemSearchOptions> make_search_options(std::span<const SearchEntry> exclusions);
std::shared_ptr<FilesystemSearchOptions> make_search_options(const std::vector<SearchEntry>& exclusions);
// A standard-library resource: the folder (made absolute; std::filesystem::filesystem_error "absolute")
// with the default options and tier `StandardLibrary`.
std::unique_ptr<FilesystemWorkspaceResource> make_filesystem_resource(std::filesystem::path path);
// The workspace folders' source with tier `Project`.
std::unique_ptr<FilesystemWorkspaceDocuments> make_filesystem_documents(
    std::span<const SearchEntry> exclusions);
std::unique_ptr<FilesystemWorkspaceDocuments> make_filesystem_documents(
    std::shared_ptr<const FilesystemSearchOptions> options);

}  // namespace norvex::sysml::ide
