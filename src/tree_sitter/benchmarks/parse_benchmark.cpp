#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/build_paths.hpp"
#include "testing/growth.hpp"
#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace fs = std::filesystem;

namespace {

// The standard library's files with the given extension, in path order.
std::vector<std::string> library_texts(std::string_view extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(NORVEX_SHARED_DATA) / "sysml.library"))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& file : files) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    out.push_back(text.str());
  }
  return out;
}

// The leaves of a tree: its tokens, notes and white space that became nodes included.
std::size_t count_tokens(const tree_sitter::Tree& tree) {
  std::size_t tokens = 0;
  tree_sitter::TreeCursor cursor(tree.root_node());
  while (true) {
    if (cursor.goto_first_child()) continue;
    ++tokens;
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return tokens;
    }
  }
}

// How the runtime works through a text: every advance of one stack version is a step, and a step
// taken while the parser holds more than one version (a conflict of the grammar being explored) is
// a forked step. A fork is a rise of the number of versions from one step to the next; it is
// charged to the lookahead token that the splitting version had just read, which names the
// conflict's place (a "." after a name, a "::" in an import). Read from the runtime's log, which
// costs time, so counted outside the timed loop.
struct StepProfile {
  std::size_t steps = 0;
  std::size_t forked_steps = 0;
  std::map<std::string, std::size_t, std::less<>> forks_by_lookahead;
};

StepProfile profile_steps(const TSLanguage* language, const std::vector<std::string>& texts) {
  StepProfile profile;
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(language));
  static constexpr std::string_view marker = "process version:";
  static constexpr std::string_view count_key = "version_count:";
  static constexpr std::string_view lookahead_key = "lexed_lookahead sym:";
  std::size_t previous_versions = 1;
  std::string lookahead;
  parser.set_logger([&](TSLogType, std::string_view message) {
    if (message.starts_with(lookahead_key)) {
      const auto symbol = message.substr(lookahead_key.size());
      lookahead.assign(symbol.substr(0, symbol.rfind(", size:")));
      return;
    }
    if (!message.starts_with(marker)) return;
    ++profile.steps;
    const auto at = message.find(count_key);
    if (at == std::string_view::npos) return;
    const auto rest = message.substr(at + count_key.size());
    std::size_t versions = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), versions);
    if (versions > 1) ++profile.forked_steps;
    if (versions > previous_versions) profile.forks_by_lookahead[lookahead] += versions - previous_versions;
    previous_versions = versions;
  });
  for (const auto& text : texts) {
    previous_versions = 1;
    benchmark::DoNotOptimize(parser.parse_string(text));
  }
  return profile;
}

// The three lookahead tokens at which most forks start, as counters "forks_at_<token>".
void report_fork_places(benchmark::State& state, const StepProfile& profile) {
  std::vector<std::pair<std::size_t, std::string>> places;
  for (const auto& [lookahead, forks] : profile.forks_by_lookahead) places.emplace_back(forks, lookahead);
  std::sort(places.begin(), places.end(), std::greater<>());
  if (places.size() > 3) places.resize(3);
  for (const auto& [forks, lookahead] : places)
    state.counters["forks_at_" + lookahead] = static_cast<double>(forks);
}

// Parses every file of the standard library in one language on one thread with one reused parser.
// Reports the throughput, the time per token and the share of forked parse steps.
void parse_library(benchmark::State& state, std::string_view extension, const TSLanguage* language) {
  const auto texts = library_texts(extension);
  std::size_t bytes = 0;
  std::size_t tokens = 0;
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(language));
  for (const auto& text : texts) {
    bytes += text.size();
    tokens += count_tokens(*parser.parse_string(text));
  }
  const StepProfile profile = profile_steps(language, texts);
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto tree = parser.parse_string(text);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(texts.size());
  state.counters["tokens"] = static_cast<double>(tokens);
  // Seconds per token, shown with its SI prefix ("890n" is 890 ns).
  state.counters["time_per_token"] =
      benchmark::Counter(static_cast<double>(state.iterations() * tokens),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["steps"] = static_cast<double>(profile.steps);
  state.counters["forked_steps"] = static_cast<double>(profile.forked_steps);
  state.counters["forked_percent"] = profile.steps == 0 ? 0.0
                                                        : 100.0 * static_cast<double>(profile.forked_steps) /
                                                              static_cast<double>(profile.steps);
  report_fork_places(state, profile);
}

void ParseKermlStandardLibrary(benchmark::State& state) {
  parse_library(state, ".kerml", tree_sitter_kerml());
}
void ParseSysmlStandardLibrary(benchmark::State& state) {
  parse_library(state, ".sysml", tree_sitter_sysml());
}
// NORVEX_BENCH_ITERATIONS fixes the number of iterations, so that two builds can be compared as
// whole processes doing the same work.
benchmark::internal::Benchmark* with_iterations(benchmark::internal::Benchmark* bench) {
  if (const char* iterations = std::getenv("NORVEX_BENCH_ITERATIONS"))
    bench->Iterations(std::atoll(iterations));
  return bench;
}

[[maybe_unused]] const auto* kerml_library =
    with_iterations(benchmark::RegisterBenchmark("ParseKermlStandardLibrary", ParseKermlStandardLibrary))
        -> Unit(benchmark::kMillisecond);
[[maybe_unused]] const auto* sysml_library =
    with_iterations(benchmark::RegisterBenchmark("ParseSysmlStandardLibrary", ParseSysmlStandardLibrary))
        -> Unit(benchmark::kMillisecond);

// Hostile inputs: shapes that a user can write or paste and whose parse time must grow linearly.
// Each shape is a text of about the given number of bytes.
using Shape = std::function<std::string(std::size_t bytes)>;

std::string repeat_until(std::string_view head, std::string_view unit, std::string_view tail,
                         std::size_t bytes) {
  std::string text(head);
  while (text.size() + tail.size() < bytes) text += unit;
  return text += tail;
}

std::string nested(std::string_view open, std::string_view middle, std::string_view close,
                   std::size_t bytes) {
  const std::size_t depth = std::max<std::size_t>(1, bytes / (open.size() + close.size()));
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += middle;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

std::string token_garbage(std::size_t bytes) {
  // A fixed, varied mix of tokens that no construct accepts in this order.
  constexpr std::string_view units[] = {"} ",   ":>> ", "( ",  "part ",  "'q' ", "123 ", ".. ", ":: ", "# ",
                                        "def ", "] ",   "=> ", "\"s\" ", "{ ",   "; ",   "@ ",  "-> ", "x "};
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < bytes) {
    state = state * 1103515245u + 12345u;
    text += units[(state >> 16) % std::size(units)];
  }
  return text;
}

struct HostileShape {
  const char* name;
  const TSLanguage* (*language)();
  Shape make;
};

const HostileShape hostile_shapes[] = {
    {"KermlChainInExpression", tree_sitter_kerml,
     [](std::size_t n) { return repeat_until("feature x = a", ".a", ";", n); }},
    {"SysmlChainInExpression", tree_sitter_sysml,
     [](std::size_t n) { return repeat_until("attribute x = a", ".a", ";", n); }},
    {"SysmlNestedParentheses", tree_sitter_sysml,
     [](std::size_t n) { return "attribute x = " + nested("(", "1", ")", n) + ";"; }},
    {"SysmlNestedPackages", tree_sitter_sysml,
     [](std::size_t n) { return nested("package p { ", "", "} ", n); }},
    {"SysmlNestedParts", tree_sitter_sysml, [](std::size_t n) { return nested("part p { ", "", "} ", n); }},
    {"KermlSum", tree_sitter_kerml,
     [](std::size_t n) { return repeat_until("feature x = 1", " + 1", ";", n); }},
    {"SysmlUnterminatedString", tree_sitter_sysml,
     [](std::size_t n) { return repeat_until("attribute x = \"", "text ", "", n); }},
    {"SysmlUnterminatedComment", tree_sitter_sysml,
     [](std::size_t n) { return repeat_until("/* ", "text ", "", n); }},
    {"SysmlUnterminatedName", tree_sitter_sysml,
     [](std::size_t n) { return repeat_until("part 'p", "text ", "", n); }},
    {"SysmlTokenGarbage", tree_sitter_sysml, token_garbage},
};

// Parse time at 12.5, 25, 50 and 100 KB and the growth per doubling of the size: a linear parse
// grows by about 2. `growth_per_doubling` is the mean over the three doublings (the cube root of
// the 100 KB time over the 12.5 KB time), `largest_doubling_growth` the largest of the three. Each
// size keeps its fastest parse, the one least disturbed by other work on the machine.
void ParseHostileShape(benchmark::State& state, const HostileShape& shape) {
  constexpr std::size_t sizes[] = {12'800, 25'600, 51'200, 102'400};
  std::vector<std::string> texts;
  for (std::size_t size : sizes) texts.push_back(shape.make(size));
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(shape.language()));
  norvex::testing::DoublingTimes times(std::size(sizes));
  for (auto _ : state) {
    double total = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const double start = norvex::testing::thread_seconds();
      auto tree = parser.parse_string(texts[i]);
      benchmark::DoNotOptimize(tree);
      const double elapsed = norvex::testing::thread_seconds() - start;
      times.record(i, elapsed);
      total += elapsed;
    }
    state.SetIterationTime(total);
  }
  norvex::testing::write_growth_counters(state.counters, sizes, times);
}

[[maybe_unused]] const bool registered = [] {
  for (const auto& shape : hostile_shapes)
    benchmark::RegisterBenchmark((std::string("ParseHostile") + shape.name).c_str(),
                                 [&shape](benchmark::State& state) { ParseHostileShape(state, shape); })
        ->UseManualTime()
        // Enough parses of each size for the fastest one to be a quiet one.
        ->Iterations(11)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
