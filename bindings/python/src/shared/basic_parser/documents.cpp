// Documents from Python: `BuildState`, `DocumentState`, `DocumentTier`, `DocumentVersion`,
// `DocumentOptions` and `BasicDocument`, the conversions of document references, and the holder of
// Python callables that native code keeps.
#include "shared/basic_parser/documents.hpp"

#include <fmt/format.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>

#include "casters/strings.hpp"
#include "core/hash.hpp"
#include "languageserver.documents/text_document.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/operators.hpp"
#include "shared/refcount_block.hpp"
#include "shared/text_documents.hpp"

namespace norvex::py {

namespace {

std::atomic<DocumentWrapper> model_document_wrapper{nullptr};

// The shared text document behind a `SharedMutex[TextDocument]` handle; none for other handles.
std::optional<shared_text_document_t> shared_text_document(const SharedMutexPtr& handle) {
  TextDocument* document = nullptr;
  if (!handle.owner || !nb::try_cast<TextDocument*>(handle.value, document) || document == nullptr) {
    return std::nullopt;
  }
  auto shared = std::static_pointer_cast<SharedMutex<TextDocument, SharedMutexRef>>(handle.owner);
  if (&shared->unsafe_get() != document) return std::nullopt;
  return shared;
}

}  // namespace

void register_document_wrapper(DocumentWrapper wrapper) { model_document_wrapper.store(wrapper); }

nb::object document_ref_to_python(Ref<BasicDocument> document) {
  BasicDocument* native = document.get();
  if (nb::object existing = nb::find(native); existing.is_valid()) return existing;
  nb::object block = make_refcount_block(Ref<AtomicIntrusiveBase>(std::move(document)));
  if (DocumentWrapper wrapper = model_document_wrapper.load(); wrapper != nullptr) {
    if (nb::object wrapped = wrapper(native, block); wrapped.is_valid()) return wrapped;
  }
  return nb::cast(native, nb::rv_policy::reference_internal, block);
}

SharedMutexPtr shared_document_to_python(const basic_shared_document_t& document) {
  return SharedMutexPtr{nullptr, document_ref_to_python(document.unsafe_get()), document.mutex(),
                        &no_gc_hooks};
}

DocumentsGC& documents_gc() {
  // Never destroyed: documents still tracked at exit may refer to Python objects that are gone by then.
  static DocumentsGC* const collector = new DocumentsGC();
  return *collector;
}

void gc_track_document(basic_shared_document_t document) { documents_gc().track(std::move(document)); }

void lock_shared_releasing_gil(const SharedMutexRef& lock) {
  if (lock.try_lock_shared()) return;
  nb::gil_scoped_release release;
  lock.lock_shared();
}

PyCallable::PyCallable(const PyCallable& other) {
  if (!other.callable_.is_valid()) return;
  nb::gil_scoped_acquire acquire;
  callable_ = other.callable_;
}

PyCallable::~PyCallable() {
  if (!callable_.is_valid()) return;
  if (!Py_IsInitialized()) {
    (void)callable_.release();
    return;
  }
  nb::gil_scoped_acquire acquire;
  callable_.reset();
}

void bind_document_states(nb::module_& core) {
  nb::enum_<BuildState>(core, "BuildState", nb::is_arithmetic(), "Document build state")
      .value("none", BuildState::None, "Document has only been created")
      .value("Changed", BuildState::Changed, "Document content has changed")
      .value("Parsed", BuildState::Parsed, "Document content was parsed")
      .value("Indexed", BuildState::Indexed, "Document global and local exports have been indexed")
      .value("Built", BuildState::Built, "Model has been built and linked")
      .value("Validated", BuildState::Validated, "Model has been validated");
  nb::enum_<DocumentState>(core, "DocumentState", nb::is_arithmetic(),
                           "The state of a document inside of a pipeline.")
      .value("Created", DocumentState::Created, "Document has been created")
      .value("Building", DocumentState::Building, "Document is being built")
      .value("Completed", DocumentState::Completed, "Document was built successfully")
      .value("Cancelled", DocumentState::Cancelled, "Document building was cancelled")
      .value("Error", DocumentState::Error, "Document building errored");
  nb::enum_<DocumentTier>(core, "DocumentTier", R"doc(
    A document tier.

    Tiers serve internal optimisations, mainly for standard library sources.
    )doc")
      .value("StandardLibrary", DocumentTier::StandardLibrary,
             "Document is a part of standard library. Assume that such documents change very rarely, or only "
             "change with new tool versions.")
      .value("External", DocumentTier::External,
             "Document is imported from a third-party library. Assume that they do not change unless the "
             "third-party library is updated.")
      .value("Project", DocumentTier::Project,
             "Document is a part of the current project and may be edited at any time.");
}

nb::class_<BasicDocument> declare_basic_document(nb::module_& core) {
  return nb::class_<BasicDocument>(core, "BasicDocument",
                                   "The base type of all documents corresponding to a single source file.");
}

void bind_document_values(nb::module_& core) {
  nb::class_<DocumentVersion> version(core, "DocumentVersion", "Document version ``(source, sema)`` pair.");
  version
      .def(
          "__init__",
          [](DocumentVersion* self, std::uint32_t source, std::uint32_t sema) {
            new (self) DocumentVersion{source, sema};
          },
          nb::arg("source") = 0, nb::arg("sema") = 0)
      .def_rw("source", &DocumentVersion::source, R"doc(
        The version of the source ``TextDocument`` the document was built from.

        It is 0 when no source is associated, and takes priority over ``sema``.
        )doc")
      .def_rw("sema", &DocumentVersion::sema, R"doc(
        The sema version of the ``document``.

        It is separate from ``source`` because semantics may be recomputed after a dependency
        changed; it may be reset to 0 on source changes. It resembles the patch number of
        semantic versioning.
        )doc")
      .def("__int__", [](const DocumentVersion& self) { return self.value(); })
      .def("__str__", [](const DocumentVersion& self) { return fmt::format("{:#?}", self); });
  def_ordering(version);
  version.attr("__cpp_name__") = "norvex::DocumentVersion";

  nb::class_<DocumentOptions> options(core, "DocumentOptions", "Options to construct new document with");
  options
      .def(
          "__init__",
          [](DocumentOptions* self, const boost::urls::url& url, StringID language, DocumentTier tier,
             std::optional<DocumentID> document_id, std::optional<LibraryID> owning_library) {
            // Documents are told apart by their ids (the global names of one document do not clash with
            // each other), so options without one reserve a fresh id.
            new (self) DocumentOptions{url,
                                       std::move(language),
                                       ReferenceTracking::Untracked,
                                       tier,
                                       document_id ? *document_id : make_document_id(),
                                       owning_library};
          },
          nb::arg("url"), nb::arg("language") = plaintext_language_id(),
          nb::arg("tier") = DocumentTier::Project, nb::arg("document_id").none() = nb::none(),
          nb::arg("owning_library").none() = nb::none())
      .def_rw("url", &DocumentOptions::url, "Url of the new document")
      .def_prop_rw(
          "language", [](const DocumentOptions& self) { return self.language; },
          [](DocumentOptions& self, StringID language) { self.language = std::move(language); },
          "Language identifier of the new document, e.g. ``\"sysml\"``")
      .def_rw("tier", &DocumentOptions::tier, R"doc(
        Document tier of the new document.

        This will typically be ``Project``.
        )doc")
      .def_rw("document_id", &DocumentOptions::document_id, R"doc(
        Id of the new document.

        Options made without one reserve a fresh id. Documents are told apart by their ids, for
        example when global names are checked for clashes across documents.
        )doc")
      .def_prop_rw(
          "owning_library",
          // A copy: setting the property to None frees the stored one.
          [](const DocumentOptions& self) { return self.owning_library; },
          [](DocumentOptions& self, std::optional<LibraryID> library) { self.owning_library = library; },
          nb::arg("arg").none(), R"doc(
        Id of the library this document is a part of.

        This currently has no effect.
        )doc");
  options.attr("__cpp_name__") = "norvex::DocumentOptions";
}

void bind_basic_document_members(nb::class_<BasicDocument>& cls) {
  cls.def_prop_rw(
         "text_document",
         [](const BasicDocument& self) -> std::optional<SharedMutexPtr> {
           if (!self.text_document()) return std::nullopt;
           return text_document_holder(self.text_document());
         },
         [](BasicDocument& self, std::optional<SharedMutexPtr> text) {
           if (!text) {
             self.set_text_document(nullptr);
             return;
           }
           auto shared = shared_text_document(*text);
           if (!shared) throw nb::type_error("text_document must be a SharedMutex[TextDocument]");
           self.set_text_document(std::move(*shared));
         },
         nb::arg("text").none(),
         nb::for_getter(nb::sig("def text_document(self) -> SharedMutex[TextDocument] | None")),
         nb::for_setter(nb::sig("def text_document(self, text: SharedMutex[TextDocument] | None) -> None")),
         "The source text document associated with this document.")
      .def_prop_rw(
          "url", [](BasicDocument& self) -> const boost::urls::url& { return self.url(); },
          [](BasicDocument& self, const boost::urls::url& url) { self.set_url(url); },
          nb::rv_policy::reference_internal, R"doc(
        Location of this document.

        A URL is used for compatibility with LSP; local files typically have absolute file URLs.
        )doc")
      .def_prop_rw(
          "build_state", [](const BasicDocument& self) { return self.build_state(); },
          [](BasicDocument& self, BuildState state) { self.set_build_state(state); }, R"doc(
        The current build state of this document.

        The pipeline typically uses it to select and run the fitting phases.
        )doc")
      .def_prop_ro(
          "document_state", [](const BasicDocument& self) { return self.document_state(); }, R"doc(
        The current state of this document inside a pipeline.

        The pipeline updates it; it allows monitoring the document from worker threads.
        )doc")
      .def_prop_ro(
          "document_tier", [](const BasicDocument& self) { return self.document_tier(); }, R"doc(
        The tier of this document.

        It serves internal optimisations, especially on standard library documents.
        )doc")
      .def("change_document_tier", &BasicDocument::change_document_tier, R"doc(
        Set ``document_tier`` to another value.

        The tier should not change during a document's lifetime, which is why this is a method;
        changing it is still useful right after a document has been constructed.
        )doc")
      .def_prop_ro(
          "language", [](const BasicDocument& self) { return self.language(); },
          "Language identifier of this document")
      .def_prop_ro("version", &BasicDocument::version, R"doc(
        The version of the last build.

        It corresponds to the version of the ``TextDocument`` the document was built from.
        )doc")
      .def("increment_version", &BasicDocument::increment_version, R"doc(
        Increment sema version.

        The source version is handled by the source parser.
        )doc")
      .def(
          "__hash__",
          [](const BasicDocument& self) {
            return norvex::detail::mix_hash64(reinterpret_cast<std::uintptr_t>(&self));
          },
          R"doc(
        Identity based hash of this document.

        The value is unique or nearly unique because of bit mixing, but not stable across Python
        invocations.
        )doc")
      .def_prop_ro(
          "mutex",
          [](nb::handle self) {
            const auto& native = nb::cast<const BasicDocument&>(self);
            return SharedMutexPtr{nullptr, nb::borrow(self), native.mutex(), &no_gc_hooks};
          },
          nb::for_getter(nb::sig("def mutex(self) -> SharedMutex[typing.Self]")),
          "Retrieve the mutex associated with this document");
  cls.attr("__cpp_name__") = "norvex::BasicDocument";
}

const StringID& plaintext_language_id() {
  static const StringID id("plaintext");
  return id;
}

}  // namespace norvex::py

namespace nanobind::detail {

bool type_caster<norvex::py::SharedDocuments>::from_python(handle src, uint32_t, cleanup_list*) noexcept {
  using norvex::BasicDocument;
  using norvex::py::SharedMutexPtr;
  if (PyUnicode_Check(src.ptr()) || PyBytes_Check(src.ptr()) || !PySequence_Check(src.ptr())) return false;
  try {
    const Py_ssize_t size = PySequence_Size(src.ptr());
    if (size < 0) {
      PyErr_Clear();
      return false;
    }
    norvex::py::SharedDocuments converted;
    converted.items.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      object item = steal(PySequence_GetItem(src.ptr(), i));
      if (!item.is_valid()) {
        PyErr_Clear();
        return false;
      }
      SharedMutexPtr* handle = nullptr;
      BasicDocument* document = nullptr;
      if (!try_cast<SharedMutexPtr*>(item, handle) || handle == nullptr ||
          !try_cast<BasicDocument*>(handle->value, document) || document == nullptr) {
        return false;
      }
      converted.items.emplace_back(norvex::Ref<BasicDocument>(*document), handle->lock);
    }
    value = std::move(converted);
    return true;
  } catch (...) {
    PyErr_Clear();
    return false;
  }
}

handle type_caster<norvex::py::SharedDocuments>::from_cpp(const norvex::py::SharedDocuments& value, rv_policy,
                                                          cleanup_list*) noexcept {
  try {
    list items;
    for (const auto& document : value.items)
      items.append(cast(norvex::py::shared_document_to_python(document)));
    return items.release();
  } catch (python_error& error) {
    error.restore();
    return handle();
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "could not convert documents");
    return handle();
  }
}

}  // namespace nanobind::detail
