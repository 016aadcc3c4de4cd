// The pipeline's signals resume waiting requests level by level; a finished build resumes what is left
// of its version; a dropped document resumes its requests as cancelled. Also moves of documents.

#include <boost/system/errc.hpp>
#include <boost/system/system_error.hpp>
#include <limits>
#include <utility>

#include "basic_ide/workspace/workspace_manager_internal.hpp"

namespace norvex::ide {
namespace {

BuildState state_of(RequestLevel level) noexcept { return required_build_state(level); }

// Lets a slot disconnect itself once its manager is gone: the slot's state is known only after the
// connection was made.
struct SlotLink {
  std::atomic<detail::BasicSlotState*> slot{nullptr};
  void disconnect() const {
    if (auto* state = slot.load()) state->disconnect();
  }
};

template <class Signal, class Fn>
void connect_slot(Signal signal, Fn make) {
  auto link = std::make_shared<SlotLink>();
  auto connection = signal.connect(make(link));
  link->slot.store(connection.get());
}

}  // namespace

void WorkspaceManagerInternal::connect() {
  std::weak_ptr<WorkspaceManagerInternal> weak = weak_from_this();
  const auto level_slot = [weak](RequestLevel level) {
    return [weak, level](const std::shared_ptr<SlotLink>& link) {
      return [weak, level, link](const Ref<BasicDocument>& document, std::span<const Diagnostic>) {
        if (auto self = weak.lock()) {
          self->resume_level(level, *document);
        } else {
          link->disconnect();
        }
      };
    };
  };
  connect_slot(features.pipeline->document_parsed(), level_slot(RequestLevel::Parsed));
  connect_slot(features.pipeline->document_linked(), level_slot(RequestLevel::Built));
  connect_slot(features.pipeline->document_validated(), [weak](const std::shared_ptr<SlotLink>& link) {
    return [weak, link](const Ref<const BasicDocument>& document, std::span<const Diagnostic>) {
      if (auto self = weak.lock()) {
        self->resume_level(RequestLevel::Validated, *document);
      } else {
        link->disconnect();
      }
    };
  });
  connect_slot(features.pipeline->documents_linked(), [weak](const std::shared_ptr<SlotLink>& link) {
    return [weak, link](std::span<const DocumentHandleT> documents) {
      if (auto self = weak.lock()) {
        self->on_slice_built(documents);
      } else {
        link->disconnect();
      }
    };
  });
}

void WorkspaceManagerInternal::resume_level(RequestLevel level, const BasicDocument& document) {
  tracked.erase_if(&document, [&](auto& entry) {
    TrackedDocument& t = entry.second;
    if (DocumentWork* work = t.work.get()) {
      const std::uint32_t f = std::max(work->applied_version, started_version.load());
      resume_queue(work->waiters[0], f, false);
      if (level >= RequestLevel::Built) resume_queue(work->waiters[1], f, false);
      if (level == RequestLevel::Validated) resume_queue(work->waiters[2], f, false);
    }
    return state_of(level) >= t.target && (!t.work || t.work->idle());
  });
}

void WorkspaceManagerInternal::on_slice_built(std::span<const DocumentHandleT> documents) {
  std::lock_guard lock(write_mutex);
  write_data.lifecycle_futures.push_back(features.lifecycle->on_build(features.executor, documents, {}));
}

bool WorkspaceManagerInternal::resume_completed(TrackedDocument& entry, const BasicDocument& document,
                                                std::uint32_t version, std::optional<RequestLevel> reached,
                                                bool cancelled) {
  if (DocumentWork* work = entry.work.get()) {
    for (std::size_t i = 0; i < work->waiters.size(); ++i) {
      const bool level_reached = reached && static_cast<std::size_t>(*reached) >= i;
      resume_queue(work->waiters[i], version, !level_reached);
    }
  }
  const BuildState state = cancelled ? document.build_state() : BuildState::Validated;
  return state >= entry.target && (!entry.work || entry.work->idle());
}

void WorkspaceManagerInternal::untrack(const Ref<BasicDocument>& document) {
  tracked.erase_if(document.get(), [&](auto& entry) {
    if (DocumentWork* work = entry.second.work.get()) {
      const std::uint32_t f = std::max(work->applied_version, write_version.load());
      for (WaiterQueue& queue : work->waiters) resume_queue(queue, f, true);
    }
    return true;
  });
}

void WorkspaceManagerInternal::close_tracked(const Ref<BasicDocument>& document) {
  untrack(document);
  std::lock_guard lock(write_mutex);
  write_data.closed_documents.push_back(document);
  debounce_write(write_data);
}

void WorkspaceManagerInternal::move_document(WriteData& data, DocumentMove& move) {
  auto guard = move.document.lock();
  BasicDocument& document = *guard.get();
  if (move.url && data.logger && document.text_document()) {
    const boost::urls::url current = document.text_document()->lock_shared()->url();
    data.logger->debug("Moving {} from {} -> {}", static_cast<const void*>(&document),
                       std::string_view(current.buffer()), std::string_view(move.url->buffer()));
  }
  if (move.text_document) document.set_text_document(std::move(move.text_document));
  if (move.url) document.set_url(*move.url);
  if (move.language) document.set_language(*move.language);
}

void WorkspaceManagerInternal::shutdown() {
  std::lock_guard lock(write_mutex);
  write_data.timer.cancel();
  tracked.erase_if([&](auto& entry) {
    if (DocumentWork* work = entry.second.work.get()) {
      for (WaiterQueue& queue : work->waiters) {
        queue.reached.reset();
        resume_queue(queue, std::numeric_limits<std::uint32_t>::max(), true);
      }
    }
    return true;
  });
  const auto cancelled = std::make_exception_ptr(boost::system::system_error(
      boost::system::errc::make_error_code(boost::system::errc::operation_canceled)));
  while (version_waiters_head != nullptr) {
    VersionWaiter* waiter = version_waiters_head;
    version_waiters_head = waiter->next;
    waiter->error = cancelled;
    post_resumption(waiter->coroutine, &waiter->interrupted);
  }
  version_waiters_tail = nullptr;
}

}  // namespace norvex::ide
