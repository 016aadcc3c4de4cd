#pragma once
// The stage interfaces of the pipeline: everything the pipeline knows of a language is a set of stage
// objects (`LanguageStages`) behind these abstract classes. Public entry points are non-virtual; they
// check that a document has the stage's model type before the protected `v...` implementation sees it,
// so an implementation may treat a `BasicDocument` as its own typed document. The `Model...` and
// `DerivedModel...` templates are the typed layer between the interfaces and a concrete language: the
// first supplies `model_type`, the second forwards to the concrete stage class with `Document<M>`.

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/document_id.hpp"
#include "basic_parser/source_file_builder.hpp"
#include "basic_parser/validation/validation_context.hpp"
#include "basic_parser/validation/validation_rule.hpp"
#include "core/hash.hpp"
#include "core/string_id.hpp"

namespace norvex {

template <class Traits>
class Document;

// What a parser stage needs besides the document: where diagnostics go and whether notes are attached.
using SourceFileBuildOptions = BuildOptions;

// Receives the diagnostics of semantic analysis; `position` is the document's place in the span given to
// `SemaStage::resolve`. Two words, passed by value, owning nothing.
struct SemaReporter {
  using Report = void (*)(void* context, std::uint32_t position, DiagnosticArgs& args,
                          fmt::string_view format, fmt::format_args arguments);
  void* context = nullptr;
  Report report = nullptr;

  void operator()(std::uint32_t position, DiagnosticArgs& args, fmt::string_view format,
                  fmt::format_args arguments) const {
    report(context, position, args, format, arguments);
  }
  // A reporter that drops everything.
  static SemaReporter discard() noexcept {
    return {nullptr, [](void*, std::uint32_t, DiagnosticArgs&, fmt::string_view, fmt::format_args) {}};
  }
};

class PipelineStage {
 public:
  virtual ~PipelineStage() = default;
  virtual std::type_index model_type() const = 0;

 protected:
  // A document of another model type is a broken contract.
  void check_model_type(const BasicDocument& document) const;
};

class ParserStage : public PipelineStage {
 public:
  // Reads the document's text into a syntax tree kept with the text.
  void parse(BasicDocument& document, const SourceFileBuildOptions& options, std::stop_token stop) {
    vparse(document, options, std::move(stop));
  }
  // Builds the document's model from that tree.
  void build_ast(BasicDocument& document, const SourceFileBuildOptions& options, std::stop_token stop) {
    check_model_type(document);
    vbuild_ast(document, options, std::move(stop));
  }

 protected:
  virtual void vparse(BasicDocument& document, const SourceFileBuildOptions& options,
                      std::stop_token stop) = 0;
  virtual void vbuild_ast(BasicDocument& document, const SourceFileBuildOptions& options,
                          std::stop_token stop) = 0;
};

class IndexerStage : public PipelineStage {
 public:
  // Publishes the document's exported names to the shared index.
  void index(BasicDocument& document, std::stop_token stop) {
    check_model_type(document);
    vindex(document, std::move(stop));
  }
  // Withdraws them again.
  void invalidate(BasicDocument& document, std::stop_token stop) {
    check_model_type(document);
    vinvalidate(document, std::move(stop));
  }

 protected:
  virtual void vindex(BasicDocument& document, std::stop_token stop) = 0;
  virtual void vinvalidate(BasicDocument& document, std::stop_token stop) = 0;
};

// The documents a document depends on. No language of this system supplies one; the interface stays for
// languages whose dependencies are known before linking.
class DependencyScanStage : public PipelineStage {
 public:
  std::vector<DocumentID> scan(const BasicDocument& document, std::stop_token stop) {
    check_model_type(document);
    return vscan(document, std::move(stop));
  }

 protected:
  virtual std::vector<DocumentID> vscan(const BasicDocument& document, std::stop_token stop) = 0;
};

class SemaStage : public PipelineStage {
 public:
  // Name resolution and semantic analysis over a group of documents of the stage's model type.
  void resolve(std::span<const Ref<BasicDocument>> documents, SemaReporter reporter, std::stop_token stop);
  // Drops the semantic results of one document.
  void invalidate(BasicDocument& document, std::stop_token stop) {
    check_model_type(document);
    vinvalidate(document, std::move(stop));
  }

 protected:
  virtual void vresolve(std::span<const Ref<BasicDocument>> documents, SemaReporter reporter,
                        std::stop_token stop) = 0;
  virtual void vinvalidate(BasicDocument& document, std::stop_token stop) = 0;
};

class ValidationStage : public PipelineStage {
 public:
  // The read-only data that the language's rules read; a stage without data of its own answers an `int`.
  virtual ValidationDataRef data() const;
  // Hands every rule of the language that the executor's timing admits to the executor; runs none.
  void validate(ValidationExecutor& executor, std::stop_token stop) { vvalidate(executor, std::move(stop)); }

 protected:
  virtual void vvalidate(ValidationExecutor& executor, std::stop_token stop) = 0;
};

// Keeps a cache shared by the language's stages up to date; called at most once per schedule generation.
class CacheStage : public PipelineStage {
 public:
  void update(std::uint64_t generation, std::stop_token stop) { vupdate(generation, std::move(stop)); }

 protected:
  virtual void vupdate(std::uint64_t generation, std::stop_token stop) = 0;
};

template <class M>
class ModelParser : public ParserStage {
 public:
  std::type_index model_type() const override { return typeid(M); }
};

// `P` provides `parse(Document<M>&)` and `build_ast(Ref<Document<M>>, const SourceFileBuildOptions&,
// std::stop_token)`; parsing takes neither options nor token, since it cannot be cancelled.
template <class P, class M>
class DerivedModelParser : public ModelParser<M> {
 protected:
  void vparse(BasicDocument& document, const SourceFileBuildOptions&, std::stop_token) override {
    static_cast<P&>(*this).parse(static_cast<Document<M>&>(document));
  }
  void vbuild_ast(BasicDocument& document, const SourceFileBuildOptions& options,
                  std::stop_token stop) override {
    static_cast<P&>(*this).build_ast(Ref<Document<M>>(static_cast<Document<M>&>(document)), options,
                                     std::move(stop));
  }
};

template <class M>
class ModelIndexer : public IndexerStage {
 public:
  std::type_index model_type() const override { return typeid(M); }
};

template <class I, class M>
class DerivedModelIndexer : public ModelIndexer<M> {
 protected:
  void vindex(BasicDocument& document, std::stop_token) override {
    static_cast<I&>(*this).index(static_cast<Document<M>&>(document));
  }
  void vinvalidate(BasicDocument& document, std::stop_token) override {
    static_cast<I&>(*this).invalidate(static_cast<Document<M>&>(document));
  }
};

template <class M>
class ModelSema : public SemaStage {
 public:
  std::type_index model_type() const override { return typeid(M); }
};

// Copies the references into inline room for 64 documents, so ordinary groups allocate nothing.
template <class S, class M>
class DerivedModelSema : public ModelSema<M> {
 protected:
  void vresolve(std::span<const Ref<BasicDocument>> documents, SemaReporter reporter,
                std::stop_token stop) override {
    boost::container::small_vector<Ref<Document<M>>, 64> typed;
    typed.reserve(documents.size());
    for (const Ref<BasicDocument>& document : documents) {
      if (!document) std::terminate();
      typed.emplace_back(static_cast<Document<M>&>(*document));
    }
    static_cast<S&>(*this).resolve(std::span<Ref<Document<M>>>(typed.data(), typed.size()), reporter,
                                   std::move(stop));
  }
  void vinvalidate(BasicDocument& document, std::stop_token) override {
    static_cast<S&>(*this).invalidate(static_cast<Document<M>&>(document));
  }
};

template <class M>
class ModelValidator : public ValidationStage {
 public:
  std::type_index model_type() const override { return typeid(M); }
};

template <class V, class M>
class DerivedModelValidator : public ModelValidator<M> {
 protected:
  void vvalidate(ValidationExecutor& executor, std::stop_token stop) override {
    static_cast<V&>(*this).validate(executor, std::move(stop));
  }
};

// A shared pointer that is never null: making, copying or reading a null one ends the process.
template <class T>
class RequiredStage {
 public:
  RequiredStage(std::shared_ptr<T> stage) : stage_(std::move(stage)) {
    check();
  }  // NOLINT: implicit on purpose
  RequiredStage(const RequiredStage& other) : stage_(other.stage_) { check(); }
  RequiredStage& operator=(const RequiredStage& other) {
    stage_ = other.stage_;
    check();
    return *this;
  }
  // Moving copies, so that a record never holds a null required stage.
  RequiredStage(RequiredStage&& other) : RequiredStage(static_cast<const RequiredStage&>(other)) {}
  RequiredStage& operator=(RequiredStage&& other) { return *this = static_cast<const RequiredStage&>(other); }

  const std::shared_ptr<T>& get() const {
    check();
    return stage_;
  }

 private:
  void check() const {
    if (!stage_) std::terminate();
  }
  std::shared_ptr<T> stage_;
};

// The stages of one language; made per worker slot of a schedule by the language's generator.
class LanguageStages {
 public:
  LanguageStages(std::shared_ptr<ParserStage> parser, std::shared_ptr<IndexerStage> indexer,
                 std::shared_ptr<CacheStage> cache, std::shared_ptr<DependencyScanStage> dependency_scan,
                 std::shared_ptr<SemaStage> sema, std::shared_ptr<ValidationStage> validator)
      : parser_(std::move(parser)),
        indexer_(std::move(indexer)),
        cache_(std::move(cache)),
        dependency_scan_(std::move(dependency_scan)),
        sema_(std::move(sema)),
        validator_(std::move(validator)) {}

  std::shared_ptr<ParserStage> parser() const { return parser_.get(); }
  std::shared_ptr<IndexerStage> indexer() const { return indexer_.get(); }
  std::shared_ptr<CacheStage> cache() const { return cache_; }
  std::shared_ptr<DependencyScanStage> dependency_scan() const { return dependency_scan_; }
  std::shared_ptr<SemaStage> sema() const { return sema_.get(); }
  std::shared_ptr<ValidationStage> validator() const { return validator_.get(); }

 private:
  RequiredStage<ParserStage> parser_;
  RequiredStage<IndexerStage> indexer_;
  std::shared_ptr<CacheStage> cache_;
  std::shared_ptr<DependencyScanStage> dependency_scan_;
  RequiredStage<SemaStage> sema_;
  RequiredStage<ValidationStage> validator_;
};

// Language identifiers as keys: by the identity of the interned string, so a document's cached
// language key (`BasicDocument::language_key`) finds its entry without the document's lock.
struct LanguageKeyHash {
  using is_transparent = void;
  std::size_t operator()(const void* key) const noexcept {
    return static_cast<std::size_t>(detail::mix_hash64(reinterpret_cast<std::uintptr_t>(key)));
  }
  std::size_t operator()(const StringID& language) const noexcept { return (*this)(language.entry()); }
};

struct LanguageKeyEqual {
  using is_transparent = void;
  static const void* key(const void* key) noexcept { return key; }
  static const void* key(const StringID& language) noexcept { return language.entry(); }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return key(a) == key(b);
  }
};

// Per language identifier, the generator of the language's stage sets.
using LanguageRegistry =
    boost::unordered_flat_map<StringID, std::function<LanguageStages()>, LanguageKeyHash, LanguageKeyEqual>;

}  // namespace norvex
