#pragma once
// A model builder stopped in the middle of a build, for tests that call its steps directly on syntax
// nodes of a parsed text: the document is built from the text first (so its elements exist), then a
// second build of the same text is begun and left open, which keeps the tree and lets a test hand any
// node to any step. Diagnostics of the open build are collected apart from those of the first.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sysml.parser/model_builder.hpp"
#include "sysml.parser/tests/model_text.hpp"

namespace norvex::sysml::testing {

class ActiveBuild {
 public:
  explicit ActiveBuild(std::string_view text, bool kerml = false)
      : built_(build_text(text, kerml)), builder_(kerml) {
    // The open build empties the syntax map; the elements of the first build are found in a copy.
    for (const auto& [id, link] : document().parse_result()->cst_map) links_.emplace(id, link);
    finalizer_.emplace(builder_.build(Ref<SysMLDocument>(document()), nullptr,
                                      BuildOptions{diagnostics_.reporter(), false}));
  }

  ModelBuilder& builder() noexcept { return builder_; }
  SysMLDocument& document() const { return built_.document(); }
  const std::vector<Diagnostic>& first_diagnostics() const noexcept { return built_.diagnostics; }
  std::vector<Diagnostic>& diagnostics() noexcept { return diagnostics_.diagnostics(); }
  std::string messages() const { return diagnostics_text(diagnostics_.diagnostics()); }

  // The n-th syntax node (pre-order) whose grammar type is `type`.
  CstNode node(std::string_view type, std::size_t n = 0) const {
    tree_sitter::TreeCursor cursor(document().cst()->root_node());
    for (;;) {
      const CstNode current = cursor.current_node();
      if (current.type() == type && n-- == 0) return current;
      if (cursor.goto_first_child()) continue;
      while (!cursor.goto_next_sibling()) {
        if (!cursor.goto_parent()) throw std::runtime_error(std::string("no node ") + std::string(type));
      }
    }
  }

  // The element that the walk built from the n-th node of the type.
  Element& element(std::string_view type, std::size_t n = 0) const {
    const auto link = links_.find(node(type, n).raw().id);
    if (link == links_.end() || link->second.as_node() == nullptr)
      throw std::runtime_error("the node built nothing");
    return *static_cast<Element*>(link->second.as_node());
  }

  // The field id of a grammar field name.
  tree_sitter::FieldId field(std::string_view name) const {
    return *builder_.language().language().field_id_for_name(name);
  }

  // Every live element of the document.
  std::size_t live_elements() const {
    std::size_t count = 0;
    for (auto it = document().elements_with_subtypes(Types::Element).begin(); it != std::default_sentinel;
         ++it)
      ++count;
    return count;
  }

  // Ends the open build.
  void finish() { finalizer_.reset(); }

 private:
  Built built_;
  ModelBuilder builder_;
  DiagnosticList diagnostics_;
  std::unordered_map<const void*, NodeLink> links_;
  std::optional<SourceFileBuilder::Finalizer> finalizer_;
};

}  // namespace norvex::sysml::testing
