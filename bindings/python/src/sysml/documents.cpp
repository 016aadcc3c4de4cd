// `Document`, the KerML and SysML model document, with its factories: `create_st` and `create_mt` make
// empty documents, `parse_string_st` and `parse_string_mt` build one from text. `_st` documents carry the
// no-op lock, `_mt` documents a reader-writer lock, which lets `Executor.run` give up the interpreter lock.
#include "shared/basic_parser/documents.hpp"

#include <nanobind/stl/optional.h>
#include <nanobind/stl/string_view.h>

#include <optional>
#include <string_view>
#include <utility>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/source_file_builder.hpp"
#include "casters/strings.hpp"
#include "shared/basic_parser/binders.hpp"
#include "sysml.model/document.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml/binders.hpp"

namespace norvex::py {

namespace {

using sysml::ModelLanguage;

const StringID& language_id(ModelLanguage language) {
  return language == ModelLanguage::KerML ? sysml::kerml_language_id() : sysml::sysml_language_id();
}

nb::object wrap_model_document(BasicDocument* document, nb::handle block) {
  auto* model = dynamic_cast<SysMLDocument*>(document);
  if (model == nullptr) return nb::object();
  return nb::cast(model, nb::rv_policy::reference_internal, block);
}

// The new document under the collector's tracking, as its `SharedMutex` handle.
SharedMutexPtr publish(const Ref<SysMLDocument>& document) {
  basic_shared_document_t shared = make_shared_document(*document);
  gc_track_document(shared);
  return shared_document_to_python(shared);
}

template <bool MultiThreaded>
SharedMutexPtr create(DocumentOptions options) {
  return publish(MultiThreaded ? make_document_mt(std::move(options)) : make_document_st(std::move(options)));
}

DocumentOptions options_from(const boost::urls::url& url, ModelLanguage language, DocumentTier tier,
                             std::optional<DocumentID> document_id, std::optional<LibraryID> owning_library) {
  DocumentOptions options{url,
                          language_id(language),
                          ReferenceTracking::Untracked,
                          tier,
                          document_id ? *document_id : make_document_id(),
                          owning_library};
  return options;
}

DocumentOptions default_options() {
  return DocumentOptions{boost::urls::url(),    plaintext_language_id(), ReferenceTracking::Untracked,
                         DocumentTier::Project, make_document_id(),      std::nullopt};
}

nb::tuple parse_string(std::string_view source, ModelLanguage language, bool multi_threaded) {
  DiagnosticList diagnostics;
  basic_shared_document_t document = sysml::create_document(
      source, language == ModelLanguage::KerML, multi_threaded, BuildOptions{diagnostics.reporter(), false});
  gc_track_document(document);
  nb::list converted;
  for (Diagnostic& diagnostic : diagnostics.diagnostics()) converted.append(nb::cast(std::move(diagnostic)));
  return nb::make_tuple(nb::cast(shared_document_to_python(document)), converted);
}

void def_parse(nb::class_<SysMLDocument, BasicDocument>& cls, const char* name, bool multi_threaded,
               const char* doc) {
  cls.def_static(
      name,
      [multi_threaded](std::string_view source, ModelLanguage language) {
        return parse_string(source, language, multi_threaded);
      },
      nb::arg("source"), nb::arg("language"),
      nb::sig(fmt::format("def {}(source: str, language: ModelLanguage) -> tuple[SharedMutex[Document], "
                          "list[Diagnostic]]",
                          name)
                  .c_str()),
      doc);
}

template <bool MultiThreaded>
void def_factories(nb::class_<SysMLDocument, BasicDocument>& cls, const char* name, const char* doc) {
  cls.def_static(
         name, [] { return create<MultiThreaded>(default_options()); },
         nb::sig(fmt::format("def {}() -> SharedMutex[Document]", name).c_str()), doc)
      .def_static(
          name, [](const DocumentOptions& options) { return create<MultiThreaded>(options); },
          nb::sig(fmt::format("def {}(arg: DocumentOptions, /) -> SharedMutex[Document]", name).c_str()), doc)
      .def_static(
          name,
          [](const boost::urls::url& url, ModelLanguage language, DocumentTier tier,
             std::optional<DocumentID> document_id, std::optional<LibraryID> owning_library) {
            return create<MultiThreaded>(options_from(url, language, tier, document_id, owning_library));
          },
          nb::arg("url"), nb::arg("language"), nb::arg("tier") = DocumentTier::Project,
          nb::arg("document_id").none() = nb::none(), nb::arg("owning_library").none() = nb::none(),
          nb::sig(fmt::format(
                      "def {}(url: Url, language: ModelLanguage, tier: DocumentTier = "
                      "norvex.core.DocumentTier.Project, "
                      "document_id: DocumentID | None = None, owning_library: LibraryID | None = None) -> "
                      "SharedMutex[Document]",
                      name)
                      .c_str()),
          doc);
}

}  // namespace

void bind_model_language(nb::module_& core) {
  nb::enum_<ModelLanguage>(core, "ModelLanguage", "Language used to parse/build the model")
      .value("KerML", ModelLanguage::KerML)
      .value("SysML", ModelLanguage::SysML);
}

void bind_model_document(nb::module_& core, nb::handle basic_document) {
  (void)basic_document;
  nb::class_<SysMLDocument, BasicDocument> cls(core, "Document", R"doc(
        KerML and SysML specific document type.

        Elements, their properties and views take no lock of the document: where a document is
        shared between threads (``create_mt``, ``parse_string_mt``), hold its ``SharedMutex`` lock
        while reading or editing its elements, also while an ``Executor.run`` works on it.
      )doc");
  bind_document_nodes(cls);
  def_parse(cls, "parse_string_st", false, R"doc(
        Parse a document from string for single-threaded applications without resolving references.

        Note that this disables GIL optimization during ``Executor.run`` using this document.
      )doc");
  def_parse(cls, "parse_string_mt", true, R"doc(
        Parse a document from string for multi-threaded applications without resolving references.

        This allows the ``Executor`` to release GIL during execution allowing other Python
        threads to execute in the meantime but only if all the other documents were also
        created with ``create_mt``.
      )doc");
  def_factories<false>(cls, "create_st", R"doc(
        Create a document for single-threaded applications.

        Note that this disables GIL optimization during ``Executor.run`` using this document.
      )doc");
  def_factories<true>(cls, "create_mt", R"doc(
        Create a document for multi-threaded applications.

        This allows the ``Executor`` to release GIL during execution allowing other Python
        threads to execute in the meantime but only if all the other documents were also created
        with ``create_mt``.
      )doc");
  cls.attr("__cpp_name__") = "norvex::Document<norvex::sysml::SysMLTraits>";
  register_document_wrapper(&wrap_model_document);
}

}  // namespace norvex::py
