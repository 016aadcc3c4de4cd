#include "fs/glob.hpp"

#include <gtest/gtest.h>

#include <boost/container/throw_exception.hpp>
#include <cstdlib>
#include <optional>
#include <string>

namespace norvex::fs {
namespace {

GlobPattern compile_glob(std::string_view pattern, bool case_insensitive = false) {
  auto compiled = GlobPattern::compile(pattern, case_insensitive);
  EXPECT_TRUE(compiled.has_value()) << pattern << ": " << (compiled ? "" : compiled.error());
  EXPECT_TRUE(compiled && std::holds_alternative<GlobPattern>(*compiled)) << pattern;
  return std::get<GlobPattern>(compiled.value());
}

constexpr GlobMatchOptions anchored_full{true, true};
constexpr GlobMatchOptions loose{false, false};

TEST(GlobCompile, PatternsWithoutWildcardsArePaths) {
  struct Case {
    std::string_view pattern;
    std::string_view path;
  };
  const Case cases[] = {
      {"models/main.sysml", "models/main.sysml"},
      {"./a/b", "a/b"},
      {".git", ".git"},
      {"a\\*b", "a*b"},
      {"c:/x", "C:/x"},
      {".", ""},
      {"ab\\c", "abc"},  // an escape as second-to-last byte ends the scan
  };
  for (const auto& c : cases) {
    auto compiled = GlobPattern::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(*compiled)) << c.pattern;
    EXPECT_EQ(std::get<std::filesystem::path>(*compiled).native(), c.path) << c.pattern;
  }
}

TEST(GlobCompile, TranslatesBodies) {
  struct Case {
    std::string_view pattern;
    std::string_view prefix;
    std::string_view expression;
  };
  const Case cases[] = {
      {"src/*.kerml", "src/", "[^./][^/]*\\.kerml"},
      {"*.sysml", "", "[^./][^/]*\\.sysml"},
      {"**/*.sysml", "", "([^./][^/]*(/[^./][^/]*)*/?)?[^/]*\\.sysml"},
      {"*", "", "[^./][^/]*/?"},
      {"a[!x]c", "", "a[^x]c"},
      {"a[^x]c", "", "a[^x]c"},
      {"a[]]c", "", "a[\\]]c"},
      {"a[b", "", "a\\[b"},
      {"x{a,b}y", "", "x(a|b)y"},
      {"x{}y", "", "x\\{\\}y"},
      {"x*,y", "", "x[^/]*,y"},
      {"[a,b]", "", "[a,b]"},
      {"a+b.*", "", "a\\+b\\.[^/]*/?"},
      {"x/**/y", "x/", "([^./][^/]*(/[^./][^/]*)*/?)?y"},
      {"a*/**/b", "", "a[^/]*/([^./][^/]*(/[^./][^/]*)*/?)?b"},
      {"src/gen/**", "src/gen/", "[^./][^/]*/?"},
      {"a/b?", "a/", "b[^/]"},
      {"x\\[y]*", "", "x\\[y\\][^/]*/?"},
      {"a?\\", "", "a[^/]"},
      {"./d/*", "d/", "[^./][^/]*/?"},
      {"p\\ q/*", "p q/", "[^./][^/]*/?"},
      {"a]b?", "", "a\\]b[^/]"},
      {"{a,{b,c}}?", "", "(a|(b|c))[^/]"},
      {"(x)$^|#&~ ?", "", "\\(x\\)\\$\\^\\|\\#\\&\\~\\ [^/]"},
  };
  for (const auto& c : cases) {
    auto pattern = compile_glob(c.pattern);
    EXPECT_EQ(pattern.prefix(), c.prefix) << c.pattern;
    EXPECT_EQ(pattern.full_expression().value_or("<none>"), c.expression) << c.pattern;
  }
}

TEST(GlobCompile, PrefixPathAndFlags) {
  auto src = compile_glob("src/*.kerml");
  ASSERT_TRUE(src.prefix_path().has_value());
  EXPECT_EQ(src.prefix_path()->native(), "src/");
  EXPECT_FALSE(src.has_inner_globstar());
  EXPECT_FALSE(compile_glob("*.x").prefix_path().has_value());
  EXPECT_TRUE(compile_glob("x/**/y").has_inner_globstar());
  EXPECT_FALSE(compile_glob("x/**").has_inner_globstar());
  EXPECT_EQ(compile_glob("c:/m/*.sysml").prefix_path()->native(), "C:/m/");
}

TEST(GlobCompile, DirectoryExpressions) {
  struct Case {
    std::string_view pattern;
    std::optional<std::string_view> expression;
  };
  const Case cases[] = {
      {"*.sysml", std::nullopt},
      {"src/gen/**", std::nullopt},
      {"a/*/b/*.x", "([^./][^/]*|$)(/b|$)"},
      {"*/*/b/*.x", "([^./][^/]*|$)(/[^./][^/]*|$)(/b|$)"},
      {"*/x", "([^./][^/]*|$)"},
      {"a\\/b*/c", "(b[^/]*|$)"},
      // An escaped "/" is not a component separator.
      {"*\\/x/*.y", "([^./][^/]*\\/x|$)"},
  };
  for (const auto& c : cases) {
    auto pattern = compile_glob(c.pattern);
    EXPECT_EQ(pattern.directory_expression(), c.expression) << c.pattern;
  }
}

TEST(GlobCompile, InvalidExpressionsReportTheBodyAndEachError) {
  auto compiled = GlobPattern::compile("dir/[z-a]", false);
  ASSERT_FALSE(compiled.has_value());
  EXPECT_EQ(compiled.error(), "Invalid glob pattern \"[z-a]\":\n  invalid character class range: z-a");

  // Both expressions fail: one line each, the directory expression first.
  compiled = GlobPattern::compile("[z-a]/x/*", false);
  ASSERT_FALSE(compiled.has_value());
  EXPECT_TRUE(compiled.error().starts_with("Invalid glob pattern \"[z-a]/x/*\":\n  ")) << compiled.error();
  EXPECT_EQ(std::count(compiled.error().begin(), compiled.error().end(), '\n'), 2) << compiled.error();
}

TEST(GlobCompile, DeepNestingThrowsTheContainerOutOfMemoryError) {
  std::string pattern(65, '{');
  pattern += "a";
  pattern += std::string(65, '}');
  EXPECT_THROW(GlobPattern::compile(pattern, false), boost::container::bad_alloc);
  std::string nested64(64, '{');
  nested64 += "a";
  nested64 += std::string(64, '}');
  EXPECT_TRUE(GlobPattern::compile(nested64, false).has_value());
}

TEST(GlobCompile, TildeExpandsToTheHomeDirectory) {
  const char* old_profile = std::getenv("USERPROFILE");
  std::string saved = old_profile ? old_profile : "";
  ::setenv("USERPROFILE", "c:\\Users\\me", 1);
  auto pattern = compile_glob("~/models/*.kerml");
  EXPECT_EQ(pattern.prefix(), "C:/Users/me/models/");
  EXPECT_TRUE(pattern.matches("C:/Users/me/models/a.kerml", anchored_full));
  ::setenv("USERPROFILE", "/home/me", 1);
  EXPECT_EQ(compile_glob("~/*.kerml").prefix(), "/home/me/");
  // With no home directory at all, compiling such a pattern fails with the lookup's exception.
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  ::unsetenv("USERPROFILE");
  ::unsetenv("HOME");
  EXPECT_THROW(GlobPattern::compile("~/*.kerml", false), std::bad_optional_access);
  EXPECT_TRUE(GlobPattern::compile("a/~/*.kerml", false).has_value());  // "~" only leads
  if (old_home) {
    ::setenv("HOME", saved_home.c_str(), 1);
  }
  if (old_profile) {
    ::setenv("USERPROFILE", saved.c_str(), 1);
  }
}

TEST(GlobMatch, Files) {
  struct Case {
    std::string_view pattern;
    std::string_view path;
    GlobMatchOptions options;
    bool matches;
  };
  const Case cases[] = {
      {"src/*.kerml", "src/a.kerml", anchored_full, true},
      {"src/*.kerml", "src/.x.kerml", anchored_full, false},
      {"src/*.kerml", "src/sub/a.kerml", anchored_full, false},
      {"src/*.kerml", "src/.kerml", anchored_full, false},
      {"src/*.kerml", "other/src/a.kerml", anchored_full, false},
      {"src/*.kerml", "other/src/a.kerml", {false, true}, true},
      {"src/*.kerml", "other/xsrc/a.kerml", {false, true}, false},
      {"**/*.sysml", "a/b/c.sysml", loose, true},
      {"**/*.sysml", "a/b/c.sysml", anchored_full, true},
      {"**/*.sysml", "c.sysml", anchored_full, true},
      {"**/*.sysml", "a/.hidden/c.sysml", anchored_full, false},
      {"a*/**/b", "ax/b", anchored_full, true},
      {"a*/**/b", "ax/y/z/b", anchored_full, true},
      {"x{a,b}y", "xby", anchored_full, true},
      {"x{a,b}y", "xcy", anchored_full, false},
      {"*.tmp", "/p/a.tmp", loose, true},
      {"*.tmp", "/p/x/y.tmp", loose, true},
      {"*.tmp", "/p/.tmp", loose, false},
      {"*.tmp", "/p/a.tmp/x", loose, true},
      {"*.tmp", "/p/a.tmpx", loose, false},
      {"*.tmp", "/p/a.tmp/x", {false, true}, false},
      {"/abs/*.x", "/abs/a.x", anchored_full, true},
      {"/abs/*.x", "/q/abs/a.x", loose, false},
      {"src/gen/**", "src/gen/a", anchored_full, true},
      {"src/gen/**", "src/gen/a/b", loose, true},
  };
  for (const auto& c : cases) {
    auto pattern = compile_glob(c.pattern);
    EXPECT_EQ(pattern.matches(c.path, c.options), c.matches)
        << c.pattern << " on " << c.path << " anchored=" << c.options.anchored << " full=" << c.options.full;
  }
}

TEST(GlobMatch, CaseInsensitive) {
  auto pattern = compile_glob("Src/*.KerML", true);
  EXPECT_TRUE(pattern.matches("src/a.kerml", anchored_full));
  EXPECT_TRUE(pattern.matches("SRC/A.KERML", anchored_full));
  // The prefix compares under full case folding: "STRASSE" folds like "straße".
  auto folded = compile_glob(
      "stra\xC3\x9F"
      "e/*.x",
      true);
  EXPECT_TRUE(folded.matches("STRASSE/a.x", anchored_full));
  EXPECT_FALSE(compile_glob("Src/*.kerml").matches("src/a.kerml", anchored_full));
}

TEST(GlobMatch, Directories) {
  auto gen = compile_glob("src/gen/**");
  for (std::string_view dir : {"src", "src/gen", "sr", "src/gen/"}) {
    EXPECT_TRUE(gen.matches_directory(dir, anchored_full)) << dir;
  }
  EXPECT_FALSE(gen.matches_directory("lib", anchored_full));

  auto nested = compile_glob("a/*/b/*.x");
  EXPECT_TRUE(nested.matches_directory("a/q", anchored_full));
  EXPECT_TRUE(nested.matches_directory("a/q/b", anchored_full));
  EXPECT_FALSE(nested.matches_directory("a/.q", anchored_full));
  EXPECT_FALSE(nested.matches_directory("a/q/c", anchored_full));
  // The root of a walk can always hold matches.
  EXPECT_TRUE(nested.matches_directory("", anchored_full));
}

TEST(GlobMatch, SingleExpressions) {
  auto pattern = compile_glob("src/*.kerml");
  EXPECT_TRUE(pattern.match_full_regex("a.kerml", anchored_full));
  EXPECT_FALSE(pattern.match_full_regex("src/a.kerml", anchored_full));
  EXPECT_TRUE(pattern.match_full_regex("x/a.kerml", loose));
  EXPECT_FALSE(pattern.match_directory_regex("a", loose));  // no directory expression
}

TEST(GlobPattern, EqualityAndFormatting) {
  auto a = compile_glob("*.x", false);
  auto b = compile_glob("*.x", true);
  auto c = compile_glob("*.y", false);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  auto copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(fmt::format("{}", compile_glob("a\"b/*")), "GlobPattern(\"a\\\"b/*\")");
}

TEST(FindText, CaseSensitiveAndFolded) {
  using detail::find_text;
  using detail::TextSpan;
  struct Case {
    std::string_view text;
    std::string_view needle;
    bool case_insensitive;
    std::optional<TextSpan> span;
  };
  const Case cases[] = {
      {"/p/build/x", "build", false, TextSpan{3, 8}},
      {"/p/BUILD/x", "build", false, std::nullopt},
      {"/p/BUILD/x", "build", true, TextSpan{3, 8}},
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", true, TextSpan{0, 7}},
      {"STRASSE",
       "stra\xC3\x9F"
       "e",
       true, TextSpan{0, 7}},
      {"x\xC3\x9F", "s", true, std::nullopt},                  // half of a folding is not a match
      {"\xCE\xA3\xCE\xA3", "\xCF\x83", true, TextSpan{0, 2}},  // Σ folds to σ
      {"/x/\xE2\x84\xAA", "k", true, TextSpan{3, 6}},          // the Kelvin sign folds to k
      {"/A/bUiLd/", "build", true, TextSpan{3, 8}},
      {"/A/bUiLd/", "buildx", true, std::nullopt},
      {"abc", "", false, TextSpan{0, 0}},
      {"abc", "", true, TextSpan{0, 0}},
      {"", "a", true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_text(c.text, c.needle, c.case_insensitive), c.span) << c.text << " / " << c.needle;
  }
  TextSpan span{1, 4};
  EXPECT_EQ(fmt::format(fmt::runtime("{:#}"), span), "TextSpan { .offset = 1, .end = 4, }");
}

}  // namespace
}  // namespace norvex::fs
