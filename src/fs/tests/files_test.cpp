#include "fs/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory_resource>
#include <optional>
#include <vector>

#include "temp_dir.hpp"

namespace norvex::fs {
namespace {

using testing::TempDir;

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedCurrentDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(ReadFile, ReadsIntoCallerStorage) {
  TempDir dir;
  dir.write("a.sysml", "package P;");
  auto base = open_path_handle(PathHandle(), dir.path()).value();
  std::vector<char> storage;
  int calls = 0;
  auto bytes = read_file(base, "a.sysml", [&](std::size_t n) {
    ++calls;
    storage.resize(n);
    return std::span<char>(storage);
  });
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string_view(bytes->data(), bytes->size()), "package P;");
  EXPECT_EQ(bytes->data(), storage.data());
  EXPECT_EQ(calls, 1);
}

TEST(ReadFile, EmptyFileNeverCallsTheCallback) {
  TempDir dir;
  dir.write("empty");
  bool called = false;
  auto bytes = read_file(PathHandle(), (dir.path() / "empty").native(), [&](std::size_t) {
    called = true;
    return std::span<char>();
  });
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->empty());
  EXPECT_FALSE(called);
}

TEST(ReadFile, ErrorsAreReturnedOrThrown) {
  TempDir dir;
  dir.mkdir("folder");
  auto base = open_path_handle(PathHandle(), dir.path()).value();
  auto allocate = [](std::size_t) -> std::span<char> {
    ADD_FAILURE() << "no storage should be asked for";
    return {};
  };
  auto missing = read_file(base, "missing", allocate);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  EXPECT_THROW(read_file_or_throw(base, "missing", allocate), std::filesystem::filesystem_error);

  std::pmr::monotonic_buffer_resource resource;
  auto folder = read_file_to_string(base, "folder", &resource);
  ASSERT_FALSE(folder.has_value());  // a directory cannot be read as a file
  EXPECT_EQ(folder.error(), std::errc::is_a_directory);
  EXPECT_THROW(read_file_to_string_or_throw(base, "missing", &resource), std::filesystem::filesystem_error);
}

TEST(ReadFile, ShrunkenFileYieldsFewerBytes) {
  TempDir dir;
  auto file = dir.write("f", "0123456789");
  std::pmr::monotonic_buffer_resource resource;
  std::pmr::string text(&resource);
  auto bytes = read_file(PathHandle(), file.native(), [&](std::size_t n) {
    text.resize(n);
    std::filesystem::resize_file(file, 4);  // the file shrinks between sizing and reading
    return std::span<char>(text.data(), n);
  });
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string_view(bytes->data(), bytes->size()), "0123");
}

TEST(ReadFileToString, UsesTheResource) {
  TempDir dir;
  dir.write("x.kerml", std::string(5000, 'k'));
  std::pmr::monotonic_buffer_resource resource;
  auto text = read_file_to_string(open_path_handle(PathHandle(), dir.path()).value(), "x.kerml", &resource);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(std::string_view(*text), std::string(5000, 'k'));
  EXPECT_EQ(text->get_allocator().resource(), &resource);
}

TEST(ReadFileToStringDeathTest, NullResourceIsABrokenPrecondition) {
  EXPECT_EXIT(read_file_to_string(PathHandle(), "x", nullptr), ::testing::ExitedWithCode(1),
              "Precondition failed: resource != nullptr");
}

TEST(OpenFile, AccessModes) {
  TempDir dir;
  auto base = open_path_handle(PathHandle(), dir.path()).value();
  EXPECT_EQ(open_file(base, "new", AccessMode::read).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(open_file(base, "new", AccessMode::read_write).error(), std::errc::no_such_file_or_directory);
  ASSERT_TRUE(open_file(base, "new", AccessMode::append).has_value());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new"));
  dir.write("full", "content");
  ASSERT_TRUE(open_file(base, "full", AccessMode::write).has_value());
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "full"), 0u);
  auto appended = open_file(base, "full", AccessMode::append).value();
  ASSERT_EQ(::write(appended.native(), "ab", 2), 2);
  ASSERT_TRUE(open_file(base, "full", AccessMode::read).has_value());
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "full"), 2u);
}

TEST(FindUpward, SearchesParentsAndStops) {
  TempDir dir;
  dir.write("cfg.toml", "root");
  dir.mkdir("a/b/c");
  std::vector<std::string> asked;
  auto never = [&](PathView folder) {
    asked.emplace_back(folder.narrow_text());
    return false;
  };
  auto found = find_upward({"cfg.toml", never}, (dir.path() / "a/b/c").native(), AccessMode::read);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, dir.path() / "cfg.toml");
  EXPECT_TRUE(found->handle.is_valid());
  EXPECT_EQ(asked, (std::vector<std::string>{(dir.path() / "a/b/c").native(), (dir.path() / "a/b").native(),
                                             (dir.path() / "a").native()}));

  auto at_b = [&](PathView folder) { return folder.narrow_text().ends_with("/b"); };
  auto stopped = find_upward({"cfg.toml", at_b}, (dir.path() / "a/b/c/").native(), AccessMode::read);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(stopped.error().path, dir.path() / "a/b/cfg.toml");

  auto nowhere = find_upward({"no-such-norvex-file", [](PathView) { return false; }}, dir.path().native(),
                             AccessMode::read);
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(nowhere.error().path, "/no-such-norvex-file");

  auto missing_start =
      find_upward({"x", [](PathView) { return false; }}, (dir.path() / "nope").native(), AccessMode::read);
  ASSERT_FALSE(missing_start.has_value());
  EXPECT_EQ(missing_start.error().path, dir.path() / "nope");
}

TEST(FindUpward, RelativeStartIsResolvedAgainstTheCurrentDirectory) {
  TempDir dir;
  dir.write("m/cfg.toml");
  dir.mkdir("m/n");
  ScopedCurrentDirectory cwd(dir.path() / "m");
  auto found = find_upward({"cfg.toml", [](PathView) { return false; }}, "n", AccessMode::read);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, dir.path() / "m/cfg.toml");
  auto from_empty = find_upward({"cfg.toml", [](PathView) { return false; }}, "", AccessMode::read);
  ASSERT_TRUE(from_empty.has_value());
}

TEST(MarkerProbe, ProbesAndRestoresTheScratchPath) {
  TempDir dir;
  dir.write("with/.git");
  dir.mkdir("without");
  MarkerProbe probe{{}, ".git"};
  EXPECT_TRUE(probe.contains((dir.path() / "with").native()));
  EXPECT_FALSE(probe.contains((dir.path() / "without").native()));
  EXPECT_EQ(probe.scratch, (dir.path() / "without").native());
}

TEST(HandlePath, ReportsTheOpenDirectory) {
  TempDir dir;
  auto handle = open_path_handle(PathHandle(), dir.path()).value();
  EXPECT_EQ(handle_path(handle).value(), std::filesystem::canonical(dir.path()));
  EXPECT_FALSE(handle_path(Handle()).has_value());
}

TEST(PathHandle, CurrentPathFollowsTheDirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "before");
  auto handle = open_path_handle(PathHandle(), (dir.path() / "before").native()).value();
  EXPECT_EQ(handle.current_path().value(), std::filesystem::canonical(dir.path()) / "before");
  std::filesystem::rename(dir.path() / "before", dir.path() / "after");
  EXPECT_EQ(handle.current_path().value(), std::filesystem::canonical(dir.path()) / "after");
  EXPECT_EQ(PathHandle().current_path().error(), std::errc::bad_file_descriptor);
}

TEST(HomeDirectory, FollowsTheEnvironment) {
  ScopedVariable profile("USERPROFILE", nullptr);
  ScopedVariable home("HOME", "/home/someone");
  EXPECT_EQ(home_directory(), "/home/someone");
}

TEST(ResolveProgramPath, SearchesFoldersForBareNames) {
  TempDir dir;
  dir.write("bin1/other");
  dir.write("bin2/tool");
  dir.write("bin3/tool");
  std::string list = (dir.path() / "missing").native() + ";" + (dir.path() / "bin1").native() + ";" +
                     (dir.path() / "bin2").native() + ";" + (dir.path() / "bin3").native();
  EXPECT_EQ(resolve_program_path("tool", list, false), std::filesystem::canonical(dir.path() / "bin2/tool"));

  std::string path_variable = (dir.path() / "bin1").native() + ":" + (dir.path() / "bin3").native();
  ScopedVariable path("PATH", path_variable.c_str());
  EXPECT_EQ(resolve_program_path("tool", std::nullopt, false),
            std::filesystem::canonical(dir.path() / "bin3/tool"));
}

TEST(ResolveProgramPath, PathsWithDirectoryStepsAreNotSearched) {
  TempDir dir;
  dir.write("bin/tool");
  dir.mkdir("work/sub");
  ScopedCurrentDirectory cwd(dir.path() / "work");
  std::string list = (dir.path() / "bin").native();
  auto here = std::filesystem::canonical(dir.path() / "work");
  EXPECT_EQ(resolve_program_path("./tool", list, false), here / "tool");
  EXPECT_EQ(resolve_program_path("../tool", list, false), here.parent_path() / "tool");
  EXPECT_EQ(resolve_program_path("sub/../tool", list, false), here / "tool");
  EXPECT_EQ(resolve_program_path("missing-tool", list, false), here / "missing-tool");
  EXPECT_EQ(resolve_program_path("/abs/./x/../tool", list, false), "/abs/tool");
}

TEST(ResolveProgramPath, ReadLinkReturnsTheStoredTarget) {
  TempDir dir;
  dir.write("bin/real-tool");
  std::filesystem::create_symlink("real-tool", dir.path() / "bin/tool");
  std::string list = (dir.path() / "bin").native();
  EXPECT_EQ(resolve_program_path("tool", list, true), "real-tool");
  EXPECT_EQ(resolve_program_path("tool", list, false),
            std::filesystem::canonical(dir.path() / "bin") / "tool");
}

// A folder of the search list that cannot be examined is an error, not a folder to skip. A loop of
// symbolic links reaches that error for any user; a folder without permissions only for one that
// permissions stop (not root, which CI runs as).
TEST(ResolveProgramPath, UnexaminableFolderThrows) {
  TempDir dir;
  std::filesystem::create_symlink("loop-b", dir.path() / "loop-a");
  std::filesystem::create_symlink("loop-a", dir.path() / "loop-b");
  const std::string loop = (dir.path() / "loop-a/inner").native();
  EXPECT_THROW(resolve_program_path("tool", loop, false), std::filesystem::filesystem_error);

  if (::geteuid() != 0) {
    dir.write("locked/inner/tool");
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::none);
    const std::string locked = (dir.path() / "locked/inner").native();
    EXPECT_THROW(resolve_program_path("tool", locked, false), std::filesystem::filesystem_error);
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace norvex::fs
