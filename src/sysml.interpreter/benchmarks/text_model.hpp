#pragma once
// The model of the interpreter's benchmarks: expressions as the values of attributes of one package
// next to `part def T`, built from text and linked within the document.

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml::vm::bench {

struct Model {
  Ref<SysMLDocument> doc;
  std::vector<const Expression*> expressions;

  explicit Model(const std::vector<std::string>& values) {
    std::string text = "package M {\n  part def T;\n";
    for (std::size_t i = 0; i < values.size(); ++i)
      text += fmt::format("  attribute a{} = {};\n", i, values[i]);
    text += "}\n";
    DiagnosticList diagnostics;
    doc = sysml::testing::build_text_document(boost::urls::url("memory://bench.sysml"), text,
                                              DocumentTier::Project, ReferenceTracking::Records, diagnostics);
    auto index = std::make_shared<StaticIndex>();
    index->insert(*doc);
    sysml::Linker linker{index, nullptr};
    linker.link_references({}, *doc, {});
    index->clear();
    auto& package = doc->root()->children().related_elements()[0]->cast<Namespace>();
    for (const Element* member : package.children().related_elements())
      if (member != nullptr && member->is(Types::AttributeUsage))
        expressions.push_back(&member->cast<Feature>().feature_value_expression()->cast<Expression>());
    if (expressions.size() != values.size()) throw std::logic_error("an expression did not build");
  }
  Model(Model&&) = default;
  ~Model() {
    if (doc) sysml::testing::untie({doc});
  }
};

}  // namespace norvex::sysml::vm::bench
