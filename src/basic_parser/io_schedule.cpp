#include "basic_parser/io_schedule.hpp"

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_map.hpp>
#include <mutex>
#include <string_view>
#include <system_error>

#include "basic_parser/detail/text_loading.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/contract.hpp"
#include "core/crash_hook.hpp"
#include "fs/paths.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "languageserver.documents/url_key.hpp"

namespace norvex {

namespace {

// The document of one URL in a run on several workers: the first entry to lock it makes the
// document, entries of the same URL wait for it meanwhile, and after a failure the next one tries.
struct LoadSlot {
  std::mutex mutex;
  shared_text_document_t document;
};

}  // namespace

struct IOSchedule::Impl {
  std::optional<std::shared_ptr<TextDocuments>> text_documents_;
  std::vector<Entry> entries_;
  // One slot per entry, each written by the entry's own load.
  std::vector<shared_text_document_t> documents_;
  // (label, message) of each failed entry, in the order of failure.
  std::vector<std::pair<std::string, std::string>> errors_;
  std::mutex errors_mutex_;
  completion_callback_type completion_callback_;
  // The documents made so far, by normalised URL text: without locks on one worker, sharded on more.
  boost::unordered_flat_map<std::string, shared_text_document_t, UrlKeyHash, std::equal_to<>> loaded_;
  ConcurrentFlatMap<std::string, std::shared_ptr<LoadSlot>, UrlKeyHash, std::equal_to<>> concurrent_loaded_;
  bool multithreaded_ = true;
};

IOSchedule::IOSchedule() : IOSchedule(true) {}

IOSchedule::IOSchedule(bool multithreaded) : impl_(std::make_unique<Impl>()) {
  impl_->multithreaded_ = multithreaded;
}

IOSchedule::IOSchedule(IOSchedule&& other) noexcept = default;
IOSchedule& IOSchedule::operator=(IOSchedule&& other) noexcept = default;
IOSchedule::~IOSchedule() = default;

IOSchedule::Impl& IOSchedule::impl() const {
  NORVEX_PRECONDITION(impl_ != nullptr, "the schedule was moved from");
  return *impl_;
}

bool IOSchedule::is_multithreaded() const { return impl().multithreaded_; }

IOSchedule& IOSchedule::set_multithreaded(bool multithreaded) {
  impl().multithreaded_ = multithreaded;
  return *this;
}

std::optional<std::shared_ptr<TextDocuments>> IOSchedule::text_documents() const {
  return impl().text_documents_;
}

IOSchedule& IOSchedule::assign_text_documents(std::shared_ptr<TextDocuments> documents) {
  impl().text_documents_ = std::move(documents);
  return *this;
}

IOSchedule& IOSchedule::set_completion_callback(completion_callback_type callback) {
  impl().completion_callback_ = std::move(callback);
  return *this;
}

IOSchedule& IOSchedule::add_file(std::filesystem::path path, IOScheduler::Options options) {
  impl().entries_.push_back(Entry{File{std::move(path)}, std::move(options.language), options.tier});
  return *this;
}

IOSchedule& IOSchedule::add_source(std::string url, std::pmr::string contents, IOScheduler::Options options) {
  impl().entries_.push_back(
      Entry{Source{std::move(url), std::move(contents)}, std::move(options.language), options.tier});
  return *this;
}

IOSchedule& IOSchedule::add_file(std::shared_ptr<const fs::PathHandle> base, std::filesystem::path path,
                                 IOScheduler::Options options, std::optional<std::filesystem::path> root) {
  impl().entries_.push_back(Entry{RelativeFile{std::move(base), std::move(path), std::move(root)},
                                  std::move(options.language), options.tier});
  return *this;
}

std::uint64_t IOSchedule::size() const { return impl().entries_.size(); }

namespace {

using Label = fmt::basic_memory_buffer<char, 500>;
using Producer = fs::FunctionRef<std::pmr::string()>;

struct IOScheduleControlBlock {
  IOScheduleControlBlock(IOSchedule schedule, std::stop_token token)
      : schedule(std::move(schedule)), token(std::move(token)) {}

  IOSchedule schedule;
  std::stop_token token;
  std::promise<IOScheduleResult> promise;
};

struct UrlKey {
  explicit UrlKey(const boost::urls::url& url) { write_url_key(buffer, url); }
  std::string_view view() const noexcept { return {buffer.data(), buffer.size()}; }
  UrlKeyBuffer buffer;
};

class EntryLoader {
 public:
  EntryLoader(IOSchedule::Impl& schedule, bool multithreaded, const std::stop_token& token)
      : schedule_(schedule), multithreaded_(multithreaded), token_(token) {}

  // Loads entry `index` into its slot, or records why it could not.
  void load_entry(std::size_t index) {
    std::string_view label = "<source>";
    std::optional<std::filesystem::path> resolved;
    IOSchedule::Entry& entry = schedule_.entries_[index];
    try {
      boost::urls::url url;
      std::pmr::string contents;
      std::filesystem::path read_path;
      std::shared_ptr<const fs::PathHandle> read_base;
      if (auto* source = std::get_if<IOSchedule::Source>(&entry.source)) {
        label = source->url;
        url = boost::urls::url(source->url);
      } else if (auto* file = std::get_if<IOSchedule::File>(&entry.source)) {
        resolved = detail::absolute_path(std::move(file->path));
        url = detail::file_url(*resolved);
        read_base = detail::current_directory_handle();
        read_path = *resolved;
      } else {
        auto& relative = std::get<IOSchedule::RelativeFile>(entry.source);
        read_base = relative.base ? relative.base : detail::current_directory_handle();
        std::optional<fs::PathView> root;
        if (relative.root) {
          root = fs::PathView(*relative.root);
        }
        resolved = detail::path_under(*read_base, relative.path, root);
        url = detail::file_url(*resolved);
        read_path = relative.path;
      }
      // A stop fails every entry that has not been loaded yet: none is left as an empty slot.
      if (token_.stop_requested()) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled));
      }
      auto produce = [&]() -> std::pmr::string {
        if (auto* source = std::get_if<IOSchedule::Source>(&entry.source)) {
          return std::move(source->contents);
        }
        return detail::read_text_file(*read_base, read_path);
      };
      auto [document, created] = find_or_load_document(std::move(url), entry.language, produce);
      if (created && schedule_.completion_callback_) {
        schedule_.completion_callback_(document, IOScheduleCallbackData{index, entry.tier});
      }
      schedule_.documents_[index] = std::move(document);
    } catch (const std::exception& error) {
      record_failure(label, resolved, error.what());
    } catch (...) {
      record_failure(label, resolved, "unknown exception");
    }
  }

 private:
  std::pair<shared_text_document_t, bool> find_or_load_document(boost::urls::url url,
                                                                const StringID& language, Producer producer) {
    const UrlKey key(url);
    if (!multithreaded_) {
      if (auto found = schedule_.loaded_.find(key.view()); found != schedule_.loaded_.end()) {
        return {found->second, false};
      }
      auto document = make_scheduled_text_document(std::move(url), language, producer);
      schedule_.loaded_.emplace(std::string(key.view()), document);
      return {std::move(document), true};
    }
    std::shared_ptr<LoadSlot> slot = std::make_shared<LoadSlot>();
    schedule_.concurrent_loaded_.try_emplace_or_visit(std::string(key.view()), slot,
                                                      [&slot](auto& element) { slot = element.second; });
    std::lock_guard lock(slot->mutex);
    if (slot->document) {
      return {slot->document, false};
    }
    slot->document = make_scheduled_text_document(std::move(url), language, producer);
    return {slot->document, true};
  }

  shared_text_document_t make_scheduled_text_document(boost::urls::url url, const StringID& language,
                                                      Producer producer) const {
    detail::TextOutput output = schedule_.text_documents_ ? detail::TextOutput(*schedule_.text_documents_)
                                                          : detail::TextOutput(schedule_.multithreaded_);
    return detail::make_loaded_text_document(output, std::move(url), language, producer());
  }

  void record_failure(std::string_view label, const std::optional<std::filesystem::path>& resolved,
                      std::string_view message) {
    Label text;
    if (resolved) {
      fs::append_utf8(text, *resolved);
    } else {
      text.append(label);
    }
    std::pair<std::string, std::string> record(std::string(text.data(), text.size()), std::string(message));
    std::lock_guard lock(schedule_.errors_mutex_);
    schedule_.errors_.push_back(std::move(record));
  }

  IOSchedule::Impl& schedule_;
  bool multithreaded_;
  const std::stop_token& token_;
};

// Ends the run once: empties the schedule and fulfils the promise with it and its documents, or with
// the report of every failure.
void finish_io_schedule(IOScheduleControlBlock& block, IOSchedule::Impl& schedule, bool multithreaded) {
  schedule.completion_callback_ = nullptr;
  schedule.text_documents_.reset();
  schedule.entries_.clear();
  if (multithreaded) {
    schedule.concurrent_loaded_.clear();
  } else {
    schedule.loaded_.clear();
  }
  std::vector<std::pair<std::string, std::string>> errors;
  {
    std::lock_guard lock(schedule.errors_mutex_);
    errors.swap(schedule.errors_);
  }
  // The lock is released before the promise is kept: the caller may destroy the schedule, and the
  // mutex with it, as soon as the future is ready.
  if (errors.empty()) {
    std::vector<shared_text_document_t> documents = std::move(schedule.documents_);
    schedule.documents_.clear();
    block.promise.set_value(IOScheduleResult(std::move(block.schedule), std::move(documents)));
    return;
  }
  fmt::basic_memory_buffer<char, 500> report;
  fmt::format_to(std::back_inserter(report), "IOSchedule failed:\n  {}: {}", errors.front().first,
                 errors.front().second);
  for (std::size_t i = 1; i < errors.size(); ++i) {
    fmt::format_to(std::back_inserter(report), "\n  {}: {}", errors[i].first, errors[i].second);
  }
  block.promise.set_exception(
      std::make_exception_ptr(Executor::Helper::IOError(std::string(report.data(), report.size()))));
}

}  // namespace

std::future<IOScheduleResult> Executor::run(IOSchedule schedule, std::stop_token stop) const {
  // A host's own thread (a Python thread) that runs the pipeline gets the alternate signal stack that
  // the library's threads have, so that a stack overflow on it is still reported.
  detail::ensure_alternate_signal_stack();
  NORVEX_PRECONDITION(schedule.owns_record(), "the schedule was consumed by an earlier run");
  auto block = std::make_shared<IOScheduleControlBlock>(std::move(schedule), std::move(stop));
  IOSchedule::Impl& record = *block->schedule.impl_;
  const std::size_t entries = record.entries_.size();
  record.documents_.assign(entries, nullptr);
  const bool multithreaded = num_workers() >= 2;
  if (multithreaded) {
    record.concurrent_loaded_.reserve(entries);
  } else {
    record.loaded_.reserve(entries);
  }
  auto future = block->promise.get_future();
  // The record stays where it is while the schedule handle moves into the result.
  silent_async([block, schedule = &record, multithreaded, entries](Runtime& runtime) {
    EntryLoader loader(*schedule, multithreaded, block->token);
    runtime.for_each_index(0, entries, [&loader](std::size_t index) { loader.load_entry(index); });
    finish_io_schedule(*block, *schedule, multithreaded);
  });
  return future;
}

}  // namespace norvex
