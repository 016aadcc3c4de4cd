// `Executor` from Python and its policy on the interpreter lock: an I/O run always gives the lock up
// while it waits; a pipeline run gives it up when all its documents are multi-threaded, and otherwise
// only while another thread holds a lock through a `WriteLocked`. Both retake it before they return or
// raise.
#include "basic_parser/executor.hpp"

#include <nanobind/stl/optional.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "basic_parser/execution_result.hpp"
#include "basic_parser/io_schedule.hpp"
#include "basic_parser/schedule.hpp"
#include "basic_parser/schedule_data.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/documents.hpp"
#include "shared/basic_parser/schedules.hpp"
#include "shared/text_documents.hpp"

namespace norvex::py {

namespace {

constexpr const char* run_doc =
    "Execute a schedule. Note that schedules are consumed and trying to access them again will result in an "
    "error";

// A run takes the lock of every scheduled document and, to parse it, of its text document. One that this
// thread holds would never be given back, so the run is refused and the schedule left as it was.
void refuse_documents_held_here(const Schedule& schedule) {
  const auto held_here = [](const SharedMutexRef& lock) {
    return can_block(lock) && held_by_this_thread(lock);
  };
  for (const basic_shared_document_t& document : schedule.data().documents) {
    const shared_text_document_t& text = document.unsafe_get()->text_document();
    if (held_here(document.mutex()) || (text && held_here(text->mutex()))) {
      throw std::runtime_error(
          "Executor.run: a scheduled document or its text is locked by this thread; leave its 'with' block "
          "first");
    }
  }
}

// Waits for a run that keeps the interpreter lock, which guards its single-threaded documents. A thread
// that holds a lock through a `WriteLocked` needs the interpreter lock to get to the end of its block, and
// the run may be waiting for that lock: while another thread holds one, the wait lets the interpreter
// lock go.
ExecutionResult wait_keeping_the_gil(std::future<ExecutionResult> future) {
  constexpr auto poll = std::chrono::milliseconds(5);
  while (future.wait_for(poll) != std::future_status::ready) {
    if (!held_by_other_threads()) continue;
    nb::gil_scoped_release release;
    while (held_by_other_threads() && future.wait_for(poll) != std::future_status::ready) {
    }
  }
  return future.get();
}

// The run gives up the interpreter lock exactly when the schedule carries the hooks through which its
// final validation step takes the lock back: every scheduled document is multi-threaded.
ExecutionResult run_schedule(const Executor& self, Schedule& schedule) {
  if (!schedule.has_data()) throw consumed_schedule_error("Schedule");
  refuse_documents_held_here(schedule);
  const bool release = static_cast<bool>(schedule.options().before_final_validation);
  Schedule taken = std::move(schedule);
  if (!release) return wait_keeping_the_gil(self.run(std::move(taken), std::stop_token{}));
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
