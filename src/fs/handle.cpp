#include "fs/handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fs/paths.hpp"

namespace norvex::fs {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

int open_retrying(int base, const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    int descriptor = ::openat(base, path.c_str(), flags | O_CLOEXEC, mode);
    if (descriptor >= 0 || errno != EINTR) {
      return descriptor;
    }
  }
}

}  // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void Handle::close() noexcept {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

Result<PathHandle> PathHandle::clone() const {
  if (!is_valid()) {
    return PathHandle();
  }
  int copy = ::fcntl(native(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return std::unexpected(last_error());
  }
  return PathHandle(copy);
}

Result<std::filesystem::path> PathHandle::current_path() const {
  if (!is_valid()) {
    return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  }
  return handle_path(*this);
}

int base_descriptor(const PathHandle& base) noexcept { return base.is_valid() ? base.native() : AT_FDCWD; }

std::string native_path_text(PathView path) {
  if (path.is_narrow()) {
    return std::string(path.narrow_text());
  }
  ScratchBuffer buffer;
  append_utf8(buffer, path);
  return std::string(buffer.data(), buffer.size());
}

Result<PathHandle> open_path_handle(const PathHandle& base, PathView path) {
  int descriptor = open_retrying(base_descriptor(base), native_path_text(path), O_PATH | O_DIRECTORY);
  if (descriptor < 0) {
    return std::unexpected(last_error());
  }
  return PathHandle(descriptor);
}

Result<DirectoryHandle> open_directory(const PathHandle& base, PathView path) {
  int descriptor = open_retrying(base_descriptor(base), native_path_text(path), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) {
    return std::unexpected(last_error());
  }
  return DirectoryHandle(descriptor);
}

Result<FileHandle> open_file(const PathHandle& base, PathView path, AccessMode mode) {
  int flags = 0;
  switch (mode) {
    case AccessMode::read:
      flags = O_RDONLY;
      break;
    case AccessMode::write:
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case AccessMode::append:
      flags = O_WRONLY | O_APPEND | O_CREAT;
      break;
    case AccessMode::read_write:
      flags = O_RDWR;
      break;
  }
  int descriptor = open_retrying(base_descriptor(base), native_path_text(path), flags, 0666);
  if (descriptor < 0) {
    return std::unexpected(last_error());
  }
  return FileHandle(descriptor);
}

Result<std::filesystem::path> handle_path(const Handle& handle) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(handle.native()), error);
  if (error) {
    return std::unexpected(error);
  }
  return path;
}

}  // namespace norvex::fs
