#include "protocol/url.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <memory_resource>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol {
namespace {

using boost::system::errc::invalid_argument;
using testing::fails;
using testing::same;
using testing::written;

TEST(UrlConversion, ReadAndWriteBack) {
  using Url = boost::urls::url;
  testing::run_cases({
      written<Url>("a lower-case drive before %3A", R"("file:///c%3A/x")", R"("file:///C%3A/x")"),
      written<Url>("a lower-case escape keeps its case", R"("file:///c%3a/x")", R"("file:///C%3a/x")"),
      written<Url>("exactly twelve characters", R"("file:///c%3A")", R"("file:///C%3A")"),
      fails<Url>("eleven characters: not normalised, and no URI reference", R"("file:///c%3")",
                 invalid_argument),
      same<Url>("an upper-case drive", R"("file:///C%3A/x")"),
      same<Url>("a plain colon", R"("file:///c:/x")"),
      same<Url>("a digit", R"("file:///1%3A/x")"),
      same<Url>("another case of the scheme", R"("File:///c%3A/x")"),
      same<Url>("the rest of the path keeps its case", R"("file:///C%3A/Work/Model.sysml")"),
      same<Url>("an empty relative reference", R"("")"),
      same<Url>("a relative reference", R"("../a/b.sysml")"),
      fails<Url>("a number", "5", invalid_argument),
      fails<Url>("null", "null", invalid_argument),
      fails<Url>("an object", "{}", invalid_argument),
      // A text that is no URI reference is a failed read, never an exception out of the reader.
      fails<Url>("a space", R"("file:///a b")", invalid_argument),
      fails<Url>("a bad escape", R"("file:///a%zz")", invalid_argument),
      fails<Url>("a bad authority", R"("http://[::1/x")", invalid_argument),
  });
}

TEST(UrlConversion, LongTextsAreNormalisedToo) {
  const std::string tail(800, 'x');
  const auto read = boost::json::try_value_to<boost::urls::url>(boost::json::value("file:///d%3A/" + tail));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->buffer(), "file:///D%3A/" + tail);
}

TEST(UrlConversion, FailuresAreLocatedAtTheUrlReader) {
  for (const char* input : {"5", R"("a b")"}) {
    const auto read = boost::json::try_value_to<boost::urls::url>(boost::json::parse(input));
    ASSERT_FALSE(read);
    ASSERT_TRUE(read.error().has_location());
    EXPECT_NE(std::string(read.error().location().file_name()).find("protocol/url.cpp"), std::string::npos);
  }
}

TEST(UrlConversion, ABadUrlInsideAContainerFailsWithoutThrowing) {
  using Urls = std::pmr::vector<boost::urls::url>;
  const auto list =
      boost::json::try_value_to<Urls>(boost::json::parse(R"(["file:///a", "a b", "file:///c"])"));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), invalid_argument);
  // An or-type moves on to its next alternative instead of ending in an exception.
  using Either = std::variant<boost::urls::url, std::pmr::string>;
  const auto either = boost::json::try_value_to<Either>(boost::json::parse(R"("a b")"));
  ASSERT_TRUE(either);
  EXPECT_EQ(either->index(), 1U);
}

}  // namespace
}  // namespace norvex::protocol
