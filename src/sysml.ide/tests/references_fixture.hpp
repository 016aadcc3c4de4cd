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
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"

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

}  // namespace norvex::sysml::ide::testing
