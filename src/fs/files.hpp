#pragma once

#include <filesystem>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fs/function_ref.hpp"
#include "fs/handle.hpp"

namespace norvex::fs {

// Given a byte count n, returns writable storage of exactly n bytes owned by the caller.
using AllocateBytes = FunctionRef<std::span<char>(std::size_t)>;

// Reads a whole file, relative to the base, into storage from the callback, sized from the
// file's extent. An empty file yields an empty span without calling the callback; a file that
// shrinks while being read yields the bytes that were there.
Result<std::span<char>> read_file(const PathHandle& base, PathView path, AllocateBytes allocate);
// The same; throws std::filesystem::filesystem_error instead of returning an error.
std::span<char> read_file_or_throw(const PathHandle& base, PathView path, AllocateBytes allocate);

// The file's bytes in a string that uses the resource (which must not be null).
Result<std::pmr::string> read_file_to_string(const PathHandle& base, PathView path,
                                             std::pmr::memory_resource* resource);
std::pmr::string read_file_to_string_or_throw(const PathHandle& base, PathView path,
                                              std::pmr::memory_resource* resource);

struct UpwardSearch {
  PathView name;
  // Called with each folder where the name is missing; true ends the search there.
  FunctionRef<bool(PathView)> stop;
};

struct FoundFile {
  FileHandle handle;
  std::filesystem::path path;
};

struct UpwardSearchError {
  std::error_code error;
  // The last path tried.
  std::filesystem::path path;
};

// Looks for the name in the starting directory and then in each parent up to the root.
std::expected<FoundFile, UpwardSearchError> find_upward(const UpwardSearch& request, PathView start,
                                                        AccessMode mode);

// Probes folders for a marker file, reusing one scratch path.
struct MarkerProbe {
  std::string scratch;
  PathView marker;

  bool contains(PathView directory);
};

std::filesystem::path home_directory();

// Resolves a program name the way a shell would: a bare name is looked up in the given
// folders (separated by ";") or else in PATH (separated by ":"); with read_link, a symbolic
// link yields its stored target; otherwise the result is absolute and lexically normal.
// Throws std::filesystem::filesystem_error when a folder cannot be examined.
std::filesystem::path resolve_program_path(const std::filesystem::path& path,
                                           std::optional<std::string_view> search_folders, bool read_link);

}  // namespace norvex::fs
