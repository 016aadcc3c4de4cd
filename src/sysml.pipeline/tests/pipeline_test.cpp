// The KerML and SysML pipeline: registration and stage sets, the cache stage, and builds of the shared
// standard library and example models, text in and diagnostics out.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "basic_parser/document_graph.hpp"
#include "basic_parser/executor.hpp"
#include "shared_models.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "testing/build_paths.hpp"

#if defined(__SANITIZE_THREAD__)
// Linking a group holds the locks of all its documents at once (hundreds for the library), more than the
// thread sanitizer's lock-order tracker can hold per thread; lock order is checked by the fake-stage tests.
extern "C" const char* __tsan_default_options() { return "detect_deadlocks=0"; }
#endif

namespace norvex::sysml {
namespace {

using namespace std::chrono_literals;
using testing::handles_of;
using testing::model_document;
using testing::model_documents;

LanguageStages stages_of(const Pipeline& pipeline, std::string_view language) {
  const auto* generator = pipeline.find_language(StringID(language));
  EXPECT_NE(generator, nullptr);
  return (*generator)();
}

std::shared_ptr<detail::CacheState> cache_state(const LanguageStages& stages) {
  return std::dynamic_pointer_cast<Cache>(stages.cache())->state();
}

TEST(SysMLPipeline, StageSetsShareTheirInputs) {
  PipelineOptions options;
  auto pipeline = make_pipeline(options);
  auto other = make_pipeline(options);
  const LanguageStages kerml = stages_of(*pipeline, "kerml"), sysml = stages_of(*pipeline, "sysml");
  const LanguageStages again = stages_of(*pipeline, "sysml"), foreign = stages_of(*other, "sysml");
  EXPECT_EQ(pipeline->find_language(StringID("python")), nullptr);
  EXPECT_EQ(pipeline->languages().size(), 2u);
  EXPECT_EQ(cache_state(kerml), cache_state(sysml));
  EXPECT_NE(cache_state(sysml), cache_state(foreign));
  EXPECT_NE(sysml.parser(), again.parser());
  EXPECT_NE(sysml.sema(), again.sema());
  EXPECT_EQ(sysml.dependency_scan(), nullptr);
  EXPECT_NE(sysml.cache(), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<Validator>(sysml.validator())->registry(), options.sysml_rules);
  EXPECT_EQ(std::dynamic_pointer_cast<Validator>(kerml.validator())->registry(), options.kerml_rules);
  EXPECT_EQ(std::dynamic_pointer_cast<Validator>(foreign.validator())->registry(), options.sysml_rules);
  const ValidationDataRef data = sysml.validator()->data();
  ASSERT_TRUE(data.holds<ValidationData>());
  EXPECT_EQ(data.get<ValidationData>().static_index, options.static_index.get());
  EXPECT_EQ(data.get<ValidationData>().cache, options.lib.get());
}

TEST(SysMLPipeline, CacheRefreshesOncePerGenerationAndStopsWhenComplete) {
  auto state = std::make_shared<detail::CacheState>();
  auto index = std::make_shared<StaticIndex>();
  auto lib = std::make_shared<stdlib::Cached>();
  int refreshes = 0;
  bool complete = false;
  LibraryRefresh refresh = [&](stdlib::Cached&, const StaticIndex&) {
    ++refreshes;
    return complete;
  };
  Cache first(state, index, lib, refresh), second(state, index, lib, refresh);
  EXPECT_FALSE(state->complete.load());
  first.update(7, {});
  first.update(7, {});
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(state->updating.load());
  second.update(7, {});
  EXPECT_EQ(refreshes, 2);
  complete = true;
  first.update(8, {});
  EXPECT_TRUE(state->complete.load());
  second.update(9, {});
  EXPECT_EQ(refreshes, 3);
  // A new stage re-reads the cache itself, which is still empty.
  Cache third(state, index, lib, refresh);
  EXPECT_FALSE(state->complete.load());
}

struct Build {
  std::vector<Ref<SysMLDocument>> documents;
  std::map<std::string, DiagnosticResults> diagnostics;
  ExecutionResult result;
};

std::string url_of(const basic_shared_document_t& document) {
  return std::string(document.unsafe_get()->url().buffer());
}

ExecutionResult run(const Executor& executor, Schedule schedule) {
  auto future = executor.run(std::move(schedule), {});
  EXPECT_EQ(future.wait_for(600s), std::future_status::ready);
  return future.get();
}

std::map<std::string, DiagnosticResults> by_url(ExecutionResult& result) {
  std::map<std::string, DiagnosticResults> out;
  for (std::size_t i = 0; i < result.documents.size(); ++i)
    out[url_of(result.documents[i])] = result.diagnostics[i];
  return out;
}

const std::filesystem::path shared = NORVEX_SHARED_DATA;

// One line per diagnostic: its range and message, for failure output.
std::string messages(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const Diagnostic& diagnostic : diagnostics)
    out += fmt::format("{}:{}-{}:{} {}\n", diagnostic.segment.range.start.line,
                       diagnostic.segment.range.start.character, diagnostic.segment.range.end.line,
                       diagnostic.segment.range.end.character, diagnostic.message);
  return out;
}

// The syntax and sema diagnostics of each document, one line each, after one schedule over `texts` (path,
// text).
std::vector<std::string> link_texts(const std::vector<std::pair<std::string, std::string>>& texts,
                                    std::size_t workers = 2) {
  std::vector<Ref<SysMLDocument>> documents;
  for (const auto& [path, text] : texts)
    documents.push_back(model_document(path, text, DocumentTier::Project));
  auto handles = handles_of(documents);
  Executor executor(workers);
  ExecutionResult result =
      run(executor, std::move(*make_pipeline()->schedule({handles, {}, {}, {}, {}}, {})));
  EXPECT_FALSE(result.exception);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < result.documents.size(); ++i) {
    // A fixture that does not parse shows its syntax errors.
    for (const Diagnostic& diagnostic : result.diagnostics[i].parser)
      out.push_back(fmt::format("syntax: {}", diagnostic.message));
    for (const Diagnostic& diagnostic : result.diagnostics[i].sema) {
      // Without a standard library every implicit supertype is missing; only linking is compared here.
      if (diagnostic.code && code_text(*diagnostic.code) == "implicit-supertype") continue;
      out.push_back(
          fmt::format("{} {}", url_of(result.documents[i]).substr(url_of(result.documents[i]).rfind('/') + 1),
                      diagnostic.message));
    }
  }
  std::ranges::sort(out);
  testing::untie(documents);
  return out;
}

// A feature inherited through a supertype that a later document specializes is found whatever the order
// of the documents, and a name that exists nowhere is reported once.
TEST(SysMLPipeline, LinkingDoesNotDependOnTheOrderOfTheDocuments) {
  const std::pair<std::string, std::string> user{
      "/virtual/a.sysml",
      "package A {\n  part def X :> B::Y {\n    attribute q :> w;\n    attribute r :> nowhere;\n  }\n}\n"};
  const std::pair<std::string, std::string> base{
      "/virtual/b.sysml",
      "package B {\n  part def Base {\n    attribute w;\n  }\n  part def Y :> Base;\n}\n"};
  const std::vector<std::string> expected{"a.sysml No Feature named 'nowhere' found."};
  EXPECT_EQ(link_texts({user, base}), expected);
  EXPECT_EQ(link_texts({base, user}), expected);
}

// `mass` is inherited through X's implied supertype `Parts::Part` (found by the library cache in the other
// document), whose own supertype is linked only when that document is handled: in either order, the
// implied supertype is handled before X's features look through it.
TEST(SysMLPipeline, NamesInheritedThroughAnImpliedSupertypeDoNotDependOnTheOrder) {
  const std::pair<std::string, std::string> user{
      "/virtual/u.sysml", "package U {\n  part def X {\n    attribute m :> mass;\n  }\n}\n"};
  const std::pair<std::string, std::string> library{
      "/virtual/parts.sysml",
      "package Parts {\n  item def Root {\n    attribute mass;\n  }\n  part def Part :> Root;\n}\n"};
  EXPECT_EQ(link_texts({user, library}), std::vector<std::string>{});
  EXPECT_EQ(link_texts({library, user}), std::vector<std::string>{});
}

// Twenty files declare `package Dup`; only the first in the schedule holds `First`, and it takes the
// longest to parse. A name that several documents export means the one of the first of them in the
// schedule, however the eight workers happen to index them: the same outcome in every run, and the order
// of the files decides it.
TEST(SysMLPipeline, DuplicateTopLevelNamesFollowTheOrderOfTheSchedule) {
  std::vector<std::pair<std::string, std::string>> texts{
      {"/virtual/user.sysml", "package U {\n  part def X :> Dup::First;\n}\n"}};
  std::string first = "package Dup {\n  part def First;\n";
  for (int i = 0; i < 3000; ++i) first += fmt::format("  attribute def A{};\n", i);
  first += "}\n";
  texts.emplace_back("/virtual/dup00.sysml", first);
  for (int i = 1; i < 20; ++i)
    texts.emplace_back(fmt::format("/virtual/dup{:02}.sysml", i), "package Dup {\n  part def Other;\n}\n");
  for (const bool reversed : {false, true}) {
    if (reversed) std::reverse(texts.begin() + 1, texts.end());
    std::set<std::vector<std::string>> outcomes;
    for (int run = 0; run < 10; ++run) outcomes.insert(link_texts(texts, 8));
    ASSERT_EQ(outcomes.size(), 1u) << "reversed " << reversed;
    EXPECT_EQ(outcomes.begin()->empty(), !reversed)
        << (outcomes.begin()->empty() ? std::string() : outcomes.begin()->front());
  }
}

// An assignment without a target expression names a feature visible where it stands; a perform usage of a
// chain takes the name of the chain's last feature, under which other references find it.
TEST(SysMLPipeline, AssignedFeaturesAndPerformedChainsAreFound) {
  const std::pair<std::string, std::string> text{"/virtual/a.sysml",
                                                 "package A {\n"
                                                 "  action def Run {\n"
                                                 "    attribute position;\n"
                                                 "    action step;\n"
                                                 "    then assign position := 1;\n"
                                                 "  }\n"
                                                 "  action providePower { action generate; }\n"
                                                 "  part generator { perform providePower.generate; }\n"
                                                 "  part user { ref r :> generator.generate; }\n"
                                                 "}\n"};
  EXPECT_EQ(link_texts({text}), std::vector<std::string>{});
}

// C inherits f from A and from B, whose f redefines A's: the name means B's f, so the nested redefinition
// finds g, which only B's f has.
TEST(SysMLPipeline, AMemberRedefinedOnAnotherBranchOfTheHeritageIsNotInherited) {
  const std::pair<std::string, std::string> text{
      "/virtual/r.kerml",
      "package R {\n"
      "  classifier A { feature f; }\n"
      "  classifier B specializes A { feature redefines f { feature g; } }\n"
      "  classifier C specializes A, B {\n"
      "    feature subsets f { feature redefines g; }\n"
      "  }\n"
      "}\n"};
  EXPECT_EQ(link_texts({text}), std::vector<std::string>{});
}

// A redefinition may name a feature that a general type has already redefined: found by its own name when
// nothing else is.
TEST(SysMLPipeline, ARedefinitionFindsAFeatureThatAGeneralTypeAlreadyRedefined) {
  const std::pair<std::string, std::string> text{"/virtual/l.kerml",
                                                 "package L {\n"
                                                 "  assoc Link { end feature source; end feature target; }\n"
                                                 "  assoc Space specializes Link {\n"
                                                 "    end feature src redefines Link::source;\n"
                                                 "    end feature dst redefines Link::target;\n"
                                                 "  }\n"
                                                 "  assoc Inside specializes Space {\n"
                                                 "    end feature small redefines source;\n"
                                                 "    end feature large redefines target;\n"
                                                 "  }\n"
                                                 "}\n"};
  EXPECT_EQ(link_texts({text}), std::vector<std::string>{});
}

// The standard library analysed in the reverse of its path order reports what the path order reports.
TEST(SysMLPipeline, TheLibrarysDiagnosticsDoNotDependOnTheOrderOfItsDocuments) {
  auto sema_of = [](bool reversed) {
    auto documents = model_documents(shared / "sysml.library", DocumentTier::Project);
    if (reversed) std::ranges::reverse(documents);
    auto handles = handles_of(documents);
    Executor executor(2);
    ExecutionResult result =
        run(executor, std::move(*make_pipeline()->schedule({handles, {}, {}, {}, {}}, {})));
    EXPECT_FALSE(result.exception);
    std::map<std::string, std::vector<Diagnostic>> out;
    for (auto& [url, results] : by_url(result)) out[url] = results.sema;
    testing::untie(documents);
    return out;
  };
  const auto forward = sema_of(false);
  const auto backward = sema_of(true);
  ASSERT_EQ(forward.size(), backward.size());
  for (const auto& [url, diagnostics] : forward)
    EXPECT_EQ(backward.at(url), diagnostics) << url << "\n"
                                             << messages(backward.at(url)) << "-- in path order:\n"
                                             << messages(diagnostics);
}

// The standard library (tier StandardLibrary) and every example model, in one schedule.
TEST(SysMLPipeline, LibraryAndModelsBuildInOneSchedule) {
  auto documents = model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
  const std::size_t library = documents.size();
  for (auto& model : model_documents(shared / "models", DocumentTier::Project)) documents.push_back(model);
  ASSERT_GT(library, 90u);
  ASSERT_GT(documents.size(), library + 200);
  auto handles = handles_of(documents);
  auto pipeline = make_pipeline();
  auto schedule = pipeline->schedule({handles, {}, {}, {}, std::make_shared<DocumentGraph>()}, {});
  ASSERT_TRUE(schedule);
  Executor executor(4);
  ExecutionResult result = run(executor, std::move(*schedule));
  ASSERT_FALSE(result.exception);
  ASSERT_EQ(result.documents.size(), documents.size());
  std::size_t reference_errors = 0, failed = 0, resolved = 0;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const BasicDocument& document = *result.documents[i].unsafe_get();
    for (const Reference& reference : document.parse_result()->references) {
      EXPECT_FALSE(reference.not_attempted()) << url_of(result.documents[i]);
      failed += std::holds_alternative<ReferenceFailed>(reference.state) ? 1 : 0;
      resolved += reference.target() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(document.document_state(), DocumentState::Completed) << url_of(result.documents[i]);
    EXPECT_EQ(document.build_state(),
              document.document_tier() == DocumentTier::Project ? BuildState::Validated : BuildState::Built);
    EXPECT_TRUE(result.diagnostics[i].parser.empty())
        << url_of(result.documents[i]) << ": " << result.diagnostics[i].parser.front().message;
    for (const auto& list : {result.diagnostics[i].sema, result.diagnostics[i].validation}) {
      for (const Diagnostic& diagnostic : list) {
        if (!diagnostic.code) continue;
        const std::string_view code = std::holds_alternative<StringID>(*diagnostic.code)
                                          ? std::get<StringID>(*diagnostic.code).view()
                                          : std::get<std::string_view>(*diagnostic.code);
        if (code == "reference-error") ++reference_errors;
      }
    }
  }
  // Every failed reference is reported once. The references that fail are mostly names reached through the
  // type of an expression (feature chains inside expressions), which needs result typing.
  EXPECT_EQ(reference_errors, failed);
  EXPECT_GT(resolved, 10 * failed);
  ::testing::Test::RecordProperty("reference_errors", static_cast<int>(reference_errors));
  std::printf("references: %zu resolved, %zu failed\n", resolved, failed);
  EXPECT_GT(result.total_times.parse.count(), 0);
  testing::untie(documents);
}

// What a build leaves of each document, by URL, in text alone: every diagnostic of every stage with its
// place and related places, and the model with the targets of its references. Builds of different
// document objects compare by these alone.
struct Outcome {
  std::string diagnostics;
  std::string model;
};

// The declared model with the targets of its references. Implied relationships are left out: those of
// the cross features of ends still depend on the order in which one run analyses its documents, which a
// re-check of some of them changes.
std::string model_text(const SysMLDocument& document) {
  if (document.root() == nullptr) return {};
  return sexp(*document.root(),
              SexpOptions{.indent = 1, .include_implicit = false, .print_references = true});
}

void record_outcomes(ExecutionResult& result, std::map<std::string, Outcome>& into) {
  for (std::size_t i = 0; i < result.documents.size(); ++i) {
    const auto& document = static_cast<const SysMLDocument&>(*result.documents[i].unsafe_get());
    std::vector<std::string> lines;
    const DiagnosticResults& results = result.diagnostics[i];
    for (const auto& [stage, list] : {std::pair{"parser", &results.parser}, std::pair{"sema", &results.sema},
                                      std::pair{"validation", &results.validation}}) {
      for (const Diagnostic& diagnostic : *list) {
        std::string line = fmt::format("{} {} {}:{} {}", stage,
                                       diagnostic.code ? code_text(*diagnostic.code) : std::string_view("-"),
                                       diagnostic.segment.range.start.line,
                                       diagnostic.segment.range.start.character, diagnostic.message);
        for (const DiagnosticRelatedInformation& related : diagnostic.related_information)
          line += fmt::format(" / {} {}:{} {}", std::string_view(related.uri.buffer()),
                              related.segment.range.start.line, related.segment.range.start.character,
                              related.message);
        lines.push_back(std::move(line));
      }
    }
    std::ranges::sort(lines);
    Outcome& outcome = into[url_of(result.documents[i])];
    outcome.diagnostics.clear();
    for (const std::string& line : lines) outcome.diagnostics += line + "\n";
    outcome.model = model_text(document);
  }
}

// The first differing line of two texts, for failure output.
std::string first_difference(const std::string& got, const std::string& expected) {
  std::istringstream a(got), b(expected);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, x)), more_b = static_cast<bool>(std::getline(b, y));
    if (!more_a && !more_b) return "no difference";
    if (x != y || more_a != more_b) return fmt::format("line {}:\n  got      {}\n  expected {}", line, x, y);
  }
}

// Renaming `Parts::Part` in the library (opened as project files, with example models) and re-checking
// only the edited file gives, for every document, the results of a fresh build of the edited texts: the
// pipeline invalidates every document downstream of the edit, however far, by itself.
TEST(SysMLPipeline, ARecheckOfAnEditEqualsAFreshBuild) {
  const auto files = testing::model_files(shared / "sysml.library");
  ASSERT_FALSE(files.empty());
  const auto models = testing::model_files(shared / "models" / "sysml-validation" / "01-Parts Tree");
  ASSERT_FALSE(models.empty());
  const auto edited_file =
      std::ranges::find_if(files, [](const auto& p) { return p.filename() == "Parts.sysml"; });
  ASSERT_NE(edited_file, files.end());
  std::string text = testing::read_text(*edited_file);
  const std::size_t line = text.find("abstract part def Part :> Item");
  ASSERT_NE(line, std::string::npos);
  std::string edited = text;
  edited.replace(line, std::string_view("abstract part def Part ").size(), "abstract part def Part2 ");

  Executor executor(4);
  auto graph = std::make_shared<DocumentGraph>();
  auto pipeline = make_pipeline();
  std::vector<Ref<SysMLDocument>> documents;
  Ref<SysMLDocument> target;
  for (const auto& path : files) {
    documents.push_back(model_document(path, testing::read_text(path), DocumentTier::Project));
    if (path == *edited_file) target = documents.back();
  }
  for (const auto& path : models)
    documents.push_back(model_document(path, testing::read_text(path), DocumentTier::Project));
  auto handles = handles_of(documents);
  ExecutionResult first = run(executor, std::move(*pipeline->schedule({handles, {}, {}, {}, graph}, {})));
  ASSERT_FALSE(first.exception);
  std::map<std::string, Outcome> rechecked;
  record_outcomes(first, rechecked);

  {
    auto guard = target->text_document()->lock();
    const TextDocumentEditUtf8 change{edited, std::nullopt};
    guard->update(std::span(&change, 1));
  }
  target->set_build_state(BuildState::Changed);
  std::vector<basic_shared_document_t> changed{make_shared_document(*target)};
  ExecutionResult recheck = run(
      executor, std::move(*pipeline->schedule(std::move(*first.schedule), {changed, {}, {}, {}, graph}, {})));
  ASSERT_FALSE(recheck.exception);
  EXPECT_GT(recheck.documents.size(), 10u);
  record_outcomes(recheck, rechecked);
  // The models as they are now, also of documents that the re-check left alone.
  for (const auto& document : documents)
    rechecked.at(std::string(document->url().buffer())).model = model_text(*document);

  std::vector<Ref<SysMLDocument>> fresh_documents;
  for (const auto& path : files) {
    fresh_documents.push_back(model_document(path, path == *edited_file ? edited : testing::read_text(path),
                                             DocumentTier::Project));
  }
  for (const auto& path : models)
    fresh_documents.push_back(model_document(path, testing::read_text(path), DocumentTier::Project));
  auto fresh_handles = handles_of(fresh_documents);
  ExecutionResult fresh =
      run(executor, std::move(*make_pipeline()->schedule({fresh_handles, {}, {}, {}, nullptr}, {})));
  ASSERT_FALSE(fresh.exception);
  std::map<std::string, Outcome> expected;
  record_outcomes(fresh, expected);
  ASSERT_EQ(rechecked.size(), expected.size());
  for (const auto& [url, outcome] : expected) {
    const Outcome& got = rechecked.at(url);
    EXPECT_EQ(got.diagnostics, outcome.diagnostics) << url << "\n"
                                                    << first_difference(got.diagnostics, outcome.diagnostics);
    EXPECT_TRUE(got.model == outcome.model) << url << "\n" << first_difference(got.model, outcome.model);
  }
  EXPECT_EQ(target->build_state(), BuildState::Validated);
  testing::untie(documents);
  testing::untie(fresh_documents);
}

}  // namespace
}  // namespace norvex::sysml
