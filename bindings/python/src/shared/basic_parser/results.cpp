// Execution results from Python: `DiagnosticResults`, `DocumentTimes`, `StageTimes` and
// `ExecutionResult`, whose durations are `datetime.timedelta` objects and whose lists are live views.
#include <nanobind/stl/optional.h>

#include <chrono>
#include <cstdint>
#include <ranges>
#include <span>
#include <stdexcept>

#include "basic_parser/execution_result.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/documents.hpp"
#include "shared/type_erasure/views.hpp"

namespace norvex::py {

// A stored record shown through a view: items leave as copies, and a search compares identities with
// the stored records, which Python never holds, so it finds nothing.
template <class T>
struct StoredRecord {
  const T* record;
  friend bool operator==(StoredRecord a, StoredRecord b) noexcept { return a.record == b.record; }
};

template <class T>
struct ItemConversion<StoredRecord<T>> {
  static nb::object to_python(StoredRecord<T> item, nb::rv_policy, nb::handle, nb::object&) {
    if constexpr (std::is_same_v<T, basic_shared_document_t>) {
      return nb::cast(shared_document_to_python(*item.record));
    } else {
      return nb::cast(*item.record, nb::rv_policy::copy);
    }
  }
  template <class F>
  static bool with_item(nb::handle, F&&) {
    return false;
  }
  static void append_text(fmt::memory_buffer& out, const StoredRecord<T>&, nb::handle converted) {
    const nb::str text = nb::str(converted);
    out.append(std::string_view(text.c_str()));
  }
};

namespace {

template <class T>
struct AsStored {
  StoredRecord<T> operator()(const T& record) const noexcept { return {&record}; }
};

template <class T>
using stored_view = std::ranges::transform_view<std::ranges::ref_view<const std::vector<T>>, AsStored<T>>;

template <auto Member>
struct StoredList {
  template <class Owner>
  auto operator()(Owner& owner) const {
    using T = typename std::remove_cvref_t<decltype(owner.*Member)>::value_type;
    return stored_view<T>(std::ranges::ref_view<const std::vector<T>>(owner.*Member), AsStored<T>{});
  }
};

template <auto Member>
struct DiagnosticList {
  std::span<const Diagnostic> operator()(const DiagnosticResults& results) const { return results.*Member; }
};

nb::object timedelta_type() {
  static nb::object* type = new nb::object(nb::module_::import_("datetime").attr("timedelta"));
  return *type;
}

nb::object to_timedelta(std::chrono::microseconds duration) {
  const std::int64_t count = duration.count();
  constexpr std::int64_t per_day = 86'400'000'000;
  return timedelta_type()(count / per_day, (count % per_day) / 1'000'000, count % 1'000'000);
}

std::chrono::microseconds from_duration(nb::handle value) {
  if (PyFloat_Check(value.ptr())) {
    return std::chrono::microseconds(static_cast<std::int64_t>(PyFloat_AsDouble(value.ptr()) * 1'000'000.0));
  }
  if (nb::isinstance(value, timedelta_type())) {
    const auto days = nb::cast<std::int64_t>(value.attr("days"));
    const auto seconds = nb::cast<std::int64_t>(value.attr("seconds"));
    const auto micro = nb::cast<std::int64_t>(value.attr("microseconds"));
    return std::chrono::microseconds((days * 86'400 + seconds) * 1'000'000 + micro);
  }
  throw nb::type_error("a duration is a datetime.timedelta or a float of seconds");
}

template <class Record, class Cls>
void def_duration(Cls& cls, const char* name, std::chrono::microseconds Record::*member, const char* doc) {
  cls.def_prop_rw(
      name, [member](const Record& self) { return to_timedelta(self.*member); },
      [member](Record& self, nb::handle value) { self.*member = from_duration(value); },
      nb::for_getter(nb::sig(fmt::format("def {}(self) -> datetime.timedelta", name).c_str())),
      nb::for_setter(
          nb::sig(fmt::format("def {}(self, arg: datetime.timedelta | float, /) -> None", name).c_str())),
      doc);
}

}  // namespace

void bind_results(nb::module_& core) {
  nb::class_<DiagnosticResults> diagnostics(core, "DiagnosticResults",
                                            "The collection of all diagnostics for a single document.");
  diagnostics
      .def_prop_ro(
          "parser",
          [](nb::handle self) {
            return make_container_view<DiagnosticResults, DiagnosticList<&DiagnosticResults::parser>>(
                self, nb::rv_policy::copy);
          },
          nb::for_getter(nb::sig("def parser(self) -> ContainerView[Diagnostic]")),
          "Diagnostics emitted during parsing of the source files")
      .def_prop_ro(
          "sema",
          [](nb::handle self) {
            return make_container_view<DiagnosticResults, DiagnosticList<&DiagnosticResults::sema>>(
                self, nb::rv_policy::copy);
          },
          nb::for_getter(nb::sig("def sema(self) -> ContainerView[Diagnostic]")),
          "Diagnostics emitted during semantic resolution")
      .def_prop_ro(
          "validation",
          [](nb::handle self) {
            return make_container_view<DiagnosticResults, DiagnosticList<&DiagnosticResults::validation>>(
                self, nb::rv_policy::copy);
          },
          nb::for_getter(nb::sig("def validation(self) -> ContainerView[Diagnostic]")),
          "Diagnostics emitted during validation")
      .def("passed", &DiagnosticResults::passed, nb::arg("warnings_as_errors") = false, R"doc(
        Whether this result can be treated as passing

        Using ``warnings_as_errors`` treats any warnings as fatal, in addition to errors.
        )doc")
      .def_prop_ro("empty", &DiagnosticResults::empty,
                   "Returns ``True`` if all diagnostic categories are empty")
      .def(
          "__bool__", [](const DiagnosticResults& self) { return static_cast<bool>(self); },
          "Returns ``True`` if there are no ``Error`` diagnostics");
  diagnostics.attr("__cpp_name__") = "norvex::DiagnosticResults";

  nb::class_<DocumentTimes> times(core, "DocumentTimes", R"doc(
    Stage times for a single document.

    Timers on some platforms have a resolution of about 15 ms, so the times may be wildly inaccurate.
    )doc");
  def_duration<DocumentTimes>(times, "parse", &DocumentTimes::parse,
                              "The time it took to parse the document");
  def_duration<DocumentTimes>(times, "ast", &DocumentTimes::ast, "The time it took to construct the AST");
  def_duration<DocumentTimes>(times, "index", &DocumentTimes::index,
                              "The time it took to index the document");
  def_duration<DocumentTimes>(times, "sema", &DocumentTimes::sema, R"doc(
        The time it took to semantically resolve the document.

        Semantic resolution runs in batches to cope with cyclic dependencies, so this is the time
        of the whole batch (``sema_group``).
        )doc");
  def_duration<DocumentTimes>(times, "validate", &DocumentTimes::validate,
                              "The time it took to validate the document");
  times.def_prop_rw(
      "sema_group", [](const DocumentTimes& self) { return self.sema_group; },
      [](DocumentTimes& self, std::optional<std::uint32_t> group) { self.sema_group = group; },
      nb::arg("arg").none(), "The batch number the document was semantically resolved in");
  times.attr("__cpp_name__") = "norvex::DocumentTimes";

  nb::class_<StageTimes> stages(core, "StageTimes", R"doc(
    Total times for each pipeline stage.

    Timers on some platforms have a resolution of about 15 ms, so the times may be wildly inaccurate.
    )doc");
  def_duration<StageTimes>(stages, "ast", &StageTimes::parse,
                           "The time it took to parse all scheduled documents, including ast and index");
  def_duration<StageTimes>(stages, "sema", &StageTimes::sema,
                           "The time it took to semantically resolve all scheduled documents");
  def_duration<StageTimes>(stages, "validate", &StageTimes::validate,
                           "The time it took to validate all scheduled documents");
  def_duration<StageTimes>(stages, "total", &StageTimes::total, "The total time of this execution");
  stages.attr("__cpp_name__") = "norvex::StageTimes";

  nb::class_<ExecutionResult> result(core, "ExecutionResult", "Schedule execution result");
  result
      .def_prop_ro(
          "schedule",
          [](nb::handle self) {
            auto& native = nb::cast<ExecutionResult&>(self);
            if (!native.schedule) throw std::runtime_error("Bad optional access");
            return nb::cast(&*native.schedule, nb::rv_policy::reference_internal, self);
          },
          nb::for_getter(nb::sig("def schedule(self) -> Schedule")), "Schedule that was executed.")
      .def_prop_ro(
          "documents",
          [](nb::handle self) {
            return make_container_view<ExecutionResult, StoredList<&ExecutionResult::documents>>(
                self, nb::rv_policy::copy);
          },
          nb::for_getter(nb::sig("def documents(self) -> ContainerView[SharedMutex[BasicDocument]]")), R"doc(
        Documents that were scheduled.

        Note that duplicates have been removed.
        )doc")
      .def_prop_ro(
          "diagnostics",
          [](nb::handle self) {
            return make_container_view<ExecutionResult, StoredList<&ExecutionResult::diagnostics>>(
                self, nb::rv_policy::copy);
          },
          nb::for_getter(nb::sig("def diagnostics(self) -> ContainerView[DiagnosticResults]")),
          "Diagnostics corresponding to each document in ``documents``.")
      .def_prop_ro(
          "times",
          [](nb::handle self) {
            return make_container_view<ExecutionResult, StoredList<&ExecutionResult::times>>(
                self, nb::rv_policy::copy);
          },
          nb::for_getter(nb::sig("def times(self) -> ContainerView[DocumentTimes]")),
          "Execution times corresponding to each document in ``documents``.")
      .def_rw("total_times", &ExecutionResult::total_times, "Total times of each stage of this execution.")
      .def(
          "rethrow_exception",
          [](const ExecutionResult& self) {
            if (self.exception) std::rethrow_exception(self.exception);
          },
          R"doc(
        Rethrow the exception that was caught during execution.

        Does nothing otherwise. Exceptions are not raised automatically because schedules run on
        several threads and partial results may still be useful.
        )doc")
      .def(
          "__bool__", [](const ExecutionResult& self) { return !self.exception; }, R"doc(
        Whether the execution suceeded

        Note that this is different to whether the analysis is passing or not.
        )doc");
  result.attr("__cpp_name__") = "norvex::ExecutionResult";
}

}  // namespace norvex::py
