// An I/O schedule: the files and in-memory texts that one run of `Executor::run(IOSchedule, ...)`
// loads in parallel, with the registry they are opened in, the completion callback and the threading
// of the text documents it makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "basic_parser/io_scheduler.hpp"
#include "core/string_id.hpp"
#include "fs/handle.hpp"
#include "languageserver.documents/text_document.hpp"

namespace norvex {

class TextDocuments;

struct IOScheduleCallbackData {
  // The entry's position in the schedule, duplicates included, in the order of the `add_*` calls.
  std::size_t index = 0;
  DocumentTier tier = DocumentTier::Project;
};

// A move-only handle owning one schedule record; a moved-from handle owns none, and every operation
// but `owns_record`, assignment and destruction then breaks a precondition.
class IOSchedule {
 public:
  struct Source {
    std::string url;
    std::pmr::string contents;
  };
  struct File {
    std::filesystem::path path;
  };
  // A file opened relative to `base` (null: the current directory), named by the file URL of `root`
  // joined with `path` when `root` is given, else of the base's own directory joined with it.
  struct RelativeFile {
    std::shared_ptr<const fs::PathHandle> base;
    std::filesystem::path path;
    std::optional<std::filesystem::path> root;
  };
  struct Entry {
    std::variant<Source, File, RelativeFile> source;
    StringID language;
    DocumentTier tier = DocumentTier::Project;
  };

  using completion_callback_type = std::function<void(const shared_text_document_t&, IOScheduleCallbackData)>;

  struct Impl;

  // An empty schedule whose standalone text documents are multi-threaded unless told otherwise.
  IOSchedule();
  explicit IOSchedule(bool multithreaded);
  IOSchedule(IOSchedule&& other) noexcept;
  IOSchedule& operator=(IOSchedule&& other) noexcept;
  ~IOSchedule();

  bool owns_record() const noexcept { return impl_ != nullptr; }

  bool is_multithreaded() const;
  // Has no effect while a registry is assigned.
  IOSchedule& set_multithreaded(bool multithreaded);
  std::optional<std::shared_ptr<TextDocuments>> text_documents() const;
  IOSchedule& assign_text_documents(std::shared_ptr<TextDocuments> documents);
  // Called on workers, concurrently, once per distinct URL, for the entry that made the document.
  IOSchedule& set_completion_callback(completion_callback_type callback);

  // The adders touch neither the file system nor the URL; duplicates are found by the run.
  IOSchedule& add_file(std::filesystem::path path, IOScheduler::Options options);
  IOSchedule& add_source(std::string url, std::pmr::string contents, IOScheduler::Options options);
  IOSchedule& add_file(std::shared_ptr<const fs::PathHandle> base, std::filesystem::path path,
                       IOScheduler::Options options,
                       std::optional<std::filesystem::path> root = std::nullopt);

  std::uint64_t size() const;

 private:
  friend class Executor;
  Impl& impl() const;

  std::unique_ptr<Impl> impl_;
};

// What a successful run gives back: the schedule, emptied of entries, callback and registry, and one
// text document per entry in the order of the entries (entries of one URL share one document).
using IOScheduleResult = std::pair<IOSchedule, std::vector<shared_text_document_t>>;

}  // namespace norvex
