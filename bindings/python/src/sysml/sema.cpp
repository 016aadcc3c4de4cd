// The services that a script drives by hand instead of through a pipeline: `StaticIndex` (the exported
// names of documents), `Stdlib` (the standard-library element cache filled from an index), the semantic
// resolver `Sema` with its two `resolve` overloads, `build_model`, `collect_exports` and the document form
// of `sema_reset`. None of them releases the interpreter lock, apart from waits for document locks.
#include <nanobind/stl/optional.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/vector.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "basic_parser/diagnostic_format.hpp"
#include "basic_parser/static_index.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/documents.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.model/document_factories.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/reference_errors.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.pipeline/stages.hpp"
#include "sysml.sema/reset.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml/binders.hpp"

namespace norvex::py {

void bind_static_index(nb::module_& core) {
  nb::class_<StaticIndex>(core, "StaticIndex",
                          "A static thread-safe index that allows multiple entries using the same name")
      .def(nb::init<>())
      .def(
          "insert", [](StaticIndex& self, const SysMLDocument& document) { return self.insert(document); },
          nb::arg("document"), R"doc(
        Add all symbols exported by ``document`` from this index. Returns the number of symbols added.

        The exported symbols must first be collected into the document with ``collect_exports``.
        )doc")
      .def(
          "erase", [](StaticIndex& self, const SysMLDocument& document) { return self.erase(document); },
          nb::arg("document"), R"doc(
        Remove all symbols exported by ``document`` from this index. Returns the number of symbols erased.

        The exported symbols must first be collected into the document with ``collect_exports``; only
        the symbols that the document exports now are erased.
        )doc")
      .def("reserve", &StaticIndex::reserve,
           "Reserve memory for this index. This can reduce the number of allocations performed when adding "
           "new symbols to this index.")
      .def("clear", &StaticIndex::clear, "Clear this index.")
      .def(
          "clone", [](const StaticIndex& self) { return std::shared_ptr<StaticIndex>(self.clone()); },
          "Clone this index. Modifications to one or the other index does not affect the other.")
      .def("__len__", &StaticIndex::size, "The number of different symbols name in this index.")
      .def(
          "__bool__", [](const StaticIndex& self) { return !self.empty(); },
          "Returns ``True`` if this index is not empty.")
      .def_prop_ro("empty", &StaticIndex::empty,
                   "Returns ``True`` if this index contains no indexed symbols.")
      .attr("__cpp_name__") = "norvex::StaticIndex<norvex::sysml::SysMLTraits>";
}

void bind_stdlib(nb::module_& core) {
  nb::class_<sysml::stdlib::Cached>(core, "Stdlib", "Cache of standard library elements used by sema.")
      .def(nb::init<>(), R"doc(
        Initialize an empty cache.

        An empty cache is populated during pipeline execution, after documents have been indexed.
        )doc")
      .def(nb::init<const StaticIndex&>(), R"doc(
        Initialize cache from a given index.

        Cache will try to find elements only in the given index.
        )doc")
      .def("update", &sysml::stdlib::Cached::update, R"doc(
        Update missing elements from the given index.

        Returns ``True`` if all elements have been found. Does nothing if all elements have already
        been found.
        )doc")
      .def_prop_ro("all_complete", &sysml::stdlib::Cached::all_complete,
                   "Returns ``True`` if all cacheable elements have been found and cached.")
      .attr("__cpp_name__") = "norvex::sysml::stdlib::Cached";
}

namespace {

// The built-in reporter of `Sema.resolve`: the diagnostic formatted with its document's text (read under
// the text's shared lock) and URL, and a line break, on standard output.
void print_diagnostic(const SysMLDocument& document, const Diagnostic& diagnostic) {
  const std::string url(document.url().buffer());
  DiagnosticFormatRequest request;
  request.segment = diagnostic.segment;
  request.severity = static_cast<std::uint8_t>(diagnostic.severity);
  if (diagnostic.code) request.code = code_text(*diagnostic.code);
  request.message = diagnostic.message;
  request.file_name = url;
  fmt::memory_buffer out;
  if (const auto& text = document.text_document()) {
    lock_shared_releasing_gil(text->mutex());
    struct Release {
      const SharedMutexRef& lock;
      ~Release() { lock.unlock_shared(); }
    } release{text->mutex()};
    request.source = text->unsafe_get().text();
    format_diagnostic(out, request);
  } else {
    format_diagnostic(out, request);
  }
  out.push_back('\n');
  nb::print(nb::str(out.data(), out.size()), nb::str(""));
}

// Where the worker's diagnostics go: each one becomes a `Diagnostic` handed to the Python reporter with
// the `Document` object of its document.
struct ResolveReport {
  std::span<const Ref<BasicDocument>> documents;
  nb::callable reporter;
};

void report_to_python(void* data, std::uint32_t index, DiagnosticArgs& args, fmt::string_view format,
                      fmt::format_args arguments) {
  auto& target = *static_cast<ResolveReport*>(data);
  Diagnostic diagnostic = args.to_diagnostic(format, arguments);
  const Ref<BasicDocument>& document = target.documents[index];
  nb::gil_scoped_acquire gil;
  target.reporter(document_ref_to_python(document), nb::cast(std::move(diagnostic)));
}

void resolve_batch(sysml::AstWorker& worker, std::span<const Ref<BasicDocument>> documents,
                   std::shared_ptr<StaticIndex> index, std::shared_ptr<sysml::stdlib::Cached> lib,
                   nb::callable reporter) {
  if (documents.empty()) return;
  sysml::Linker linker(std::move(index), lib);
  ResolveReport report{documents, std::move(reporter)};
  worker.resolve(sysml::ResolveContext{&linker, lib.get(), SemaReporter{&report, &report_to_python}},
                 documents);
}

// Takes the write lock of each document once, in ascending address order, and gives them back in the
// same order. A wait for a lock held elsewhere releases the interpreter lock; a lock that this thread
// holds through a `WriteLocked` would never be given back and raises `RuntimeError`.
class DocumentLocks {
 public:
  explicit DocumentLocks(const std::vector<basic_shared_document_t>& documents) {
    std::vector<const basic_shared_document_t*> order;
    for (const auto& document : documents) order.push_back(&document);
    std::ranges::sort(order, {}, [](const basic_shared_document_t* d) { return d->unsafe_get().get(); });
    for (const basic_shared_document_t* document : order) {
      if (!taken_.empty() && taken_.back().first == document->unsafe_get().get()) continue;
      const SharedMutexRef& lock = document->mutex();
      if (!lock.try_lock()) {
        if (held_by_this_thread(lock))
          throw std::runtime_error("Sema.resolve: a document is write-locked by this thread");
        nb::gil_scoped_release release;
        lock.lock();
      }
      taken_.emplace_back(document->unsafe_get().get(), lock);
    }
  }
  DocumentLocks(const DocumentLocks&) = delete;
  DocumentLocks& operator=(const DocumentLocks&) = delete;
  ~DocumentLocks() {
    for (auto& [document, lock] : taken_) lock.unlock();
  }

 private:
  std::vector<std::pair<const BasicDocument*, SharedMutexRef>> taken_;
};

constexpr const char* resolve_doc = R"doc(
        Link and resolve semantic rules for ``documents``.

        Documents that have already been resolved are skipped, inferred by ``build_state`` being at
        least ``BuildState.Built``. References resolve correctly only if they point to elements in the
        unresolved ``documents`` or to elements indexed in ``index``; semantic rules depend on the
        required elements cached by ``stdlib``. ``reporter`` overrides how diagnostics are emitted; by
        default they are printed to standard output.
        )doc";

}  // namespace

void bind_sema(nb::module_& core) {
  nb::object default_reporter =
      nb::cpp_function([](const SysMLDocument& document,
                          const Diagnostic& diagnostic) { print_diagnostic(document, diagnostic); },
                       nb::arg("document"), nb::arg("diagnostic"));
  nb::class_<sysml::AstWorker>(core, "Sema",
                               "Semantic resolver for SysML. This is responsible for linking references and "
                               "resolving semantic rules in the pipeline.")
      .def(nb::init<>())
      .def(
          "resolve",
          [](sysml::AstWorker& self, const SharedDocuments& documents, std::shared_ptr<StaticIndex> index,
             std::shared_ptr<sysml::stdlib::Cached> stdlib, nb::callable reporter) {
            DocumentLocks locks(documents.items);
            std::vector<Ref<BasicDocument>> selected;
            for (const auto& document : documents.items)
              if (document.unsafe_get()->build_state() <= BuildState::Indexed &&
                  dynamic_cast<SysMLDocument*>(document.unsafe_get().get()) != nullptr)
                selected.push_back(document.unsafe_get());
            resolve_batch(self, selected, std::move(index), std::move(stdlib), std::move(reporter));
          },
          nb::arg("documents"), nb::arg("index"), nb::arg("stdlib"), nb::arg("reporter") = default_reporter,
          nb::sig("def resolve(self, documents: collections.abc.Sequence[SharedMutex[Document]], index: "
                  "StaticIndex, stdlib: Stdlib, reporter: collections.abc.Callable[[Document, Diagnostic], "
                  "None] = ...) -> None"),
          resolve_doc)
      .def(
          "resolve",
          [](sysml::AstWorker& self, const std::vector<SysMLDocument*>& documents,
             std::shared_ptr<StaticIndex> index, std::shared_ptr<sysml::stdlib::Cached> stdlib,
             nb::callable reporter) {
            std::vector<Ref<BasicDocument>> batch;
            for (SysMLDocument* document : documents) {
              if (document == nullptr) throw nb::type_error("Sema.resolve: None is not a Document");
              batch.emplace_back(*document);
            }
            resolve_batch(self, batch, std::move(index), std::move(stdlib), std::move(reporter));
          },
          nb::arg("documents"), nb::arg("index"), nb::arg("stdlib"), nb::arg("reporter") = default_reporter,
          nb::sig("def resolve(self, documents: collections.abc.Sequence[Document], index: StaticIndex, "
                  "stdlib: Stdlib, reporter: collections.abc.Callable[[Document, Diagnostic], None] = ...) "
                  "-> None"),
          resolve_doc);

  core.def(
      "collect_exports",
      [](SysMLDocument& document) {
        sysml::collect_exports(document);
        return document.exported_names().size();
      },
      nb::arg("document"),
      R"doc(
        Collect and cache symbols exported by ``document``.

        It must be called before the document is indexed, otherwise wrong or no symbols may be indexed.
        Returns the number of symbols cached.
        )doc");
  core.def(
      "build_model",
      [](SysMLDocument& document, std::optional<sysml::ModelLanguage> language) {
        nb::list diagnostics;
        DiagnosticList collected;
        std::optional<bool> kerml;
        if (language) kerml = *language == sysml::ModelLanguage::KerML;
        try {
          sysml::build_model(Ref<BasicDocument>(document), kerml, BuildOptions{collected.reporter(), false});
        } catch (const std::invalid_argument& error) {
          throw nb::value_error(error.what());
        }
        for (Diagnostic& diagnostic : collected.diagnostics())
          diagnostics.append(nb::cast(std::move(diagnostic)));
        return diagnostics;
      },
      nb::arg("document"), nb::arg("language").none() = nb::none(),
      nb::sig(
          "def build_model(document: Document, language: ModelLanguage | None = None) -> list[Diagnostic]"),
      R"doc(
        Build the AST for ``document`` from its ``text_document``.

        Any existing model is cleared. The built model does not have its references linked: most
        references use placeholder references that the linking stage replaces by the actual targets.
        Only the ``sysml`` and ``kerml`` languages are supported. This is the CST to AST stage of the
        pipeline. Raises ``ValueError`` if the document has an unsupported language or no associated
        ``text_document``.
        )doc");
  core.def(
      "sema_reset",
      [](SysMLDocument& document) {
        sysml::sema::invalidate_document(
            document, [](sysml::Relationship& element, const sysml::UnexpectedDifferentReference& error) {
              const std::string line = fmt::format("{}: {}\n", sysml::element_path(element), error);
              std::fputs(line.c_str(), stderr);
            });
      },
      nb::arg("document"), R"doc(
        Reset semantic state of ``document``.

        Calls ``sema_reset`` on all owned elements and resets all resolved references to the unresolved
        state. A resolved reference that does not match the current reference is printed to standard
        error. Afterwards the document's ``build_state`` is ``BuildState.Indexed``.
        )doc");
}

}  // namespace norvex::py
