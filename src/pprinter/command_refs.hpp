#pragma once

// Typed references into a document: `CommandRef<>` names any command of one `Doc` and keeps
// the document alive; `CommandRef<T>` is one found to hold the alternative `T` (or, for
// `CommandSpan`, either span alternative), with one accessor per payload field. Included by
// "pprinter/doc.hpp".

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/contract.hpp"
#include "pprinter/doc.hpp"

namespace norvex::pprinter {

template <class T>
inline constexpr bool has_child_v =
    std::is_same_v<T, IndentCmd> || std::is_same_v<T, DedentCmd> || std::is_same_v<T, AlignCmd> ||
    std::is_same_v<T, GroupCmd> || std::is_same_v<T, MarkAsRootCmd> || std::is_same_v<T, IndentIfBreakCmd> ||
    std::is_same_v<T, LineSuffixCmd> || std::is_same_v<T, LabelCmd>;

template <class T>
inline constexpr bool is_text_v = std::is_same_v<T, TextCmd> || std::is_same_v<T, StaticAsciiText>;

// The amount of an alignment, by its kind.
using AlignAmount = std::variant<Spaces, Tabs, CommandRef<TextCmd>, CommandRef<StaticAsciiText>>;

// The items of a span walked as references, with one reference to their document.
class SpanChildren;

template <class Alternative>
class CommandRef {
 public:
  using alternative_type = Alternative;

  CommandRef(const CommandRef&) = default;
  CommandRef(CommandRef&&) noexcept = default;
  CommandRef& operator=(const CommandRef&) = default;
  CommandRef& operator=(CommandRef&&) noexcept = default;

  // Every typed reference is also an untyped one.
  template <class U>
  requires(std::is_void_v<Alternative> && !std::is_void_v<U>) CommandRef(const CommandRef<U>& other)
      : ctx_(other.ctx_), handle_(other.handle_) {}
  template <class U>
  requires(std::is_void_v<Alternative> && !std::is_void_v<U>) CommandRef(CommandRef<U>&& other)
  noexcept : ctx_(std::move(other.ctx_)), handle_(other.handle_) {}

  // A new reference to the document.
  Doc doc() const { return ctx_; }
  CommandHandle handle() const noexcept { return handle_; }
  // The command's alternative index.
  std::uint8_t index() const { return static_cast<std::uint8_t>(get().index()); }
  const Command& get() const { return ctx_.data_->get(handle_); }

  template <class T>
  bool holds() const {
    return pprinter::holds<T>(get());
  }

  template <class T>
  CommandRef<T> cast() const& {
    const auto& self = *this;
    NORVEX_POSTCONDITION(self.template holds<T>());
    return CommandRef<T>(ctx_, handle_);
  }
  template <class T>
  CommandRef<T> cast() && {
    const auto& self = *this;
    NORVEX_POSTCONDITION(self.template holds<T>());
    return CommandRef<T>(std::move(ctx_), handle_);
  }

  // The payload, after checking that the command still holds alternative `index`: a typed
  // reference whose slot was recycled and reused as another alternative fails here.
  const Command* alternative_ptr(std::size_t index) const {
    const Command* command = &get();
    NORVEX_POSTCONDITION(index == command->index(), "Attempting to access invalidated value, {} != {}", index,
                         command->index());
    return command;
  }

  // The characters of a text command; empty for any other command.
  std::string_view text() const requires(std::is_void_v<Alternative> || is_text_v<Alternative>) {
    if constexpr (std::is_void_v<Alternative>) {
      return command_text(get());
    } else {
      return payload().text;
    }
  }

  // The display width: cached for owned texts, the byte length for static ones.
  std::int64_t width() const requires is_text_v<Alternative> {
    if constexpr (std::is_same_v<Alternative, TextCmd>) {
      return payload().measured_width();
    } else {
      return static_cast<std::int64_t>(payload().text.size());
    }
  }

  // The child of an indent, dedent or align; the reference itself for any other command.
  CommandRef<> inner() const requires std::is_void_v<Alternative>;
  // The label of a label command.
  std::optional<StringID> label_id() const requires std::is_void_v<Alternative> {
    if (const auto* label = std::get_if<LabelCmd>(&get())) {
      return label->label;
    }
    return std::nullopt;
  }
  // The children as the break pre-pass walks them.
  std::size_t child_count() const requires std::is_void_v<Alternative> {
    return pprinter::child_count(get());
  }
  std::optional<CommandHandle> child_handle(
      std::size_t i,
      GroupChildren group_children = GroupChildren::Child) const requires std::is_void_v<Alternative> {
    return pprinter::child_handle(get(), i, group_children);
  }
  std::optional<CommandRef<>> child_ref(std::size_t i, GroupChildren group_children = GroupChildren::Child)
      const requires std::is_void_v<Alternative> {
    if (const auto handle = child_handle(i, group_children)) {
      return handle->resolve(ctx_);
    }
    return std::nullopt;
  }

  // Typed accessors.
  CommandRef<> child() const requires has_child_v<Alternative> { return payload().child.resolve(ctx_); }

  AlignAmount amount() const requires std::is_same_v<Alternative, AlignCmd>;

  std::optional<StringID> id() const requires std::is_same_v<Alternative, GroupCmd> {
    return optional_name(payload().id);
  }
  std::optional<StringID> break_with() const requires std::is_same_v<Alternative, GroupCmd> {
    return optional_name(payload().break_with);
  }
  std::uint8_t should_break() const requires std::is_same_v<Alternative, GroupCmd> {
    return payload().should_break;
  }
  std::optional<CommandRef<CommandSpan>> expanded_states()
      const requires std::is_same_v<Alternative, GroupCmd> {
    if (!payload().has_expanded_states) {
      return std::nullopt;
    }
    return payload().expanded_states.resolve(ctx_).template cast<CommandSpan>();
  }

  CommandRef<CommandSpan> items() const requires std::is_same_v<Alternative, FillCmd> {
    return payload().items.resolve(ctx_).template cast<CommandSpan>();
  }

  CommandRef<> break_contents() const requires std::is_same_v<Alternative, IfBreakCmd> {
    return payload().break_contents.resolve(ctx_);
  }
  CommandRef<> flat_contents() const requires std::is_same_v<Alternative, IfBreakCmd> {
    return payload().flat_contents.resolve(ctx_);
  }
  std::optional<StringID> group_id() const requires std::is_same_v<Alternative, IfBreakCmd> {
    return optional_name(payload().group_id);
  }

  // Always present for an indent-if-break.
  StringID group_id() const requires std::is_same_v<Alternative, IndentIfBreakCmd> {
    return payload().group_id;
  }
  bool negate() const requires std::is_same_v<Alternative, IndentIfBreakCmd> { return payload().negate; }

  LineKind kind() const requires std::is_same_v<Alternative, LineCmd> { return payload().kind; }
  bool propagates_break() const requires std::is_same_v<Alternative, LineCmd> {
    return payload().propagates_break;
  }

  StringID label() const requires std::is_same_v<Alternative, LabelCmd> { return payload().label; }

  // Span accessors.
  std::span<const CommandHandle> handles() const requires std::is_same_v<Alternative, CommandSpan>;
  std::size_t size() const requires std::is_same_v<Alternative, CommandSpan> { return handles().size(); }
  bool empty() const requires std::is_same_v<Alternative, CommandSpan> { return handles().empty(); }
  CommandRef<> operator[](std::size_t i) const requires std::is_same_v<Alternative, CommandSpan> {
    NORVEX_POSTCONDITION(i < (*this).size());
    return handles()[i].resolve(ctx_);
  }
  std::optional<CommandRef<>> at(std::size_t i) const requires std::is_same_v<Alternative, CommandSpan> {
    const auto span = handles();
    if (i >= span.size()) {
      return std::nullopt;
    }
    return span[i].resolve(ctx_);
  }
  CommandHandle front_handle() const requires std::is_same_v<Alternative, CommandSpan> {
    const auto span = handles();
    NORVEX_POSTCONDITION(!span.empty());
    return span.front();
  }
  CommandHandle back_handle() const requires std::is_same_v<Alternative, CommandSpan> {
    const auto span = handles();
    NORVEX_POSTCONDITION(!span.empty());
    return span.back();
  }
  CommandRef<> front() const requires std::is_same_v<Alternative, CommandSpan> {
    return front_handle().resolve(ctx_);
  }
  CommandRef<> back() const requires std::is_same_v<Alternative, CommandSpan> {
    return back_handle().resolve(ctx_);
  }
  SpanChildren children() const requires std::is_same_v<Alternative, CommandSpan>;

  // The document and the handle: two references belong to one document exactly when their
  // `ctx_` share its data.
  Doc ctx_;
  CommandHandle handle_;

 private:
  template <class>
  friend class CommandRef;
  friend class Doc;
  friend class Doc::Data;
  friend struct CommandHandle;
  friend class SpanChildren;

  CommandRef(Doc ctx, CommandHandle handle) noexcept : ctx_(std::move(ctx)), handle_(handle) {}

  template <class A = Alternative>
  requires(!std::is_void_v<A> && !std::is_same_v<A, CommandSpan>) const A& payload() const {
    return *std::get_if<A>(alternative_ptr(alternative_index<A>()));
  }
};

class SpanChildren {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CommandRef<>;
    using difference_type = std::ptrdiff_t;
    using reference = CommandRef<>;
    using pointer = void;

    iterator() = default;
    iterator(const Doc* doc, const CommandHandle* position) : doc_(doc), position_(position) {}
    CommandRef<> operator*() const { return position_->resolve(*doc_); }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    iterator operator++(int) {
      auto copy = *this;
      ++position_;
      return copy;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.position_ == b.position_; }

   private:
    const Doc* doc_ = nullptr;
    const CommandHandle* position_ = nullptr;
  };

  SpanChildren(Doc doc, std::span<const CommandHandle> handles) : doc_(std::move(doc)), handles_(handles) {}

  iterator begin() const { return {&doc_, handles_.data()}; }
  iterator end() const { return {&doc_, handles_.data() + handles_.size()}; }
  std::size_t size() const noexcept { return handles_.size(); }
  std::span<const CommandHandle> handles() const noexcept { return handles_; }

 private:
  Doc doc_;
  std::span<const CommandHandle> handles_;
};

inline CommandRef<> CommandHandle::resolve(const Doc& ctx) const {
  NORVEX_POSTCONDITION(ctx.is_valid(*this));
  return CommandRef<>(ctx, *this);
}

template <class Alternative>
CommandRef<> CommandRef<Alternative>::inner() const requires std::is_void_v<Alternative> {
  const Command& command = get();
  switch (command.index()) {
    case alternative_index<IndentCmd>():
      return std::get_if<IndentCmd>(&command)->child.resolve(ctx_);
    case alternative_index<DedentCmd>():
      return std::get_if<DedentCmd>(&command)->child.resolve(ctx_);
    case alternative_index<AlignCmd>():
      return std::get_if<AlignCmd>(&command)->child.resolve(ctx_);
    default:
      return *this;
  }
}

template <class Alternative>
AlignAmount CommandRef<Alternative>::amount() const requires std::is_same_v<Alternative, AlignCmd> {
  const AlignCmd& align = payload();
  switch (align.kind) {
    case AlignKind::Tabs:
      return Tabs{align.value};
    case AlignKind::Text: {
      auto prefix = CommandHandle::from_raw(static_cast<std::uint32_t>(align.value)).resolve(ctx_);
      if (prefix.template holds<StaticAsciiText>()) {
        return std::move(prefix).template cast<StaticAsciiText>();
      }
      return std::move(prefix).template cast<TextCmd>();
    }
    case AlignKind::Spaces:
    default:
      return Spaces{align.value};
  }
}

template <class Alternative>
std::span<const CommandHandle> CommandRef<Alternative>::handles()
    const requires std::is_same_v<Alternative, CommandSpan> {
  const Command& command = get();
  if (const auto* small = std::get_if<SmallSpanCmd>(&command)) {
    return {small->handles.data(), small->handles.size()};
  }
  const auto* large = std::get_if<LargeSpanCmd>(&command);
  NORVEX_POSTCONDITION(large != nullptr);
  return large->handles;
}

template <class Alternative>
SpanChildren CommandRef<Alternative>::children() const requires std::is_same_v<Alternative, CommandSpan> {
  return SpanChildren(ctx_, handles());
}

template <class Rebuild>
requires std::is_invocable_r_v<CommandRef<>, Rebuild, CommandRef<>> CommandRef<> Doc::relabel(
    const CommandRef<>& command, Rebuild&& rebuild) {
  assert_command_ref(command);
  if (const auto* labelled = std::get_if<LabelCmd>(&command.get())) {
    StringID name = labelled->label;
    CommandRef<> child = labelled->child.resolve(*this);
    CommandRef<> rebuilt = std::invoke(std::forward<Rebuild>(rebuild), std::move(child));
    return this->label(std::move(name), rebuilt);
  }
  return std::invoke(std::forward<Rebuild>(rebuild), command);
}

template <class Callback>
requires std::invocable<Callback, SpanBuilder&> CommandRef<CommandSpan> Doc::build_span(Callback&& callback,
                                                                                        bool reverse) {
  const CommandHandle list = take_span_list();
  {
    // The list's command never moves and is on no free list while the callback runs, so the
    // callback may make further commands, and even build spans of its own.
    SpanBuilder builder(*this, std::get_if<LargeSpanCmd>(&data_->get_runtime(list))->handles);
    std::invoke(std::forward<Callback>(callback), builder);
  }
  return finish_span_list(list, reverse);
}

}  // namespace norvex::pprinter
