#pragma once
// The completion engine: one request on one parsed document. It finds the token at the cursor, asks the
// grammar which tokens may follow there (the parse table's lookahead set), offers the keywords among
// them, lets the language layer offer names of model elements, filters every candidate against what was
// typed, and returns the protocol's completion list. Items are built in pooled blocks and recycled within
// a request; an engine serves one request at a time and keeps its scratch state between requests.

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <variant>

#include "basic_parser/document.hpp"
#include "core/protocol_types.hpp"
#include "languageserver.documents/text_document.hpp"
#include "protocol.lsp/records.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::ide {

struct CompletionRequest {
  PositionUtf8 position;
  // The protocol's trigger kind; Invoked (1) when the client sent no context.
  std::uint8_t trigger_kind = 1;
  std::string_view trigger_character;
  bool has_trigger_character = false;
  // Whether the client resolves `additionalTextEdits` and `command` lazily.
  bool resolves_additional_text_edits = false;
  bool resolves_command = false;
};

// The lazily filled parts of one item; every field starts empty.
struct CompletionResolution {
  std::optional<std::pmr::string> detail;
  std::variant<std::monostate, std::pmr::string, ::norvex::protocol::lsp::MarkupContent> documentation;
  std::optional<std::pmr::vector<::norvex::protocol::TextEdit>> additional_text_edits;
  // The text that the additional edits refer to.
  shared_text_document_t text_document;
  std::optional<::norvex::protocol::lsp::Command> command;
};

// Whether the prefix matches the candidate: every prefix byte matched, the first at the candidate's
// first byte or at a word start, no byte skipped. An empty prefix matches everything.
bool matches_prefix(std::string_view candidate, std::string_view prefix) noexcept;

class BasicCompletion {
 public:
  class Impl;

  // One item under construction; its strings come from the request's memory resource.
  struct Item {
    std::pmr::memory_resource* resource = nullptr;
    ::norvex::protocol::lsp::CompletionItem item;

    void set_kind(::norvex::protocol::lsp::CompletionItemKind kind) { item.kind = kind; }
    void set_label_details(std::optional<std::string_view> detail,
                           std::optional<std::string_view> description);
    void set_tags(std::span<const ::norvex::protocol::lsp::CompletionItemTag> tags);
    template <class It>
    void set_tags(It first, It last) {
      item.tags.emplace(first, last, resource);
    }
    void set_deprecated_tag();
    void set_detail(std::string_view text) { item.detail.emplace(text, resource); }
    void set_documentation(std::string_view text);
    void set_documentation(::norvex::protocol::lsp::MarkupKind kind, std::string_view value);
    void set_deprecated(bool deprecated) { item.deprecated = deprecated; }
    void set_sort_text(std::string_view text) { item.sortText.emplace(text, resource); }
    void set_filter_text(std::string_view text) { item.filterText.emplace(text, resource); }
    void set_insert_text(std::string_view text) { item.insertText.emplace(text, resource); }
    void set_insert_text_format(::norvex::protocol::lsp::InsertTextFormat format) {
      item.insertTextFormat = format;
    }
    void set_insert_text_mode(::norvex::protocol::lsp::InsertTextMode mode) { item.insertTextMode = mode; }
    void set_text_edit(std::string_view new_text, RangeUtf8 range);
    void set_text_edit(std::string_view new_text, RangeUtf8 insert, RangeUtf8 replace);
    void set_text_edit_text(std::string_view text) { item.textEditText.emplace(text, resource); }
    void set_commit_characters(std::span<const std::string_view> characters);
    template <class It>
    void set_commit_characters(It first, It last) {
      std::pmr::vector<std::pmr::string> out(resource);
      for (; first != last; ++first) out.emplace_back(std::string_view(*first));
      item.commitCharacters = std::move(out);
    }
    void reserve_additional_text_edits(std::size_t count);
    void add_additional_text_edit(std::string_view new_text, RangeUtf8 range);
    void set_command(std::string_view title, std::string_view command,
                     std::span<const boost::json::value> arguments);
    void set_data(boost::json::value data) { item.data = std::move(data); }
  };

  // What every completion slot reads about the request.
  struct Context {
    const BasicAstNode* element = nullptr;
    const BasicDocument* document = nullptr;
    const TextDocument* text_document = nullptr;
    tree_sitter::TreeCursor* cursor = nullptr;
    std::span<const tree_sitter::Symbol> lookahead;
    tree_sitter::LanguageRef language;
    std::uint32_t token_start = 0;
    std::uint32_t token_end = 0;
    std::uint32_t cursor_offset = 0;
    CompletionRequest request;
    std::string_view prefix;
  };

  // Hands items to the language layers and takes them back.
  class Collector {
   public:
    Collector(Impl& impl, std::pmr::memory_resource* resource, const Context& context) noexcept
        : impl_{&impl}, resource_{resource}, context_{&context} {}

    const Context& context() const noexcept { return *context_; }
    std::pmr::memory_resource* resource() const noexcept { return resource_; }
    const boost::json::storage_ptr& json_storage() const noexcept { return storage_; }

    // A fresh item labelled with the keyword's name; null when the symbol is not a word-like keyword
    // or was offered already.
    Item* keyword_item(tree_sitter::Symbol symbol);
    // A fresh item; null when the same element already supplied the same label.
    Item* named_item(std::uint64_t element, std::string_view label);
    // Accepts the item (true) or puts it back for reuse. An item without a text edit must match the
    // typed prefix and gets an edit that replaces the prefix.
    bool commit(Item* item);
    void discard(Item* item);
    static bool matches_prefix(std::string_view candidate, std::string_view prefix) noexcept {
      return ::norvex::ide::matches_prefix(candidate, prefix);
    }

   private:
    Item* make_item(std::string_view label);

    Impl* impl_;
    std::pmr::memory_resource* resource_;
    const Context* context_;
    boost::json::storage_ptr storage_;
  };

  BasicCompletion();
  BasicCompletion(const BasicCompletion&) = delete;
  BasicCompletion& operator=(const BasicCompletion&) = delete;
  virtual ~BasicCompletion();

  // Answers one request; empty when stopped, unparsed, inside a comment or in a state the grammar
  // does not have. A line, column or offset of 2^32 or more throws gsl::narrowing_error. Every position
  // of the items is a UTF-8 position of the document.
  std::optional<::norvex::protocol::lsp::CompletionList> complete(const BasicDocument& document,
                                                                  const CompletionRequest& request,
                                                                  std::pmr::memory_resource* resource,
                                                                  std::stop_token stop);
  void resolve(CompletionResolution& resolution, const boost::json::value& data,
               std::span<const ::norvex::protocol::lsp::WorkspaceFolder> folders) {
    do_resolve(resolution, data, folders);
  }

  // Whether the lookahead set admits a name, so that the language layer offers references.
  virtual bool completes_references(const tree_sitter::LanguageRef& language,
                                    std::span<const tree_sitter::Symbol> lookahead) const;

 protected:
  // The base leaves the resolution empty.
  virtual void do_resolve(CompletionResolution& resolution, const boost::json::value& data,
                          std::span<const ::norvex::protocol::lsp::WorkspaceFolder> folders);
  // Offers the keywords of the lookahead set in its order; true.
  virtual bool keyword_completions(Collector& collector, std::stop_token stop);
  // True when the answer is complete.
  virtual bool reference_completions(Collector& collector, std::stop_token stop) = 0;

 private:
  std::unique_ptr<Impl> impl_;
};

// Moves the cursor onto the previous sibling that is not an extra (a comment); false, with the cursor
// unchanged, when there is none.
bool seek_previous_sibling(tree_sitter::TreeCursor& cursor);

// The typed prefix: the text from the token start (or from the cursor when it lies past the token) up to
// the cursor; empty when the cursor sits right after a token without letters, '_' or '-'.
std::string_view typed_prefix(std::string_view text, std::uint32_t token_start, std::uint32_t token_end,
                              std::uint32_t cursor_offset) noexcept;

}  // namespace norvex::ide
