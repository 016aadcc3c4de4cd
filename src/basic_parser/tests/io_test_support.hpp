#pragma once
// Helpers shared by the I/O schedule and I/O scheduler tests: a temporary folder of model files, the
// files of the shared standard library, and reading a text document under its lock.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basic_parser/document.hpp"
#include "fs/tests/temp_dir.hpp"
#include "languageserver.documents/text_document.hpp"

namespace norvex::testing {

using fs::testing::TempDir;

inline std::string text_of(const shared_text_document_t& document) {
  auto lock = document->lock_shared();
  return std::string(lock->text());
}

inline std::string url_of(const shared_text_document_t& document) {
  auto lock = document->lock_shared();
  return std::string(lock->url().buffer());
}

inline bool is_single_threaded(const shared_text_document_t& document) {
  return document->mutex().mutex_type() == typeid(noop_mutex);
}

inline std::string file_contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The .kerml and .sysml files below the folder, sorted.
inline std::vector<std::filesystem::path> model_files(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".kerml" || extension == ".sysml")) {
      files.push_back(entry.path());
    }
  }
  std::ranges::sort(files);
  return files;
}

struct CompletionCall {
  std::size_t index;
  DocumentTier tier;
  shared_text_document_t document;
};

// Records the calls of a completion callback, which come from several workers at once.
class CompletionCalls {
 public:
  // `Data` is the callback data type of the schedule or scheduler under test.
  template <class Data>
  std::function<void(const shared_text_document_t&, Data)> callback() {
    return [this](const shared_text_document_t& document, Data data) {
      std::lock_guard lock(mutex_);
      calls_.push_back({data.index, data.tier, document});
    };
  }

  // The calls, sorted by index.
  std::vector<CompletionCall> calls() {
    std::lock_guard lock(mutex_);
    auto sorted = calls_;
    std::ranges::sort(sorted, {}, &CompletionCall::index);
    return sorted;
  }
  std::set<std::size_t> indices() {
    std::set<std::size_t> result;
    for (const auto& call : calls()) result.insert(call.index);
    return result;
  }

 private:
  std::mutex mutex_;
  std::vector<CompletionCall> calls_;
};

// Makes the folder the process's current directory until the end of the scope.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentDirectory() { std::filesystem::current_path(previous_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// "file://" and the absolute path: the file URL of a path without characters to encode.
inline std::string plain_file_url(const std::filesystem::path& path) {
  return "file://" + path.generic_string();
}

}  // namespace norvex::testing
