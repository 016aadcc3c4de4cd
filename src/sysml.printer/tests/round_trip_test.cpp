// Every KerML and SysML file of the shared data survives printing under three option sets: the defaults,
// every `preserve` switched off (the fallbacks decide, as for a model without source text), and every
// option at another value. Each printout builds again without diagnostics into a model with as many
// elements of each metaclass, and printing that model gives the same text. With the defaults, which repeat
// the source's own choices, the rebuilt model also has the same dump, element facts and notes.

#include "sysml.printer/tests/round_trip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "basic_parser/diagnostic_format.hpp"

namespace norvex::sysml {
namespace {

using testing::build_text;
using testing::count_difference;
using testing::difference;
using testing::every_option_changed;
using testing::every_preserve_off;
using testing::metaclass_counts;
using testing::print_model;
using testing::summarize;

struct OptionSet {
  std::string_view name;
  FormatOptions format;
  // The options repeat the source's choices, so the rebuilt model must equal the original.
  bool same_model;
};

const std::vector<OptionSet>& option_sets() {
  static const std::vector<OptionSet> sets{{"Defaults", FormatOptions{}, true},
                                           {"PreserveOff", every_preserve_off(), false},
                                           {"OtherValues", every_option_changed(), false}};
  return sets;
}

std::vector<std::filesystem::path> corpus_files(std::string_view extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(NORVEX_SHARED_DATA)) {
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The reason the file does not survive printing, or nothing.
std::optional<std::string> round_trip_failure(const std::filesystem::path& path, const OptionSet& set) {
  const bool kerml = path.extension() == ".kerml";
  const std::string text = read_text(path);
  const auto original = build_text(text, kerml);
  if (!original.diagnostics.diagnostics().empty()) return "the source itself does not build cleanly";
  std::string printed;
  try {
    printed = print_model(original.root(), kerml, set.format);
  } catch (const std::exception& error) {
    return fmt::format("printing failed: {}", error.what());
  }
  const auto again = build_text(printed, kerml);
  if (!again.diagnostics.diagnostics().empty()) {
    const std::string name = path.string();
    const DiagnosticContext context{name, printed, nullptr, nullptr};
    return fmt::format(
        "the printout does not parse:\n{}\n{}",
        format_diagnostics(again.diagnostics.diagnostics(), context, DiagnosticFormatOptions{}),
        printed.substr(0, 3000));
  }
  if (auto different = count_difference(metaclass_counts(original), metaclass_counts(again))) {
    return fmt::format("{}\n{}", *different, printed.substr(0, 3000));
  }
  if (set.same_model) {
    if (auto different = difference(summarize(original), summarize(again))) {
      return fmt::format("{}\n{}", *different, printed.substr(0, 3000));
    }
  }
  std::string reprinted;
  try {
    reprinted = print_model(again.root(), kerml, set.format);
  } catch (const std::exception& error) {
    return fmt::format("printing the printout failed: {}", error.what());
  }
  if (reprinted != printed)
    return fmt::format("printing is not idempotent:\n{}\n---\n{}", printed, reprinted);
  return std::nullopt;
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<std::size_t, std::string_view>> {};

TEST_P(RoundTrip, EveryFile) {
  const OptionSet& set = option_sets()[std::get<0>(GetParam())];
  const auto files = corpus_files(std::get<1>(GetParam()));
  ASSERT_FALSE(files.empty());
  std::size_t failures = 0;
  for (const auto& path : files) {
    if (auto failure = round_trip_failure(path, set)) {
      if (failures++ < 10) ADD_FAILURE() << path << ": " << *failure;
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << files.size() << " files";
}

INSTANTIATE_TEST_SUITE_P(SharedData, RoundTrip,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u),
                                            ::testing::Values(std::string_view(".kerml"),
                                                              std::string_view(".sysml"))),
                         [](const auto& info) {
                           return fmt::format("{}{}", option_sets()[std::get<0>(info.param)].name,
                                              std::get<1>(info.param) == ".kerml" ? "Kerml" : "Sysml");
                         });

}  // namespace
}  // namespace norvex::sysml
