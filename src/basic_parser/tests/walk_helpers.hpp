#pragma once
// A small language builder for the source-file builder's tests: it builds a plain node for every work
// item, records a reference (with its name segments) for every child whose node type is a reference,
// and pushes every other child. Its language data takes the grammar's own node names as the type names
// and its field names, as the KerML and SysML builders do with their metaclass and field lists.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/source_file_builder.hpp"
#include "testing/build_paths.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex::testing {

class PlainNode final : public BasicAstNode {
 public:
  PlainNode(BasicDocument& document, std::uint8_t type, BasicAstNode* parent) : BasicAstNode(document, type) {
    set_parent_node(parent);
  }
  VisitAction do_visit(AstNodeVisitor<BasicAstNode>&) const override { return VisitAction::Continue; }
};

class WalkDocument final : public BasicDocument {
 public:
  explicit WalkDocument(DocumentOptions options) : BasicDocument(std::move(options)) {
    set_root_node(&nodes_.emplace_back(*this, 0, nullptr));
  }
  ~WalkDocument() override { detach_references(); }

  const std::type_info& model_type() const noexcept override { return typeid(WalkDocument); }
  void clear() override {}

  PlainNode& make(std::uint8_t type, BasicAstNode* parent) {
    return nodes_.emplace_back(*this, type, parent);
  }
  const std::deque<PlainNode>& nodes() const noexcept { return nodes_; }

 private:
  std::deque<PlainNode> nodes_;
};

// Every KerML and SysML file of the shared data, in path order.
inline std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(NORVEX_SHARED_DATA)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".kerml" || extension == ".sysml"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The grammar's regular node names (without the "Reference" forms) and its field names but "isGlobal"
// and "parts", which no builder dispatches.
struct GrammarNames {
  explicit GrammarNames(const TSLanguage* grammar) {
    const tree_sitter::LanguageRef language(grammar);
    for (std::uint32_t i = 0; i < language.symbol_count(); ++i) {
      const auto symbol = static_cast<tree_sitter::Symbol>(i);
      if (language.symbol_type(symbol) != TSSymbolTypeRegular) continue;
      const auto name = language.symbol_name(symbol);
      if (!name || name->empty() || !(name->front() >= 'A' && name->front() <= 'Z')) continue;
      // Node names are CamelCase; token names (NAME, DECIMAL_VALUE, ...) are not node types. A name
      // ending in "Reference" is a reference to the type that it names before.
      if (name->find('_') != std::string_view::npos) continue;
      if (std::none_of(name->begin(), name->end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
      std::string_view type = *name;
      if (type.ends_with("Reference") && type != "Reference") type.remove_suffix(9);
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    for (std::uint32_t id = 1; id <= language.field_count(); ++id) {
      const auto name = language.field_name_for_id(static_cast<tree_sitter::FieldId>(id));
      if (name && *name != "isGlobal" && *name != "parts") fields.push_back(*name);
    }
    std::sort(fields.begin(), fields.end());
  }
  std::vector<std::string_view> types;
  std::vector<std::string_view> fields;
};

inline const LanguageData& kerml_data() {
  static const GrammarNames names(tree_sitter_kerml());
  static const LanguageData data(tree_sitter::LanguageRef(tree_sitter_kerml()), names.types, names.fields);
  return data;
}

inline const LanguageData& sysml_data() {
  static const GrammarNames names(tree_sitter_sysml());
  static const LanguageData data(tree_sitter::LanguageRef(tree_sitter_sysml()), names.types, names.fields);
  return data;
}

inline Ref<WalkDocument> make_walk_document(std::string_view text, std::string_view language = "sysml",
                                            std::string_view url = "file:///test/model.sysml") {
  DocumentOptions options;
  options.url = boost::urls::url(url);
  options.language = StringID(language);
  auto document = make_ref<WalkDocument>(std::move(options));
  document->set_text_document(make_text_document_st(
      TextDocumentData{boost::urls::url(url), StringID(language), std::pmr::string(text), 0, nullptr}));
  return document;
}

// Builds every item and walks every child; returns the diagnostics of the build.
inline std::vector<Diagnostic> walk(SourceFileBuilder& builder, const Ref<WalkDocument>& document,
                                    bool attach_comments = false) {
  DiagnosticList diagnostics;
  {
    auto finalizer = builder.build(Ref<BasicDocument>(document), nullptr,
                                   BuildOptions{diagnostics.reporter(), attach_comments});
    while (auto item = builder.next_item()) {
      BasicAstNode* node = item->node;
      if (node == nullptr) {
        const auto type = builder.node_type(item->cst);
        BasicAstNode* owner = item->parent != nullptr ? item->parent : &document->root_node();
        node = &document->make(type ? type->type : 0, owner);
      }
      node->set_cst_node(item->cst);
      for (const auto& child : builder.children(item->cst, node)) {
        const auto type = builder.node_type(child.node);
        if (!type || !type->affixed) {
          builder.push_child(node, child.node, child.field);
          continue;
        }
        const ReferenceID reference = SourceFileBuilder::add_reference(
            *document, *node, child.node, child.field, type->type, ReferenceMetadata{}, false);
        for (const auto& part : builder.children(child.node, nullptr)) {
          if (static_cast<std::uint16_t>(part.node.symbol()) != name_symbol) continue;
          SourceFileBuilder::add_reference_segment(*document, reference,
                                                   StringID(builder.node_text(part.node)), part.node);
        }
      }
    }
  }
  return std::move(diagnostics.diagnostics());
}

}  // namespace norvex::testing
