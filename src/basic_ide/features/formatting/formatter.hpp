#pragma once
// Formatting of a whole document, a selection or the place just typed: `BasicFormatter` prints the nodes
// concerned again into a command document (through the language's printer), `FormatResult` lays them out
// and becomes one text edit, and `FormattingSettings` with the editor's options give the layout.

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "basic_ide/features/formatting/minimal_edit.hpp"
#include "basic_parser/ast_node.hpp"
#include "basic_parser/format_target.hpp"
#include "core/protocol_types.hpp"
#include "core/shared_mutex.hpp"
#include "pprinter/doc.hpp"
#include "pprinter/print.hpp"
#include "protocol.lsp/records.hpp"

namespace norvex {
class BasicDocument;
class TextDocument;
template <class Traits>
class AstNode;
}  // namespace norvex

namespace norvex::ide {

class BasicFormatter;

// The index-th child in a node's children group number `chunk`.
using ChildPosition = ChunkPos;
// One group of formatting children: a single node or a list of them.
using ChildGroup = std::variant<const BasicAstNode*, std::span<const BasicAstNode* const>>;

// The children [first, end) of a node, group by group, index by index.
struct ChildSpan {
  ChildPosition first;
  ChildPosition end;
};

struct PrintRequest {
  pprinter::Doc doc;
  const BasicAstNode* node = nullptr;
  std::optional<ChildSpan> run;
  // The source of the node's document; null without one (then nothing is read from it).
  const TextDocument* text = nullptr;
};

// The server's formatting settings; the editor's options fill what is not set.
struct FormattingSettings {
  std::uint32_t line_width = 100;
  std::optional<bool> insert_spaces;
  std::optional<std::uint16_t> tab_size;
};

// How a result is laid out. Without `line_end` the document's own line end is kept: "\r\n" when its text
// holds one anywhere, else "\n".
struct FormatConfig {
  std::uint32_t line_width = 100;
  std::uint16_t tab_width = 4;
  std::optional<pprinter::LineEnd> line_end;
  bool use_spaces = true;
  bool add_final_newline = true;
};

// The layout of a request from the server's settings and the editor's options: the settings win, an
// editor's tab size is clamped to what a tab width can hold, and a final newline is added unless the
// editor says otherwise. Trimming options are not used: the printer never leaves trailing blanks.
FormatConfig make_format_config(const FormattingSettings& settings,
                                const protocol::lsp::FormattingOptions& options);

struct FormatResult {
  BasicFormatter* formatter = nullptr;
  pprinter::Doc doc;
  pprinter::CommandHandle root{};
  RangeUtf8 range;
  // The text document's version when it was formatted; 0 without one.
  std::uint64_t version = 0;
  // The number of bodies around the printed nodes.
  std::int32_t indent = 0;
  bool crlf = false;
  // A range format: leading blanks are dropped and no final newline is added.
  bool partial = false;
  // `range` starts at the beginning of its line and the text starts with the indentation.
  bool indent_first_line = false;

  // The laid-out text, in the formatter's buffer until the formatter is used again.
  std::string_view render(const FormatConfig& config) const;
  // The edit that replaces `range` by the laid-out text; the text lives on the resource.
  TextEdit to_text_edit(const FormatConfig& config,
                        std::pmr::memory_resource* resource = std::pmr::get_default_resource()) const;
  // The edit minimised against the text document, read under its shared lock; nothing when the text
  // changed since it was formatted (its version differs).
  std::optional<TextEdit> minimal_edit(
      const SharedMutex<TextDocument, SharedMutexRef>& text, const FormatConfig& config,
      std::pmr::memory_resource* resource = std::pmr::get_default_resource()) const;
};

class BasicFormatter {
 public:
  explicit BasicFormatter(const std::type_info& model_type);
  BasicFormatter(const BasicFormatter&) = delete;
  BasicFormatter& operator=(const BasicFormatter&) = delete;
  virtual ~BasicFormatter();

  // The node with everything below it (the root node for the whole document). Nothing for a document
  // with syntax errors. The node's document must hold this formatter's model type (a contract).
  std::optional<FormatResult> format(const BasicAstNode& node);
  // What the selection covers: the smallest run of siblings, or the node, that holds it. Nothing for a
  // document with syntax errors or without text, or when nothing overlaps the selection.
  // `gsl::narrowing_error` for an offset of 2^32 or more.
  std::optional<FormatResult> format(const BasicDocument& document, RangeUtf8 range);

  // Prints the request's node (or its run of children) into the request's document.
  virtual pprinter::CommandRef<> print(const PrintRequest& request) = 0;
  // Group `group` of the node's children that can be formatted on their own; nothing past the last.
  virtual std::optional<ChildGroup> children(const BasicAstNode& node, std::uint32_t group) = 0;

  pprinter::Doc& doc() noexcept { return doc_; }
  const std::type_info& model_type() const noexcept { return *model_type_; }

 private:
  friend struct FormatResult;
  std::optional<FormatResult> make_result(const BasicAstNode& node, std::optional<ChildSpan> run,
                                          RangeUtf8 range, const TextDocument* text, std::int32_t indent,
                                          bool partial);

  pprinter::Doc doc_;
  std::unique_ptr<pprinter::Printer> printer_;
  fmt::basic_memory_buffer<char, 500> buffer_;
  const std::type_info* model_type_;
};

// The typed layer of one language: requests reach `do_print` and `do_children` with the language's
// node type.
template <class Traits>
class Formatter : public BasicFormatter {
 public:
  using Node = AstNode<Traits>;
  Formatter() : BasicFormatter(typeid(Traits)) {}

  pprinter::CommandRef<> print(const PrintRequest& request) final {
    return do_print(request, static_cast<const Node&>(*request.node));
  }
  std::optional<ChildGroup> children(const BasicAstNode& node, std::uint32_t group) final {
    return do_children(static_cast<const Node&>(node), group);
  }

 protected:
  virtual pprinter::CommandRef<> do_print(const PrintRequest& request, const Node& node) = 0;
  virtual std::optional<ChildGroup> do_children(const Node& node, std::uint32_t group) = 0;
};

}  // namespace norvex::ide
