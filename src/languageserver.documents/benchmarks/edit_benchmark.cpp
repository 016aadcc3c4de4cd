// A one-line edit with an incremental reparse of the largest standard-library file, next to a full parse
// of the same text, and the edit alone (text, line index and tree edit) in each encoding.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "languageserver.documents/text_document.hpp"
#include "testing/build_paths.hpp"
#include "tree_sitter/languages.hpp"

namespace fs = std::filesystem;

namespace {

struct LargestFile {
  fs::path path;
  std::string text;
};

const LargestFile& largest_library_file() {
  static const LargestFile file = [] {
    LargestFile largest;
    std::uintmax_t size = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(NORVEX_SHARED_DATA) / "sysml.library")) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".sysml" && extension != ".kerml")) continue;
      if (entry.file_size() > size) {
        size = entry.file_size();
        largest.path = entry.path();
      }
    }
    std::ifstream stream(largest.path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    largest.text = text.str();
    return largest;
  }();
  return file;
}

const TSLanguage* language_of(const fs::path& path) {
  return path.extension() == ".kerml" ? tree_sitter_kerml() : tree_sitter_sysml();
}

norvex::shared_text_document_t open_largest() {
  const auto& file = largest_library_file();
  return norvex::make_text_document_st(norvex::TextDocumentData{boost::urls::url("file:///largest"),
                                                                norvex::StringID("sysml"),
                                                                std::pmr::string(file.text), 0, nullptr});
}

// The largest file as a document holding its parse, with the parser that made it.
struct ParsedLargest {
  ParsedLargest() : document(open_largest()) {
    parser.set_language(tree_sitter::LanguageRef(language_of(largest_library_file().path)));
    text().parse(parser);
  }
  norvex::TextDocument& text() { return document->unsafe_get(); }
  tree_sitter::Parser parser;
  norvex::shared_text_document_t document;
};

void full_parse(benchmark::State& state) {
  const auto& file = largest_library_file();
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(language_of(file.path)));
  for (auto _ : state) {
    auto tree = parser.parse_string(file.text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
  state.SetLabel(file.path.filename().string());
}

// Types one character into the middle line and deletes it again, reparsing after each edit: every
// iteration is two one-line edits with two incremental parses.
void edit_and_reparse(benchmark::State& state) {
  ParsedLargest parsed;
  norvex::TextDocument& text = parsed.text();
  const std::uint64_t line = text.line_count() / 2;
  const std::vector<norvex::TextDocumentEditUtf16> insert{{" ", norvex::RangeUtf16{{line, 0}, {line, 0}}}};
  const std::vector<norvex::TextDocumentEditUtf16> remove{{"", norvex::RangeUtf16{{line, 0}, {line, 1}}}};
  for (auto _ : state) {
    text.update(insert);
    benchmark::DoNotOptimize(text.parse(parsed.parser));
    text.update(remove);
    benchmark::DoNotOptimize(text.parse(parsed.parser));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
  state.SetLabel(largest_library_file().path.filename().string());
}

// The edit alone, without parsing, with a tree to tell.
template <class Tag>
void edit_only(benchmark::State& state) {
  ParsedLargest parsed;
  norvex::TextDocument& text = parsed.text();
  const std::uint64_t line = text.line_count() / 2;
  const std::vector<norvex::TextDocumentEdit<Tag>> insert{{"x\n", norvex::Range<Tag>{{line, 2}, {line, 2}}}};
  const std::vector<norvex::TextDocumentEdit<Tag>> remove{{"", norvex::Range<Tag>{{line, 2}, {line + 1, 0}}}};
  for (auto _ : state) {
    text.update(insert);
    text.update(remove);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}

void open_document(benchmark::State& state) {
  const auto& file = largest_library_file();
  for (auto _ : state) {
    auto document = open_largest();
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}

}  // namespace

BENCHMARK(full_parse)->Unit(benchmark::kMicrosecond);
BENCHMARK(edit_and_reparse)->Unit(benchmark::kMicrosecond);
BENCHMARK(edit_only<norvex::Utf8Tag>)->Unit(benchmark::kMicrosecond);
BENCHMARK(edit_only<norvex::Utf16Tag>)->Unit(benchmark::kMicrosecond);
BENCHMARK(edit_only<norvex::Utf32Tag>)->Unit(benchmark::kMicrosecond);
BENCHMARK(open_document)->Unit(benchmark::kMicrosecond);
