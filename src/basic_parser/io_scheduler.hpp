// The I/O scheduler: loads files and in-memory texts into text documents on an executor's workers
// and hands each to a completion callback. `IOScheduler` is the interface with the shared callbacks,
// the failure count and the path front ends; `EagerIOScheduler` starts every load at once.
#pragma once

#include <atomic>
#include <boost/unordered/unordered_flat_set.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view_base.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <variant>

#include "basic_parser/document.hpp"
#include "basic_parser/executor.hpp"
#include "core/string_id.hpp"
#include "fs/handle.hpp"
#include "fs/path_view.hpp"
#include "languageserver.documents/text_document.hpp"
#include "languageserver.documents/url_key.hpp"

namespace norvex {

class TextDocuments;

class IOScheduler {
 public:
  struct Options {
    StringID language;
    DocumentTier tier = DocumentTier::Project;
  };

  struct CallbackData {
    // The load's place among the distinct URLs accepted, from 0 in the order of scheduling.
    std::size_t index = 0;
    DocumentTier tier = DocumentTier::Project;
  };

  // Both callbacks run on workers, for several documents at once and in no order.
  using completion_callback_type = std::function<void(const shared_text_document_t&, CallbackData)>;
  using error_callback_type =
      std::function<void(const boost::urls::url_view_base&, const std::exception&, CallbackData)>;

  // What the scheduler and its running loads share; it lives until the last of them lets go.
  struct State {
    // Without an error callback, failures are logged as "Loading {} failed with: {}" through the
    // default logger of this moment (or written to standard error when there is none).
    State(completion_callback_type completion, error_callback_type on_error);
    virtual ~State() = default;

    void notify_completed(const shared_text_document_t& document, CallbackData data) const;
    // Counts the failure, then calls the error callback.
    void notify_failed(const boost::urls::url_view_base& url, const std::exception& error, CallbackData data);

    completion_callback_type completion;
    error_callback_type on_error;
    std::atomic<std::size_t> failures{0};
  };

  virtual ~IOScheduler() = default;
  IOScheduler(IOScheduler&&) noexcept = default;
  IOScheduler& operator=(IOScheduler&&) noexcept = default;

  // The handle for loads given no base directory: it names none, so paths are taken relative to the
  // current directory.
  static const std::shared_ptr<const fs::PathHandle>& empty_path_handle();

  // Final once every load has ended (after `wait`).
  std::size_t failure_count() const;

  // A path made absolute against the current directory, both for its URL and for the load.
  void schedule(std::filesystem::path&& path, Options&& options);
  // A path relative to `base` (none: the current directory). The URL names `root` / `path`, or the
  // base's own directory / `path`, or the current directory / `path`, the first that applies; the
  // load still opens the path as given, relative to `base`.
  void schedule(std::shared_ptr<const fs::PathHandle>&& base, std::filesystem::path&& path, Options&& options,
                const std::optional<fs::PathView>& root);

  // Loads the file `path`, opened relative to `base`, as the document `url`; returns at once.
  virtual void schedule(boost::urls::url&& url, std::shared_ptr<const fs::PathHandle>&& base,
                        std::filesystem::path&& path, Options&& options) = 0;
  // Makes the document `url` from `contents` without touching the file system; returns at once.
  virtual void schedule_contents(boost::urls::url&& url, std::pmr::string&& contents, Options&& options) = 0;

 protected:
  explicit IOScheduler(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// Starts each load as a task the moment it is scheduled. Each URL is accepted once (URLs equal after
// normalisation are one); later requests for it are dropped.
class EagerIOScheduler final : public IOScheduler {
 public:
  struct State;
  struct Impl;

  // Texts are opened in `documents` (never null); `callback` may be empty.
  EagerIOScheduler(Executor executor, std::shared_ptr<TextDocuments> documents,
                   completion_callback_type callback = {});
  // Texts become standalone text documents; without a registry to land in, `callback` is required.
  EagerIOScheduler(Executor executor, bool multithreaded, completion_callback_type callback);
  ~EagerIOScheduler() override;
  EagerIOScheduler(EagerIOScheduler&&) noexcept;
  EagerIOScheduler& operator=(EagerIOScheduler&&) noexcept;

  using IOScheduler::schedule;
  void schedule(boost::urls::url&& url, std::shared_ptr<const fs::PathHandle>&& base,
                std::filesystem::path&& path, Options&& options) override;
  void schedule_contents(boost::urls::url&& url, std::pmr::string&& contents, Options&& options) override;

  // Returns when no accepted load is running. On a worker of the executor it runs other tasks
  // meanwhile; elsewhere it sleeps. Not from a completion or error callback of this scheduler.
  void wait() const;
  // Nothing when no load is running; otherwise a future that is ready when `wait` would return. The
  // scheduler must outlive the future.
  MaybeFuture<void> get_future() const;
  std::size_t scheduled_count() const noexcept { return scheduled_.size(); }

 private:
  Executor executor_;
  // The normalised text of every URL accepted so far. Used by one thread at a time.
  boost::unordered_flat_set<std::string, UrlKeyHash, std::equal_to<>> scheduled_;
};

}  // namespace norvex
