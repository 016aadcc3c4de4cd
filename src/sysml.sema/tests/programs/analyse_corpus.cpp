// Analyses the standard library as one batch, then each example directory as one batch against it, and
// prints what became of the references and which diagnostics the runs reported, by code. Then it
// invalidates the library, analyses it again and prints the same counts, and runs once more to show that
// a second run changes nothing. Usage: analyse_corpus LIBRARY_DIR [MODELS_DIR]
//
// Exit status 0 when no run reported an "internal-error" or "implicit-supertype" diagnostic, the second
// run reported nothing and the library analysed again after its invalidation gave the counts of its first
// analysis; 1 otherwise, 2 on bad arguments. "reference-error" diagnostics are counted and printed with
// where their references stand: those inside expressions need the expressions' result typing.
#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.sema/reset.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml {
namespace {

using testing::LinkCounts;

struct Tally {
  std::map<std::string, std::size_t> by_code;
  std::vector<std::string> samples;
  std::map<std::string, std::size_t> by_message;
  const std::vector<Ref<SysMLDocument>>* batch = nullptr;

  SemaReporter reporter() {
    return SemaReporter{
        this, [](void* data, std::uint32_t document, DiagnosticArgs& args, fmt::string_view format,
                 fmt::format_args arguments) {
          auto& self = *static_cast<Tally*>(data);
          const Diagnostic diagnostic = args.to_diagnostic(format, arguments);
          const std::string code(diagnostic.code ? code_text(*diagnostic.code) : "none");
          ++self.by_code[code];
          ++self.by_message[fmt::format("{}: {}", code, diagnostic.message)];
          if (self.samples.size() < 10 && self.batch != nullptr)
            self.samples.push_back(
                fmt::format("{}:{}: {}: {}",
                            std::filesystem::path((*self.batch)[document]->url().path()).filename().string(),
                            diagnostic.segment.range.start.line + 1, code, diagnostic.message));
        }};
  }
  std::size_t unexpected() const {
    std::size_t n = 0;
    for (const char* code : {"internal-error", "implicit-supertype"})
      if (auto it = by_code.find(code); it != by_code.end()) n += it->second;
    return n;
  }
};

// Failed references by where they stand: inside an expression (whose names need the result typing of the
// expression before them) or elsewhere, by the metaclass of the element that owns the reference's holder.
void count_failures(const std::vector<Ref<SysMLDocument>>& documents,
                    std::map<std::string, std::size_t>& out) {
  for (const auto& document : documents) {
    const ParseResult* parsed = document->parse_result();
    if (parsed == nullptr) continue;
    for (const Reference& reference : parsed->references) {
      if (!std::holds_alternative<ReferenceFailed>(reference.state)) continue;
      const auto* holder = static_cast<const Element*>(reference.scope);
      bool in_expression = false;
      for (const Element* e = holder; e != nullptr && !in_expression; e = e->parent_element())
        in_expression = e->is(Types::Expression);
      const Element* owner = holder != nullptr ? holder->parent_element() : nullptr;
      if (out[in_expression ? "shown inside" : "shown"]++ < 6) {
        auto cst = tree_sitter::make_node(reference.node);
        fmt::print("  {} an expression: {}:{} {}\n", in_expression ? "in" : "not in",
                   std::filesystem::path(document->url().path()).filename().string(),
                   cst ? cst->start_point().row + 1 : 0, testing::written_name(*document, reference));
      }
      ++out[in_expression
                ? std::string("in an expression")
                : fmt::format("under {}", owner != nullptr ? type_name(owner->type_id()) : "nothing")];
    }
  }
}

void print_failures(std::string_view label, const std::map<std::string, std::size_t>& failures) {
  fmt::print("{} failed references:", label);
  if (failures.empty()) fmt::print(" none");
  for (const auto& [kind, count] : failures)
    if (!kind.starts_with("shown")) fmt::print(" {} {};", kind, count);
  fmt::print("\n");
}

LinkCounts analyse(Linker& linker, const stdlib::Cached& cache,
                   const std::vector<Ref<SysMLDocument>>& documents, Tally& tally) {
  std::vector<Ref<BasicDocument>> batch(documents.begin(), documents.end());
  tally.batch = &documents;
  AstWorker worker;
  worker.resolve(ResolveContext{&linker, &cache, tally.reporter()}, batch);
  LinkCounts counts;
  for (const auto& document : documents) counts += testing::count_references(*document);
  return counts;
}

void print_counts(std::string_view label, std::size_t documents, const LinkCounts& counts) {
  fmt::print("{}: {} documents, {} references, {} resolved, {} failed, {} not attempted\n", label, documents,
             counts.references, counts.resolved, counts.failed, counts.not_attempted);
}

void print_tally(std::string_view label, const Tally& tally) {
  fmt::print("{} diagnostics:", label);
  if (tally.by_code.empty()) fmt::print(" none");
  for (const auto& [code, count] : tally.by_code) fmt::print(" {} {}", code, count);
  fmt::print("\n");
  for (const auto& sample : tally.samples) fmt::print("  {}\n", sample);
  std::vector<std::pair<std::size_t, std::string>> frequent;
  for (const auto& [message, count] : tally.by_message) frequent.emplace_back(count, message);
  std::sort(frequent.rbegin(), frequent.rend());
  for (std::size_t i = 0; i < std::min<std::size_t>(frequent.size(), 8); ++i)
    fmt::print("  {} x {}\n", frequent[i].first, frequent[i].second);
}

}  // namespace

int run_analyse_corpus(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fmt::print(stderr, "usage: {} LIBRARY_DIR [MODELS_DIR]\n", argv[0]);
    return 2;
  }
  DiagnosticList syntax;
  const auto library = testing::load_documents(argv[1], DocumentTier::StandardLibrary, syntax);
  auto index = std::make_shared<StaticIndex>();
  for (const auto& document : library) index->insert(*document);
  auto cache = std::make_shared<stdlib::Cached>(*index);
  fmt::print("standard-library cache: {}\n", cache->all_complete() ? "complete" : "incomplete");

  Linker linker(index, cache);
  Tally library_tally;
  const LinkCounts first = analyse(linker, *cache, library, library_tally);
  print_counts("library", library.size(), first);
  print_tally("library", library_tally);
  std::map<std::string, std::size_t> library_failures;
  count_failures(library, library_failures);
  print_failures("library", library_failures);
  std::size_t unexpected = library_tally.unexpected();

  Tally second;
  print_counts("library, second run", library.size(), analyse(linker, *cache, library, second));
  print_tally("library, second run", second);
  unexpected += second.unexpected() + (second.by_code.empty() ? 0 : 1);

  if (argc == 3) {
    std::vector<std::filesystem::path> groups;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
      if (entry.is_directory())
        for (const auto& inner : std::filesystem::directory_iterator(entry.path()))
          if (inner.is_directory()) groups.push_back(inner.path());
    std::sort(groups.begin(), groups.end());
    Tally examples;
    LinkCounts total;
    std::size_t count = 0;
    std::map<std::string, std::size_t> failures;
    for (const auto& group : groups) {
      auto documents = testing::load_documents(group, DocumentTier::Project, syntax);
      std::shared_ptr<StaticIndex> project_index = index->clone();
      for (const auto& document : documents) project_index->insert(*document);
      Linker project_linker(project_index, cache);
      const std::size_t before = examples.unexpected();
      const LinkCounts counts = analyse(project_linker, *cache, documents, examples);
      if (examples.unexpected() != before)
        fmt::print("  {}: {} unexpected diagnostics\n", group.lexically_relative(argv[2]).string(),
                   examples.unexpected() - before);
      total += counts;
      count += documents.size();
      count_failures(documents, failures);
      testing::untie(documents, library);
      project_index->clear();
    }
    print_counts(fmt::format("examples ({} directories)", groups.size()), count, total);
    print_tally("examples", examples);
    print_failures("examples", failures);
    unexpected += examples.unexpected();
  }

  // Invalidate every library document, then analyse again: the same counts come back.
  std::size_t implied_left = 0;
  std::size_t states_left = 0;
  for (const auto& document : library) {
    sema::invalidate_document(*document, [](Relationship&, const UnexpectedDifferentReference&) {});
    for (std::size_t id = 0; id < metaclass_count; ++id)
      for (Element* element : document->elements_of_type(static_cast<Types>(id))) {
        if (element->sema_state() != SemaState::none) ++states_left;
        if (element->is(Types::Relationship) && element->flag(flags::implied)) ++implied_left;
      }
  }
  testing::settle(library);
  LinkCounts reset_counts;
  for (const auto& document : library) reset_counts += testing::count_references(*document);
  print_counts("library, invalidated", library.size(), reset_counts);
  fmt::print("library, invalidated: {} implied relationships, {} elements not in state none\n", implied_left,
             states_left);
  Tally again;
  const LinkCounts rerun = analyse(linker, *cache, library, again);
  print_counts("library, analysed again", library.size(), rerun);
  if (rerun.resolved != first.resolved || rerun.failed != first.failed) ++unexpected;
  if (implied_left != 0 || states_left != 0) ++unexpected;
  print_tally("library, analysed again", again);
  unexpected += again.unexpected();

  fmt::print("syntax diagnostics: {}\n", syntax.diagnostics().size());
  fmt::print("unexpected diagnostics: {}\n", unexpected);
  testing::untie(library);
  index->clear();
  return unexpected == 0 ? 0 : 1;
}

}  // namespace norvex::sysml

int main(int argc, char** argv) { return norvex::sysml::run_analyse_corpus(argc, argv); }
