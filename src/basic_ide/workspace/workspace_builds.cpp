// Debounced, versioned writes: applying pending edits, the lifecycle's choice of further documents, one
// pipeline schedule per submitted pair, the build report, and the resumption of requests when a build
// reports back or a write fails.

#include <spdlog/spdlog.h>

#include <boost/system/errc.hpp>
#include <boost/system/system_error.hpp>
#include <stdexcept>
#include <utility>

#include "basic_ide/workspace/workspace_manager_internal.hpp"

namespace norvex::ide {

void WorkspaceManagerInternal::debounce_write(WriteData& data) {
  write_version.fetch_add(1);
  data.timer.cancel();
  data.timer = features.timers->make_one_shot_timer(std::chrono::milliseconds(write_delay),
                                                    features.coro_executor, [weak = weak_from_this()] {
                                                      if (auto self = weak.lock())
                                                        self->start_pending_write();
                                                    });
}

void WorkspaceManagerInternal::start_pending_write() {
  if (started_version.load() >= write_version.load()) return;
  std::lock_guard lock(write_mutex);
  try {
    start_build(write_data);
  } catch (const std::exception& error) {
    // Whoever started the write (a timer, a request, a finished build) cannot handle the failure:
    // the requests of the version get it instead of waiting for a build that never comes.
    const std::uint32_t version = started_version.load();
    if (write_data.logger)
      write_data.logger->error("Workspace version {} failed with: {}", version_label(version), error.what());
    fail_version(version, std::current_exception());
  }
}

VersionLabel WorkspaceManagerInternal::version_label(std::uint32_t version) const noexcept {
  return VersionLabel{version, write_data.ctx.submitted_count, write_data.ctx.submitted_sets.size()};
}

void WorkspaceManagerInternal::await_future(MaybeFuture<void>& future) {
  if (std::future<void>* pending = future.future()) {
    if (pending->valid()) {
      features.executor.wait(*pending);
      pending->get();
    }
  }
}

namespace {

template <class Tag>
void apply_edits(TextDocument& text, const DocumentWork& work, std::size_t first, std::size_t last) {
  std::vector<TextDocumentEdit<Tag>> changes;
  changes.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const PendingEdit& edit = work.edits[i];
    TextDocumentEdit<Tag> change{
        std::string_view(work.edit_text.data() + edit.text_begin, edit.text_end - edit.text_begin),
        std::nullopt};
    if (edit.range) {
      const auto& r = *edit.range;
      change.range = Range<Tag>{Position<Tag>{r[0], r[1]}, Position<Tag>{r[2], r[3]}};
    }
    changes.push_back(change);
  }
  text.update(std::span<const TextDocumentEdit<Tag>>(changes), work.edit_version);
}

// Applies the edits in order, each with the change application of its encoding; consecutive edits of
// one encoding go in one call, and each call sets the batch's version.
void apply_pending(TextDocument& text, const DocumentWork& work) {
  std::size_t i = 0;
  while (i < work.edits.size()) {
    std::size_t j = i;
    const std::uint8_t encoding = work.edits[i].encoding;
    while (j < work.edits.size() && work.edits[j].encoding == encoding) ++j;
    switch (encoding) {
      case 0:
        apply_edits<Utf8Tag>(text, work, i, j);
        break;
      case 1:
        apply_edits<Utf16Tag>(text, work, i, j);
        break;
      case 2:
        apply_edits<Utf32Tag>(text, work, i, j);
        break;
      default:
        break;
    }
    i = j;
  }
}

}  // namespace

void WorkspaceManagerInternal::start_build(WriteData& data) {
  if (started_version.load() >= write_version.load()) return;
  if (data.building) {
    if (data.rebuild_requested) return;
    data.rebuild_requested = true;
    if (data.logger) data.logger->debug("Cancelling write version {}", started_version.load());
    data.stop.request_stop();
    data.stop = std::stop_source();
    return;
  }
  data.timer.cancel();
  const std::uint32_t version = write_version.load();
  started_version.store(version);
  if (data.logger) data.logger->debug("Building workspace version {}", version);

  for (DocumentMove& move : data.moves) move_document(data, move);
  data.moves.clear();
  for (MaybeFuture<void>& future : data.lifecycle_futures) {
    try {
      await_future(future);
    } catch (const std::exception& error) {
      if (data.logger) data.logger->warn("Lifecycle build threw exception: {}", error.what());
    }
  }
  data.lifecycle_futures.clear();
  if (data.logger) data.logger->trace("Completed previous lifecycle");

  // However the write ends, the groups are empty for the next one.
  struct ClearGroups {
    WriteData& data;
    ~ClearGroups() {
      data.build_documents.clear();
      data.removed_documents.clear();
      data.changed_documents.clear();
      data.closed_documents.clear();
    }
  } clear_groups{data};

  tracked.cvisit_all_locked([&](const auto& entry) {
    const DocumentHandleT& handle = entry.first;
    data.build_documents.push_back(handle);
    const std::uint32_t x = write_version.load();
    bool changed = false;
    {
      auto document = handle.lock_shared();
      const shared_text_document_t text = document.get()->text_document();
      DocumentWork* work = entry.second.work.get();
      if (work != nullptr && !work->edits.empty() && text) {
        auto guard = text->lock();
        apply_pending(guard.get(), *work);
        work->edits.clear();
        work->edit_text.clear();
        work->edit_version.reset();
        work->applied_version = x;
        changed = true;
      }
    }
    if (changed) {
      data.changed_documents.push_back(handle.unsafe_get());
      handle.unsafe_get()->set_build_state(BuildState::Changed);
    }
  });

  data.ctx.reset();
  {
    MaybeFuture<void> future = features.lifecycle->before_build(data.ctx, data.changed_documents,
                                                                data.closed_documents, data.stop.get_token());
    if (std::future<void>* pending = future.future()) {
      features.executor.wait(*pending);
      pending->get();
    }
  }
  std::reverse(data.ctx.submitted_sets.begin(), data.ctx.submitted_sets.end());
  {
    std::lock_guard lock(data.ctx.opened_mutex);
    data.build_documents.insert(data.build_documents.end(), data.ctx.opened.begin(), data.ctx.opened.end());
    data.ctx.opened.clear();
  }
  for (const auto& document : data.closed_documents)
    data.removed_documents.push_back(make_shared_document(*document));
  {
    std::lock_guard lock(data.ctx.unload_mutex);
    for (const auto& document : data.ctx.unload_list) {
      auto handle = make_shared_document(*document);
      data.removed_documents.push_back(handle);
      boost::urls::url url;
      {
        auto guard = handle.lock_shared();
        url = guard.get()->url();
      }
      if (features.documents->remove(url)) features.text_documents->close(url);
    }
    data.ctx.unload_list.clear();
  }
  schedule_build(data);
}

void WorkspaceManagerInternal::schedule_build(WriteData& data) {
  struct ClearSets {
    WriteData& data;
    ~ClearSets() {
      data.first_set_documents.clear();
      data.second_set_documents.clear();
    }
  } clear_sets{data};
  auto& submitted = data.ctx.submitted_sets;
  if (!submitted.empty()) {
    DocumentSetPair& pair = submitted.back();
    for (const auto& document : pair.first)
      data.first_set_documents.push_back(make_shared_document(*document));
    for (const auto& document : pair.second)
      data.second_set_documents.push_back(make_shared_document(*document));
    pair.first.clear();
    pair.second.clear();
    data.ctx.spare_sets.push_back(std::move(pair));
    submitted.pop_back();
  }
  if (data.logger) data.logger->trace("Scheduling build");
  std::stop_token token = data.stop.get_token();
  ScheduleDocuments documents{data.build_documents, data.first_set_documents, data.second_set_documents,
                              data.removed_documents, nullptr};
  std::optional<Schedule> schedule = std::move(data.kept_schedule);
  data.kept_schedule.reset();
  build(std::move(schedule), std::move(documents), std::nullopt, std::move(token));
  data.building = true;
  if (data.logger) data.logger->trace("Build scheduled");
}

void WorkspaceManagerInternal::build(std::optional<Schedule> schedule, ScheduleDocuments documents,
                                     std::optional<WorkspaceBuildOptions> options, std::stop_token token) {
  const WorkspaceBuildOptions effective = options.value_or(build_options);
  documents.graph = features.graph;
  ScheduleOptions schedule_options;
  schedule_options.validation_timing = effective.validation_timing;
  schedule_options.force_revalidation = effective.force_revalidation;
  schedule_options.attach_comments = effective.attach_comments;
  schedule_options.validation_tier = effective.validation_tier;
  schedule_options.cutoff = BuildState::Validated;
  schedule_options.on_finished = [weak = weak_from_this()](ExecutionResult& result, bool cancelled) {
    if (auto self = weak.lock()) self->on_build_finished(result, cancelled);
  };
  schedule_options.logger = features.logger;
  auto scheduled =
      schedule && schedule->has_data()
          ? features.pipeline->schedule(std::move(*schedule), documents, std::move(schedule_options))
          : features.pipeline->schedule(documents, std::move(schedule_options));
  if (!scheduled) {
    // The schedule handed in for reuse comes back with the error: keep it for the next write.
    if (scheduled.error().input) write_data.kept_schedule = std::move(scheduled.error().input);
    throw std::runtime_error(scheduled.error().message);
  }
  static_cast<void>(features.executor.run(std::move(*scheduled), std::move(token)));
}

void WorkspaceManagerInternal::on_build_finished(ExecutionResult& result, bool cancelled) {
  std::lock_guard lock(write_mutex);
  WriteData& data = write_data;
  const std::uint32_t v = started_version.load();
  const VersionLabel label = version_label(v);
  if (data.logger) {
    data.logger->info(
        "Workspace version {} completed in {:.3f} ms:\n    AST:        {:.3f} ms\n    Sema:       {:.3f} ms\n"
        "    Validation: {:.3f} ms",
        label, static_cast<double>(result.total_times.total.count()) * 0.001,
        static_cast<double>(result.total_times.parse.count()) * 0.001,
        static_cast<double>(result.total_times.sema.count()) * 0.001,
        static_cast<double>(result.total_times.validate.count()) * 0.001);
  }
  if (result.schedule) {
    data.kept_schedule = std::move(result.schedule);
    result.schedule.reset();
  } else {
    data.kept_schedule.reset();
  }
  data.building = false;
  if (cancelled) {
    data.lifecycle_futures.push_back(features.lifecycle->on_build(features.executor, result.documents, {}));
  }
  if (result.exception && data.logger) {
    try {
      std::rethrow_exception(result.exception);
    } catch (const boost::system::system_error& error) {
      if (error.code() != boost::system::errc::operation_canceled)
        data.logger->error("Workspace version {} failed with: {}", label, error.what());
    } catch (const std::exception& error) {
      data.logger->error("Workspace version {} failed with: {}", label, error.what());
    } catch (...) {
    }
  }
  for (DocumentMove& move : data.moves) move_document(data, move);
  data.moves.clear();
  if (features.reporter) features.reporter->report(std::move(result));
  if (!data.ctx.submitted_sets.empty()) {
    if (!cancelled) {
      try {
        schedule_build(data);
        return;
      } catch (const std::exception& error) {
        if (data.logger)
          data.logger->error("Workspace version {} failed with: {}", version_label(v), error.what());
        data.ctx.reset();
        fail_version(v, std::current_exception());
        return;
      }
    }
    data.ctx.reset();
  }
  completed_version.exchange(v);
  tracked.erase_if([&](auto& entry) {
    const BasicDocument& document = *entry.first.unsafe_get();
    const std::optional<RequestLevel> reached =
        cancelled ? reached_request_level(document.build_state()) : std::optional(RequestLevel::Validated);
    return resume_completed(entry.second, document, v, reached, cancelled);
  });
  while (version_waiters_head != nullptr && version_waiters_head->version <= v) {
    VersionWaiter* waiter = version_waiters_head;
    version_waiters_head = waiter->next;
    post_resumption(waiter->coroutine, &waiter->interrupted);
  }
  if (version_waiters_head == nullptr) version_waiters_tail = nullptr;
  if (data.rebuild_requested) {
    data.rebuild_requested = false;
    if (v < write_version.load()) {
      try {
        start_build(data);
      } catch (const std::exception& error) {
        const std::uint32_t failed = started_version.load();
        if (data.logger)
          data.logger->error("Workspace version {} failed with: {}", version_label(failed), error.what());
        fail_version(failed, std::current_exception());
      }
    }
  }
}

void WorkspaceManagerInternal::fail_version(std::uint32_t version, std::exception_ptr error) {
  write_data.building = false;
  write_data.ctx.reset();
  if (completed_version.load() < version) completed_version.exchange(version);
  tracked.visit_all([&](auto& entry) {
    if (DocumentWork* work = entry.second.work.get()) {
      for (WaiterQueue& queue : work->waiters) resume_queue(queue, version, false, error);
    }
  });
  while (version_waiters_head != nullptr && version_waiters_head->version <= version) {
    VersionWaiter* waiter = version_waiters_head;
    version_waiters_head = waiter->next;
    waiter->error = error;
    post_resumption(waiter->coroutine, &waiter->interrupted);
  }
  if (version_waiters_head == nullptr) version_waiters_tail = nullptr;
}

}  // namespace norvex::ide
