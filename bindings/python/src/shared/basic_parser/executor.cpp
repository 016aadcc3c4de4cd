// `Executor` from Python and its policy on the interpreter lock: an I/O run always gives the lock up
// while it waits, and retakes it before it returns or raises.
#include "basic_parser/executor.hpp"

#include <nanobind/stl/optional.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <utility>

#include "basic_parser/execution_result.hpp"
#include "basic_parser/io_schedule.hpp"
#include "basic_parser/schedule.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/schedules.hpp"
#include "shared/text_documents.hpp"

namespace norvex::py {

namespace {

constexpr const char* run_doc =
    "Execute a schedule. Note that schedules are consumed and trying to access them again will result in an "
    "error";

// The run gives up the interpreter lock exactly when the schedule carries the hooks through which its
// final validation step takes the lock back: every scheduled document is multi-threaded.
ExecutionResult run_schedule(const Executor& self, Schedule& schedule) {
  if (!schedule.has_data()) throw consumed_schedule_error("Schedule");
  const bool release = static_cast<bool>(schedule.options().before_final_validation);
  Schedule taken = std::move(schedule);
  if (!release) return self.run(std::move(taken), std::stop_token{}).get();
  nb::gil_scoped_release released;
  return self.run(std::move(taken), std::stop_token{}).get();
}

nb::tuple run_io(const Executor& self, IOSchedule& schedule) {
  if (!schedule.owns_record()) throw consumed_schedule_error("IOSchedule");
  IOSchedule taken = std::move(schedule);
  std::optional<IOScheduleResult> result;
  std::exception_ptr failure;
  {
    nb::gil_scoped_release release;
    auto future = self.run(std::move(taken), std::stop_token{});
    try {
      result.emplace(future.get());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  nb::list documents;
  for (const auto& document : result->second) documents.append(nb::cast(text_document_holder(document)));
  return nb::make_tuple(nb::cast(std::move(result->first)), documents);
}

}  // namespace

void bind_executor(nb::module_& core) {
  nb::class_<Executor>(core, "Executor",
                       "Thread-pool executor used to run various multi-threaded tasks internally.")
      .def(nb::init<>(), "Default constructor using as many workers as possible")
      .def(
          "__init__", [](Executor* self, std::uint64_t workers) { new (self) Executor(workers); },
          nb::arg("num_workers"))
      .def("run", &run_schedule, nb::arg("schedule"), run_doc)
      .def("run", &run_io, nb::arg("schedule"),
           nb::sig(
               "def run(self, schedule: IOSchedule) -> tuple[IOSchedule, list[SharedMutex[TextDocument]]]"),
           run_doc)
      .def_prop_ro("num_workers", &Executor::num_workers, R"doc(
        Returns the number of worker threads associated with this executor.
        )doc");
}

}  // namespace norvex::py
