#pragma once
// Documents built and linked together with their dependency graph and a store holding them all, for the
// find-references and rename tests and the references benchmark; and the text form of a search's
// matches ("<file>: <name>@<line>:<column> ...", one entry per callback, sorted).

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "basic_ide/features/references.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/document_store.hpp"
#include "basic_parser/executor.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide::testing {

struct ModelText {
  std::string path;
  std::string text;
  DocumentTier tier = DocumentTier::Project;
};

// Built documents, the graph their build filled and a store of them all; freed together.
struct Workspace {
  std::vector<Ref<SysMLDocument>> documents;
  std::shared_ptr<DocumentGraph> graph = std::make_shared<DocumentGraph>();
  GenericDocuments store;

  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() {
    graph->clear();
    for (const auto& document : documents) store.remove(document->url());
    if (!documents.empty()) sysml::testing::untie(documents);
  }

  const SysMLDocument& document(std::string_view file) const {
    for (const auto& document : documents)
      if (document->url().buffer().ends_with(file)) return *document;
    throw std::invalid_argument(std::string("no document ") + std::string(file));
  }
};

inline void build_workspace(Workspace& workspace, std::vector<Ref<SysMLDocument>> documents) {
  using namespace std::chrono_literals;
  workspace.documents = std::move(documents);
  const auto handles = sysml::testing::handles_of(workspace.documents);
  auto schedule = make_pipeline()->schedule({handles, {}, {}, {}, workspace.graph}, {});
  if (!schedule) throw std::runtime_error("no schedule");
  Executor executor(2);
  auto future = executor.run(std::move(*schedule), {});
  if (future.wait_for(900s) != std::future_status::ready) throw std::runtime_error("the run did not end");
  if (future.get().exception) throw std::runtime_error("the run threw");
  for (const auto& handle : handles) workspace.store.insert(handle, handle.unsafe_get()->url());
}

inline std::unique_ptr<Workspace> build_models(const std::vector<ModelText>& models) {
  auto workspace = std::make_unique<Workspace>();
  std::vector<Ref<SysMLDocument>> documents;
  for (const ModelText& model : models)
    documents.push_back(sysml::testing::model_document(model.path, model.text, model.tier));
  build_workspace(*workspace, std::move(documents));
  return workspace;
}

// "name@line:column" of a segment, positions counted from 0.
inline std::string describe_segment(const ReferenceSegment& segment) {
  const TSPoint start = ts_node_start_point(segment.node);
  return fmt::format("{}@{}:{}", segment.name.view(), start.row, start.column);
}

// Collects one entry per callback: the file name and every match of the cursor, in cursor order.
class MatchLog {
 public:
  void add(const BasicDocument& document, const ::norvex::ide::references::DocumentMatch& match) {
    std::string entry = std::filesystem::path(std::string(document.url().path())).filename().string() + ":";
    while (const auto found = match.cursor->next()) entry += " " + describe_segment(*found->second);
    const std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> sorted() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out = entries_;
    std::ranges::sort(out);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The standard library and every model of the shared data, built in one run with their graph and store.
inline std::unique_ptr<Workspace> build_shared_workspace() {
  const std::filesystem::path shared = NORVEX_SHARED_DATA;
  auto documents = sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
  for (auto& document : sysml::testing::model_documents(shared / "models", DocumentTier::Project))
    documents.push_back(std::move(document));
  auto workspace = std::make_unique<Workspace>();
  build_workspace(*workspace, std::move(documents));
  return workspace;
}

// The element at a qualified path of top-level names (the first document that has it), with its owning
// membership: the nodes that references to it resolve to.
inline std::vector<NodeRef<const BasicAstNode>> element_nodes(const Workspace& workspace,
                                                              std::initializer_list<std::string_view> path) {
  for (const auto& document : workspace.documents) {
    const Element* current = &static_cast<const Element&>(document->root_node());
    for (const std::string_view name : path) {
      const auto* space = current != nullptr ? current->try_cast<Namespace>() : nullptr;
      const auto membership = space != nullptr ? space->find_member(StringID(name)) : nullptr;
      current = membership ? static_cast<const Membership&>(*membership).member_element() : nullptr;
    }
    if (current != nullptr)
      return {NodeRef<const BasicAstNode>(*current),
              NodeRef<const BasicAstNode>(*current->owning_membership())};
  }
  throw std::invalid_argument("no such element");
}

// Every segment of every document that resolves to one of the nodes, read one document after another:
// "<url> <name>@<line>:<column>", sorted.
inline std::vector<std::string> scan_sequentially(const Workspace& workspace,
                                                  std::span<const NodeRef<const BasicAstNode>> targets) {
  std::vector<std::string> out;
  for (const auto& document : workspace.documents) {
    const ParseResult* parse = document->parse_result();
    if (parse == nullptr) continue;
    for (const ReferenceSegment& segment : parse->segments)
      if (segment.target != nullptr &&
          std::ranges::find(targets, NodeRef<const BasicAstNode>(*segment.target)) != targets.end())
        out.push_back(fmt::format("{} {}", document->url().buffer(), describe_segment(segment)));
  }
  std::ranges::sort(out);
  return out;
}

}  // namespace norvex::sysml::ide::testing
