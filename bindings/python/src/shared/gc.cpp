// `core.gc`: the document collector's face in Python, shaped after Python's own `gc`, and the hook in
// `gc.callbacks` that runs a collection after Python's full collections once enough documents are new.
#include <fmt/format.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "binders.hpp"
#include "shared/basic_parser/documents.hpp"

namespace norvex::py {

namespace {

// Read and written under the interpreter lock only.
std::int64_t threshold = 25;
bool enabled = true;
std::int64_t last_collection_time = 0;
std::uint64_t last_collection_count = 0;

std::int64_t monotonic_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void collect() {
  bool ran = false;
  {
    // Collections wait for document locks, which other Python threads may hold; the documents whose
    // locks this thread holds are left to a later collection.
    const std::span<const void* const> held = locks_held_by_this_thread();
    nb::gil_scoped_release release;
    ran = documents_gc().try_collect(held).has_value();
  }
  if (!ran) return;
  last_collection_time = monotonic_now();
  last_collection_count = documents_gc().count();
}

// A signed 64-bit integer from an int, or from any other object but a float through `int()`; none when
// the object does not convert or the value does not fit.
std::optional<std::int64_t> int64_from(nb::handle value) {
  if (PyFloat_Check(value.ptr())) return std::nullopt;
  nb::object number = nb::borrow(value);
  if (!PyLong_Check(value.ptr())) {
    PyObject* converted = PyNumber_Long(value.ptr());
    if (converted == nullptr) {
      PyErr_Clear();
      return std::nullopt;
    }
    number = nb::steal(converted);
  }
  int overflow = 0;
  const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0 || (result == -1 && PyErr_Occurred() != nullptr)) {
    PyErr_Clear();
    return std::nullopt;
  }
  return result;
}

void hook(const nb::str& phase, nb::handle info) {
  if (threshold == 0 || !enabled) return;
  if (std::string_view(phase.c_str()) != "start") return;
  if (!PyDict_Check(info.ptr())) throw nb::type_error("gc callback information must be a dict");
  if (PyDict_GetItemString(info.ptr(), "generation") == nullptr) throw nb::key_error("generation");
  const std::optional<std::int64_t> generation = int64_from(nb::borrow<nb::dict>(info)["generation"]);
  if (!generation) throw std::runtime_error("bad cast");
  if (*generation < 2) return;
  if (monotonic_now() - last_collection_time < 10'000'000) return;
  const std::uint64_t count = documents_gc().count();
  // A count that shrank since the last collection (documents untracked or collected) is no growth.
  const std::uint64_t growth = count > last_collection_count ? count - last_collection_count : 0;
  if (growth < static_cast<std::uint64_t>(threshold)) return;
  collect();
}

void set_threshold(nb::handle value) {
  const std::optional<std::int64_t> result = int64_from(value);
  if (!result) throw nb::type_error("threshold must be an integer of 64 bits");
  if (*result < 0) {
    throw nb::value_error(fmt::format("Invalid threshold value {}, must be non-negative", *result).c_str());
  }
  threshold = *result;
}

const BasicDocument* native_document(const SharedMutexPtr& handle) {
  BasicDocument* document = nullptr;
  if (!nb::try_cast<BasicDocument*>(handle.value, document) || document == nullptr) {
    throw nb::type_error("the SharedMutex does not hold a BasicDocument");
  }
  return document;
}

}  // namespace

void bind_gc(nb::module_& core) {
  nb::module_ gc = core.def_submodule("gc", R"doc(
        Internal GC interface.

        Currently only ``Documents`` are collected by the internal garbage collector. This hooks
        into Python GC and breaks reference cycles between documents no longer reachable from
        Python.
      )doc");
  gc.def_submodule("_internal");

  nb::class_<GCDebug>(gc, "Debug", "Debug options for the garbage collector.")
      .def(
          "__init__",
          [](GCDebug* self, bool stats, bool collected, bool reachable, bool unreachable) {
            new (self) GCDebug{stats, reachable, unreachable, collected, nullptr};
          },
          nb::arg("stats") = false, nb::arg("collected") = false, nb::arg("reachable") = false,
          nb::arg("unreachable") = false)
      .def_rw("stats", &GCDebug::stats, "Print statistics summary during collection.")
      .def_rw("collected", &GCDebug::collected, "Print collected documents during collection.")
      .def_rw("reachable", &GCDebug::reachable, "Print reachable documents during collection.")
      .def_rw("unreachable", &GCDebug::unreachable, "Print unreachable documents during collection.");

  gc.def(
        "is_tracked",
        [](const SharedMutexPtr& document) { return documents_gc().is_tracked(native_document(document)); },
        "Returns ``True`` if ``document`` is tracked by the garbage collector.")
      .def(
          "is_tracked", [](const BasicDocument& document) { return documents_gc().is_tracked(&document); },
          "Returns ``True`` if ``document`` is tracked by the garbage collector.")
      .def(
          "track",
          [](const SharedMutexPtr& document) {
            auto* native = const_cast<BasicDocument*>(native_document(document));
            return documents_gc().track(basic_shared_document_t(Ref<BasicDocument>(*native), document.lock));
          },
          "Add document to garbage collector tracking list. Returns ``False`` if document was already "
          "tracked.")
      .def(
          "untrack",
          [](const SharedMutexPtr& document) { return documents_gc().untrack(native_document(document)); },
          "Remove document from the garbage collector tracking list. Returns ``False`` if document was not "
          "tracked.")
      .def(
          "untrack", [](const BasicDocument& document) { return documents_gc().untrack(&document); },
          "Remove document from the garbage collector tracking list. Returns ``False`` if document was not "
          "tracked.")
      .def("collect", &collect, "Explicitly call garbage collector once.")
      .def(
          "enable", [] { enabled = true; }, "Enable automatic garbage collection.")
      .def(
          "disable", [] { enabled = false; }, "Disable automatic garbage collection.")
      .def(
          "isenabled", [] { return enabled; }, "Returns ``True`` if automatic collection is enabled.")
      .def(
          "get_count", [] { return documents_gc().count(); },
          "Returns the number of currently tracked objects.")
      .def(
          "get_threshold", [] { return threshold; }, "Return the current threshold.")
      .def(
          "set_threshold", &set_threshold, nb::sig("def set_threshold(arg: int, /) -> None"),
          "Set the garbage collector threshold, 0 disables collection. Negative values raise ``ValueError``. "
          "The collector runs automatically only when it tracks more than *threshold* new objects since the "
          "last collection.")
      .def(
          "get_executor", [] { return documents_gc().executor(); },
          "The executor assigned to the garbage collector.")
      .def(
          "set_executor",
          [](std::optional<Executor> executor) {
            nb::gil_scoped_release release;
            documents_gc().set_executor(std::move(executor));
          },
          nb::arg("executor").none(),
          "Assign an executor to the garbage collector. Without an executor the collector runs on the "
          "invoking "
          "thread; with one, documents are processed concurrently and destroyed asynchronously.")
      .def(
          "set_debug",
          [](const GCDebug& debug) {
            nb::gil_scoped_release release;
            documents_gc().set_debug(debug);
          },
          "Set debug options for the garbage collector. Everything is printed to ``stderr`` by default.")
      .def(
          "get_debug",
          [] {
            nb::gil_scoped_release release;
            return documents_gc().debug();
          },
          "Return a copy of the current debug options of the garbage collector.");

  // Found in `gc.callbacks` by its name.
  nb::object callback = nb::cpp_function(&hook, nb::name("collect_documents"));
  nb::module_::import_("gc").attr("callbacks").attr("append")(callback);
}

}  // namespace norvex::py
