#pragma once

// The layout engine: `Printer::print` lays a document of commands out within a line width
// (`PrinterConfig`) from a start state (`PrintStart`) and fills a `PrintResult` with the text
// pieces to be written.

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/string_id.hpp"
#include "pprinter/doc.hpp"
#include "pprinter/indent.hpp"

namespace norvex::pprinter {

// Break or flat: the layout mode of a command.
enum class LayoutMode : std::uint8_t { Break = 0, Flat = 1 };

// Any value other than `LF` prints "\r\n".
enum class LineEnd : std::uint8_t { LF = 0, CRLF = 1 };

struct PrinterConfig {
  // Display columns that lines are laid out to fit into.
  std::uint32_t line_width = 100;
  // Columns of one indentation level and the tab stop distance; must not be 0.
  std::uint16_t tab_width = 4;
  LineEnd line_end = LineEnd::LF;
  bool use_spaces = true;
  // End a non-empty output with a line ending.
  bool add_final_newline = true;
};

// Where the output begins: the display column of its first character and the indentation
// levels the root is already nested in (only lines after a break are indented by them).
struct PrintStart {
  std::int64_t column = 0;
  std::uint16_t indent_levels = 0;
};

// The document and settings of the run in progress.
struct PrintCtx {
  Doc doc;
  PrinterConfig config;
};

// The output of a run: pointers to the text commands to be written in order, and to cursor
// markers, which carry no text. The pieces stay valid until the document is cleared or
// destroyed: a run never recycles text commands.
class PrintResult {
 public:
  explicit PrintResult(Doc doc, std::pmr::memory_resource* resource = std::pmr::get_default_resource())
      : doc_(std::move(doc)), resource_(resource), pieces_(resource) {}

  const Doc& doc() const noexcept { return doc_; }
  std::pmr::memory_resource* resource() const noexcept { return resource_; }
  std::span<const Command* const> pieces() const noexcept { return pieces_; }
  // The concatenated text of the pieces.
  std::string text() const;

 private:
  friend class Printer;
  Doc doc_;
  std::pmr::memory_resource* resource_;
  std::pmr::vector<const Command*> pieces_;
};

namespace detail {

// Holds a document in the printing state for the length of a run: refuses a document that is
// already being printed (a contract) and, at its end, recycles the commands made during the
// run and clears the state.
class PrintGuard {
 public:
  explicit PrintGuard(Doc document);
  PrintGuard(const PrintGuard&) = delete;
  PrintGuard& operator=(const PrintGuard&) = delete;
  ~PrintGuard();

  // The number of commands of the document when the run began.
  std::size_t mark() const noexcept { return mark_; }

 private:
  Doc document_;
  std::size_t mark_;
};

}  // namespace detail

// The reusable state of the layout. One run prints one root command of one document; the
// printer keeps the memory of all its containers and indentation records between runs, so a
// warm printer allocates only for commands that a run makes and for growth beyond earlier
// runs. One thread at a time.
class Printer {
 public:
  // One command waiting to be laid out, with the indentation its line breaks continue at.
  struct WorkItem {
    Indent indent;
    const Command* command = nullptr;
    LayoutMode mode = LayoutMode::Break;
    CommandHandle handle;
    // For a fill: the items laid out already, so that the rest of a fill is the same command again
    // instead of a copy of its remaining items (which made long fills quadratic in time and memory).
    std::uint32_t fill_offset = 0;
  };

  Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer();

  // Lays out `root` into `result`. A `tab_width` of 0 throws `std::invalid_argument`. Should a
  // step throw, the document leaves the printing state, the printer is reset and `result`
  // keeps the pieces made so far.
  void print(PrintResult& result, const CommandRef<>& root, const PrinterConfig& config = {},
             PrintStart start = {});
  PrintResult print(const CommandRef<>& root, const PrinterConfig& config = {}, PrintStart start = {});

  const IndentPool& indent_pool() const noexcept { return indent_pool_; }

 private:
  // An entry of the fit test, which counts columns and needs no indentation.
  struct FitItem {
    const Command* command = nullptr;
    LayoutMode mode = LayoutMode::Break;
    // As `WorkItem::fill_offset`: only the items of a fill from this one on are measured.
    std::uint32_t fill_offset = 0;
  };
  enum class FitStep : std::uint8_t { Continue, Fits, DoesNotFit };

  void reset() noexcept;
  // Removes trailing spaces and tabs from the end of a piece list (cursor markers move behind
  // the kept text) and returns the display width removed; a partly blank text is replaced by a
  // new text of the document.
  std::int64_t trim(std::pmr::vector<const Command*>& pieces);
  void run();
  void print_command(WorkItem item);
  void push(const Indent& indent, CommandHandle handle, LayoutMode mode);
  void push(Indent&& indent, CommandHandle handle, LayoutMode mode);
  void print_group(const WorkItem& item, const GroupCmd& group);
  void print_fill(const WorkItem& item, const FillCmd& fill);
  void print_line(WorkItem&& item, const LineCmd& line);
  void flush_line_suffixes();
  void add_final_newline();
  std::optional<LayoutMode> recorded_mode(const StringID& id) const;
  void record_group_mode(const StringID& id, LayoutMode mode);
  AlignSpec align_spec(const AlignCmd& align) const;
  const Command* resolve(CommandHandle handle) const { return &doc_data_->get(handle); }
  std::int64_t remaining_width() const;

  // Whether `next`, and after it the `rest` taken from its end, fits in `remaining` columns up
  // to the next possible line break.
  template <class Item>
  bool fits(FitItem next, std::span<const Item> rest, std::int64_t remaining, bool has_line_suffix,
            bool must_be_flat);
  FitStep fits_command(FitItem item, std::int64_t& remaining, bool& has_line_suffix, bool must_be_flat);

  std::int64_t position_ = 0;
  std::pmr::vector<const Command*>* output_ = nullptr;
  // Set when a forced line break was printed in flat mode: the next group is measured again.
  bool should_remeasure_ = false;
  std::optional<PrintCtx> ctx_;
  Doc::Data* doc_data_ = nullptr;
  const Command* newline_ = nullptr;
  std::pmr::unsynchronized_pool_resource pool_;
  std::pmr::vector<WorkItem> work_stack_;
  std::pmr::vector<WorkItem> line_suffixes_;
  // The mode in which the group of an id was first laid out in this run.
  boost::unordered_flat_map<StringID, LayoutMode, std::hash<StringID>, std::equal_to<StringID>,
                            std::pmr::polymorphic_allocator<std::pair<const StringID, LayoutMode>>>
      group_modes_;
  IndentPool indent_pool_;
  std::pmr::vector<FitItem> fits_stack_;
  std::pmr::vector<const Command*> fits_pieces_;
};

}  // namespace norvex::pprinter
