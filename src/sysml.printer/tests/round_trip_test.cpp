// Every KerML and SysML file of the shared data survives printing: built, printed with the default
// options, built again, it gives the same dump, element facts and notes, without syntax errors, and
// printing the printout gives the same text.

#include "sysml.printer/tests/round_trip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "basic_parser/diagnostic_format.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml {
namespace {

using testing::build_text;
using testing::difference;
using testing::print_model;
using testing::summarize;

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
std::optional<std::string> round_trip_failure(const std::filesystem::path& path) {
  const bool kerml = path.extension() == ".kerml";
  const std::string text = read_text(path);
  const auto original = build_text(text, kerml);
  if (!original.diagnostics.diagnostics().empty()) return "the source itself does not build cleanly";
  std::string printed;
  try {
    printed = print_model(original.root(), kerml);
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
  if (auto different = difference(summarize(original), summarize(again))) {
    return fmt::format("{}\n{}", *different, printed.substr(0, 3000));
  }
  std::string reprinted;
  try {
    reprinted = print_model(again.root(), kerml);
  } catch (const std::exception& error) {
    return fmt::format("printing the printout failed: {}", error.what());
  }
  if (reprinted != printed)
    return fmt::format("printing is not idempotent:\n{}\n---\n{}", printed, reprinted);
  return std::nullopt;
}

void expect_round_trips(std::string_view extension) {
  const auto files = corpus_files(extension);
  ASSERT_FALSE(files.empty());
  std::size_t failures = 0;
  for (const auto& path : files) {
    if (auto failure = round_trip_failure(path)) {
      if (failures++ < 10) ADD_FAILURE() << path << ": " << *failure;
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << files.size() << " files";
}

TEST(RoundTrip, EveryKermlFile) { expect_round_trips(".kerml"); }

TEST(RoundTrip, EverySysmlFile) { expect_round_trips(".sysml"); }

}  // namespace
}  // namespace norvex::sysml
