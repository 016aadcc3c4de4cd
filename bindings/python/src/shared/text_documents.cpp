// Positions, ranges, edits, the records text documents are opened from, `TextDocument`, and the
// registry `TextDocuments` with `TextDocumentSaveReason` and `TextEdit`.
#include "shared/text_documents.hpp"

#include <fmt/format.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binders.hpp"
#include "casters/strings.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "shared/operators.hpp"

namespace norvex::py {

namespace {

template <class T>
std::string record_text(const T& record) {
  return fmt::format("{:#?}", record);
}

template <class Tag>
void bind_position(nb::module_& core, const char* name, const char* doc, const char* cpp_name) {
  using P = Position<Tag>;
  nb::class_<P> cls(core, name, doc);
  cls.def(
         "__init__",
         [](P* self, std::uint64_t line, std::uint64_t character) {
           new (self) P{line, character};
         },
         nb::arg("line") = 0, nb::arg("character") = 0)
      .def_rw("line", &P::line, "Line number")
      .def_rw("character", &P::character, "Character number")
      .def("__str__", &record_text<P>);
  def_ordering(cls);
  cls.attr("__cpp_name__") = cpp_name;
}

template <class Tag>
void bind_range(nb::module_& core, const char* name, const char* doc, const char* cpp_name) {
  using R = Range<Tag>;
  nb::class_<R> cls(core, name, doc);
  cls.def(
         "__init__",
         [](R* self, const Position<Tag>& start, const Position<Tag>& end) {
           new (self) R{start, end};
         },
         nb::arg("start"), nb::arg("end"))
      .def_rw("start", &R::start, "Start position of this range")
      .def_rw("end", &R::end, "End position of this range")
      .def("__str__", &record_text<R>);
  def_equality(cls);
  cls.attr("__cpp_name__") = cpp_name;
}

template <class Tag>
void bind_edit(nb::module_& core, const char* name, const char* doc, const char* cpp_name) {
  using E = PyTextDocumentEdit<Tag>;
  nb::class_<E>(core, name, doc)
      .def(
          "__init__",
          [](E* self, nb::str text, std::optional<Range<Tag>> range) {
            new (self) E{std::move(text), range};
          },
          nb::arg("text"), nb::arg("range").none() = nb::none())
      .def_prop_rw(
          "text", [](const E& self) { return self.text; },
          [](E& self, nb::str text) { self.text = std::move(text); },
          R"doc(
    The string to be inserted.

    For delete operations use an empty string.
    )doc")
      .def_prop_rw(
          "range", [](E& self) -> Range<Tag>* { return self.has_range ? &self.range_storage : nullptr; },
          [](E& self, std::optional<Range<Tag>> range) { self.set_range(range); }, nb::arg("range").none(),
          nb::rv_policy::reference_internal, R"doc(
    The range of the text document to be manipulated.

    To insert text into a document create a range where ``start == end``.
    To apply the edit to the whole document, use ``None``.
    )doc")
      .attr("__cpp_name__") = cpp_name;
}

nb::str pmr_text(const std::pmr::string& text) { return decode_utf8(text); }

// A document's Python object keeps the shared document alive, so it stays valid however long Python
// holds it, also after its holder and registry entry are gone.
void keep_document_alive(nb::handle wrapper, const shared_text_document_t& document) {
  nb::keep_alive_cb(wrapper, new shared_text_document_t(document),
                    [](void* payload) noexcept { delete static_cast<shared_text_document_t*>(payload); });
}

constexpr const char* factory_st_doc = "Create an empty ``TextDocument`` for single-threaded applications";
constexpr const char* factory_mt_doc = "Create an empty ``TextDocument`` for multi-threaded applications";

void bind_text_document(nb::module_& core) {
  nb::class_<TextDocumentData>(core, "TextDocumentData", "Data used to initialize new text documents with.")
      .def(
          "__init__",
          [](TextDocumentData* self, const boost::urls::url& url, StringID language, std::string_view content,
             std::uint64_t version) {
            new (self)
                TextDocumentData{url, std::move(language), std::pmr::string(content), version, nullptr};
          },
          nb::arg("url"), nb::arg("language"), nb::arg("content"), nb::arg("version") = 0)
      .def_rw("url", &TextDocumentData::url, R"doc(
    Location of the text document.

    Once set, it cannot be changed.
    )doc")
      .def_rw("language", &TextDocumentData::language, R"doc(
    Language identifier of the text document, e.g. ``"sysml"``.

    Once set, it cannot be changed.
    )doc")
      .def_prop_rw(
          "content", [](const TextDocumentData& self) { return pmr_text(self.content); },
          [](TextDocumentData& self, std::string_view content) { self.content.assign(content); }, R"doc(
    The actual contents of the text document, e.g. file contents.

    Once set, can only be modified by edits.
    )doc")
      .def_rw("version", &TextDocumentData::version, R"doc(
    Initial version of the text document.

    Version is used to cheaply track the edits done to the text document.
    )doc");

  nb::class_<PartialTextDocumentData>(
      core, "PartialTextDocumentData",
      "A subset of ``TextDocumentData`` for opening a new text document when one was not found")
      .def(
          "__init__",
          [](PartialTextDocumentData* self, std::string_view content, std::uint64_t version) {
            new (self) PartialTextDocumentData{version, std::pmr::string(content), nullptr};
          },
          nb::arg("content"), nb::arg("version") = 0)
      .def_prop_rw(
          "content", [](const PartialTextDocumentData& self) { return pmr_text(self.content); },
          [](PartialTextDocumentData& self, std::string_view content) { self.content.assign(content); },
          "Source text contents")
      .def_rw("version", &PartialTextDocumentData::version, "Initial version number");

  const auto from_values = [](const boost::urls::url& url, StringID language, std::string_view content,
                              std::uint64_t version) {
    return TextDocumentData{url, std::move(language), std::pmr::string(content), version, nullptr};
  };

  nb::class_<TextDocument>(core, "TextDocument", R"doc(
    A basic text document that holds source text and allows conversions between
    encoded text positions and byte offsets.

    Note that the only way to update contents is through ``.update`` method.
    )doc")
      .def_static(
          "create_st", [] { return text_document_holder(TextDocument::create_st()); },
          nb::sig("def create_st() -> SharedMutex[TextDocument]"), factory_st_doc)
      .def_static(
          "create_mt", [] { return text_document_holder(TextDocument::create_mt()); },
          nb::sig("def create_mt() -> SharedMutex[TextDocument]"), factory_mt_doc)
      .def_static(
          "create_st",
          [from_values](const boost::urls::url& url, StringID language, std::string_view content,
                        std::uint64_t version) {
            return text_document_holder(
                make_text_document_st(from_values(url, std::move(language), content, version)));
          },
          nb::arg("url"), nb::arg("language"), nb::arg("content"), nb::arg("version") = 0,
          nb::sig("def create_st(url: Url, language: str, content: str, version: int = 0) -> "
                  "SharedMutex[TextDocument]"),
          factory_st_doc)
      .def_static(
          "create_mt",
          [from_values](const boost::urls::url& url, StringID language, std::string_view content,
                        std::uint64_t version) {
            return text_document_holder(
                make_text_document_mt(from_values(url, std::move(language), content, version)));
          },
          nb::arg("url"), nb::arg("language"), nb::arg("content"), nb::arg("version") = 0,
          nb::sig("def create_mt(url: Url, language: str, content: str, version: int = 0) -> "
                  "SharedMutex[TextDocument]"),
          factory_mt_doc)
      .def_prop_ro(
          "url", [](const TextDocument& self) -> const boost::urls::url& { return self.url(); },
          nb::rv_policy::reference_internal, "Location this text corresponds to.")
      .def_prop_ro(
          "language_id", [](const TextDocument& self) { return self.language_id(); },
          "Language identifier of this text document.")
      .def_prop_ro("version", &TextDocument::version, "Current version of this text document.")
      .def_prop_ro(
          "text", [](const TextDocument& self) { return decode_utf8(self.text()); },
          "Full source of this text document.")
      .def(
          "get_text",
          [](const TextDocument& self, const RangeUtf8& range) { return decode_utf8(self.get_text(range)); },
          nb::arg("range"), "Get text corresponding to the given Utf-8 range.")
      .def(
          "get_text",
          [](const TextDocument& self, const RangeUtf16& range) { return decode_utf8(self.get_text(range)); },
          nb::arg("range"), "Get text corresponding to the given Utf-16 range.")
      .def(
          "get_text",
          [](const TextDocument& self, const RangeUtf32& range) { return decode_utf8(self.get_text(range)); },
          nb::arg("range"), "Get text corresponding to the given Utf-32 range.")
      .def(
          "offset_at",
          [](const TextDocument& self, const PositionUtf8& position) { return self.offset_at(position); },
          nb::arg("position"), "Get byte offset at Utf-8 position.")
      .def(
          "offset_at",
          [](const TextDocument& self, const PositionUtf16& position) { return self.offset_at(position); },
          nb::arg("position"), "Get byte offset at Utf-16 position.")
      .def(
          "offset_at",
          [](const TextDocument& self, const PositionUtf32& position) { return self.offset_at(position); },
          nb::arg("position"), "Get byte offset at Utf-32 position.")
      .def("utf8_position_at", &TextDocument::utf8_position_at, nb::arg("offset"),
           "Get Utf-8 position at the given byte offset.")
      .def("utf16_position_at", &TextDocument::utf16_position_at, nb::arg("offset"),
           "Get Utf-16 position at the given byte offset.")
      .def("utf32_position_at", &TextDocument::utf32_position_at, nb::arg("offset"),
           "Get Utf-32 position at the given byte offset.")
      .def_prop_ro("line_count", &TextDocument::line_count, "Number of lines in this text document.")
      .def(
          "update",
          [](TextDocument& self, nb::handle changes, std::optional<std::uint64_t> version) {
            const BorrowedEdits edits(changes);
            self.update(edits.edits(), version);
          },
          nb::arg("changes"), nb::arg("version").none() = nb::none(),
          nb::sig("def update(self, changes: collections.abc.Sequence[TextDocumentEditUtf8], "
                  "version: int | None = None) -> None"),
          R"doc(
    Apply edits to the ``contents`` of this text documents.

    Updates the version to the given value, or increments an existing version.
    )doc");
}

// Registry ------------------------------------------------------------------------------------------

using protocol::TextDocumentSaveReason;

std::optional<SharedMutexPtr> optional_holder(const std::optional<shared_text_document_t>& document) {
  if (!document) return std::nullopt;
  return text_document_holder(*document);
}

// Operations that take a document's own lock would wait forever for a lock that this thread holds.
void refuse_if_held_here(const std::optional<shared_text_document_t>& document, const char* operation) {
  if (!document) return;
  const SharedMutexRef& lock = (*document)->mutex();
  if (can_block(lock) && held_by_this_thread(lock)) {
    throw std::runtime_error(fmt::format(
        "Cannot {} a text document whose lock this thread holds: leave its 'with' block first", operation));
  }
}

void bind_registry(nb::module_& core) {
  nb::enum_<TextDocumentSaveReason>(core, "TextDocumentSaveReason",
                                    "Represents reasons why a text document is saved.")
      .value("Manual", TextDocumentSaveReason::Manual)
      .value("AfterDelay", TextDocumentSaveReason::AfterDelay)
      .value("FocusOut", TextDocumentSaveReason::FocusOut);

  nb::class_<protocol::TextEdit>(core, "TextEdit", "A textual edit applicable to a text document.")
      .def_prop_rw(
          "range", [](const protocol::TextEdit& self) { return self.range; },
          [](protocol::TextEdit& self, const RangeUtf8& range) { self.range = range; }, R"doc(
    The range of the text document to be manipulated.

    To insert text into a document create a range where ``start == end``.
    )doc")
      .def_prop_rw(
          "new_text", [](const protocol::TextEdit& self) { return pmr_text(self.new_text); },
          [](protocol::TextEdit& self, std::string_view text) { self.new_text.assign(text); }, R"doc(
    The string to be inserted.

    For delete operations use an empty string.
    )doc");

  using url = boost::urls::url;
  nb::class_<TextDocuments>(core, "TextDocuments", "A thread-safe registry for ``TextDocuments``.")
      .def_static("create_st", &TextDocuments::create_st,
                  "Create ``TextDocuments`` for single-threaded applications")
      .def_static("create_mt", &TextDocuments::create_mt,
                  "Create ``TextDocuments`` for multi-threaded applications")
      .def(
          "__getitem__",
          [](const TextDocuments& self, const url& key) {
            auto document = self.find(key);
            if (!document) {
              throw nb::key_error(fmt::format("Invalid key '{}'", std::string_view(key.buffer())).c_str());
            }
            return text_document_holder(*document);
          },
          nb::arg("url"), nb::sig("def __getitem__(self, url: Url) -> SharedMutex[TextDocument]"))
      // The visitors run after the registry's visit, on a snapshot of its entries, so they may use the
      // registry themselves.
      .def(
          "visit_documents",
          [](const TextDocuments& self, nb::callable visitor) {
            std::vector<shared_text_document_t> documents;
            self.visit_documents(
                [&](const shared_text_document_t& document) { documents.push_back(document); });
            for (const auto& document : documents) visitor(text_document_holder(document));
          },
          nb::arg("visitor"),
          nb::sig("def visit_documents(self, visitor: collections.abc.Callable[[SharedMutex[TextDocument]], "
                  "None]) "
                  "-> None"),
          "Visit all text documents in the registry.")
      .def(
          "visit_urls",
          [](const TextDocuments& self, nb::callable visitor) {
            std::vector<url> urls;
            self.visit_urls([&](const url& key) { urls.push_back(key); });
            for (const auto& key : urls) visitor(key);
          },
          nb::arg("visitor"),
          nb::sig("def visit_urls(self, visitor: collections.abc.Callable[[Url], None]) -> None"),
          "Visit all reachable urls in the registry.")
      .def(
          "visit",
          [](const TextDocuments& self, nb::callable visitor) {
            std::vector<std::pair<url, shared_text_document_t>> entries;
            self.visit([&](const url& key, const shared_text_document_t& document) {
              entries.emplace_back(key, document);
            });
            for (const auto& [key, document] : entries) visitor(key, text_document_holder(document));
          },
          nb::arg("visitor"),
          nb::sig(
              "def visit(self, visitor: collections.abc.Callable[[Url, SharedMutex[TextDocument]], None]) "
              "-> None"),
          "Visit all text documents in the registry.")
      .def(
          "open",
          [](const TextDocuments& self, const url& key, StringID language, std::string_view content,
             std::uint64_t version) {
            return text_document_holder(
                self.open(key, std::move(language), std::pmr::string(content), version));
          },
          nb::arg("url"), nb::arg("language"), nb::arg("content"), nb::arg("version") = 0,
          nb::sig("def open(self, url: Url, language: str, content: str, version: int = 0) -> "
                  "SharedMutex[TextDocument]"),
          R"doc(
    Open a new text document.

    This overwrites any text document already at ``url``.
    )doc")
      .def(
          "open",
          [](const TextDocuments& self, const TextDocumentData& data) {
            return text_document_holder(self.open(data));
          },
          nb::arg(), nb::sig("def open(self, arg: TextDocumentData, /) -> SharedMutex[TextDocument]"), R"doc(
    Open a new text document.

    This overwrites any text document already at ``url``.
    )doc")
      .def(
          "find_or_open",
          [](const TextDocuments& self, const url& key, StringID language, nb::callable data) {
            // `data` runs before the registry locks anything, so it may use the registry itself.
            if (auto found = self.find(key); found && (*found)->unsafe_get().language_id() == language) {
              return std::make_pair(text_document_holder(*found), false);
            }
            PartialTextDocumentData partial;
            if (!nb::try_cast(data(), partial)) throw std::runtime_error("bad cast");
            auto [document, opened] =
                self.find_or_open(key, std::move(language), [&] { return std::move(partial); });
            return std::make_pair(text_document_holder(document), opened);
          },
          nb::arg("url"), nb::arg("language"), nb::arg("data"),
          nb::sig("def find_or_open(self, url: Url, language: str, data: collections.abc.Callable[[], "
                  "PartialTextDocumentData]) -> tuple[SharedMutex[TextDocument], bool]"),
          R"doc(
    Find an existing document, or open a new one if either `url` does not exist, or an existing document
    has a different language.

    The second return value is ``True`` only if a new document was opened, and ``False`` if an
    existing document was found.
    )doc")
      .def(
          "close", [](const TextDocuments& self, const url& key) { return optional_holder(self.close(key)); },
          nb::arg("url"), nb::sig("def close(self, url: Url) -> SharedMutex[TextDocument] | None"),
          "Remove a document at ``url`` from this registry.")
      .def(
          "move",
          [](const TextDocuments& self, const url& src, const url& dst) {
            refuse_if_held_here(self.find(src), "move");
            std::optional<shared_text_document_t> moved;
            {
              // Another thread may hold the document's lock in a 'with' block that needs the
              // interpreter lock to end.
              nb::gil_scoped_release release;
              moved = self.move(src, dst);
            }
            return optional_holder(moved);
          },
          nb::arg("src"), nb::arg("dst"),
          nb::sig("def move(self, src: Url, dst: Url) -> SharedMutex[TextDocument] | None"), R"doc(
    Move document from ``src`` to ``dst``.

    If ``src`` exists, its contents are taken over by a new document at ``dst``, which is returned.
    References to the old document are not redirected, and an existing document at ``dst`` is
    overwritten.

    Returns ``None`` if ``src`` does not exist, or the new document if ``src`` exits.
    )doc")
      .def(
          "will_save",
          [](const TextDocuments& self, const url& key, TextDocumentSaveReason reason) {
            self.will_save(key, reason);
          },
          nb::arg("url"), nb::arg("reason"), "Signal that document at ``url`` will be saved.")
      .def(
          "save", [](const TextDocuments& self, const url& key) { self.save(key); }, nb::arg("url"),
          "Signal that document at ``url`` has been saved.")
      .def(
          "will_save_wait_until",
          [](const TextDocuments& self, const url& key, TextDocumentSaveReason reason) {
            nb::list edits;
            for (const protocol::TextEdit& edit : self.will_save_wait_until(key, reason)) {
              edits.append(nb::cast(edit, nb::rv_policy::copy));
            }
            return edits;
          },
          nb::arg("url"), nb::arg("reason"),
          nb::sig(
              "def will_save_wait_until(self, url: Url, reason: TextDocumentSaveReason) -> list[TextEdit]"),
          R"doc(
    Signal that document at ``url`` has been saved and wait until corresponding
    handler completes.
    )doc")
      .def(
          "change_content",
          [](const TextDocuments& self, const url& key, nb::handle changes,
             std::optional<std::uint64_t> version) {
            const BorrowedEdits edits(changes);
            if (edits.edits().empty()) return;
            refuse_if_held_here(self.find(key), "change the content of");
            // Another thread may hold the document's lock in a 'with' block that needs the interpreter
            // lock to end; the edits hold their texts, so they stay valid meanwhile.
            nb::gil_scoped_release release;
            self.change_content(key, edits.edits(), version);
          },
          nb::arg("url"), nb::arg("changes"), nb::arg("version").none() = nb::none(),
          nb::sig(
              "def change_content(self, url: Url, changes: collections.abc.Sequence[TextDocumentEditUtf8], "
              "version: int | None = None) -> None"),
          "Update contents of the text document at ``url``.");
}

}  // namespace

BorrowedEdits::BorrowedEdits(nb::handle changes) {
  if (!PySequence_Check(changes.ptr()) || PyUnicode_Check(changes.ptr())) {
    throw nb::type_error("changes must be a sequence of TextDocumentEditUtf8");
  }
  const nb::sequence items = nb::borrow<nb::sequence>(changes);
  const std::size_t count = nb::len(items);
  texts_.reserve(count);
  edits_.reserve(count);
  for (nb::handle item : items) {
    PyTextDocumentEdit<Utf8Tag>* edit = nullptr;
    if (!nb::try_cast(item, edit, false) || edit == nullptr) {
      throw nb::type_error(
          fmt::format("changes must hold only TextDocumentEditUtf8, not {}", nb::inst_name(item).c_str())
              .c_str());
    }
    texts_.push_back(edit->text);
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(edit->text.ptr(), &size);
    if (text == nullptr) throw nb::python_error();
    edits_.push_back({std::string_view(text, static_cast<std::size_t>(size)), edit->range()});
  }
}

SharedMutexPtr text_document_holder(const shared_text_document_t& document) {
  TextDocument* native = &document->unsafe_get();
  nb::object value = nb::find(native);
  if (!value.is_valid()) {
    value = nb::cast(native, nb::rv_policy::reference);
    keep_document_alive(value, document);
  }
  return SharedMutexPtr{document, std::move(value), document->mutex(), &no_gc_hooks};
}

void bind_text_documents(nb::module_& core) {
  bind_position<Utf8Tag>(core, "PositionUtf8", "Utf-8 based text position", "norvex::Position<Utf8Tag>");
  bind_position<Utf16Tag>(core, "PositionUtf16", "Utf-16 based text position", "norvex::Position<Utf16Tag>");
  bind_position<Utf32Tag>(core, "PositionUtf32", "Utf-32 based text position", "norvex::Position<Utf32Tag>");
  bind_range<Utf8Tag>(core, "RangeUtf8", "Utf-8 based text range", "norvex::Range<Utf8Tag>");
  bind_range<Utf16Tag>(core, "RangeUtf16", "Utf-16 based text range", "norvex::Range<Utf16Tag>");
  bind_range<Utf32Tag>(core, "RangeUtf32", "Utf-32 based text range", "norvex::Range<Utf32Tag>");
  bind_edit<Utf8Tag>(core, "TextDocumentEditUtf8", "Utf-8 based text edit",
                     "norvex::py::PyTextDocumentEdit<norvex::Utf8Tag>");
  bind_edit<Utf16Tag>(core, "TextDocumentEditUtf16", "Utf-16 based text edit",
                      "norvex::py::PyTextDocumentEdit<norvex::Utf16Tag>");
  bind_edit<Utf32Tag>(core, "TextDocumentEditUtf32", "Utf-32 based text edit",
                      "norvex::py::PyTextDocumentEdit<norvex::Utf32Tag>");
  bind_text_document(core);
  bind_registry(core);
}

}  // namespace norvex::py
