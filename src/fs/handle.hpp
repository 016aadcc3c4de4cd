#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "fs/path_view.hpp"

namespace norvex::fs {

template <class T>
using Result = std::expected<T, std::error_code>;

// An owned file descriptor; closed on destruction. Move-only.
class Handle {
 public:
  Handle() = default;
  explicit Handle(int descriptor) noexcept : descriptor_(descriptor) {}
  Handle(Handle&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }

  int native() const noexcept { return descriptor_; }
  bool is_valid() const noexcept { return descriptor_ >= 0; }
  void close() noexcept;
  // Gives up ownership of the descriptor.
  int release() noexcept { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

// A directory to open other paths relative to. An empty handle stands for the process's
// current directory.
class PathHandle : public Handle {
 public:
  using Handle::Handle;
  // A new descriptor for the same directory; an empty handle duplicates to an empty handle.
  Result<PathHandle> clone() const;
  // Where the directory is now, as the kernel reports it (it follows renames); an error for an
  // empty handle, which names no directory of its own.
  Result<std::filesystem::path> current_path() const;
};

// A directory opened for reading its entries.
class DirectoryHandle : public PathHandle {
 public:
  using PathHandle::PathHandle;
};

class FileHandle : public Handle {
 public:
  using Handle::Handle;
};

// How open_file opens a file: read opens an existing file; write creates a new, empty file
// (replacing any); append opens the file for appending and creates it when missing;
// read_write opens an existing file for both.
enum class AccessMode : std::uint8_t { read, write, append, read_write };

// The descriptor to resolve relative paths against: the handle's, or the current directory.
int base_descriptor(const PathHandle& base) noexcept;

// Null-terminated UTF-8 text of a path view.
std::string native_path_text(PathView path);

Result<PathHandle> open_path_handle(const PathHandle& base, PathView path);
Result<DirectoryHandle> open_directory(const PathHandle& base, PathView path);
Result<FileHandle> open_file(const PathHandle& base, PathView path, AccessMode mode);

// The path of an open handle as the kernel reports it.
Result<std::filesystem::path> handle_path(const Handle& handle);

}  // namespace norvex::fs
