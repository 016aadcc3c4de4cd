#include "pprinter/print.hpp"

#include <climits>
#include <source_location>
#include <stdexcept>
#include <utility>
#include <variant>

#include "core/contract.hpp"
#include "core/text.hpp"

namespace norvex::pprinter {

namespace {

const Command* static_piece(std::uint32_t index) { return &static_commands()[index]; }

bool is_text(const Command& command) { return holds<TextCmd>(command) || holds<StaticAsciiText>(command); }

}  // namespace

std::string PrintResult::text() const {
  std::string out;
  for (const Command* piece : pieces_) {
    out += command_text(*piece);
  }
  return out;
}

namespace detail {

PrintGuard::PrintGuard(Doc document)
    : document_(std::move(document)), mark_(document_.data_->commands.size()) {
  if (document_.data_->printing.exchange(true)) {
    ::norvex::detail::contract_violation("Postcondition failed: !document_.data_->printing",
                                         std::source_location::current(),
                                         "Document is already being printed!");
  }
}

PrintGuard::~PrintGuard() { document_.data_->finish_print(mark_); }

}  // namespace detail

Printer::Printer()
    : pool_(std::pmr::get_default_resource()),
      work_stack_(&pool_),
      line_suffixes_(&pool_),
      group_modes_(std::pmr::polymorphic_allocator<std::pair<const StringID, LayoutMode>>(&pool_)),
      indent_pool_(&pool_),
      fits_stack_(&pool_),
      fits_pieces_(&pool_) {}

Printer::~Printer() { reset(); }

void Printer::reset() noexcept {
  work_stack_.clear();
  line_suffixes_.clear();
  fits_stack_.clear();
  fits_pieces_.clear();
  group_modes_.clear();
  ctx_.reset();
  doc_data_ = nullptr;
  output_ = nullptr;
  newline_ = nullptr;
  position_ = 0;
  should_remeasure_ = false;
}

PrintResult Printer::print(const CommandRef<>& root, const PrinterConfig& config, PrintStart start) {
  PrintResult result(root.doc());
  print(result, root, config, start);
  return result;
}

void Printer::print(PrintResult& result, const CommandRef<>& root, const PrinterConfig& config,
                    PrintStart start) {
  if (config.tab_width == 0) {
    // Tab stops are computed by dividing by it.
    throw std::invalid_argument("PrinterConfig::tab_width must not be 0");
  }
  if (!(result.doc_ == root.ctx_)) {
    result.doc_ = root.ctx_;
  }
  result.pieces_.clear();

  // Declared before the guard, so that the document leaves the printing state first.
  struct ResetOnExit {
    Printer& printer;
    ~ResetOnExit() { printer.reset(); }
  } reset_on_exit{*this};
  detail::PrintGuard guard(root.ctx_);

  position_ = start.column;
  ctx_.emplace(PrintCtx{root.ctx_, config});
  doc_data_ = root.ctx_.data_.get();
  output_ = &result.pieces_;
  newline_ = static_piece(config.line_end == LineEnd::LF ? static_index::lf : static_index::crlf);

  push(indent_pool_.root_indent(start.indent_levels, config), root.handle_, LayoutMode::Break);
  doc_data_->propagate_breaks(root.handle_);
  run();
  if (config.add_final_newline) {
    add_final_newline();
  }
}

void Printer::run() {
  while (!work_stack_.empty()) {
    WorkItem item = std::move(work_stack_.back());
    work_stack_.pop_back();
    print_command(std::move(item));
    if (work_stack_.empty() && !line_suffixes_.empty()) {
      // Suffixes still pending at the end print there, in the order they were added.
      flush_line_suffixes();
    }
  }
}

void Printer::flush_line_suffixes() {
  for (auto it = line_suffixes_.rbegin(); it != line_suffixes_.rend(); ++it) {
    work_stack_.push_back(std::move(*it));
  }
  line_suffixes_.clear();
}

void Printer::push(const Indent& indent, CommandHandle handle, LayoutMode mode) {
  work_stack_.push_back(WorkItem{indent, resolve(handle), mode, handle});
}

void Printer::push(Indent&& indent, CommandHandle handle, LayoutMode mode) {
  work_stack_.push_back(WorkItem{std::move(indent), resolve(handle), mode, handle});
}

std::int64_t Printer::remaining_width() const {
  return static_cast<std::int64_t>(ctx_->config.line_width) - position_;
}

std::optional<LayoutMode> Printer::recorded_mode(const StringID& id) const {
  if (id.empty()) {
    return std::nullopt;
  }
  const auto it = group_modes_.find(id);
  return it == group_modes_.end() ? std::nullopt : std::optional(it->second);
}

void Printer::record_group_mode(const StringID& id, LayoutMode mode) {
  if (!id.empty()) {
    // The first layout of an id decides for the rest of the run.
    group_modes_.try_emplace(id, mode);
  }
}

AlignSpec Printer::align_spec(const AlignCmd& align) const {
  switch (align.kind) {
    case AlignKind::Tabs:
      return Tabs{align.value};
    case AlignKind::Text: {
      const Command* prefix = resolve(CommandHandle::from_raw(static_cast<std::uint32_t>(align.value)));
      NORVEX_POSTCONDITION(is_text(*prefix), "An alignment prefix must be a text command");
      return Indent::Text{prefix};
    }
    case AlignKind::Spaces:
    default:
      return Spaces{align.value};
  }
}

void Printer::print_command(WorkItem item) {
  const Command& command = *item.command;
  const PrinterConfig& config = ctx_->config;
  switch (command.index()) {
    case alternative_index<IndentCmd>():
      push(indent_pool_.generate_indent(item.indent, indent_pool_.make_step(Indent::Level{0}), config),
           std::get_if<IndentCmd>(&command)->child, item.mode);
      return;
    case alternative_index<DedentCmd>():
      push(indent_pool_.generate_indent(item.indent, indent_pool_.make_step(Indent::Level{1}), config),
           std::get_if<DedentCmd>(&command)->child, item.mode);
      return;
    case alternative_index<AlignCmd>(): {
      const auto* align = std::get_if<AlignCmd>(&command);
      push(indent_pool_.align(item.indent, align_spec(*align), config), align->child, item.mode);
      return;
    }
    case alternative_index<GroupCmd>():
      print_group(item, *std::get_if<GroupCmd>(&command));
      return;
    case alternative_index<MarkAsRootCmd>():
      push(indent_pool_.mark_as_root(item.indent), std::get_if<MarkAsRootCmd>(&command)->child, item.mode);
      return;
    case alternative_index<FillCmd>():
      print_fill(item, *std::get_if<FillCmd>(&command));
      return;
    case alternative_index<IfBreakCmd>(): {
      const auto* if_break = std::get_if<IfBreakCmd>(&command);
      const LayoutMode mode = recorded_mode(if_break->group_id).value_or(item.mode);
      push(item.indent, mode == LayoutMode::Flat ? if_break->flat_contents : if_break->break_contents, mode);
      return;
    }
    case alternative_index<IndentIfBreakCmd>(): {
      const auto* indent_if_break = std::get_if<IndentIfBreakCmd>(&command);
      const LayoutMode mode = recorded_mode(indent_if_break->group_id).value_or(item.mode);
      if ((mode == LayoutMode::Flat) == indent_if_break->negate) {
        push(item.indent, doc_data_->make_indent(indent_if_break->child), item.mode);
      } else {
        push(item.indent, indent_if_break->child, item.mode);
      }
      return;
    }
    case alternative_index<LineSuffixCmd>(): {
      const CommandHandle child = std::get_if<LineSuffixCmd>(&command)->child;
      line_suffixes_.push_back(WorkItem{std::move(item.indent), resolve(child), item.mode, child});
      return;
    }
    case alternative_index<LineSuffixBoundaryCmd>():
      if (!line_suffixes_.empty()) {
        push(item.indent, static_handle(static_index::hardline_without_break_parent), item.mode);
      }
      return;
    case alternative_index<BreakParentCmd>():
      return;
    case alternative_index<TrimCmd>():
      position_ -= trim(*output_);
      return;
    case alternative_index<LineCmd>():
      print_line(std::move(item), *std::get_if<LineCmd>(&command));
      return;
    case alternative_index<CursorCmd>():
      output_->push_back(static_piece(static_index::cursor));
      return;
    case alternative_index<LabelCmd>():
      push(item.indent, std::get_if<LabelCmd>(&command)->child, item.mode);
      return;
    case alternative_index<TextCmd>():
      output_->push_back(&command);
      position_ += std::get_if<TextCmd>(&command)->measured_width();
      return;
    case alternative_index<StaticAsciiText>():
      output_->push_back(&command);
      position_ += static_cast<std::int64_t>(std::get_if<StaticAsciiText>(&command)->text.size());
      return;
    case alternative_index<LargeSpanCmd>():
    case alternative_index<SmallSpanCmd>(): {
      const auto handles = span_handles(command);
      for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        push(item.indent, *it, item.mode);
      }
      return;
    }
    default:
      throw std::bad_variant_access();
  }
}

void Printer::print_group(const WorkItem& item, const GroupCmd& group) {
  const bool must_break = group.should_break != 0 || recorded_mode(group.break_with) == LayoutMode::Break;
  if (item.mode == LayoutMode::Flat && !should_remeasure_) {
    push(item.indent, group.child, must_break ? LayoutMode::Break : LayoutMode::Flat);
  } else {
    should_remeasure_ = false;
    const std::int64_t remaining = remaining_width();
    const bool has_line_suffix = !line_suffixes_.empty();
    const std::span<const WorkItem> rest = work_stack_;
    const auto states = group.has_expanded_states ? span_handles(*resolve(group.expanded_states))
                                                  : std::span<const CommandHandle>();
    if (!must_break &&
        fits<WorkItem>({resolve(group.child), LayoutMode::Flat}, rest, remaining, has_line_suffix, false)) {
      push(item.indent, group.child, LayoutMode::Flat);
    } else if (!states.empty()) {
      // The first state was the child just measured; the others are tried in turn.
      bool pushed = false;
      if (!must_break) {
        for (std::size_t i = 1; i < states.size(); ++i) {
          if (fits<WorkItem>({resolve(states[i]), LayoutMode::Flat}, rest, remaining, has_line_suffix,
                             false)) {
            push(item.indent, states[i], LayoutMode::Flat);
            pushed = true;
            break;
          }
        }
      }
      if (!pushed) {
        push(item.indent, states.back(), LayoutMode::Break);
      }
    } else {
      push(item.indent, group.child, LayoutMode::Break);
    }
  }
  record_group_mode(group.id, work_stack_.back().mode);
}

void Printer::print_fill(const WorkItem& item, const FillCmd& fill) {
  const auto items = span_handles(*resolve(fill.items)).subspan(item.fill_offset);
  if (items.empty()) {
    return;
  }
  const std::int64_t remaining = remaining_width();
  const CommandHandle content = items[0];
  const bool content_fits =
      fits<FitItem>({resolve(content), LayoutMode::Flat}, {}, remaining, /*has_line_suffix=*/false, true);
  const LayoutMode content_mode = content_fits ? LayoutMode::Flat : LayoutMode::Break;
  if (items.size() == 1) {
    push(item.indent, content, content_mode);
    return;
  }
  const CommandHandle separator = items[1];
  if (items.size() == 2) {
    push(item.indent, separator, content_mode);
    push(item.indent, content, content_mode);
    return;
  }
  const FitItem pair[] = {{resolve(separator), LayoutMode::Flat}, {resolve(content), LayoutMode::Flat}};
  const bool pair_fits = fits<FitItem>({resolve(items[2]), LayoutMode::Flat}, pair, remaining,
                                       !line_suffixes_.empty(), /*must_be_flat=*/true);
  // The rest of the fill is laid out by this step again once it comes to the top.
  work_stack_.push_back(WorkItem{item.indent, item.command, item.mode, item.handle, item.fill_offset + 2});
  if (pair_fits) {
    push(item.indent, separator, LayoutMode::Flat);
    push(item.indent, content, LayoutMode::Flat);
  } else {
    push(item.indent, separator, LayoutMode::Break);
    push(item.indent, content, content_mode);
  }
}

void Printer::print_line(WorkItem&& item, const LineCmd& line) {
  if (item.mode == LayoutMode::Flat) {
    switch (line.kind) {
      case LineKind::Soft:
        return;
      case LineKind::Line:
        output_->push_back(static_piece(static_index::space));
        position_ += 1;
        return;
      default:
        // A forced break inside flat content: the next group is measured again.
        should_remeasure_ = true;
        break;
    }
  }
  if (!line_suffixes_.empty()) {
    // The suffixes come out before the line break, which is laid out again after them.
    work_stack_.push_back(std::move(item));
    flush_line_suffixes();
    return;
  }
  if (line.kind == LineKind::Literal) {
    output_->push_back(newline_);
    if (const auto& root = item.indent->root) {
      output_->insert(output_->end(), (*root)->pieces.begin(), (*root)->pieces.end());
      position_ = (*root)->width;
    } else {
      position_ = 0;
    }
    return;
  }
  position_ -= trim(*output_);
  output_->push_back(newline_);
  position_ = 0;
  if (item.indent->width != 0) {
    output_->insert(output_->end(), item.indent->pieces.begin(), item.indent->pieces.end());
    position_ = item.indent->width;
  }
}

std::int64_t Printer::trim(std::pmr::vector<const Command*>& pieces) {
  std::int64_t removed = 0;
  std::size_t markers = 0;
  std::size_t keep = pieces.size();
  const Command* replacement = nullptr;
  while (keep > 0) {
    const Command& piece = *pieces[keep - 1];
    if (holds<CursorCmd>(piece)) {
      ++markers;
      --keep;
      continue;
    }
    if (!is_text(piece)) {
      --keep;
      continue;
    }
    const std::string_view text = command_text(piece);
    const std::size_t last = text.find_last_not_of(" \t");
    const std::size_t kept = last == std::string_view::npos ? 0 : last + 1;
    if (kept == text.size()) {
      break;
    }
    removed += static_cast<std::int64_t>(text_width(text.substr(kept)));
    if (kept == 0) {
      --keep;
      continue;
    }
    replacement = resolve(doc_data_->make_text(text.substr(0, kept)));
    break;
  }
  if (keep == pieces.size() && replacement == nullptr && markers == 0) {
    return 0;
  }
  pieces.resize(keep);
  if (replacement != nullptr) {
    pieces.back() = replacement;
  }
  pieces.insert(pieces.end(), markers, static_piece(static_index::cursor));
  return removed;
}

void Printer::add_final_newline() {
  const std::string_view line_end = command_text(*newline_);
  for (auto it = output_->rbegin(); it != output_->rend(); ++it) {
    const std::string_view text = command_text(**it);
    if (text.empty()) {
      continue;
    }
    // Only this one text counts: a line end split over two pieces is not recognised.
    if (!text.ends_with(line_end)) {
      output_->push_back(newline_);
    }
    return;
  }
}

template <class Item>
bool Printer::fits(FitItem next, std::span<const Item> rest, std::int64_t remaining, bool has_line_suffix,
                   bool must_be_flat) {
  if (remaining == INT64_MAX) {
    return true;
  }
  fits_stack_.push_back(next);
  std::size_t rest_index = rest.size();
  bool answer = false;
  while (true) {
    if (remaining < 0) {
      answer = false;
      break;
    }
    if (fits_stack_.empty()) {
      if (rest_index == 0) {
        answer = true;
        break;
      }
      --rest_index;
      fits_stack_.push_back({rest[rest_index].command, rest[rest_index].mode, rest[rest_index].fill_offset});
      continue;
    }
    const FitItem item = fits_stack_.back();
    fits_stack_.pop_back();
    const FitStep step = fits_command(item, remaining, has_line_suffix, must_be_flat);
    if (step != FitStep::Continue) {
      answer = step == FitStep::Fits;
      break;
    }
  }
  fits_stack_.clear();
  fits_pieces_.clear();
  return answer;
}

Printer::FitStep Printer::fits_command(FitItem item, std::int64_t& remaining, bool& has_line_suffix,
                                       bool must_be_flat) {
  const Command& command = *item.command;
  const auto push_child = [this, &item](CommandHandle child, LayoutMode mode) {
    fits_stack_.push_back({resolve(child), mode});
  };
  switch (command.index()) {
    case alternative_index<FillCmd>():
      if (item.fill_offset != 0) {
        // The rest of a fill: its items from the offset on.
        const auto handles =
            span_handles(*resolve(std::get_if<FillCmd>(&command)->items)).subspan(item.fill_offset);
        for (auto it = handles.rbegin(); it != handles.rend(); ++it) push_child(*it, item.mode);
        break;
      }
      [[fallthrough]];
    case alternative_index<IndentCmd>():
    case alternative_index<DedentCmd>():
    case alternative_index<AlignCmd>():
    case alternative_index<MarkAsRootCmd>():
    case alternative_index<IndentIfBreakCmd>():
    case alternative_index<LabelCmd>():
      // Indentation does not change the count of columns.
      push_child(*child_handle(command, 0), item.mode);
      break;
    case alternative_index<GroupCmd>(): {
      const auto* group = std::get_if<GroupCmd>(&command);
      if (must_be_flat && group->should_break != 0) {
        return FitStep::DoesNotFit;
      }
      const LayoutMode mode = group->should_break != 0 ? LayoutMode::Break : item.mode;
      CommandHandle contents = group->child;
      if (mode == LayoutMode::Break && group->has_expanded_states) {
        const auto states = span_handles(*resolve(group->expanded_states));
        if (!states.empty()) {
          contents = states.back();
        }
      }
      push_child(contents, mode);
      break;
    }
    case alternative_index<IfBreakCmd>(): {
      const auto* if_break = std::get_if<IfBreakCmd>(&command);
      // A named group not laid out yet counts as flat.
      const LayoutMode mode = if_break->group_id.empty()
                                  ? item.mode
                                  : recorded_mode(if_break->group_id).value_or(LayoutMode::Flat);
      push_child(mode == LayoutMode::Flat ? if_break->flat_contents : if_break->break_contents, item.mode);
      break;
    }
    case alternative_index<LineSuffixCmd>():
      has_line_suffix = true;
      break;
    case alternative_index<LineSuffixBoundaryCmd>():
      if (has_line_suffix) {
        return FitStep::DoesNotFit;
      }
      break;
    case alternative_index<BreakParentCmd>():
    case alternative_index<CursorCmd>():
      break;
    case alternative_index<TrimCmd>():
      remaining += trim(fits_pieces_);
      break;
    case alternative_index<LineCmd>(): {
      const auto* line = std::get_if<LineCmd>(&command);
      if (item.mode == LayoutMode::Break || line->kind == LineKind::Hard || line->kind == LineKind::Literal) {
        return FitStep::Fits;
      }
      if (line->kind == LineKind::Line) {
        fits_pieces_.push_back(static_piece(static_index::space));
        remaining -= 1;
      }
      break;
    }
    case alternative_index<TextCmd>():
      remaining -= std::get_if<TextCmd>(&command)->measured_width();
      fits_pieces_.push_back(&command);
      break;
    case alternative_index<StaticAsciiText>():
      remaining -= static_cast<std::int64_t>(std::get_if<StaticAsciiText>(&command)->text.size());
      fits_pieces_.push_back(&command);
      break;
    case alternative_index<LargeSpanCmd>():
    case alternative_index<SmallSpanCmd>(): {
      const auto handles = span_handles(command);
      for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        push_child(*it, item.mode);
      }
      break;
    }
    default:
      throw std::bad_variant_access();
  }
  return FitStep::Continue;
}

}  // namespace norvex::pprinter
