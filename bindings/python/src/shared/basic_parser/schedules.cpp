// Schedules from Python: `IOSchedule` with `IOSchedule.CallbackData`, whose completion callback calls
// a Python callable from the executor's workers.
#include "shared/basic_parser/schedules.hpp"

#include <fmt/format.h>
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "basic_parser/io_schedule.hpp"
#include "casters/strings.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/documents.hpp"
#include "shared/text_documents.hpp"

namespace norvex::py {

namespace {

// The completion callback of an I/O schedule around a Python callable. A call takes the interpreter lock
// on whatever worker runs it and gives it back on every path; an exception raised by the callable leaves
// as a native error with the Python message, so the run reports the entry as failed.
struct CompletionCallback {
  PyCallable callable;

  void operator()(const shared_text_document_t& document, IOScheduleCallbackData data) const {
    std::string failure;
    {
      nb::gil_scoped_acquire acquire;
      try {
        nb::object handle = nb::cast(text_document_holder(document));
        nb::object record = nb::cast(data);
        nb::object result = callable.get()(handle, record);
      } catch (nb::python_error& error) {
        // The exception's type and text, without the traceback, form the failed entry's reason.
        failure = fmt::format("{}: {}", nb::str(error.type().attr("__name__")).c_str(),
                              nb::str(error.value()).c_str());
      } catch (const std::exception& error) {
        failure = error.what();
      }
    }
    if (!failure.empty()) throw std::runtime_error(failure);
  }
};

IOSchedule& live(IOSchedule& schedule) {
  if (!schedule.owns_record()) throw consumed_schedule_error("IOSchedule");
  return schedule;
}

}  // namespace

std::runtime_error consumed_schedule_error(std::string_view what) {
  return std::runtime_error(
      fmt::format("This {} was consumed by Executor.run; use the one the run returned", what));
}

void bind_io_schedule(nb::module_& core) {
  nb::class_<IOSchedule> cls(core, "IOSchedule", R"doc(
    An IO schedule that can be executed concurrently on an ``Executor``.
    )doc");

  nb::class_<IOScheduleCallbackData>(cls, "CallbackData")
      .def_rw("index", &IOScheduleCallbackData::index,
              "The index of the associated text document. Matches the order it was added to the schedule.")
      .def_rw("tier", &IOScheduleCallbackData::tier, "Tier the text document was added with.");

  cls.def_static(
         "make_empty_schedule", [](bool multithreaded) { return IOSchedule(multithreaded); },
         nb::arg("multithreaded") = false, "Create a new schedule")
      .def_prop_rw(
          "text_documents",
          [](IOSchedule& self) -> std::optional<TextDocuments> {
            auto documents = live(self).text_documents();
            if (!documents || !*documents) return std::nullopt;
            return **documents;
          },
          [](IOSchedule& self, const TextDocuments& documents) {
            live(self).assign_text_documents(std::make_shared<TextDocuments>(documents));
          },
          "``TextDocuments`` that new text files will be opened in")
      .def_prop_rw(
          "is_multithreaded", [](IOSchedule& self) { return live(self).is_multithreaded(); },
          [](IOSchedule& self, bool multithreaded) { live(self).set_multithreaded(multithreaded); },
          "If true, new text documents will be constructed for multithreaded application, otherwise - single "
          "threaded. Only has effect if no ``TextDocuments`` is set.")
      .def(
          "set_multithreaded",
          [](nb::handle self, bool multithreaded) {
            live(nb::cast<IOSchedule&>(self)).set_multithreaded(multithreaded);
            return nb::borrow(self);
          },
          nb::sig("def set_multithreaded(self, arg: bool, /) -> IOSchedule"),
          "Builder pattern setter for ``is_multithreaded``.")
      .def(
          "assign_text_documents",
          [](nb::handle self, const TextDocuments& documents) {
            live(nb::cast<IOSchedule&>(self))
                .assign_text_documents(std::make_shared<TextDocuments>(documents));
            return nb::borrow(self);
          },
          nb::sig("def assign_text_documents(self, arg: TextDocuments, /) -> IOSchedule"),
          "Set ``TextDocuments`` that new text files will be opened in")
      .def(
          "add_file",
          [](nb::handle self, std::filesystem::path path, StringID language, DocumentTier tier) {
            live(nb::cast<IOSchedule&>(self)).add_file(std::move(path), {std::move(language), tier});
            return nb::borrow(self);
          },
          nb::arg("path"), nb::arg("language"), nb::arg("tier") = DocumentTier::Project,
          nb::sig("def add_file(self, path: str | os.PathLike, language: str, tier: DocumentTier = "
                  "norvex.core.DocumentTier.Project) -> IOSchedule"),
          "Schedule a new file to read at ``path``")
      .def(
          "add_source",
          [](nb::handle self, const boost::urls::url& url, std::string_view contents, StringID language,
             DocumentTier tier) {
            live(nb::cast<IOSchedule&>(self))
                .add_source(std::string(url.buffer()), std::pmr::string(contents),
                            {std::move(language), tier});
            return nb::borrow(self);
          },
          nb::arg("url"), nb::arg("contents"), nb::arg("language"), nb::arg("tier") = DocumentTier::Project,
          nb::sig("def add_source(self, url: Url, contents: str, language: str, tier: DocumentTier = "
                  "norvex.core.DocumentTier.Project) -> IOSchedule"),
          "Schedule a new in-memory source at ``url``")
      .def_prop_ro(
          "size", [](IOSchedule& self) { return live(self).size(); },
          "Returns the number of currently scheduled documents")
      .def(
          "set_completion_callback",
          [](nb::handle self, nb::handle callback) {
            IOSchedule& schedule = live(nb::cast<IOSchedule&>(self));
            if (callback.is_none()) {
              schedule.set_completion_callback(nullptr);
            } else if (PyCallable_Check(callback.ptr()) != 0) {
              schedule.set_completion_callback(CompletionCallback{PyCallable(nb::borrow(callback))});
            } else {
              throw nb::type_error("the completion callback must be callable or None");
            }
            return nb::borrow(self);
          },
          nb::arg("arg").none(),
          nb::sig(
              "def set_completion_callback(self, arg: collections.abc.Callable[[SharedMutex[TextDocument], "
              "norvex.core.IOSchedule.CallbackData], None] | None, /) -> IOSchedule"),
          R"doc(
        Set completion callback that will be invoked when a text document is
        ready.

        The second argument holds the index of the document; the order of the ``add_*``
        calls is preserved. The callback may be called from several other threads and must be
        thread-safe, for example by sizing a result buffer to ``size`` before the schedule runs
        and writing only the element at the callback's index. On a single-thread executor only
        the first enqueued unique source calls it; on multi-threaded executors any one of
        duplicated sources may call it, and which one is unspecified. Duplicates are recognised
        by their resolved absolute URLs.
        )doc");
  cls.attr("__cpp_name__") = "norvex::IOSchedule";
}

}  // namespace norvex::py
