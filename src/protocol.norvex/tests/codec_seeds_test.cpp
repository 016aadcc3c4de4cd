// The seeds of the protocol codec fuzz target: each names its type on its first line and reads as
// that type, so that fuzzing starts from inputs that reach the readers they were written for.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "protocol.norvex/fuzz/codec_types.hpp"
#include "testing/build_paths.hpp"

namespace norvex::protocol::fuzzing {
namespace {

namespace fs = std::filesystem;

TEST(CodecFuzzSeeds, EachSeedReadsAsTheTypeItNames) {
  const fs::path seeds = fs::path(NORVEX_SOURCE_DIR) / "src/protocol.norvex/fuzz/seeds";
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(seeds)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++count;
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string data = std::move(text).str();
    const FuzzInput input = split_input(data);
    ASSERT_TRUE(input.named) << "first line: " << data.substr(0, data.find('\n'));
    boost::json::error_code error;
    const boost::json::value json = boost::json::parse(input.json, error);
    ASSERT_FALSE(error) << error.message();
    with_type(input.type, [&]<class T>(std::type_identity<T>) {
      const auto read = boost::json::try_value_to<T>(json);
      EXPECT_TRUE(read.has_value()) << decoded_names[input.type] << ": " << read.error().message();
    });
  }
  EXPECT_GT(count, 0u);
}

TEST(CodecFuzzSeeds, NamesAreUniqueAndAnyOtherLineStillPicksAType) {
  const std::set<std::string_view> unique(decoded_names.begin(), decoded_names.end());
  EXPECT_EQ(unique.size(), decoded_count);
  const struct {
    std::string_view input;
    bool named;
    std::string_view json;
  } cases[] = {
      {"InitializeParams\n{}", true, "{}"},
      {"InitializeParamz\n{}", false, "{}"},
      {"{\"textDocument\":1}", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const FuzzInput input = split_input(c.input);
    EXPECT_EQ(input.named, c.named) << c.input;
    EXPECT_EQ(input.json, c.json) << c.input;
    EXPECT_LT(input.type, decoded_count) << c.input;
  }
  EXPECT_EQ(decoded_names[split_input("DidChangeTextDocumentParams\n").type], "DidChangeTextDocumentParams");
}

}  // namespace
}  // namespace norvex::protocol::fuzzing
