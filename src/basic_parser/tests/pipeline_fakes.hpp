#pragma once
// Fake stages for the pipeline tests: every stage call is recorded ("parse a", "resolve a b", ...), and a
// shared `FakeScript` decides what a stage reports, throws or waits for. Documents are the store tests'
// `TestDocument`s with a small text document, so the parse task parses them.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "basic_parser/pipeline.hpp"
#include "basic_parser/validation/validation_context.hpp"
#include "basic_parser/validation/validation_rule.hpp"
#include "store_fixture.hpp"

namespace norvex::testing {

// The last path segment of a document's URL: "file:///w/a.sysml" gives "a.sysml"; tests name documents
// by one letter, so "a".
inline std::string name_of(const BasicDocument& document) {
  std::string path(document.url().path());
  path = path.substr(path.rfind('/') + 1);
  return path.substr(0, path.find('.'));
}

class EventLog {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t count(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    return std::ranges::count_if(events_, [&](const std::string& e) { return e.starts_with(prefix); });
  }
  bool contains(std::string_view event) const {
    std::lock_guard lock(mutex_);
    return std::ranges::find(events_, event) != events_.end();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

inline DocumentSegment segment_at(std::uint64_t offset) {
  DocumentSegment segment;
  segment.offset = offset;
  segment.end = offset + 1;
  return segment;
}

// What the fake stages of one pipeline do besides recording their calls.
struct FakeScript {
  EventLog log;
  std::atomic<int> stage_sets{0};
  // Offsets of the parser diagnostics every parsed document gets, in report order.
  std::vector<std::uint64_t> parser_reports{30, 10, 20};
  // Called in `build_ast` and `resolve` (may throw).
  std::function<void(BasicDocument&)> on_build;
  std::function<void(std::span<const Ref<BasicDocument>>)> on_resolve;
  // Offsets of the sema diagnostics of every linked document.
  std::vector<std::uint64_t> sema_reports{7, 3};
  bool with_cache = true;
  std::shared_ptr<ValidationRegistry> registry;
};

template <class Model>
class FakeParser final : public ParserStage {
 public:
  explicit FakeParser(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
  std::type_index model_type() const override { return typeid(Model); }

 protected:
  void vparse(BasicDocument& document, const SourceFileBuildOptions&, std::stop_token) override {
    script_->log.add("parse " + name_of(document));
  }
  void vbuild_ast(BasicDocument& document, const SourceFileBuildOptions& options, std::stop_token) override {
    script_->log.add("ast " + name_of(document));
    for (std::uint64_t offset : script_->parser_reports) {
      DiagnosticArgs args{segment_at(offset)};
      options.reporter(DiagnosticContext{}, args, "parse report {}", fmt::make_format_args(offset));
    }
    if (script_->on_build) script_->on_build(document);
  }

 private:
  std::shared_ptr<FakeScript> script_;
};

template <class Model>
class FakeIndexer final : public IndexerStage {
 public:
  explicit FakeIndexer(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
  std::type_index model_type() const override { return typeid(Model); }

 protected:
  void vindex(BasicDocument& document, std::stop_token) override {
    script_->log.add("index " + name_of(document));
  }
  void vinvalidate(BasicDocument& document, std::stop_token) override {
    script_->log.add("unindex " + name_of(document));
  }

 private:
  std::shared_ptr<FakeScript> script_;
};

template <class Model>
class FakeSema final : public SemaStage {
 public:
  explicit FakeSema(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
  std::type_index model_type() const override { return typeid(Model); }

 protected:
  void vresolve(std::span<const Ref<BasicDocument>> documents, SemaReporter reporter,
                std::stop_token) override {
    std::string event = "resolve";
    for (const auto& document : documents) event += " " + name_of(*document);
    script_->log.add(event);
    for (std::uint32_t p = 0; p < documents.size(); ++p) {
      for (std::uint64_t offset : script_->sema_reports) {
        DiagnosticArgs args{segment_at(offset)};
        args.severity = DiagnosticSeverity::warning;
        reporter(p, args, "sema report {}", fmt::make_format_args(offset));
      }
    }
    if (script_->on_resolve) script_->on_resolve(documents);
  }
  void vinvalidate(BasicDocument& document, std::stop_token) override {
    script_->log.add("unlink " + name_of(document));
  }

 private:
  std::shared_ptr<FakeScript> script_;
};

template <class Model>
class FakeCache final : public CacheStage {
 public:
  explicit FakeCache(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
  std::type_index model_type() const override { return typeid(Model); }

 protected:
  void vupdate(std::uint64_t, std::stop_token) override { script_->log.add("cache"); }

 private:
  std::shared_ptr<FakeScript> script_;
};

template <class Model>
class FakeValidator final : public ValidationStage {
 public:
  explicit FakeValidator(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
  std::type_index model_type() const override { return typeid(Model); }
  ValidationDataRef data() const override { return ValidationDataRef(*script_); }

 protected:
  void vvalidate(ValidationExecutor& executor, std::stop_token) override {
    script_->log.add("collect");
    if (script_->registry) script_->registry->visit(executor);
  }

 private:
  std::shared_ptr<FakeScript> script_;
};

template <class Model = TestModel>
LanguageStages make_fake_stages(const std::shared_ptr<FakeScript>& script) {
  script->stage_sets.fetch_add(1);
  return LanguageStages(
      std::make_shared<FakeParser<Model>>(script), std::make_shared<FakeIndexer<Model>>(script),
      script->with_cache ? std::make_shared<FakeCache<Model>>(script) : nullptr, nullptr,
      std::make_shared<FakeSema<Model>>(script), std::make_shared<FakeValidator<Model>>(script));
}

// A rule whose check is a callable; `run_mode` 1 runs it in the document tasks, 0 in the final step.
class FakeRule final : public ValidationRule {
 public:
  using Check = std::function<void(const BasicValidationContext&)>;
  FakeRule(std::string_view code, Check check, std::uint8_t run_mode = 1,
           ValidationTiming timing = ValidationTiming::OnType)
      : ValidationRule(ValidationRuleInfo{StringID(code),
                                          std::nullopt,
                                          DiagnosticSeverity::error,
                                          timing,
                                          std::nullopt,
                                          {},
                                          {},
                                          run_mode},
                       NodeFilter{}, nullptr),
        check_(std::move(check)) {}
  const void* target(const std::type_info& type) const noexcept override {
    return type == typeid(FakeRule) ? this : nullptr;
  }

 private:
  void vvalidate(const BasicValidationContext& context) const override {
    if (check_) check_(context);
  }
  Check check_;
};

// A rule that reports once at `offset`.
inline std::shared_ptr<ValidationRule> reporting_rule(std::string_view code, std::uint64_t offset,
                                                      std::uint8_t run_mode = 1) {
  return std::make_shared<FakeRule>(
      code,
      [offset](const BasicValidationContext& context) {
        context.vreport(DiagnosticArgs{segment_at(offset)}, "rule report {}", fmt::make_format_args(offset));
      },
      run_mode);
}

inline std::shared_ptr<ValidationRegistry> registry_of(std::vector<std::shared_ptr<ValidationRule>> rules) {
  auto registry = std::make_shared<ValidationRegistry>(typeid(TestModel), DocumentationUrlFn{});
  for (auto& rule : rules) registry->add(std::move(rule));
  return registry;
}

// A shared (reader-writer locked) test document "file:///w/<name>.<language>" with a text document.
template <class Model = TestModel>
Ref<TestDocument<Model>> fake_document(std::string_view name, std::string_view language = "sysml",
                                       DocumentTier tier = DocumentTier::Project) {
  const std::string url = fmt::format("file:///w/{}.{}", name, language);
  DocumentOptions options = test_options(url, language);
  options.tier = tier;
  auto document = Ref<TestDocument<Model>>(adopt_ref, new TestDocument<Model>(std::move(options), true));
  document->set_text_document(make_text_document_mt(
      TextDocumentData{boost::urls::url(url), StringID(language), std::pmr::string("text"), 0, nullptr}));
  return document;
}

inline basic_shared_document_t handle_of(BasicDocument& document) { return make_shared_document(document); }

}  // namespace norvex::testing
