#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "fs/function_ref.hpp"
#include "fs/handle.hpp"
#include "fs/path_view.hpp"

namespace norvex::fs {

enum class EntryType : std::uint8_t {
  unknown,
  regular,
  directory,
  symlink,
  block_device,
  character_device,
  fifo,
  socket
};

// What enumeration tells about an entry, without following symbolic links.
struct EntryStat {
  EntryType type = EntryType::unknown;
  std::uint64_t inode = 0;
};

// One entry of a walked directory. The views and the pointer are valid only during the
// callback; keep a copy of `dir` to use the directory later.
struct DirEntry {
  std::shared_ptr<const DirectoryHandle> dir;
  // The directory's path for reporting: the root's display path joined with the relative path.
  PathView path;
  PathView leaf;
  const EntryStat* stat;
};

inline constexpr auto descend_always = [](const DirEntry&) { return true; };

struct ScanOptions {
  bool recursive = true;
  // Asked before each subdirectory is entered; false leaves it unopened.
  FunctionRef<bool(const DirEntry&)> should_descend = descend_always;
};

using FileCallback = FunctionRef<void(const DirEntry&)>;

// One walk's reusable state: the entries of the directory being read and the work queue,
// both served from one pool.
struct ScanState {
  struct Entry {
    std::pmr::string leaf;
    EntryStat stat;
  };
  struct WorkItem {
    std::shared_ptr<const PathHandle> base;
    std::pmr::string path;
    std::pmr::string display;
  };

  std::pmr::unsynchronized_pool_resource pool;
  std::pmr::vector<Entry> entries{&pool};
  std::pmr::deque<WorkItem> queue{&pool};
};

// Walks the directory tree at the path breadth-first: files (every entry that is not a
// directory, symbolic links included) go to the callback; directories are entered when
// recursive and should_descend agrees. A directory that cannot be opened ends the walk with
// std::filesystem::filesystem_error; one that cannot be read is reported on standard error and
// skipped. A relative path is reported under the current directory.
void for_each_file(PathView path, FileCallback on_file, const ScanOptions& options = {});
// The same for a path relative to an open directory.
void for_each_file(const PathHandle& base, PathView path, FileCallback on_file,
                   const ScanOptions& options = {});

// Opens the directory at the path relative to the base and reads all its entries into the
// state. Throws std::filesystem::filesystem_error when the directory cannot be opened.
void read_directory(ScanState& state, DirectoryHandle& out, const PathHandle& base, PathView path);

}  // namespace norvex::fs
