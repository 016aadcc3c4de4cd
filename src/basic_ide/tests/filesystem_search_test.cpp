// The workspace's file search on a temporary folder tree: which files each kind of entry schedules,
// with which language and tier, under hidden names, exclusions, globs and symbolic links; extension
// dispatch; normalised roots; and the containment test of workspace folders.

#include "basic_ide/workspace/filesystem_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace norvex::ide {
namespace {

namespace fsys = std::filesystem;

// Records what is scheduled instead of loading it.
class RecordingScheduler final : public IOScheduler {
 public:
  RecordingScheduler() : IOScheduler(std::make_shared<State>(nullptr, nullptr)) {}

  using IOScheduler::schedule;
  void schedule(boost::urls::url&& url, std::shared_ptr<const fs::PathHandle>&&, std::filesystem::path&&,
                Options&& options) override {
    scheduled.push_back(fmt::format("{} {} {}", std::string_view(url.buffer()), options.language.view(),
                                    static_cast<int>(options.tier)));
  }
  void schedule_contents(boost::urls::url&&, std::pmr::string&&, Options&&) override {}

  // The scheduled files below `root`, as "relative-path language tier", sorted.
  std::vector<std::string> below(const fsys::path& root) const {
    boost::urls::url prefix;
    fs::path_to_file_url(prefix, root.string());
    std::string base(prefix.buffer());
    base += "/";
    std::vector<std::string> out;
    for (const auto& line : scheduled)
      out.push_back(line.starts_with(base) ? line.substr(base.size()) : line);
    std::ranges::sort(out);
    return out;
  }

  std::vector<std::string> scheduled;
};

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fsys::temp_directory_path() /
           fmt::format("norvex-search-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->random_seed());
    fsys::remove_all(root);
    for (const char* file :
         {"a.sysml", "b.kerml", "c.txt", "model.SYSML", "model", "model.sysml.bak", ".hidden.sysml",
          ".git/x.sysml", "sub/d.sysml", "sub/deep/e.kerml", "build/f.sysml"}) {
      const fsys::path path = root / file;
      fsys::create_directories(path.parent_path());
      std::ofstream(path) << "package P;\n";
    }
    // A link to its own folder would loop if followed; a link to a file is offered like a file.
    fsys::create_directory_symlink(".", root / "loop");
    fsys::create_directory_symlink("sub", root / "linked.sysml");
    fsys::create_symlink("a.sysml", root / "link.sysml");
  }
  void TearDown() override { fsys::remove_all(root); }

  fsys::path root;
};

fs::GlobPattern glob(std::string_view text) {
  auto compiled = fs::GlobPattern::compile(text);
  if (!compiled) throw std::runtime_error(compiled.error());
  return std::get<fs::GlobPattern>(*compiled);
}

using Lines = std::vector<std::string>;

struct SearchCase {
  const char* name;
  // "glob:" entries are patterns, "abs:" entries paths below the tree root made absolute.
  std::vector<std::string> entries;
  std::vector<std::string> exclusions;
  bool include_hidden;
  Lines expected;
};

TEST_F(TempTree, EachKindOfEntrySchedulesItsFiles) {
  const Lines all{"a.sysml sysml 0",         "b.kerml kerml 0",      "build/f.sysml sysml 0",
                  "link.sysml sysml 0",      "linked.sysml sysml 0", "sub/d.sysml sysml 0",
                  "sub/deep/e.kerml kerml 0"};
  const std::vector<SearchCase> cases{
      {"the whole tree", {"."}, {}, false, all},
      {"hidden names included",
       {"."},
       {},
       true,
       {".git/x.sysml sysml 0", ".hidden.sysml sysml 0", "a.sysml sysml 0", "b.kerml kerml 0",
        "build/f.sysml sysml 0", "link.sysml sysml 0", "linked.sysml sysml 0", "sub/d.sysml sysml 0",
        "sub/deep/e.kerml kerml 0"}},
      {"an excluded folder name",
       {"."},
       {"build", "deep"},
       false,
       {"a.sysml sysml 0", "b.kerml kerml 0", "link.sysml sysml 0", "linked.sysml sysml 0",
        "sub/d.sysml sysml 0"}},
      {"a glob with a relative base", {"glob:sub/**/*.kerml"}, {}, false, {"sub/deep/e.kerml kerml 0"}},
      {"a glob without base ignores the hidden rule",
       {"glob:**/*.sysml"},
       {},
       false,
       {".hidden.sysml sysml 0", "a.sysml sysml 0", "build/f.sysml sysml 0", "link.sysml sysml 0",
        "linked.sysml sysml 0", "sub/d.sysml sysml 0"}},
      {"a glob sees paths relative to the root",
       {"glob:**/*.sysml"},
       {"glob:sub/**", "glob:.*/**", "glob:.*"},
       false,
       {"a.sysml sysml 0", "build/f.sysml sysml 0", "link.sysml sysml 0", "linked.sysml sysml 0"}},
      {"a glob with an absolute base", {"absglob:sub/*.sysml"}, {}, false, {"sub/d.sysml sysml 0"}},
      {"single files, hidden or missing",
       {"a.sysml", ".hidden.sysml", "c.txt", "missing.kerml", "abs:sub/d.sysml"},
       {},
       false,
       {".hidden.sysml sysml 0", "a.sysml sysml 0", "missing.kerml kerml 0", "sub/d.sysml sysml 0"}},
      {"a folder entry relative to the root",
       {"sub"},
       {},
       false,
       {"sub/d.sysml sysml 0", "sub/deep/e.kerml kerml 0"}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SearchEntry> entries;
    for (const std::string& entry : c.entries) {
      if (entry.starts_with("glob:")) {
        entries.emplace_back(glob(entry.substr(5)));
      } else if (entry.starts_with("absglob:")) {
        entries.emplace_back(glob((root / entry.substr(8)).string()));
      } else if (entry.starts_with("abs:")) {
        entries.emplace_back(root / entry.substr(4));
      } else {
        entries.emplace_back(fsys::path(entry));
      }
    }
    std::vector<SearchEntry> exclusions;
    for (const std::string& entry : c.exclusions) {
      if (entry.starts_with("glob:")) {
        exclusions.emplace_back(glob(entry.substr(5)));
      } else {
        exclusions.emplace_back(fsys::path(entry));
      }
    }
    auto options = sysml::ide::make_search_options(exclusions);
    options->include_hidden = c.include_hidden;
    FilesystemWorkspaceResource resource(root, std::move(entries), options, DocumentTier::StandardLibrary);
    RecordingScheduler scheduler;
    resource.schedule(scheduler);
    EXPECT_EQ(scheduler.below(root), c.expected);
  }
}

TEST_F(TempTree, WorkspaceFoldersScheduleProjectFilesAndAreKept) {
  auto documents = sysml::ide::make_filesystem_documents(std::span<const SearchEntry>{});
  std::vector<WorkspaceFolder> folders(2);
  fs::path_to_file_url(folders[0].uri, (root / "sub").string());
  fs::path_to_file_url(folders[1].uri, (root / "a.sysml").string());
  RecordingScheduler scheduler;
  documents->schedule(scheduler, folders);
  EXPECT_EQ(scheduler.below(root),
            (Lines{"a.sysml sysml 2", "sub/d.sysml sysml 2", "sub/deep/e.kerml kerml 2"}));
  EXPECT_EQ(documents->folders.size(), 2u);
  EXPECT_EQ(documents->tier, DocumentTier::Project);
}

// A path through a link that points at itself cannot be inspected (too many levels of links): unlike a
// missing file, that is an error of the scan.
TEST_F(TempTree, AStatusFailureOtherThanMissingIsRaised) {
  fsys::create_symlink("self", root / "self");
  FilesystemWorkspaceResource resource(root, {SearchEntry(fsys::path("self/y.sysml"))},
                                       sysml::ide::default_search_options(), DocumentTier::StandardLibrary);
  RecordingScheduler scheduler;
  try {
    resource.schedule(scheduler);
    ADD_FAILURE() << "no error";
  } catch (const fsys::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find("status"), std::string::npos) << error.what();
    EXPECT_EQ(error.code(), std::errc::too_many_symbolic_link_levels);
  }
  EXPECT_TRUE(scheduler.scheduled.empty());
}

TEST(FileExtensions, TheLastDotDecidesAndOnlyThenIsTheFileAccepted) {
  struct Case {
    fs::PathView name;
    bool accept;
    const char* scheduled;
    int accept_calls;
  };
  static const std::wstring wide = L"wide.kerml";
  const std::vector<Case> cases{
      {"model.sysml", true, "sysml", 1},
      {"lib.kerml", true, "kerml", 1},
      {"model.SYSML", true, "", 0},
      {"model", true, "", 0},
      {"model.sysml.bak", true, "", 0},
      {".sysml", true, "sysml", 1},
      {fs::PathView(std::wstring_view(wide)), true, "kerml", 1},
      {"refused.sysml", false, "", 1},
      {"trailing.", true, "", 0},
  };
  const auto options = sysml::ide::default_search_options();
  for (const Case& c : cases) {
    RecordingScheduler scheduler;
    int calls = 0;
    const auto accept = [&] {
      ++calls;
      return c.accept;
    };
    schedule_matching_file(scheduler, options->extensions, nullptr, c.name, DocumentTier::External, accept,
                           std::nullopt);
    const std::string got =
        scheduler.scheduled.empty()
            ? ""
            : scheduler.scheduled.front().substr(scheduler.scheduled.front().find(' ') + 1);
    EXPECT_EQ(got, *c.scheduled ? fmt::format("{} 1", c.scheduled) : "") << calls;
    EXPECT_EQ(calls, c.accept_calls);
  }
}

TEST(NormalizedRoots, AbsoluteRootsStayAndRelativeOnesAreCanonical) {
  const NormalizedRoot absolute = normalize_workspace_path("/a/./b/../c");
  EXPECT_EQ(absolute.native, fsys::path("/a/./b/../c"));
  EXPECT_EQ(absolute.generic, "/a/c/");
  const NormalizedRoot relative = normalize_workspace_path(".");
  EXPECT_EQ(relative.native, fsys::weakly_canonical(fsys::current_path()));
  EXPECT_EQ(relative.generic, fsys::current_path().generic_string() + "/");
  EXPECT_EQ(normalize_workspace_path("/").generic, "/");
}

TEST(DefaultSearchOptions, RegisterBothLanguagesOnceAndCopiesAreNew) {
  const auto defaults = sysml::ide::default_search_options();
  EXPECT_EQ(defaults, sysml::ide::default_search_options());
  ASSERT_EQ(defaults->extensions.size(), 2u);
  EXPECT_EQ(defaults->extensions[0].extension, "sysml");
  EXPECT_EQ(defaults->extensions[1].language, StringID("kerml"));
  EXPECT_FALSE(defaults->exclusions);
  EXPECT_FALSE(defaults->include_hidden);
  const auto copy = sysml::ide::make_search_options(std::span<const SearchEntry>{});
  EXPECT_NE(copy.get(), defaults.get());
  EXPECT_FALSE(copy->exclusions);
  EXPECT_EQ(copy->extensions.size(), 2u);
  const auto resource = sysml::ide::make_filesystem_resource("relative/lib");
  EXPECT_EQ(resource->root, fsys::path("relative/lib"));
  ASSERT_EQ(resource->entries.size(), 1u);
  EXPECT_EQ(std::get<fsys::path>(resource->entries[0]), fsys::absolute("relative/lib"));
  EXPECT_EQ(resource->tier, DocumentTier::StandardLibrary);
}

// A URL belongs to a workspace folder only when its decoded, normalised path is the folder or lies
// below it: a sibling whose name extends the folder's, dot segments and encoded dots that climb out,
// and other schemes do not.
TEST(WorkspaceContainment, OnlyPathsBelowAFolderAreInside) {
  FilesystemWorkspaceDocuments documents(
      sysml::ide::make_search_options(std::vector<SearchEntry>{fsys::path("build")}), DocumentTier::Project);
  documents.folders.emplace_back("file:///ws");
  documents.folders.emplace_back("file:///root/");
  const std::vector<std::pair<const char*, bool>> cases{
      {"file:///ws/x.sysml", true},
      {"file:///ws", true},
      {"file:///ws/", true},
      {"file:///ws/sub/../x.sysml", true},
      {"file:///ws/./x.sysml", true},
      {"file:///ws2/x.sysml", false},
      {"file:///ws/../home/u/x.sysml", false},
      {"file:///ws/%2e%2e/home/u/x.sysml", false},
      {"file:///ws/%2E%2E/%2E%2E/x.sysml", false},
      {"file:///w", false},
      {"file:///ws/build/x.sysml", false},
      {"untitled:///ws/x.sysml", false},
      {"file:///root/x.sysml", true},
      {"file:///rootx/x.sysml", false},
  };
  for (const auto& [text, inside] : cases) {
    EXPECT_EQ(documents.contains(boost::urls::url(text)), inside) << text;
  }
  EXPECT_FALSE(NullInitializer().contains(boost::urls::url("file:///ws/x.sysml")));
}

}  // namespace
}  // namespace norvex::ide
