// Formatting the largest library file as a request does it: the whole document, and one member in the middle
// of its package by range. Each reports the size of the laid-out text and of the minimised edit.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tests/formatting_fixture.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide {
namespace {

const std::filesystem::path largest = std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library" /
                                      "Domain Libraries" / "Quantities and Units" / "ISQAtomicNuclear.sysml";

const testing::FormattedText& document() {
  static const testing::FormattedText built =
      testing::build_formatted(sysml::testing::read_text(largest), false);
  return built;
}

void format(benchmark::State& state, std::optional<RangeUtf8> selection) {
  const testing::FormattedText& built = document();
  const auto config = ::norvex::ide::make_format_config({}, testing::editor_options());
  auto formatter = make_formatter(PrintMode::SysML, {});
  std::size_t laid_out = 0;
  std::size_t edit = 0;
  for (auto _ : state) {
    const auto result = selection ? formatter->format(built.document(), *selection)
                                  : formatter->format(*built.document().root_node_ptr());
    if (!result) {
      state.SkipWithError("nothing to format");
      return;
    }
    const auto full = result->to_text_edit(config);
    laid_out = full.new_text.size();
    const auto minimal = ::norvex::ide::minimize_text_edit(full, testing::text_of(built));
    edit = minimal.new_text.size();
    benchmark::DoNotOptimize(minimal);
  }
  state.counters["text_bytes"] = static_cast<double>(laid_out);
  state.counters["edit_bytes"] = static_cast<double>(edit);
}

void BM_FormatWholeDocument(benchmark::State& state) { format(state, std::nullopt); }

// The member in the middle of the file's package body.
void BM_FormatOneMemberByRange(benchmark::State& state) {
  const testing::FormattedText& built = document();
  const Element* package = nullptr;
  for (Element* member : body_members(built.root())) {
    const auto* membership = member->try_cast<Membership>();
    if (membership != nullptr && membership->owned_member_element() != nullptr)
      package = membership->owned_member_element();
  }
  const auto members = package != nullptr ? body_members(*package) : std::span<Element* const>();
  if (members.empty()) {
    state.SkipWithError("no package body");
    return;
  }
  const auto span = node_span(*members[members.size() / 2]);
  const TextDocument& text = testing::text_of(built);
  format(state, RangeUtf8{text.utf8_position_at(span->offset), text.utf8_position_at(span->end)});
}

BENCHMARK(BM_FormatWholeDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatOneMemberByRange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace norvex::sysml::ide
