#pragma once
// The model printer: `ModelPrinter` (the reusable configuration of printing: language mode, keyword set,
// the formatter pragma switch, the reference printer and the `FormatOptions`), `ModelPrinterContext` (a
// printer bound to one command document and the source text for one print), the entries `print` and
// `print_child`, the reference printers by `NamePreference`, and `print_to_string`, which runs one whole
// print through the layout engine. For callers that print pieces of a body themselves (the IDE's
// formatter): `FormatterSettings` with `ModelPrinter::for_ide`, the body's members (`body_members`,
// `body_elements_of`), `attach_comments` and the `MemberSequence` of action-like bodies.

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pprinter/doc.hpp"
#include "pprinter/print.hpp"
#include "pprinter/print_comments.hpp"
#include "sysml.model/names.hpp"
#include "sysml.printer/generated/format_options.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex {
struct AstComment;
}

namespace norvex::sysml {

class Element;
class Relationship;
class Type;
class ModelPrinterContext;

namespace detail {
class BodySequenceState;
}

enum class PrintMode : std::uint8_t { KerML = 0, SysML = 1 };

// Which of an element's name and short name a synthetic reference writes for each segment.
enum class NamePreference : std::uint8_t { Automatic = 0, Regular = 1, Short = 2, Shortest = 3, Longest = 4 };

// Prints a synthetic reference: the target (the element referred to), the referent (the element that
// holds the reference, usually a relationship) and the context; returns one command of the context's
// document.
using ReferencePrinter = std::function<pprinter::CommandRef<>(const Element& target, const Element& referent,
                                                              ModelPrinterContext&)>;

struct ModelPrinterOptions {
  bool force_formatting = false;
  ReferencePrinter reference_printer;
  FormatOptions format;
};

// The IDE's formatter settings: the printer's options of the one catalogue, and whether elements under
// the formatter pragma are formatted all the same.
struct FormatterSettings {
  FormatOptions format;
  bool force_formatting = false;
};

// The printer options that the settings stand for.
FormatOptions make_format_options(const FormatterSettings& settings);

class ModelPrinter {
 public:
  static ModelPrinter kerml(ModelPrinterOptions options = default_options());
  // The printer of the IDE's formatter: the keyword set of the mode, the default reference printer and
  // the options of the settings.
  static ModelPrinter for_ide(const FormatterSettings& settings, PrintMode mode);
  static ModelPrinter sysml(ModelPrinterOptions options = default_options());
  ModelPrinter(const KeywordSet& keywords, PrintMode mode, ModelPrinterOptions options);

  ModelPrinter(const ModelPrinter&) = delete;
  ModelPrinter& operator=(const ModelPrinter&) = delete;
  ModelPrinter(ModelPrinter&&) noexcept;
  ModelPrinter& operator=(ModelPrinter&&) noexcept;
  ~ModelPrinter();

  // The options of a default printer: the default reference printer and default `FormatOptions`.
  static ModelPrinterOptions default_options();

  PrintMode mode() const noexcept { return mode_; }
  // A different mode switches the keyword set too.
  void set_mode(PrintMode mode) noexcept;
  const KeywordSet& keywords() const noexcept { return *keywords_; }

  bool force_formatting() const noexcept { return force_formatting_; }
  void set_force_formatting(bool value) noexcept { force_formatting_ = value; }

  FormatOptions& format() noexcept { return format_; }
  const FormatOptions& format() const noexcept { return format_; }

  const ReferencePrinter* reference_printer() const noexcept {
    return reference_printer_ ? &reference_printer_ : nullptr;
  }
  void set_reference_printer(ReferencePrinter printer) { reference_printer_ = std::move(printer); }
  // Replaces the pragma switch, the reference printer and the options; the mode stays.
  void set_options(ModelPrinterOptions options);

  bool is_bound() const noexcept { return bound_; }
  // Binds the printer to a document and the source text for one print. Binding a bound printer is a
  // contract failure: one print at a time.
  ModelPrinterContext bind(pprinter::Doc doc, std::string_view source_text);

  // Records the note as printed in this print; true when it was not printed before.
  bool mark_comment_printed(const AstComment& comment);
  bool is_comment_printed(const AstComment& comment) const;

  // Whether a direct child of the node is an anonymous token with exactly this text.
  bool has_cst_token(const CstNode& node, std::string_view token);
  // False for an element without syntax node.
  bool source_has_token(const Element& element, std::string_view token);

  // The reusable cursor, reset onto the node.
  tree_sitter::TreeCursor& cursor_at(const CstNode& node);

 private:
  friend class ModelPrinterContext;

  const KeywordSet* keywords_;
  PrintMode mode_;
  bool bound_ = false;
  bool force_formatting_ = false;
  ReferencePrinter reference_printer_;
  FormatOptions format_;
  std::optional<tree_sitter::TreeCursor> cursor_;
  boost::unordered_flat_set<const AstComment*> printed_comments_;
};

// One print: a printer bound to a command document and the source text of the printed element's
// document. Destroying it empties the printer's set of printed notes and unbinds the printer.
class ModelPrinterContext {
 public:
  ModelPrinterContext(const ModelPrinterContext&) = delete;
  ModelPrinterContext& operator=(const ModelPrinterContext&) = delete;
  ModelPrinterContext(ModelPrinterContext&& other) noexcept;
  ModelPrinterContext& operator=(ModelPrinterContext&&) = delete;
  ~ModelPrinterContext();

  pprinter::Doc& doc() noexcept { return doc_; }
  ModelPrinter& printer() noexcept { return *printer_; }
  const FormatOptions& format() const noexcept { return printer_->format_; }
  PrintMode mode() const noexcept { return printer_->mode_; }
  std::string_view source_text() const noexcept { return source_text_; }
  // The node's text, clamped to the source text.
  std::string_view node_text(const CstNode& node) const noexcept;

  // The style of ordinary notes and of notes named "doc-note".
  const pprinter::CommentStyle& default_style() const noexcept { return default_style_; }
  const pprinter::CommentStyle& doc_note_style() const noexcept { return doc_note_style_; }
  const pprinter::CommentStyle& style_of(const AstComment& comment) const;

  // Line notes that stood just before a `;`, already marked printed and waiting to be written after the
  // element that the `;` ends (see `detail::attach_comments`).
  std::vector<const AstComment*>& held_notes() noexcept { return held_notes_; }

 private:
  friend class ModelPrinter;
  ModelPrinterContext(ModelPrinter& printer, pprinter::Doc doc, std::string_view source_text);

  ModelPrinter* printer_;
  pprinter::Doc doc_;
  pprinter::CommentStyle default_style_;
  pprinter::CommentStyle doc_note_style_;
  std::string_view source_text_;
  std::vector<const AstComment*> held_notes_;
};

// Prints the element through the element dispatch, without its own notes and without the formatter
// pragma; `previous` is the sibling printed just before it, if any.
pprinter::CommandRef<> print(const Element& element, ModelPrinterContext& ctx,
                             const Element* previous = nullptr);
// Prints the element as bodies print their members: verbatim under the formatter pragma, else through
// the dispatch, then with its notes placed around it.
pprinter::CommandRef<> print_child(const Element& element, ModelPrinterContext& ctx,
                                   const Element* previous = nullptr);
// The specialization-like relationships of a type's declaration (typings, subsettings, redefinitions and
// the rest, grouped by kind with their keywords or symbols), printed alone; nothing when it has none.
std::optional<pprinter::CommandRef<>> print_declaration_relationships(const Type& type,
                                                                      ModelPrinterContext& ctx);
// A FeatureValue relationship: its value expression with the keyword or symbol the relationship asks for.
pprinter::CommandRef<> print_feature_value(const Element& value, ModelPrinterContext& ctx);
// The element's source text when the formatter pragma applies to it, else nothing.
std::optional<pprinter::CommandRef<>> try_print_verbatim(const Element& element, ModelPrinterContext& ctx);

// The members a body prints: a namespace's child relationships, a relationship's owned elements.
std::span<Element* const> body_members(const Element& element);
// The relationship a body prints after its members (the result expression of a calculation, constraint
// or expression), or null.
const Relationship* body_elements_of(const Element& element);
// Places the element's notes around the command printed for it; `previous` is the sibling printed just
// before it. A line note just before a `;` is held and written after the element that the `;` ends.
pprinter::CommandRef<> attach_comments(const Element& element, const pprinter::CommandRef<>& command,
                                       ModelPrinterContext& ctx, const Element* previous = nullptr);

// The sequence of an action-like body's members as a body prints them: a shorthand succession joins the
// member after it, and the members after fork and decision nodes are indented. Printing a run of a body's
// members, feed it the members before the run, then pass each printed member of the run through it.
class MemberSequence {
 public:
  MemberSequence();
  MemberSequence(MemberSequence&&) noexcept;
  MemberSequence& operator=(MemberSequence&&) noexcept;
  ~MemberSequence();

  // A member before the run: it moves the state on, and what it would print is dropped.
  void feed(const Element& member, ModelPrinterContext& ctx);
  // The command to use for the printed member (an empty one while a succession waits for the next).
  pprinter::CommandRef<> pass(const Element& member, const pprinter::CommandRef<>& printed,
                              ModelPrinterContext& ctx);
  // The succession still waiting at the end of the run, if any.
  std::optional<pprinter::CommandRef<>> flush(ModelPrinterContext& ctx);

 private:
  std::unique_ptr<detail::BodySequenceState> state_;
};

// Synthetic references written with the shortest qualification that resolves from the referent.
pprinter::CommandRef<> default_reference_printer(const Element& target, const Element& referent,
                                                 ModelPrinterContext& ctx);
pprinter::CommandRef<> print_reference_by_preference(const Element& target, const Element& referent,
                                                     ModelPrinterContext& ctx, NamePreference preference);
// A reference printer that prints by the given preference.
ReferencePrinter preference_reference_printer(NamePreference preference);
// The name of one reference segment by preference; none when the element has neither name.
std::optional<StringID> name_by_preference(const Element& element, NamePreference preference, PrintMode mode);

// The deepest owned tree that `print_to_string` prints (an element, its membership and its member are three
// levels): deeper nesting would make the indentation alone grow beyond any useful size.
inline constexpr std::size_t max_print_depth = 4096;

// Prints the element (with its notes) into a new document, lays it out and returns the text. The source
// text is that of the element's document, read under its lock. `std::length_error` for an owned tree deeper
// than `max_print_depth` levels.
std::string print_to_string(const Element& element, ModelPrinter& printer,
                            const pprinter::PrinterConfig& config = {});

}  // namespace norvex::sysml
