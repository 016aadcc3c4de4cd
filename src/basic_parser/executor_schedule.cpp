// Running a schedule on the executor: the set-up on the calling thread, the run task on a worker that
// runs the graph, the follow-up steps a run owes when its graph stopped early, the outcome and the
// delivery of the result.

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <future>
#include <stop_token>

#include "basic_parser/execution_result.hpp"
#include "basic_parser/executor.hpp"
#include "basic_parser/pipeline.hpp"
#include "core/contract.hpp"
#include "core/crash_hook.hpp"

namespace norvex {

namespace detail {

struct ScheduleControlBlock {
  explicit ScheduleControlBlock(Schedule schedule)
      : schedule(std::move(schedule)), start(std::chrono::steady_clock::now()) {}

  Schedule schedule;
  std::chrono::steady_clock::time_point start;
  std::promise<ExecutionResult> promise;
};

}  // namespace detail

namespace {

// A run ends `Completed` when nothing failed and nothing stopped it: with a final validation step, that
// step must have reached its end; without one (cutoff below `Validated`, or timing `Never`), a graph that
// ran through without an exception is a complete build up to its cutoff.
DocumentState outcome(const ScheduleData& data, const std::exception_ptr& error) {
  if (error) return DocumentState::Error;
  if (data.final_validation_task.empty() || data.succeeded) return DocumentState::Completed;
  return DocumentState::Error;
}

}  // namespace

std::future<ExecutionResult> Executor::run(Schedule schedule, std::stop_token stop) const {
  // A host's own thread (a Python thread) that runs the pipeline gets the alternate signal stack that
  // the library's threads have, so that a stack overflow on it is still reported.
  detail::ensure_alternate_signal_stack();
  NORVEX_PRECONDITION(schedule.has_data(), "a consumed schedule cannot be run");
  auto block = std::make_shared<detail::ScheduleControlBlock>(std::move(schedule));
  std::future<ExecutionResult> future = block->promise.get_future();
  if (block->schedule.data().pipeline == nullptr) {
    ExecutionResult result;
    result.schedule.emplace(std::move(block->schedule));
    block->promise.set_value(std::move(result));
    return future;
  }
  Helper::initialize_schedule(*this, block, std::move(stop));
  Helper::run(*this, std::move(block));
  return future;
}

void Executor::Helper::initialize_schedule(const Executor& executor,
                                           const std::shared_ptr<detail::ScheduleControlBlock>& block,
                                           std::stop_token stop) {
  ScheduleData& data = block->schedule.data();
  data.succeeded = false;
  data.init_tls(
      executor.num_workers(), [executor] { return executor.this_worker_id().value_or(0); },
      data.pipeline->languages());
  data.stop_token = std::move(stop);
  for (const basic_shared_document_t& document : data.documents) {
    document.unsafe_get()->set_document_state(DocumentState::Building);
  }
}

void Executor::Helper::run(const Executor& executor, std::shared_ptr<detail::ScheduleControlBlock> block) {
  executor.silent_async([executor, block = std::move(block)] {
    ScheduleData& data = block->schedule.data();

    std::exception_ptr error;
    {
      GraphRun graph = executor.run_graph(data.taskflow);
      std::stop_callback cancel(data.stop_token, [graph] { graph.cancel(); });
      graph.wait();
      try {
        graph.get();
      } catch (...) {
        error = std::current_exception();
      }
    }
    data.parse_documents.clear();
    data.sema_documents.clear();
    data.validate_documents.clear();
    data.sema_indices.clear();
    data.tasks.clear();

    const bool invalidations_done = data.invalidations.empty();
    const bool graph_done = !data.graph || data.graph_updated.load();
    std::future<void> follow_up;
    if (!invalidations_done || !graph_done) {
      follow_up = executor.async([&data, invalidations_done, graph_done](Runtime& runtime) {
        if (!invalidations_done) Pipeline::ScheduleBuilder::do_invalidate(runtime, data);
        if (!graph_done) Pipeline::ScheduleBuilder::update_graph(runtime, data);
      });
    }

    const bool cancelled = data.stop_token.stop_requested();
    DocumentState state;
    if (cancelled) {
      error = std::make_exception_ptr(boost::system::system_error(
          boost::system::errc::make_error_code(boost::system::errc::operation_canceled)));
      state = DocumentState::Cancelled;
    } else {
      state = outcome(data, error);
    }
    for (const basic_shared_document_t& document : data.documents)
      document.unsafe_get()->set_document_state(state);
    if (state != DocumentState::Completed) {
      for (std::size_t i = 0; i < data.documents.size(); ++i) data.gather_validation_reports(i);
    }

    if (follow_up.valid()) {
      executor.wait(follow_up);
      try {
        follow_up.get();
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }

    ExecutionResult result;
    result.schedule.emplace(std::move(block->schedule));
    result.documents = std::move(data.documents);
    result.diagnostics = std::move(data.diagnostics);
    result.times = std::move(data.times);
    data.documents.clear();
    data.diagnostics.clear();
    data.times.clear();
    result.total_times = data.stage_times;
    result.total_times.total = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - block->start);
    result.exception = error;
    data.tls.resize(data.tls.size(), [] { return std::size_t{0}; });
    data.taskflow.clear();

    std::function<void(ExecutionResult&, bool)> on_finished =
        std::exchange(data.options.on_finished, nullptr);
    if (on_finished) on_finished(result, cancelled);
    block->promise.set_value(std::move(result));
  });
}

}  // namespace norvex
