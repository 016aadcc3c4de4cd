#pragma once
// Documents for the store, graph, index and collector tests: a document whose exported names and whose
// references on other documents the test sets directly. Every reference it holds on another document is
// reported once by its dependency visit, as model documents do once their message queue is drained, and
// clearing it drops them, as resetting a model document does.

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "basic_parser/document.hpp"

namespace norvex::testing {

class ExportNode final : public BasicAstNode {
 public:
  using BasicAstNode::BasicAstNode;
  VisitAction do_visit(AstNodeVisitor<BasicAstNode>&) const override { return VisitAction::Continue; }
};

// The model type of test documents, and a second one for tests that mix types.
struct TestModel {};
struct OtherModel {};

template <class Model = TestModel>
class TestDocument final : public BasicDocument {
 public:
  // `shared`: guarded by a reader-writer lock rather than the no-op lock.
  explicit TestDocument(DocumentOptions options, bool shared = false)
      : BasicDocument(std::move(options)), shared_(shared) {}
  ~TestDocument() override {
    nodes_.clear();
    if (destructions != nullptr) destructions->fetch_add(1);
  }

  const std::type_info& model_type() const noexcept override { return typeid(Model); }
  SharedMutexRef mutex() const noexcept override {
    return shared_ ? SharedMutexRef(lock_) : SharedMutexRef{};
  }
  // Drops the references on other documents; the exported nodes stay, as the test made them.
  void clear() override {
    ++clears;
    depends_on.clear();
  }
  bool visit_dependencies(const std::function<bool(BasicDocument&)>& visitor) override {
    if (on_visit) on_visit();
    if (fail_visits) throw std::runtime_error("dependency visit failed");
    if (report_self && !visitor(*this)) return false;
    for (const auto& other : depends_on)
      if (!visitor(*other)) return false;
    return BasicDocument::visit_dependencies(visitor);
  }
  using BasicDocument::visit_dependencies;

  // A new node exported under `name`.
  BasicAstNode& export_name(std::string_view name) {
    nodes_.push_back(std::make_unique<ExportNode>(*this, std::uint8_t{1}));
    exported_names().insert_or_assign(StringID(name), nodes_.back().get());
    return *nodes_.back();
  }
  // Makes this document hold one reference on `other`.
  void refer_to(BasicDocument& other) { depends_on.emplace_back(other); }

  std::vector<Ref<BasicDocument>> depends_on;
  int clears = 0;
  bool fail_visits = false;
  // Reports itself first, as a document whose references lead into itself does.
  bool report_self = false;
  // Runs at the start of every dependency visit.
  std::function<void()> on_visit;
  // Counts the destruction of the document.
  std::atomic<int>* destructions = nullptr;

 private:
  bool shared_;
  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<ExportNode>> nodes_;
};

inline DocumentOptions test_options(std::string_view url, std::string_view language = "sysml") {
  DocumentOptions options;
  options.url = boost::urls::url(url);
  options.language = StringID(language);
  return options;
}

template <class Model = TestModel>
Ref<TestDocument<Model>> new_test_document(std::string_view url, bool shared = false) {
  return Ref<TestDocument<Model>>(adopt_ref, new TestDocument<Model>(test_options(url), shared));
}

// A document's count of references.
inline std::uint64_t refs(const BasicDocument& document) { return document.use_count(); }

}  // namespace norvex::testing
