// Every KerML and SysML file of the shared data builds without syntax or builder diagnostics and ends
// in state Parsed; single-threaded and shared documents of one text give the same model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/diagnostic_format.hpp"
#include "basic_parser/tests/walk_helpers.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.parser/model_builder.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::corpus_files;
using norvex::testing::read_text;

// Every syntax node of a metaclass that the walk schedules (relationships with more than a leaf below
// their target, elements with content) is bound to an element of exactly that metaclass.
void expect_every_node_built(const SysMLDocument& document, const std::filesystem::path& path) {
  const LanguageData& language =
      path.extension() == ".kerml" ? ModelBuilder::kerml_language() : ModelBuilder::sysml_language();
  tree_sitter::TreeCursor cursor(document.cst()->root_node());
  std::size_t missing = 0;
  for (bool more = true; more;) {
    const CstNode node = cursor.current_node();
    const auto type = language.node_type(static_cast<std::uint16_t>(node.symbol()));
    if (type && !type->affixed && node.is_named()) {
      const auto kind = static_cast<Types>(type->type);
      const std::uint32_t needed = is_subtype_of(kind, Types::Relationship) ? 3 : 2;
      if (node.descendant_count() >= needed) {
        const auto link = document.find_ast_node(node);
        const BasicAstNode* built = link ? link->as_node() : nullptr;
        if (built == nullptr || built->raw_type_id() != type->type) {
          if (missing++ < 5)
            ADD_FAILURE() << path << ": " << type_name(kind) << " at byte " << node.start_byte() << " became "
                          << (built != nullptr ? type_name(static_cast<Types>(built->raw_type_id()))
                                               : "nothing");
        }
      }
    }
    if (cursor.goto_first_child()) continue;
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) {
        more = false;
        break;
      }
    }
  }
}

TEST(Corpus, EveryFileBuildsWithoutDiagnostics) {
  const auto files = corpus_files();
  ASSERT_GT(files.size(), 300u);
  std::size_t failures = 0;
  for (const auto& path : files) {
    const std::string text = read_text(path);
    const bool kerml = path.extension() == ".kerml";
    DiagnosticList st_diagnostics;
    auto st = create_document(text, kerml, false, BuildOptions{st_diagnostics.reporter(), false});
    auto& st_document = static_cast<SysMLDocument&>(*st.unsafe_get());
    EXPECT_EQ(st_document.build_state(), BuildState::Parsed) << path;
    expect_every_node_built(st_document, path);
    if (!st_diagnostics.diagnostics().empty() && failures++ < 20) {
      const DiagnosticContext context{path.string(), text, nullptr, nullptr};
      ADD_FAILURE() << format_diagnostics(st_diagnostics.diagnostics(), context, DiagnosticFormatOptions{});
    }
    DiagnosticList mt_diagnostics;
    auto mt = create_document(text, kerml, true, BuildOptions{mt_diagnostics.reporter(), false});
    auto& mt_document = static_cast<SysMLDocument&>(*mt.unsafe_get());
    EXPECT_EQ(sexp(*st_document.root()), sexp(*mt_document.root())) << path;
  }
  EXPECT_EQ(failures, 0u);
}

// Builders on several threads share the language data and the placeholders; each builds its own
// documents (most files twice, on two threads at once), and the models equal those of a build on one
// thread.
TEST(Corpus, BuildersOnSeveralThreadsAgree) {
  std::vector<std::filesystem::path> files;
  for (const auto& path : corpus_files()) {
    if (path.string().find("sysml.library") != std::string::npos) files.push_back(path);
  }
  ASSERT_FALSE(files.empty());
  std::vector<std::string> expected;
  for (const auto& path : files) {
    auto handle = create_document(read_text(path), path.extension() == ".kerml", false, BuildOptions{});
    expected.push_back(sexp(*static_cast<SysMLDocument&>(*handle.unsafe_get()).root()));
  }
  std::vector<std::thread> threads;
  std::vector<std::size_t> mismatches(4, 0);
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < files.size(); i += 2) {
        auto handle =
            create_document(read_text(files[i]), files[i].extension() == ".kerml", true, BuildOptions{});
        if (sexp(*static_cast<SysMLDocument&>(*handle.unsafe_get()).root()) != expected[i]) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0u) << "thread " << t;
}

}  // namespace
}  // namespace norvex::sysml
