#include "fs/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/contract.hpp"
#include "core/process.hpp"
#include "fs/paths.hpp"

namespace norvex::fs {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Reads into the span from offset 0 until it is full or the file ends.
Result<std::size_t> read_fully(int descriptor, std::span<char> into) {
  std::size_t total = 0;
  while (total < into.size()) {
    ssize_t got = ::pread(descriptor, into.data() + total, into.size() - total, static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_error());
    }
    if (got == 0) {
      break;
    }
    total += static_cast<std::size_t>(got);
  }
  return total;
}

[[noreturn]] void throw_error(std::string_view what, PathView path, std::error_code error) {
  throw std::filesystem::filesystem_error(std::string(what), std::filesystem::path(native_path_text(path)),
                                          error);
}

bool is_skippable_lookup_error(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
         error == std::errc::filename_too_long || error == std::errc::invalid_argument;
}

// A bare program name: not "." and without ".." or a "./" or ".\" step.
bool is_bare_name(std::string_view text) {
  if (text == ".") {
    return false;
  }
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '.' && (text[i + 1] == '.' || text[i + 1] == '/' || text[i + 1] == '\\')) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<std::span<char>> read_file(const PathHandle& base, PathView path, AllocateBytes allocate) {
  auto file = open_file(base, path, AccessMode::read);
  if (!file) {
    return std::unexpected(file.error());
  }
  // The whole file is read once, front to back.
  ::posix_fadvise(file->native(), 0, 0, POSIX_FADV_SEQUENTIAL);
  struct stat status {};
  if (::fstat(file->native(), &status) != 0) {
    return std::unexpected(last_error());
  }
  if (status.st_size <= 0) {
    return std::span<char>();
  }
  std::span<char> storage = allocate(static_cast<std::size_t>(status.st_size));
  auto got = read_fully(file->native(), storage);
  if (!got) {
    return std::unexpected(got.error());
  }
  return storage.first(*got);
}

std::span<char> read_file_or_throw(const PathHandle& base, PathView path, AllocateBytes allocate) {
  auto result = read_file(base, path, allocate);
  if (!result) {
    throw_error("read_file", path, result.error());
  }
  return *result;
}

Result<std::pmr::string> read_file_to_string(const PathHandle& base, PathView path,
                                             std::pmr::memory_resource* resource) {
  NORVEX_PRECONDITION(resource != nullptr);
  std::pmr::string text(resource);
  auto read = read_file(base, path, [&](std::size_t n) {
    text.resize(n);
    return std::span<char>(text.data(), n);
  });
  if (!read) {
    return std::unexpected(read.error());
  }
  text.resize(read->size());
  return text;
}

std::pmr::string read_file_to_string_or_throw(const PathHandle& base, PathView path,
                                              std::pmr::memory_resource* resource) {
  auto result = read_file_to_string(base, path, resource);
  if (!result) {
    throw_error("read_file_to_string", path, result.error());
  }
  return std::move(*result);
}

std::expected<FoundFile, UpwardSearchError> find_upward(const UpwardSearch& request, PathView start,
                                                        AccessMode mode) {
  std::filesystem::path directory = std::filesystem::path(native_path_text(start));
  if (directory.empty() || directory.is_relative()) {
    directory = std::filesystem::current_path() / directory;
  }
  directory = directory.lexically_normal();
  if (directory.has_relative_path() && !directory.has_filename()) {
    directory = directory.parent_path();  // drop a trailing separator
  }
  const std::filesystem::path name(native_path_text(request.name));
  for (;;) {
    auto folder = open_path_handle(PathHandle(), directory);
    if (!folder) {
      return std::unexpected(UpwardSearchError{folder.error(), directory});
    }
    std::filesystem::path candidate = directory / name;
    auto file = open_file(*folder, request.name, mode);
    if (file) {
      return FoundFile{std::move(*file), std::move(candidate)};
    }
    if (file.error() != std::errc::no_such_file_or_directory) {
      return std::unexpected(UpwardSearchError{file.error(), std::move(candidate)});
    }
    std::filesystem::path parent = directory.parent_path();
    if (request.stop(PathView(directory)) || parent.empty() || directory == "/" || parent == directory) {
      return std::unexpected(UpwardSearchError{file.error(), std::move(candidate)});
    }
    directory = std::move(parent);
  }
}

bool MarkerProbe::contains(PathView directory) {
  scratch = native_path_text(directory);
  std::size_t directory_size = scratch.size();
  append_path_utf8(scratch, marker);
  struct stat status {};
  if (::stat(scratch.c_str(), &status) == 0) {
    return true;
  }
  scratch.resize(directory_size);
  return false;
}

std::filesystem::path home_directory() { return norvex::user_home_dir(); }

std::filesystem::path resolve_program_path(const std::filesystem::path& program,
                                           std::optional<std::string_view> search_folders, bool read_link) {
  std::filesystem::path path = program;
  // An empty name names no program: searching for it would only find the first folder.
  if (!path.empty() && !path.is_absolute() && is_bare_name(path.native())) {
    std::string_view folders;
    char separator = ';';
    if (search_folders) {
      folders = *search_folders;
    } else if (const char* environment = std::getenv("PATH")) {
      folders = environment;
      separator = ':';
    }
    while (!folders.empty()) {
      std::size_t end = folders.find(separator);
      std::string_view folder = folders.substr(0, end);
      folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
      std::filesystem::path candidate = to_path(folder) / path;
      std::error_code error;
      auto status = std::filesystem::status(candidate, error);
      if (error) {
        if (is_skippable_lookup_error(error)) {
          continue;
        }
        throw std::filesystem::filesystem_error("exists", candidate, error);
      }
      if (std::filesystem::exists(status)) {
        path = std::filesystem::weakly_canonical(to_path(folder)) / path;
        break;
      }
    }
  }
  if (read_link && std::filesystem::is_symlink(path)) {
    return std::filesystem::read_symlink(path);
  }
  if (!path.is_absolute()) {
    path = std::filesystem::weakly_canonical(std::filesystem::absolute(path));
  }
  return path.lexically_normal();
}

}  // namespace norvex::fs
