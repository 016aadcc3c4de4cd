#include "core/record_format.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace sample {

struct Pair {
  int a;
  std::string b;
};
struct Empty {};
struct Outer {
  int x;
  Pair inner;
};
template <class T>
struct Box {
  T value;
};

}  // namespace sample

namespace {
namespace hidden {
struct Local {
  int v;
};
}  // namespace hidden
}  // namespace

template <>
struct fmt::formatter<sample::Pair> : norvex::detail::RecordFormatterBase<sample::Pair> {
  static void fields(norvex::detail::RecordFormatter& out, const sample::Pair& p) {
    out.field("{}", "a", p.a);
    out.field("{:?}", "b", p.b);
  }
};
template <>
struct fmt::formatter<sample::Empty> : norvex::detail::RecordFormatterBase<sample::Empty> {
  static void fields(norvex::detail::RecordFormatter&, const sample::Empty&) {}
};
template <>
struct fmt::formatter<sample::Outer> : norvex::detail::RecordFormatterBase<sample::Outer> {
  static void fields(norvex::detail::RecordFormatter& out, const sample::Outer& o) {
    out.field("{}", "x", o.x);
    out.field("{}", "inner", out.nested(o.inner));
  }
};
template <>
struct fmt::formatter<hidden::Local> : norvex::detail::RecordFormatterBase<hidden::Local> {
  static void fields(norvex::detail::RecordFormatter& out, const hidden::Local& l) {
    out.field("{}", "v", l.v);
  }
};

namespace {

using norvex::detail::short_type_name;

TEST(RecordFormat, Shapes) {
  const sample::Pair pair{1, "x"};
  const sample::Outer outer{7, {1, "x"}};
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {fmt::format("{}", pair), R"({ .a = 1, .b = "x", })"},
      {fmt::format("{:#}", pair), R"(Pair { .a = 1, .b = "x", })"},
      {fmt::format("{:##}", pair), R"(sample::Pair { .a = 1, .b = "x", })"},
      {fmt::format("{:?}", pair), "{\n  .a = 1,\n  .b = \"x\",\n}"},
      {fmt::format("{:#?}", pair), "Pair {\n  .a = 1,\n  .b = \"x\",\n}"},
      {fmt::format("{}", sample::Empty{}), "{ }"},
      {fmt::format("{:?}", sample::Empty{}), "{\n}"},
      {fmt::format("{}", outer), R"({ .x = 7, .inner = { .a = 1, .b = "x", }, })"},
      {fmt::format("{:#}", outer), R"(Outer { .x = 7, .inner = Pair { .a = 1, .b = "x", }, })"},
      {fmt::format("{:?}", outer), "{\n  .x = 7,\n  .inner = {\n    .a = 1,\n    .b = \"x\",\n  },\n}"},
      {fmt::format("{:#}", hidden::Local{3}), "Local { .v = 3, }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(RecordFormat, TypeNamesAndTheirShortForms) {
  EXPECT_EQ(norvex::detail::typename_getter<sample::Pair>::get(), "sample::Pair");
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  const Case cases[] = {
      {"norvex::BlockPosition", "BlockPosition"},
      {"Plain", "Plain"},
      {"sample::Box<sample::Pair>", "Box<sample::Pair>"},
      {"a::b::Box<std::map<int, x::Y>>", "Box<std::map<int, x::Y>>"},
      {"{anonymous}::hidden::Local", "Local"},
      {"outer::Inner::Nested", "Nested"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(short_type_name(c.name), c.expected) << c.name;
  }
}

TEST(RecordFormat, InvalidSpecificationIsRejected) {
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), sample::Pair{1, "x"}), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:?#}"), sample::Pair{1, "x"}), fmt::format_error);
}

std::string escaped(std::string_view text, std::size_t extra = 0) {
  fmt::memory_buffer out;
  if (extra == 0) {
    norvex::detail::write_escaped(out, text);
  } else {
    norvex::detail::write_escaped(out, text, extra);
  }
  return fmt::to_string(out);
}

TEST(WriteEscaped, EscapesAsFmtDebugWithExtraBackslashes) {
  struct Case {
    std::string_view text;
    std::size_t extra;
    std::string_view expected;
  };
  const Case cases[] = {
      {"plain text", 0, "plain text"},
      {"a\nb", 0, R"(a\nb)"},
      {"a\nb", 2, R"(a\\\nb)"},
      {"say \"hi\"", 1, R"(say \\"hi\\")"},
      {"back\\slash", 0, R"(back\\slash)"},
      {"back\\slash", 1, R"(back\\\slash)"},
      {"tab\there", 0, R"(tab\there)"},
      {"\x01\x7f", 0, R"(\x01\x7f)"},
      {"caf\xc3\xa9", 0, "caf\xc3\xa9"},
      {"bad\xff\xfe", 0, R"(bad\xff\xfe)"},
      {"bad\xff", 3, R"(bad\\\\xff)"},
      {"", 2, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped(c.text, c.extra), c.expected) << c.text;
  }
}

}  // namespace
