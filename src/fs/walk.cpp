#include "fs/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fs/paths.hpp"

namespace norvex::fs {
namespace {

constexpr int read_attempts = 6;
constexpr std::size_t initial_entries = 32;

EntryType type_from_dirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryType::regular;
    case DT_DIR:
      return EntryType::directory;
    case DT_LNK:
      return EntryType::symlink;
    case DT_BLK:
      return EntryType::block_device;
    case DT_CHR:
      return EntryType::character_device;
    case DT_FIFO:
      return EntryType::fifo;
    case DT_SOCK:
      return EntryType::socket;
    default:
      return EntryType::unknown;
  }
}

EntryType type_from_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::regular;
  if (S_ISDIR(mode)) return EntryType::directory;
  if (S_ISLNK(mode)) return EntryType::symlink;
  if (S_ISBLK(mode)) return EntryType::block_device;
  if (S_ISCHR(mode)) return EntryType::character_device;
  if (S_ISFIFO(mode)) return EntryType::fifo;
  if (S_ISSOCK(mode)) return EntryType::socket;
  return EntryType::unknown;
}

std::string error_text(const std::error_code& error) { return error.message(); }

// Reads the entries of an open directory once; false with errno set when reading failed.
bool read_entries_once(ScanState& state, int directory_descriptor) {
  state.entries.clear();
  int copy = ::fcntl(directory_descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return false;
  }
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    int saved = errno;
    ::close(copy);
    errno = saved;
    return false;
  }
  ::rewinddir(stream);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      int saved = errno;
      ::closedir(stream);
      errno = saved;
      return saved == 0;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    EntryStat stat{type_from_dirent(entry->d_type), entry->d_ino};
    if (stat.type == EntryType::unknown) {
      struct stat status {};
      if (::fstatat(directory_descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        stat.type = type_from_mode(status.st_mode);
      }
    }
    if (state.entries.size() == state.entries.capacity()) {
      state.entries.reserve(state.entries.capacity() * 2);
    }
    state.entries.push_back({std::pmr::string(name, &state.pool), stat});
  }
}

// The process-wide stand-in base of walks without a base handle: the current directory.
const std::shared_ptr<const PathHandle>& empty_base() {
  static const PathHandle handle;
  static const std::shared_ptr<const PathHandle> shared(&handle, [](const PathHandle*) {});
  return shared;
}

void walk(std::string_view display, const PathHandle* base, PathView path, FileCallback on_file,
          const ScanOptions& options) {
  ScanState state;
  if (!options.recursive) {
    auto dir = std::make_shared<DirectoryHandle>();
    read_directory(state, *dir, base != nullptr ? *base : *empty_base(), path);
    for (const auto& entry : state.entries) {
      if (entry.stat.type != EntryType::directory) {
        on_file(DirEntry{dir, PathView(display), PathView(std::string_view(entry.leaf)), &entry.stat});
      }
    }
    return;
  }

  std::shared_ptr<const PathHandle> first_base;
  if (base != nullptr && base->is_valid()) {
    auto copy = base->clone();
    if (!copy) {
      throw std::filesystem::filesystem_error("duplicate handle", std::filesystem::path(display),
                                              copy.error());
    }
    first_base = std::make_shared<const PathHandle>(std::move(*copy));
  } else {
    first_base = empty_base();
  }
  state.queue.push_back({std::move(first_base), std::pmr::string(native_path_text(path), &state.pool),
                         std::pmr::string(display, &state.pool)});

  while (!state.queue.empty()) {
    ScanState::WorkItem item = std::move(state.queue.front());
    state.queue.pop_front();
    auto dir = std::make_shared<DirectoryHandle>();
    read_directory(state, *dir, *item.base, PathView(std::string_view(item.path)));
    item.base.reset();  // the parent stays open only while queued children need it
    std::shared_ptr<const DirectoryHandle> shared_dir = std::move(dir);
    const PathView display_view(std::string_view(item.display));
    for (const auto& entry : state.entries) {
      DirEntry found{shared_dir, display_view, PathView(std::string_view(entry.leaf)), &entry.stat};
      if (entry.stat.type != EntryType::directory) {
        on_file(found);
      } else if (options.should_descend(found)) {
        std::pmr::string child_display(&state.pool);
        child_display.assign(join_utf8(display_view, found.leaf));
        state.queue.push_back(
            {shared_dir, std::pmr::string(entry.leaf, &state.pool), std::move(child_display)});
      }
    }
  }
}

}  // namespace

void read_directory(ScanState& state, DirectoryHandle& out, const PathHandle& base, PathView path) {
  auto opened = open_directory(base, path);
  if (!opened) {
    throw std::filesystem::filesystem_error("open directory", std::filesystem::path(native_path_text(path)),
                                            opened.error());
  }
  out = std::move(*opened);
  state.entries.reserve(std::max(initial_entries, state.entries.capacity()));
  int error = 0;
  for (int attempt = 0; attempt < read_attempts; ++attempt) {
    if (read_entries_once(state, out.native())) {
      return;
    }
    error = errno;
  }
  state.entries.clear();
  auto where = handle_path(out);
  if (!where) {
    throw std::filesystem::filesystem_error("directory path", std::filesystem::path(native_path_text(path)),
                                            where.error());
  }
  fmt::print(stderr, "Error reading directory '{}': {}\n", where->native(),
             error_text(std::error_code(error, std::system_category())));
}

void for_each_file(PathView path, FileCallback on_file, const ScanOptions& options) {
  std::string display = path.is_absolute() ? native_path_text(path)
                                           : join_utf8(PathView(std::filesystem::current_path()), path);
  walk(display, nullptr, path, on_file, options);
}

void for_each_file(const PathHandle& base, PathView path, FileCallback on_file, const ScanOptions& options) {
  std::string display;
  if (auto where = handle_path(base); where && base.is_valid()) {
    display = join_utf8(PathView(*where), path);
  } else {
    display = join_utf8(PathView(std::filesystem::current_path()), path);
  }
  walk(display, &base, path, on_file, options);
}

}  // namespace norvex::fs
