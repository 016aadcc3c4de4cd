// What the I/O schedule run and the eager I/O scheduler share: where a scheduled path lies and which
// file URL names it, the handle that stands for the current directory, reading a file whole, and
// making the text document of a loaded text.
#pragma once

#include <boost/url/url.hpp>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <optional>
#include <variant>

#include "core/string_id.hpp"
#include "fs/handle.hpp"
#include "fs/path_view.hpp"
#include "languageserver.documents/text_document.hpp"

namespace norvex {
class TextDocuments;
}

namespace norvex::detail {

// The process-wide handle that names no directory: paths opened against it are taken relative to the
// process's current directory.
const std::shared_ptr<const fs::PathHandle>& current_directory_handle();

// `path` made absolute against the current directory.
std::filesystem::path absolute_path(std::filesystem::path path);

// Where `path`, opened relative to `base`, lies: `root` joined with it when given; else the
// directory the handle names now, when it names one and can tell; else the current directory.
std::filesystem::path path_under(const fs::PathHandle& base, const std::filesystem::path& path,
                                 const std::optional<fs::PathView>& root);

boost::urls::url file_url(const std::filesystem::path& absolute);

// The whole file, in the default memory resource; throws std::filesystem::filesystem_error.
std::pmr::string read_text_file(const fs::PathHandle& base, const std::filesystem::path& path);

// Where loaded texts go: opened in a registry, or made standalone text documents, multi-threaded when
// the flag is true.
using TextOutput = std::variant<std::shared_ptr<TextDocuments>, bool>;

// Opens the text in the registry under the URL (replacing what is there) or makes a standalone
// document; version 0 either way.
shared_text_document_t make_loaded_text_document(const TextOutput& output, boost::urls::url url,
                                                 StringID language, std::pmr::string text);

}  // namespace norvex::detail
