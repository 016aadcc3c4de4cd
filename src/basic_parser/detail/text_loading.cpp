#include "basic_parser/detail/text_loading.hpp"

#include "fs/files.hpp"
#include "fs/paths.hpp"
#include "languageserver.documents/text_documents.hpp"

namespace norvex::detail {

const std::shared_ptr<const fs::PathHandle>& current_directory_handle() {
  static const auto handle = std::make_shared<const fs::PathHandle>();
  return handle;
}

std::filesystem::path absolute_path(std::filesystem::path path) {
  if (path.is_absolute()) {
    return path;
  }
  return std::filesystem::current_path() / path;
}

std::filesystem::path path_under(const fs::PathHandle& base, const std::filesystem::path& path,
                                 const std::optional<fs::PathView>& root) {
  if (path.is_absolute()) {
    return path;
  }
  if (root) {
    return fs::to_path(*root) / path;
  }
  if (base.is_valid()) {
    if (auto directory = base.current_path()) {
      return *directory / path;
    }
  }
  return std::filesystem::current_path() / path;
}

boost::urls::url file_url(const std::filesystem::path& absolute) {
  boost::urls::url url;
  fs::path_to_file_url(url, absolute);
  return url;
}

std::pmr::string read_text_file(const fs::PathHandle& base, const std::filesystem::path& path) {
  return fs::read_file_to_string_or_throw(base, path, std::pmr::get_default_resource());
}

shared_text_document_t make_loaded_text_document(const TextOutput& output, boost::urls::url url,
                                                 StringID language, std::pmr::string text) {
  if (const auto* registry = std::get_if<0>(&output)) {
    return (*registry)->open(std::move(url), std::move(language), std::move(text), 0);
  }
  TextDocumentData data{std::move(url), std::move(language), std::move(text), 0};
  return std::get<1>(output) ? make_text_document_mt(std::move(data))
                             : make_text_document_st(std::move(data));
}

}  // namespace norvex::detail
