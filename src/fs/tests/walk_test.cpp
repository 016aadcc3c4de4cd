#include "fs/walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fs/files.hpp"
#include "temp_dir.hpp"

namespace norvex::fs {
namespace {

using testing::TempDir;

struct Seen {
  std::string directory;
  std::string leaf;
  EntryType type;
};

std::vector<Seen> walk(PathView root, ScanOptions options = {}) {
  std::vector<Seen> seen;
  for_each_file(
      root,
      [&](const DirEntry& entry) {
        seen.push_back(
            {std::string(entry.path.narrow_text()), std::string(entry.leaf.narrow_text()), entry.stat->type});
      },
      options);
  return seen;
}

std::string relative(const TempDir& dir, const Seen& seen) {
  std::string full = seen.directory + "/" + seen.leaf;
  return full.substr(dir.path().native().size() + 1);
}

TEST(ForEachFile, ReportsEveryFileOfALargeDirectoryOnce) {
  TempDir dir;
  for (int i = 0; i < 1000; ++i) {
    dir.write("f" + std::to_string(i));
  }
  auto seen = walk(dir.path().native());
  std::set<std::string> leaves;
  for (const auto& s : seen) {
    leaves.insert(s.leaf);
    EXPECT_EQ(s.type, EntryType::regular);
    EXPECT_EQ(s.directory, dir.path().native());
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(leaves.size(), 1000u);
}

TEST(ForEachFile, BreadthFirstOrder) {
  TempDir dir;
  dir.write("root.sysml");
  dir.write("a/a1.sysml");
  dir.write("a/deep/d.sysml");
  dir.write("b/b1.sysml");
  dir.write("b/b2.sysml");
  auto seen = walk(dir.path().native());
  std::vector<std::string> order;
  for (const auto& s : seen) order.push_back(relative(dir, s));
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order.front(), "root.sysml");
  EXPECT_EQ(order.back(), "a/deep/d.sysml");
  // Level by level, and the files of one folder together in the order its folder was queued.
  auto position = [&](std::string_view name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  bool a_first = position("a/a1.sysml") < position("b/b1.sysml");
  if (a_first) {
    EXPECT_LT(position("a/a1.sysml"), position("b/b2.sysml"));
  } else {
    EXPECT_LT(position("b/b2.sysml"), position("a/a1.sysml"));
    EXPECT_LT(position("b/b1.sysml"), position("a/a1.sysml"));
  }
}

TEST(ForEachFile, NonRecursiveWalkSkipsFolders) {
  TempDir dir;
  dir.write("top.kerml");
  dir.write("sub/inner.kerml");
  bool asked = false;
  auto descend = [&](const DirEntry&) {
    asked = true;
    return true;
  };
  auto seen = walk(dir.path().native(), {false, descend});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].leaf, "top.kerml");
  EXPECT_FALSE(asked);
}

TEST(ForEachFile, ShouldDescendGuardsOpening) {
  TempDir dir;
  dir.write("keep/k.sysml");
  dir.write("skip/s.sysml");
  dir.mkdir("gone");
  // Removing a folder before answering makes opening it fail: harmless when it is not entered.
  auto descend = [&](const DirEntry& entry) {
    if (entry.leaf.narrow_text() == "gone") {
      std::filesystem::remove(dir.path() / "gone");
      return false;
    }
    return entry.leaf.narrow_text() != "skip";
  };
  auto seen = walk(dir.path().native(), {true, descend});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(relative(dir, seen[0]), "keep/k.sysml");

  dir.mkdir("gone");
  auto enter_gone = [&](const DirEntry& entry) {
    if (entry.leaf.narrow_text() == "gone") {
      std::filesystem::remove(dir.path() / "gone");
    }
    return true;
  };
  EXPECT_THROW(walk(dir.path().native(), {true, enter_gone}), std::filesystem::filesystem_error);
}

TEST(ForEachFile, SymbolicLinksAreFilesAndNeverFollowed) {
  TempDir dir;
  dir.write("target/t.sysml");
  std::filesystem::create_directory_symlink(dir.path() / "target", dir.path() / "link");
  std::vector<std::string> descended;
  auto descend = [&](const DirEntry& entry) {
    descended.emplace_back(entry.leaf.narrow_text());
    return true;
  };
  auto seen = walk(dir.path().native(), {true, descend});
  std::map<std::string, EntryType> by_path;
  for (const auto& s : seen) by_path[relative(dir, s)] = s.type;
  EXPECT_EQ(by_path, (std::map<std::string, EntryType>{{"link", EntryType::symlink},
                                                       {"target/t.sysml", EntryType::regular}}));
  EXPECT_EQ(descended, std::vector<std::string>{"target"});
}

TEST(ForEachFile, MissingRootThrows) {
  TempDir dir;
  EXPECT_THROW(walk((dir.path() / "missing").native()), std::filesystem::filesystem_error);
  EXPECT_THROW(walk((dir.path() / "missing").native(), {false}), std::filesystem::filesystem_error);
}

TEST(ForEachFile, RelativeRootIsReportedUnderTheCurrentDirectory) {
  TempDir dir;
  dir.write("models/m.sysml");
  dir.write("models/sub/n.sysml");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto cwd = std::filesystem::current_path().native();
  for (bool recursive : {true, false}) {
    auto seen = walk("models", {recursive});
    ASSERT_FALSE(seen.empty());
    for (const auto& s : seen) {
      EXPECT_TRUE(s.directory.starts_with(cwd + "/models")) << s.directory;
    }
    EXPECT_EQ(seen.size(), recursive ? 2u : 1u);
  }
  std::filesystem::current_path(old);
}

TEST(ForEachFile, RelativeToABaseHandleAndKeepingTheDirectory) {
  TempDir dir;
  dir.write("ws/models/a.sysml", "package A;");
  auto base = open_path_handle(PathHandle(), dir.path() / "ws").value();
  std::vector<std::pair<std::shared_ptr<const DirectoryHandle>, std::string>> kept;
  std::vector<std::string> directories;
  for_each_file(base, "models", [&](const DirEntry& entry) {
    kept.emplace_back(entry.dir, std::string(entry.leaf.narrow_text()));
    directories.emplace_back(entry.path.narrow_text());
  });
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(directories[0], std::filesystem::canonical(dir.path() / "ws").native() + "/models");
  // The directory handle outlives the walk and opens its files.
  std::pmr::monotonic_buffer_resource resource;
  auto text = read_file_to_string(*kept[0].first, kept[0].second, &resource);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(std::string_view(*text), "package A;");
}

TEST(ReadDirectory, GrowsTheEntryBufferAndKeepsItsCapacity) {
  TempDir dir;
  for (int i = 0; i < 100; ++i) dir.write("f" + std::to_string(i));
  dir.mkdir("small");
  dir.write("small/one");
  ScanState state;
  DirectoryHandle handle;
  auto base = open_path_handle(PathHandle(), dir.path()).value();
  read_directory(state, handle, base, ".");
  EXPECT_EQ(state.entries.size(), 101u);
  EXPECT_TRUE(handle.is_valid());
  std::size_t grown = state.entries.capacity();
  EXPECT_GE(grown, 101u);
  read_directory(state, handle, base, "small");
  EXPECT_EQ(state.entries.size(), 1u);
  EXPECT_EQ(state.entries.capacity(), grown);
}

}  // namespace
}  // namespace norvex::fs
