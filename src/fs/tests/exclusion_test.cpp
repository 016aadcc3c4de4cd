#include "fs/exclusion.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

namespace norvex::fs {
namespace {

ExclusionMatcher::Input glob_input(std::string_view text) { return GlobPattern::compile(text).value(); }

// The text of a found entry, for comparisons: the plain text or the glob's pattern.
std::string found_text(const ExclusionMatcher::Entry* entry) {
  if (entry == nullptr) {
    return "<none>";
  }
  if (const auto* text = std::get_if<std::string>(entry)) {
    return *text;
  }
  return std::string(std::get<GlobPattern>(*entry).pattern());
}

TEST(ExclusionMatcher, PlainEntriesMatchWholeComponentsCaseInsensitively) {
  const ExclusionMatcher::Input inputs[] = {std::filesystem::path("build")};
  ExclusionMatcher matcher(inputs);
  struct Case {
    std::string_view path;
    bool matches;
  };
  const Case cases[] = {
      {"/p/build", true},     {"/p/build/x.sysml", true},    {"/p/BUILD/x", true},
      {"/p/builds/x", false}, {"/p/rebuild/build/x", false}, {"build", true},
      {"/p/Build", true},     {"/p/xbuild", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matcher.find(c.path) != nullptr, c.matches) << c.path;
  }
}

TEST(ExclusionMatcher, PathsAreNormalisedAndUrlsDecoded) {
  const ExclusionMatcher::Input inputs[] = {std::filesystem::path("C:\\Work\\Out")};
  ExclusionMatcher matcher(inputs);
  ASSERT_EQ(matcher.entries().size(), 1u);
  EXPECT_EQ(std::get<std::string>(matcher.entries()[0]), "C:/Work/Out");
  EXPECT_NE(matcher.find("c:/work/out/a"), nullptr);
  EXPECT_NE(matcher.find(boost::urls::parse_uri("file:///c%3A/work/out/a").value()), nullptr);
  EXPECT_NE(matcher.find(PathView(std::u16string_view(u"/c:\\work\\out\\a"))), nullptr);
  EXPECT_EQ(matcher.find("c:/work/output"), nullptr);
}

TEST(ExclusionMatcher, GlobEntriesAndOrder) {
  const ExclusionMatcher::Input inputs[] = {glob_input("*.tmp"), std::filesystem::path(".git"),
                                            glob_input("**/gen/*.x")};
  ExclusionMatcher matcher(inputs);
  struct Case {
    std::string_view path;
    std::string_view found;
  };
  const Case cases[] = {
      {"/p/a.tmp", "*.tmp"},      {"/p/x/y.tmp", "*.tmp"},  {"/p/.tmp", "<none>"},
      {"/p/.git/config", ".git"}, {"/p/.GIT", ".git"},      {"/p/gen/a.x", "**/gen/*.x"},
      {"/p/.git/a.tmp", "*.tmp"}, {"/p/a.sysml", "<none>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found_text(matcher.find(c.path)), c.found) << c.path;
  }
}

TEST(ExclusionMatcher, EmptyMatcherFindsNothing) {
  ExclusionMatcher matcher;
  EXPECT_EQ(matcher.find("/anything"), nullptr);
  EXPECT_EQ(matcher.find(""), nullptr);
}

TEST(ExclusionMatcher, ValuelessInputIsRejected) {
  struct Throws {
    operator std::filesystem::path() const { throw 1; }
  };
  ExclusionMatcher::Input broken = std::filesystem::path("x");
  try {
    broken.emplace<std::filesystem::path>(Throws{});
  } catch (int) {
  }
  ASSERT_TRUE(broken.valueless_by_exception());
  const ExclusionMatcher::Input inputs[] = {broken};
  EXPECT_THROW(ExclusionMatcher{inputs}, std::bad_variant_access);
}

}  // namespace
}  // namespace norvex::fs
