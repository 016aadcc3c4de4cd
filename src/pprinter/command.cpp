#include "pprinter/command.hpp"

#include "core/text.hpp"

namespace norvex::pprinter {

std::int64_t TextCmd::measured_width() const {
  std::int64_t cached = width.load(std::memory_order_acquire);
  if (cached != unmeasured) {
    return cached;
  }
  const auto measured = static_cast<std::int64_t>(text_width(text));
  // On failure `cached` receives the value another thread stored first.
  if (width.compare_exchange_strong(cached, measured, std::memory_order_acq_rel)) {
    return measured;
  }
  return cached;
}

std::span<const CommandHandle> span_handles(const Command& command) noexcept {
  if (const auto* small = std::get_if<SmallSpanCmd>(&command)) {
    return {small->handles.data(), small->handles.size()};
  }
  if (const auto* large = std::get_if<LargeSpanCmd>(&command)) {
    return large->handles;
  }
  return {};
}

std::string_view command_text(const Command& command) noexcept {
  if (const auto* text = std::get_if<StaticAsciiText>(&command)) {
    return text->text;
  }
  if (const auto* text = std::get_if<TextCmd>(&command)) {
    return text->text;
  }
  return {};
}

std::int64_t command_width(const Command& command) {
  if (const auto* text = std::get_if<StaticAsciiText>(&command)) {
    return static_cast<std::int64_t>(text->text.size());
  }
  if (const auto* text = std::get_if<TextCmd>(&command)) {
    return text->measured_width();
  }
  return 0;
}

std::size_t child_count(const Command& command) noexcept {
  switch (command.index()) {
    case alternative_index<IndentCmd>():
    case alternative_index<DedentCmd>():
    case alternative_index<AlignCmd>():
    case alternative_index<GroupCmd>():
    case alternative_index<MarkAsRootCmd>():
    case alternative_index<FillCmd>():
    case alternative_index<IndentIfBreakCmd>():
    case alternative_index<LineSuffixCmd>():
    case alternative_index<LabelCmd>():
      return 1;
    case alternative_index<IfBreakCmd>():
      return 2;
    case alternative_index<LargeSpanCmd>():
    case alternative_index<SmallSpanCmd>():
      return span_handles(command).size();
    default:
      return 0;
  }
}

std::optional<CommandHandle> child_handle(const Command& command, std::size_t i,
                                          GroupChildren group_children) noexcept {
  const auto only = [i](CommandHandle handle) -> std::optional<CommandHandle> {
    return i == 0 ? std::optional(handle) : std::nullopt;
  };
  switch (command.index()) {
    case alternative_index<IndentCmd>():
      return only(std::get_if<IndentCmd>(&command)->child);
    case alternative_index<DedentCmd>():
      return only(std::get_if<DedentCmd>(&command)->child);
    case alternative_index<AlignCmd>():
      return only(std::get_if<AlignCmd>(&command)->child);
    case alternative_index<GroupCmd>(): {
      const auto* group = std::get_if<GroupCmd>(&command);
      return only(group_children == GroupChildren::ExpandedStates ? group->expanded_states : group->child);
    }
    case alternative_index<MarkAsRootCmd>():
      return only(std::get_if<MarkAsRootCmd>(&command)->child);
    case alternative_index<FillCmd>():
      return only(std::get_if<FillCmd>(&command)->items);
    case alternative_index<IfBreakCmd>(): {
      const auto* if_break = std::get_if<IfBreakCmd>(&command);
      if (i == 0) {
        return if_break->break_contents;
      }
      return i == 1 ? std::optional(if_break->flat_contents) : std::nullopt;
    }
    case alternative_index<IndentIfBreakCmd>():
      return only(std::get_if<IndentIfBreakCmd>(&command)->child);
    case alternative_index<LineSuffixCmd>():
      return only(std::get_if<LineSuffixCmd>(&command)->child);
    case alternative_index<LabelCmd>():
      return only(std::get_if<LabelCmd>(&command)->child);
    case alternative_index<LargeSpanCmd>():
    case alternative_index<SmallSpanCmd>(): {
      const auto handles = span_handles(command);
      return i < handles.size() ? std::optional(handles[i]) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace norvex::pprinter
