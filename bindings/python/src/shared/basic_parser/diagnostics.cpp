// Identifiers and diagnostics from Python: `DocumentID`, `LibraryID`, `DiagnosticSeverity`,
// `DocumentSegment`, `DiagnosticRelatedInformation`, `DiagnosticContext`, `TreeDrawing`,
// `DiagnosticFormatOptions`, `CodeDescription`, `Diagnostic` and `format_diagnostics`.
#include <fmt/format.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/vector.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/diagnostic_format.hpp"
#include "basic_parser/document_id.hpp"
#include "casters/strings.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/documents.hpp"
#include "shared/cst.hpp"
#include "shared/operators.hpp"
#include "shared/type_erasure/views.hpp"

namespace norvex::py {

// Python `DiagnosticContext`: the diagnosed document's text and name, and where the texts of related
// documents come from (a registry, a Python callable, or nowhere).
struct PyDiagnosticContext {
  nb::str source;
  nb::str filename;
  PyCallable callable;
  std::optional<TextDocuments> registry;

  PyDiagnosticContext() = default;
  PyDiagnosticContext(const PyDiagnosticContext& other) = default;
};

namespace {

template <class Id>
void bind_id(nb::module_& core, const char* name, const char* doc, const char* cpp_name, const char* text,
             Id (*reserve)() noexcept) {
  nb::class_<Id> cls(core, name, doc);
  cls.def("__init__", [](Id* self, std::uint32_t value) { new (self) Id{value}; })
      .def("__int__", [](const Id& self) { return self.value; })
      .def("__index__", [](const Id& self) { return self.value; })
      .def("__hash__", [](const Id& self) { return self.value; })
      .def("__str__", [text](const Id& self) { return fmt::format(fmt::runtime(text), self.value); });
  def_ordering(cls);
  cls.def_static("reserve_new", reserve, R"doc(
    Reserve a new globally unique id.

    This is only guaranteed to be unique for ids constructed this way.
    )doc");
  cls.attr("__cpp_name__") = cpp_name;
}

struct RelatedItems {
  std::span<const DiagnosticRelatedInformation> operator()(const Diagnostic& diagnostic) const {
    return diagnostic.related_information;
  }
};

// Shows `text` of a text document to the formatter under the document's shared lock.
void print_locked_text(const SharedMutex<TextDocument, SharedMutexRef>& document, RelatedPrinter printer) {
  const SharedMutexRef& lock = document.mutex();
  lock_shared_releasing_gil(lock);
  struct Unlock {
    const SharedMutexRef& lock;
    ~Unlock() { lock.unlock_shared(); }
  } unlock{lock};
  printer(document.unsafe_get().text());
}

void related_source(const void* hook_context, const DiagnosticRelatedInformation& entry,
                    RelatedPrinter printer) {
  const auto& context = *static_cast<const PyDiagnosticContext*>(hook_context);
  if (context.registry) {
    if (auto document = context.registry->find(entry.uri)) print_locked_text(**document, printer);
    return;
  }
  if (!context.callable) return;
  nb::object result = context.callable.get()(boost::urls::url(entry.uri));
  if (PyUnicode_Check(result.ptr())) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(result.ptr(), &size);
    if (text == nullptr) throw nb::python_error();
    printer(std::string_view(text, static_cast<std::size_t>(size)));
    return;
  }
  SharedMutexPtr* handle = nullptr;
  TextDocument* document = nullptr;
  if (nb::try_cast<SharedMutexPtr*>(result, handle) && handle != nullptr && handle->owner &&
      nb::try_cast<TextDocument*>(handle->value, document) && document != nullptr) {
    auto shared = std::static_pointer_cast<SharedMutex<TextDocument, SharedMutexRef>>(handle->owner);
    if (&shared->unsafe_get() == document) {
      print_locked_text(*shared, printer);
      return;
    }
  }
  throw std::runtime_error("bad cast");
}

void set_related_sources(PyDiagnosticContext& context, nb::handle value) {
  if (value.is_none()) {
    context.callable.reset();
    context.registry.reset();
  } else if (nb::isinstance<TextDocuments>(value)) {
    context.registry = nb::cast<TextDocuments>(value);
    context.callable.reset();
  } else if (PyCallable_Check(value.ptr()) != 0) {
    context.callable.~PyCallable();
    new (&context.callable) PyCallable(nb::borrow(value));
    context.registry.reset();
  } else {
    throw nb::type_error("related_sources must be None, a callable or TextDocuments");
  }
}

int context_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  if (!nb::inst_ready(self)) return 0;
  auto* context = nb::inst_ptr<PyDiagnosticContext>(self);
  Py_VISIT(context->callable.get().ptr());
  return 0;
}

int context_clear(PyObject* self) {
  if (!nb::inst_ready(self)) return 0;
  nb::inst_ptr<PyDiagnosticContext>(self)->callable.reset();
  return 0;
}

PyType_Slot context_slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(context_traverse)},
                               {Py_tp_clear, reinterpret_cast<void*>(context_clear)},
                               {0, nullptr}};

std::string_view utf8_view(const nb::str& text) {
  if (!text.is_valid()) return {};
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (data == nullptr) throw nb::python_error();
  return {data, static_cast<std::size_t>(size)};
}

std::string diagnostic_text(const Diagnostic& diagnostic) {
  DiagnosticFormatRequest request;
  request.segment = diagnostic.segment;
  request.severity = static_cast<std::uint8_t>(diagnostic.severity);
  if (diagnostic.code) request.code = code_text(*diagnostic.code);
  request.message = diagnostic.message;
  fmt::memory_buffer out;
  format_diagnostic(out, request);
  return fmt::to_string(out);
}

nb::str format_list(const std::vector<Diagnostic>& errors, const PyDiagnosticContext& context,
                    const DiagnosticFormatOptions& options) {
  DiagnosticContext native{utf8_view(context.filename), utf8_view(context.source), &related_source, &context};
  fmt::basic_memory_buffer<char, 500> out;
  try {
    fmt::format_to(std::back_inserter(out), "{}", DiagnosticListing{errors, &native, &options});
  } catch (const std::out_of_range&) {
    throw nb::index_error("invalid bitset position");
  } catch (const fmt::format_error& error) {
    throw std::runtime_error(error.what());
  }
  // Snippets show the texts of related documents as they are, foreign bytes included.
  PyObject* text = PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "backslashreplace");
  if (text == nullptr) throw nb::python_error();
  return nb::steal<nb::str>(text);
}

void bind_segments(nb::module_& core) {
  nb::enum_<DiagnosticSeverity>(core, "DiagnosticSeverity", nb::is_arithmetic(),
                                "The severity of the diagnostic")
      .value("Error", DiagnosticSeverity::error)
      .value("Warning", DiagnosticSeverity::warning)
      .value("Information", DiagnosticSeverity::information)
      .value("Hint", DiagnosticSeverity::hint);

  nb::class_<DocumentSegment> segment(core, "DocumentSegment",
                                      "Utf-8 based segment into a source text document.");
  segment
      .def(
          "__init__",
          [](DocumentSegment* self, const RangeUtf8& range, std::uint64_t offset, std::uint64_t end) {
            new (self) DocumentSegment{range, offset, end};
          },
          nb::arg("range") = RangeUtf8{}, nb::arg("offset") = 0, nb::arg("end") = 0)
      .def_rw("range", &DocumentSegment::range, "Text range of this segment")
      .def_rw("offset", &DocumentSegment::offset, "Start byte of this segment")
      .def_rw("end", &DocumentSegment::end, "End byte of this segment")
      .def_static(
          "from_cst", [](const CstNode& node) { return DocumentSegment::from_cst(node.node()); },
          "Construct a segment corresponding to the given CST node.")
      .def_static(
          "from_cst_start", [](const CstNode& node) { return DocumentSegment::from_cst_start(node.node()); },
          "Construct a segment corresponding to the start position of the given CST node.")
      .def_static(
          "from_cst_end", [](const CstNode& node) { return DocumentSegment::from_cst_end(node.node()); },
          "Construct a segment corresponding to the end position of the given CST node.");
  def_equality(segment);
  segment.attr("__cpp_name__") = "norvex::DocumentSegment";

  nb::class_<DiagnosticRelatedInformation> related(core, "DiagnosticRelatedInformation", R"doc(
    Represents a related message and source code location for a diagnostic.

    This should be used to point to code locations that cause or are related to a diagnostic,
    e.g. when duplicating a symbol in a scope.
    )doc");
  related
      .def(
          "__init__",
          [](DiagnosticRelatedInformation* self, const boost::urls::url& uri, const DocumentSegment& segment,
             std::string message, std::uint8_t depth) {
            new (self) DiagnosticRelatedInformation{uri, segment, std::move(message), depth};
          },
          nb::arg("uri"), nb::arg("segment"), nb::arg("message"), nb::arg("depth") = 0)
      .def_rw("uri", &DiagnosticRelatedInformation::uri, "URI of the document this information applies to")
      .def_rw("segment", &DiagnosticRelatedInformation::segment,
              "The segment at which the message applies, offsets are in UTF-8 characters")
      .def_rw("message", &DiagnosticRelatedInformation::message, "The diagnostic's message.")
      .def_rw("depth", &DiagnosticRelatedInformation::depth,
              "Nesting level of the related information, may be used to indent the printed message");
  def_equality(related);
  related.attr("__cpp_name__") = "norvex::DiagnosticRelatedInformation";
}

void bind_format_types(nb::module_& core) {
  nb::class_<PyDiagnosticContext>(core, "DiagnosticContext", nb::type_slots(context_slots),
                                  "Additional diagnostics context information for formatting.")
      .def(
          "__init__",
          [](PyDiagnosticContext* self, nb::str source, nb::str filename, nb::handle related_sources) {
            auto* context = new (self) PyDiagnosticContext();
            context->source = std::move(source);
            context->filename = std::move(filename);
            set_related_sources(*context, related_sources);
          },
          nb::arg("source") = nb::str(""), nb::arg("filename") = nb::str(""),
          nb::arg("related_sources").none() = nb::none(),
          nb::sig("def __init__(self, source: str = '', filename: str = '', related_sources: "
                  "collections.abc.Callable[[Url], str | SharedMutex[TextDocument]] | TextDocuments | None = "
                  "None) -> None"))
      .def_prop_rw(
          "source",
          [](const PyDiagnosticContext& self) { return self.source.is_valid() ? self.source : nb::str(""); },
          [](PyDiagnosticContext& self, nb::str value) { self.source = std::move(value); },
          "The source text of the document diagnostics apply to.")
      .def_prop_rw(
          "filename",
          [](const PyDiagnosticContext& self) {
            return self.filename.is_valid() ? self.filename : nb::str("");
          },
          [](PyDiagnosticContext& self, nb::str value) { self.filename = std::move(value); },
          "The filename of the document diagnostics apply to.")
      .def_prop_rw(
          "related_sources",
          // A registry is handed out as a new handle on it: setting the property frees the context's own.
          [](const PyDiagnosticContext& context) -> nb::object {
            if (context.registry) return nb::cast(*context.registry);
            if (context.callable) return nb::borrow(context.callable.get());
            return nb::none();
          },
          [](PyDiagnosticContext& self, nb::handle value) { set_related_sources(self, value); },
          nb::arg("value").none(),
          nb::for_getter(nb::sig("def related_sources(self) -> collections.abc.Callable[[Url], str | "
                                 "SharedMutex[TextDocument]] | TextDocuments | None")),
          nb::for_setter(nb::sig("def related_sources(self, value: collections.abc.Callable[[Url], str | "
                                 "SharedMutex[TextDocument]] | TextDocuments | None) -> None")),
          "Additional sources for printing related information snippets from external documents")
      .attr("__cpp_name__") = "norvex::py::PyDiagnosticContext";

  nb::enum_<TreeDrawing>(core, "TreeDrawing",
                         "Kind of glyphs to insert when formatting related information tree")
      .value("No", TreeDrawing::No, "No tree is drawn")
      .value("Ascii", TreeDrawing::Ascii, "Use ASCII symbols for drawing")
      .value("Unicode", TreeDrawing::Unicode, "Use unicode symbols for drawing");

  auto underline_from = [](const nb::str& text) {
    const std::string_view bytes = utf8_view(text);
    if (bytes.size() != 1 || static_cast<unsigned char>(bytes[0]) >= 0x80) {
      throw nb::type_error("underline must be one ASCII character");
    }
    return bytes[0];
  };
  nb::class_<DiagnosticFormatOptions>(core, "DiagnosticFormatOptions", "Diagnostic formatting style options")
      .def(
          "__init__",
          [underline_from](DiagnosticFormatOptions* self, std::uint8_t indent, std::uint8_t tab_size,
                           const nb::str& underline, bool colours, TreeDrawing draw_tree) {
            new (self)
                DiagnosticFormatOptions{indent, tab_size, underline_from(underline), colours, draw_tree};
          },
          nb::arg("indent") = 0, nb::arg("tab_size") = 4, nb::arg("underline") = nb::str("^"),
          nb::arg("colours") = false, nb::arg("draw_tree") = TreeDrawing::No)
      .def_rw("indent", &DiagnosticFormatOptions::indent,
              "Number of indentations to apply to the message (``indent * tab_size``)")
      .def_rw("tab_size", &DiagnosticFormatOptions::tab_size, "Tab size in spaces")
      .def_prop_rw(
          "underline", [](const DiagnosticFormatOptions& self) { return std::string(1, self.underline); },
          [underline_from](DiagnosticFormatOptions& self, const nb::str& text) {
            self.underline = underline_from(text);
          },
          "Underline character used to highlight snippets diagnostics apply to")
      .def_rw("colours", &DiagnosticFormatOptions::colours,
              "Wether to format diagnostics with coloured output")
      .def_rw("draw_tree", &DiagnosticFormatOptions::draw_tree,
              "Wether to insert tree branch glyphs to related information")
      .attr("__cpp_name__") = "norvex::DiagnosticFormatOptions";

  nb::class_<CodeDescription> description(core, "CodeDescription",
                                          "Structure to capture a description for an error code.");
  description
      .def(
          "__init__", [](CodeDescription* self, StringID href) { new (self) CodeDescription{href}; },
          nb::arg("href"))
      .def_rw("href", &CodeDescription::href,
              "An URI to open with more information about the diagnostic error.");
  def_equality(description);
  description.attr("__cpp_name__") = "norvex::CodeDescription";
}

void set_tag(Diagnostic& diagnostic, std::uint8_t tag, bool on) {
  diagnostic.tags = on ? (diagnostic.tags | tag) : (diagnostic.tags & ~tag);
}

void bind_diagnostic(nb::module_& core) {
  nb::class_<Diagnostic> cls(core, "Diagnostic", R"doc(
    LSP compatible diagnostic structure.

    Note that it does not capture the document it applies to, which is expected to be known
    from the context.
    )doc");
  cls.def(
         "__init__",
         [](Diagnostic* self, const DocumentSegment& segment, StringID code, std::string message,
            DiagnosticSeverity severity) {
           auto* diagnostic = new (self) Diagnostic();
           diagnostic->segment = segment;
           diagnostic->code = DiagnosticCode(std::move(code));
           diagnostic->message = std::move(message);
           diagnostic->severity = severity;
         },
         nb::arg("segment"), nb::arg("code"), nb::arg("message"),
         nb::arg("severity") = DiagnosticSeverity::error)
      .def_rw("segment", &Diagnostic::segment,
              "The segment at which the message applies, offsets are in UTF-8 characters")
      .def_prop_rw(
          "code",
          [](const Diagnostic& self) {
            return std::string(self.code ? code_text(*self.code) : std::string_view());
          },
          [](Diagnostic& self, StringID code) { self.code = DiagnosticCode(std::move(code)); },
          "The diagnostic's code, which usually appear in the user interface.")
      .def_rw("message", &Diagnostic::message,
              "The diagnostic's message. It usually appears in the user interface")
      .def_rw("severity", &Diagnostic::severity, "The diagnostic's severity.")
      .def_prop_rw(
          "is_unnecessary", [](const Diagnostic& self) { return (self.tags & unnecessary_tag) != 0; },
          [](Diagnostic& self, bool on) { set_tag(self, unnecessary_tag, on); },
          "Unused or unnecessary code.")
      .def_prop_rw(
          "is_deprecated", [](const Diagnostic& self) { return (self.tags & deprecated_tag) != 0; },
          [](Diagnostic& self, bool on) { set_tag(self, deprecated_tag, on); },
          "Deprecated or obsolete code.")
      .def_prop_rw(
          "code_description",
          // A copy: setting the property to None or to another description frees the stored one.
          [](const Diagnostic& self) { return self.code_description; },
          [](Diagnostic& self, std::optional<CodeDescription> description) {
            self.code_description = std::move(description);
          },
          nb::arg("value").none(),
          nb::for_getter(nb::sig("def code_description(self) -> CodeDescription | None")),
          R"doc(
        An optional property to describe the error code.

        Requires the code field (above) to be present/not null.
        )doc")
      .def_prop_rw(
          "source", [](const Diagnostic& self) { return self.source; },
          [](Diagnostic& self, std::optional<StringID> source) { self.source = std::move(source); },
          nb::arg("value").none(), R"doc(
        A human-readable string describing the source of this diagnostic, e.g. 'typescript' or 'super lint'.

        It usually appears in the user interface.
        )doc")
      .def_prop_ro(
          "related_information",
          [](nb::handle self) {
            return make_container_view<Diagnostic, RelatedItems>(self, nb::rv_policy::copy);
          },
          nb::for_getter(
              nb::sig("def related_information(self) -> ContainerView[DiagnosticRelatedInformation]")),
          R"doc(
        An array of related diagnostic information.

        For example, when symbol names in a scope collide, all definitions can be marked via
        related information.
        )doc")
      .def(
          "append_related_information",
          [](Diagnostic& self, DiagnosticRelatedInformation& information) {
            self.related_information.push_back(information);
            information.uri = boost::urls::url();
            information.message.clear();
          },
          "Append new related diagnostic information.")
      .def("__str__", &diagnostic_text);
  def_equality(cls);
  cls.attr("__cpp_name__") = "norvex::Diagnostic";

  core.def(
      "format_diagnostics",
      [](const std::vector<Diagnostic>& errors, const PyDiagnosticContext& context,
         const DiagnosticFormatOptions& options) { return format_list(errors, context, options); },
      nb::arg("errors"), nb::arg("context") = PyDiagnosticContext(),
      nb::arg("options") = DiagnosticFormatOptions(),
      R"doc(
    Format diagnostics to string.

    ``context`` adds contextual information, such as source snippets, and ``options`` control
    the formatting.

    The format is subject to change in future releases.
    )doc");
}

}  // namespace

void bind_ids(nb::module_& core) {
  bind_id<DocumentID>(core, "DocumentID", "Strongly typed numerical document id", "norvex::DocumentID",
                      "Document#{}", &make_document_id);
  bind_id<LibraryID>(core, "LibraryID", "Strongly typed numerical library id", "norvex::LibraryID",
                     "Library#{}", &make_library_id);
}

void bind_diagnostics(nb::module_& core) {
  bind_segments(core);
  bind_format_types(core);
  bind_diagnostic(core);
}

}  // namespace norvex::py
