#pragma once
// Helpers of the completion tests, fuzz target and benchmark: a model text with a cursor mark, documents
// kept in a store, one completion request, and the items in a readable form
// ("label kind sort 'new text' line:col-line:col").

#include <fmt/format.h>

#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/document_store.hpp"
#include "sysml.ide/completion.hpp"
#include "sysml.model/document_factories.hpp"
#include "sysml.parser/document_builder.hpp"

namespace norvex::sysml::ide::testing {

// The mark that stands for the cursor in the texts of the tests.
inline constexpr std::string_view cursor_mark = "$$";

struct MarkedText {
  std::string text;
  PositionUtf8 position;
};

// The text without its one cursor mark, and the mark's position.
inline MarkedText split_cursor(std::string_view marked) {
  const std::size_t at = marked.find(cursor_mark);
  if (at == std::string_view::npos || marked.find(cursor_mark, at + 1) != std::string_view::npos)
    throw std::invalid_argument("exactly one cursor mark expected");
  MarkedText out{std::string(marked.substr(0, at)) + std::string(marked.substr(at + cursor_mark.size())), {}};
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (out.text[i] != '\n') continue;
    ++out.position.line;
    line_start = i + 1;
  }
  out.position.character = at - line_start;
  return out;
}

inline basic_shared_document_t store_document(const DocumentOptions& options) {
  auto document = make_document_mt(options);
  return make_shared_document(*document);
}

// A store holding the given documents under their own URLs, for the exported-names pass and resolve.
inline std::shared_ptr<GenericDocuments> store_of(const std::vector<Ref<SysMLDocument>>& documents) {
  const LanguageOptions options{&store_document, &typeid(SysMLTraits), &typeid(std::shared_mutex)};
  auto store = std::make_shared<GenericDocuments>(sysml_language_id(), options);
  store->register_language(kerml_language_id(), options);
  for (const auto& document : documents) store->insert(make_shared_document(*document), document->url());
  return store;
}

inline std::string describe_range(const RangeUtf8& range) {
  return fmt::format("{}:{}-{}:{}", range.start.line, range.start.character, range.end.line,
                     range.end.character);
}

// "label kind sort 'new text' range" of an item with a plain text edit.
inline std::string describe(const ::norvex::protocol::lsp::CompletionItem& item) {
  const auto* edit = std::get_if<::norvex::protocol::TextEdit>(&item.textEdit);
  return fmt::format("{} {} {} '{}' {}", item.label, item.kind ? static_cast<int>(*item.kind) : 0,
                     item.sortText ? std::string_view(*item.sortText) : std::string_view("-"),
                     edit != nullptr ? std::string_view(edit->new_text) : std::string_view("<none>"),
                     edit != nullptr ? describe_range(edit->range) : std::string("-"));
}

}  // namespace norvex::sysml::ide::testing
