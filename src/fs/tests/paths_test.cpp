#include "fs/paths.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <string>
#include <vector>

namespace norvex::fs {
namespace {

std::string url_of(std::string_view path, bool lower_case = false, bool space_as_plus = false) {
  boost::urls::url url;
  boost::urls::encoding_opts options;
  options.lower_case = lower_case;
  options.space_as_plus = space_as_plus;
  file_url_from_utf8_path(url, path, options);
  return std::string(url.buffer());
}

TEST(FileUrl, FromUtf8Path) {
  struct Case {
    std::string_view path;
    std::string_view url;
  };
  const Case cases[] = {
      {"C:\\Users\\a b\\x.sysml", "file:///C%3A/Users/a%20b/x.sysml"},
      {"c:/x", "file:///C%3A/x"},
      {"C:", "file:///C%3A"},
      {"/home/u/m.sysml", "file:///home/u/m.sysml"},
      {"/a//b/./c/../d", "file:///a/b/d"},
      {"/../x", "file:///x"},
      {"C:\\..\\x", "file:///C%3A/x"},
      {"/a/..", "file:///a/.."},
      {"/a./b", "file:///a./b"},
      {"", "file:"},
      {"rel/x", "file:rel/x"},
      {"100%", "file:100%25"},
      {"\xC3\xA9", "file:%C3%A9"},
      {"e\xCC\x81", "file:%65%CC%81"},
      {"\\\\srv\\share\\f", "file:/srv/share/f"},
      {"//srv/share/f", "file:///srv/share/f"},
      {"/a/b/../../../c", "file:///c"},
      {"/a:b", "file:///a%3Ab"},
      {"/x/a..", "file:///x/a.."},
      {"/x/../../y/./", "file:///y/"},
      {"../x", "file:../x"},
      {"../../x", "file:../../x"},
      {"./x", "file:x"},
      {"a/./b/../c", "file:a/c"},
      {"/srv/~user_1-a.b", "file:///srv/~user_1-a.b"},
      {"/q?#", "file:///q%3F%23"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_of(c.path), c.url) << c.path;
  }
}

TEST(FileUrl, EncodingOptions) {
  EXPECT_EQ(url_of("C:\\Users\\a b\\x.sysml", true), "file:///C%3a/Users/a%20b/x.sysml");
  EXPECT_EQ(url_of("/\xC3\xA9", true), "file:///%c3%a9");
  EXPECT_EQ(url_of("/a b", false, true), "file:///a+b");
  // Climbing out of the encoded drive root is refused whatever the case of the escape.
  EXPECT_EQ(url_of("c:/../x", true), "file:///C%3a/x");
}

// ".." segments that climb above the first segment of a relative path must not eat the
// scheme: the result is still a file URL.
TEST(FileUrl, RelativePathClimbingAboveItsFirstSegmentKeepsTheScheme) {
  const std::string_view paths[] = {"a/../x", "a/../../x", "a/b/../../..", "a\\..\\..\\x", "./../x", "a/../"};
  const std::string_view expected[] = {"file:x", "file:../x", "file:..", "file:../x", "file:../x", "file:"};
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    std::string url = url_of(paths[i]);
    EXPECT_TRUE(url.starts_with("file:")) << paths[i] << " -> " << url;
    EXPECT_EQ(url, expected[i]) << paths[i];
    EXPECT_TRUE(boost::urls::parse_uri(url).has_value()) << url;
  }
}

TEST(FileUrl, FromPathViewsOfOtherEncodings) {
  boost::urls::url url;
  path_to_file_url(url, PathView(std::u16string_view(u"C:\\x\u00E9\U0001F600")));
  EXPECT_EQ(url.buffer(), "file:///C%3A/x%C3%A9%F0%9F%98%80");
  path_to_file_url(url, PathView(std::wstring_view(L"/w/\u4E00")));
  EXPECT_EQ(url.buffer(), "file:///w/%E4%B8%80");
  path_to_file_url(url, std::filesystem::path("/p/q r"));
  EXPECT_EQ(url.buffer(), "file:///p/q%20r");
}

TEST(AppendUtf8, ReencodesUtf16AndWideText) {
  ScratchBuffer buffer;
  const char16_t unpaired[] = {u'a', 0xD800, u'b', 0xDC00};
  append_utf8(buffer, PathView(std::u16string_view(unpaired, 4)));
  EXPECT_EQ(std::string(buffer.data(), buffer.size()),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  buffer.clear();
  append_utf8(buffer, PathView(std::u16string_view(u"\U0001F600")));
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "\xF0\x9F\x98\x80");
  buffer.clear();
  const wchar_t invalid[] = {L'x', static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0xDFFF)};
  append_utf8(buffer, PathView(std::wstring_view(invalid, 3)));
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  buffer.clear();
  append_utf8(buffer, PathView::bytes("\xFF raw"));
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "\xFF raw");
}

TEST(FileUriToPath, CanonicalFormInPlace) {
  struct Case {
    std::string_view input;
    std::string_view output;
  };
  const Case cases[] = {
      {"/c:/Users/x", "C:/Users/x"},
      {"/home//u/./x", "/home/u/x"},
      {"C:\\a\\..\\b", "C:/a/../b"},
      {"./x", "x"},
      {"c:", "C:"},
      {"/a/b/../c", "/a/c"},
      {"/a/../b", "/b"},
      {"a/../b", "b"},
      {"/../x", "/x"},
      {"C:/../x", "C:/x"},
      {"../../x", "../../x"},
      {"/a/..", "/a/.."},
      {"x/a.", "x/a."},
      {"/\xC3\xA9/./e\xCC\x81", "/\xC3\xA9/e\xCC\x81"},
      {"", ""},
      {"//", "/"},
  };
  for (const auto& c : cases) {
    std::string storage(c.input);
    std::string_view result = file_uri_to_path(storage);
    EXPECT_EQ(result, c.output) << c.input;
    EXPECT_EQ(result.data(), storage.data());
  }
}

TEST(SeparatorStep, Rules) {
  using detail::separator_step;
  using detail::SeparatorStep;
  struct Case {
    std::string_view written;
    SeparatorStep step;
  };
  const Case cases[] = {
      {"", {0, true}},
      {"abc", {3, true}},
      {"file://", {7, true}},
      {"a/", {2, false}},
      {".", {0, false}},
      {"a/.", {2, false}},
      {"..", {2, true}},
      {"a..", {3, true}},
      {"../..", {5, true}},
      {"file:///..", {8, false}},
      {"file:///C%3a/..", {13, false}},
      {"/..", {1, false}},
      {"C:/..", {3, false}},
      {"/a/b/..", {3, false}},
      {"ab/..", {0, false}},
      // A short parent is cancelled too: "/ab/../x" is "/x", not "/ab/x".
      {"/ab/..", {1, false}},
      {"a.", {2, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(separator_step(c.written), c.step) << c.written;
  }
}

TEST(UrlPathView, StripsSchemeAuthorityMarkerAndDriveSlash) {
  struct Case {
    std::string_view url;
    std::string_view path;
  };
  const Case cases[] = {
      {"file:///C%3A/x/y", "C%3A/x/y"},
      {"file:///c%3a/x", "c%3a/x"},
      {"file:///home/u/x", "/home/u/x"},
      {"file://host/share/x", "host/share/x"},
      {"untitled:Untitled-1", "untitled:Untitled-1"},
      {"file:///a?q#f", "/a?q#f"},
      {"//x/y", "x/y"},
  };
  for (const auto& c : cases) {
    auto url = boost::urls::parse_uri_reference(c.url).value();
    EXPECT_EQ(url_path_view(url), c.path) << c.url;
  }
}

TEST(UrlToPath, DecodesAndCanonicalises) {
  ScratchBuffer buffer;
  auto url = boost::urls::parse_uri("file:///c%3A/a%20b/./x%2Fy").value();
  EXPECT_EQ(detail::url_to_utf8_path(buffer, url), "C:/a b/x/y");
}

TEST(VirtualDocuments, EditorSchemesAndVirtualUrls) {
  struct Case {
    std::string_view url;
    bool editor;
    bool is_virtual;
  };
  const Case cases[] = {
      {"git:/x", true, true},
      {"github:x", true, true},
      {"vscode-userdata:/x", true, true},
      {"vim:x", true, true},
      {"vi:x", true, true},
      {"nvim:x", true, true},
      {"zed:x", true, true},
      {"eclipse:x", true, true},
      {"v:x", false, false},
      {"GIT:x", false, false},
      {"file:///x", false, false},
      {"ftp:x", false, false},
      {"untitled:Untitled-1", false, true},
      {"foo:", false, true},
      {"foo://", false, true},
      {"file:", false, true},
      {"mailto:a", false, false},
      {"https://", false, true},
  };
  for (const auto& c : cases) {
    auto url = boost::urls::parse_uri(c.url).value();
    EXPECT_EQ(is_editor_scheme(url), c.editor) << c.url;
    EXPECT_EQ(is_virtual_document_url(url), c.is_virtual) << c.url;
  }
}

TEST(ToPath, UpperCasesOnlyTheDriveLetter) {
  EXPECT_EQ(to_path("c:/x").native(), "C:/x");
  EXPECT_EQ(to_path("x:").native(), "X:");
  EXPECT_EQ(to_path("\xC3\xA9:").native(), "\xC3\xA9:");
  EXPECT_EQ(to_path("abc:").native(), "abc:");
  EXPECT_EQ(to_path(PathView(std::u16string_view(u"d:/\u00E9"))).native(), "D:/\xC3\xA9");
  std::filesystem::path out = "old";
  to_path(out, std::string_view("q:/y"));
  EXPECT_EQ(out.native(), "Q:/y");
  std::vector<char> range = {'e', ':', '/', 'z'};
  EXPECT_EQ(to_path(range).native(), "E:/z");
}

TEST(DriveLetter, Detection) {
  EXPECT_TRUE(has_drive_letter("C:"));
  EXPECT_TRUE(has_drive_letter("z:/x"));
  EXPECT_FALSE(has_drive_letter("C"));
  EXPECT_FALSE(has_drive_letter("1:"));
  EXPECT_FALSE(has_drive_letter("/C:"));
}

TEST(Join, AppendsSeparatorsAndKeepsAbsoluteRelatives) {
  EXPECT_EQ(join_utf8("/a", "b"), "/a/b");
  EXPECT_EQ(join_utf8("/a/", "b"), "/a/b");
  EXPECT_EQ(join_utf8("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(join_utf8("/a", "/b"), "/b");
  EXPECT_EQ(join_utf8("", "b"), "b");
  EXPECT_EQ(join_utf8("/a", PathView(std::u16string_view(u"\u00E9"))), "/a/\xC3\xA9");
  std::string out = "x";
  append_path_utf8(out, "y");
  EXPECT_EQ(out, "x/y");
}

TEST(Conversions, Utf8StringAndWideText) {
  std::pmr::monotonic_buffer_resource resource;
  auto text = to_utf8_string(PathView(std::u16string_view(u"/\u00E9")), &resource);
  EXPECT_EQ(text, "/\xC3\xA9");
  EXPECT_EQ(text.get_allocator().resource(), &resource);

  std::wstring wide = L"stale";
  assign_wide(wide, "/\xC3\xA9/\xF0\x9F\x98\x80");
  EXPECT_EQ(wide, L"/\u00E9/\U0001F600");
  assign_wide(wide, PathView(std::u16string_view(u"ab")));
  EXPECT_EQ(wide, L"ab");
}

TEST(AppendToBuffer, ReplaceAndAppendModes) {
  ScratchBuffer buffer;
  buffer.append(std::string_view("old"));
  {
    detail::append_to_buffer_t sink(buffer, detail::append_to_buffer_t::Mode::append);
    char* p = sink.prepare(2);
    p[0] = 'x';
    p[1] = 'y';
  }
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "oldxy");
  {
    detail::append_to_buffer_t sink(buffer);
    char* p = sink.prepare(1);
    p[0] = 'z';
  }
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "z");
}

}  // namespace
}  // namespace norvex::fs
