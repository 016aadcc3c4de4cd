// Pipelines and schedules from Python: `ScheduleError`, `Schedule`, `ValidationTiming`,
// `ScheduleOptions` and `Pipeline` with `schedule`, which decides once per schedule whether its run may
// go without the interpreter lock and, when it may, gives the run the hooks of one `LazyGil`.
#include "basic_parser/pipeline.hpp"

#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>

#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "basic_parser/schedule.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/documents.hpp"
#include "shared/basic_parser/schedules.hpp"

namespace norvex::py {

namespace {

// The interpreter-lock state shared by the two hooks of one schedule: the final validation step takes
// the lock on whatever worker runs it and gives it back at its end, also when the step fails.
struct LazyGil {
  PyGILState_STATE state{};
  bool held = false;

  LazyGil() = default;
  LazyGil(const LazyGil&) = delete;
  LazyGil& operator=(const LazyGil&) = delete;
  ~LazyGil() { release(); }

  void acquire() {
    release();
    state = PyGILState_Ensure();
    held = true;
  }
  void release() noexcept {
    if (!held) return;
    held = false;
    PyGILState_Release(state);
  }
};

bool multi_threaded(std::span<const basic_shared_document_t> documents) {
  for (const auto& document : documents) {
    if (document.mutex().mutex_type() != typeid(std::shared_mutex)) return false;
  }
  return true;
}

Schedule schedule_documents(const Pipeline& pipeline, const SharedDocuments& documents,
                            const ScheduleOptions& options, const SharedDocuments& invalidated) {
  ScheduleOptions copy = options;
  // Invalidated documents are rebuilt by the run too: a single-threaded one among them would be changed
  // while other Python threads run, so both lists decide.
  if (multi_threaded(documents.items) && multi_threaded(invalidated.items)) {
    auto gil = std::make_shared<LazyGil>();
    copy.before_final_validation = [gil] { gil->acquire(); };
    copy.after_final_validation = [gil] { gil->release(); };
  }
  std::expected<Schedule, ScheduleError> result = [&] {
    // The language check may wait for a document's reader lock, which another Python thread may hold.
    nb::gil_scoped_release release;
    return pipeline.schedule(ScheduleDocuments{documents.items, invalidated.items, {}, {}, nullptr},
                             std::move(copy));
  }();
  if (!result) throw std::runtime_error(result.error().message);
  return std::move(*result);
}

}  // namespace

void bind_schedules(nb::module_& core) {
  nb::class_<ScheduleError> error(core, "ScheduleError",
                                  "Signifies an error when attempting to schedule documents for analysis");
  error.def_ro("message", &ScheduleError::message, "Reason for error")
      .def_prop_ro(
          "input",
          [](nb::handle self) -> nb::object {
            auto& native = nb::cast<ScheduleError&>(self);
            if (!native.input) return nb::none();
            return nb::cast(&*native.input, nb::rv_policy::reference_internal, self);
          },
          nb::for_getter(nb::sig("def input(self) -> Schedule | None")),
          "Schedule that was passed in to be reused");
  error.attr("__cpp_name__") = "norvex::ScheduleError";

  nb::class_<Schedule> schedule(core, "Schedule", R"doc(
    A schedule for parsing and analysis of documents.

    Schedules are executable on an ``Executor``, and doing so consumes them.
    )doc");
  schedule.def_static(
      "make_empty_schedule", [] { return Schedule(); }, "Create an empty schedule");
  schedule.attr("__cpp_name__") = "norvex::Schedule";

  nb::enum_<ValidationTiming>(core, "ValidationTiming", "Cost threshold of validation rules to execute.")
      .value("OnType", ValidationTiming::OnType, "Validation rules will be executed on every key stroke.")
      .value("OnSave", ValidationTiming::OnSave, "Validation rules will be executed on document save.")
      .value("Manual", ValidationTiming::Manual, "Validation rules will be executed manually.")
      .value("Never", ValidationTiming::Never, "No validation rules will be executed");

  nb::class_<ScheduleOptions> options(core, "ScheduleOptions", "Options for a particular ``Schedule``.");
  options
      .def(
          "__init__",
          [](ScheduleOptions* self, ValidationTiming timing, BuildState cutoff, bool force_revalidation,
             bool attach_comments, DocumentTier tier) {
            auto* record = new (self) ScheduleOptions();
            record->validation_timing = timing;
            record->cutoff = cutoff;
            record->force_revalidation = force_revalidation;
            record->attach_comments = attach_comments;
            record->validation_tier = tier;
          },
          nb::arg("validation_timing"), nb::arg("cutoff") = BuildState::Validated,
          nb::arg("force_revalidation") = false, nb::arg("attach_comments") = false,
          nb::arg("validation_tier") = DocumentTier::Project)
      .def_rw("validation_timing", &ScheduleOptions::validation_timing, "Which validations to run.")
      .def_rw("validation_tier", &ScheduleOptions::validation_tier, R"doc(
        Lowest tier of documents to validate.

        For example, ``Project`` validates only project documents, ``StandardLibrary`` everything.
        )doc")
      .def_rw("cutoff", &ScheduleOptions::cutoff, R"doc(
        The last stage in the pipeline that will be executed.

        Any stages higher than ``cutoff`` will be ignored.
        )doc")
      .def_rw("force_revalidation", &ScheduleOptions::force_revalidation,
              "If true, validated documents will be validated again.")
      .def_rw("attach_comments", &ScheduleOptions::attach_comments,
              "If true, comments will be attached. Mainly useful for formatters.");
  options.attr("__cpp_name__") = "norvex::ScheduleOptions";

  bind_io_schedule(core);

  nb::class_<Pipeline> pipeline(core, "Pipeline",
                                "A language agnostic multithreaded parsing and analysis pipeline.");
  pipeline.def(
      "schedule", &schedule_documents, nb::arg("documents"), nb::arg("options") = ScheduleOptions(),
      nb::arg("invalidated") = SharedDocuments{},
      nb::sig("def schedule(self, documents: collections.abc.Sequence[SharedMutex[BasicDocument]], "
              "options: ScheduleOptions = ScheduleOptions(norvex.core.ValidationTiming.OnType), invalidated: "
              "collections.abc.Sequence[SharedMutex[BasicDocument]] = []) -> Schedule"),
      R"doc(
        Schedule ``documents`` for building with this ``Pipeline``.

        A document whose ``build_state`` is equal to or greater than the state at the end of a
        stage is not scheduled for that stage: a document at ``BuildState.Parsed`` or later is not
        parsed again. ``invalidated`` documents have their semantic states reset and then pass
        through sema and validation as usual, which suits documents whose dependencies changed;
        a document whose ``build_state`` is below ``BuildState.Built`` is not invalidated since
        there is nothing to invalidate.

        The returned schedule is to be executed on an ``Executor``:

        .. code-block:: python

            executor = norvex.core.Executor()
            schedule = pipeline.schedule(documents)
            result = executor.run(schedule)

        The pipeline skips indexing of URLs that IDEs use for virtual documents: schemes beginning
        with "git" (diff views), schemes beginning with "vscode" (editor previews), and URLs that
        consist of a scheme only (unnamed buffers); the first two also skip validation. Only these
        known patterns are skipped; common schemes such as file and HTTP are recommended.
        )doc");
  pipeline.attr("__cpp_name__") = "norvex::Pipeline";
}

}  // namespace norvex::py
