#pragma once

// The vocabulary of layout documents: command handles, the nineteen command alternatives and
// the `Command` variant that holds one of them.

#include <atomic>
#include <bit>
#include <boost/container/static_vector.hpp>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/string_id.hpp"

namespace norvex::pprinter {

class Doc;
template <class Alternative = void>
class CommandRef;

// Names a command: bit 31 set names one of the static commands shared by every document (the
// low 31 bits are its index in that table); clear, the index of a command in one `Doc`. A
// handle does not record its document: equal handles of two documents name different
// commands.
struct CommandHandle {
  static constexpr std::uint32_t index_mask = 0x7FFF'FFFFu;

  constexpr CommandHandle() noexcept : index_(0), static_(0) {}
  constexpr CommandHandle(std::uint32_t index, bool is_static) noexcept
      : index_(index & index_mask), static_(is_static ? 1 : 0) {}
  static constexpr CommandHandle from_raw(std::uint32_t raw) noexcept {
    return CommandHandle(raw & index_mask, (raw >> 31) != 0);
  }

  constexpr bool is_static() const noexcept { return static_ != 0; }
  constexpr std::uint32_t index() const noexcept { return index_; }
  constexpr std::uint32_t raw() const noexcept { return (std::uint32_t{static_} << 31) | index_; }

  // The reference {ctx, this handle}; the handle must be valid in `ctx`.
  CommandRef<> resolve(const Doc& ctx) const;

  friend constexpr bool operator==(CommandHandle a, CommandHandle b) noexcept { return a.raw() == b.raw(); }
  friend constexpr auto operator<=>(CommandHandle a, CommandHandle b) noexcept { return a.raw() <=> b.raw(); }

  std::uint32_t index_ : 31;
  std::uint32_t static_ : 1;
};
static_assert(sizeof(CommandHandle) == 4);

constexpr CommandHandle static_handle(std::uint32_t index) noexcept { return CommandHandle(index, true); }

enum class AlignKind : std::uint8_t { Spaces = 0, Tabs = 1, Text = 2 };
enum class LineKind : std::uint8_t { Hard = 0, Soft = 1, Line = 2, Literal = 3 };

// Amounts of an alignment: columns, or indentation levels.
struct Spaces {
  std::int32_t n = 0;
};
struct Tabs {
  std::int32_t n = 0;
};

// The smallest 32-bit amount: an alignment by it returns to the root indentation.
inline constexpr std::int32_t align_to_root = INT32_MIN;

// Alternative 0: the child is laid out one indentation level deeper.
struct IndentCmd {
  CommandHandle child;
};
// Alternative 1: the child is laid out with the innermost indentation step removed.
struct DedentCmd {
  CommandHandle child;
};
// Alternative 2: `value` is a signed amount for `Spaces` and `Tabs` (0 keeps the indentation,
// `align_to_root` returns to the root, other negative amounts remove one step) and the raw
// handle of a text command for `Text`, whose text then prefixes every line of the child.
struct AlignCmd {
  std::int32_t value = 0;
  AlignKind kind = AlignKind::Spaces;
  CommandHandle child;
};
// Alternative 3. An empty `id` or `break_with` means none. `should_break`: 0 the layout
// decides, 1 requested by the builder, 2 set by the break pre-pass. Without expanded states
// `expanded_states` equals `child`.
struct GroupCmd {
  StringID id;
  CommandHandle child;
  CommandHandle expanded_states;
  StringID break_with;
  std::uint8_t should_break = 0;
  bool has_expanded_states = false;
};
// Alternative 4: the indentation in force becomes the root indentation for the child.
struct MarkAsRootCmd {
  CommandHandle child;
};
// Alternative 5: `items` is a span command whose items alternate content and separator.
struct FillCmd {
  CommandHandle items;
};
// Alternative 6: an empty `group_id` means the enclosing layout decides.
struct IfBreakCmd {
  CommandHandle break_contents;
  CommandHandle flat_contents;
  StringID group_id;
};
// Alternative 7.
struct IndentIfBreakCmd {
  CommandHandle child;
  StringID group_id;
  bool negate = false;
};
// Alternative 8: the child is printed just before the next line break.
struct LineSuffixCmd {
  CommandHandle child;
};
// Alternatives 9, 10, 11 and 13 carry no data; their only instances are static commands.
struct LineSuffixBoundaryCmd {};
struct BreakParentCmd {};
struct TrimCmd {};
// Alternative 12. With `propagates_break` the line also breaks the enclosing groups, as a
// `BreakParentCmd` does.
struct LineCmd {
  LineKind kind = LineKind::Hard;
  bool propagates_break = false;
};
struct CursorCmd {};
// Alternative 14: transparent to layout; printers tag content with it to find it again.
struct LabelCmd {
  StringID label;
  CommandHandle child;
};

// Alternative 15: text owned by the document. Copies go to the default memory resource; a move
// takes the source's resource and characters and leaves the source empty.
struct TextCmd {
  static constexpr std::int64_t unmeasured = -1;

  TextCmd() = default;
  explicit TextCmd(std::pmr::string text) noexcept : text(std::move(text)) {}
  TextCmd(const TextCmd& other) : width(other.width.load(std::memory_order_relaxed)), text(other.text) {}
  TextCmd(TextCmd&& other) noexcept
      : width(other.width.load(std::memory_order_relaxed)), text(std::move(other.text)) {}
  TextCmd& operator=(const TextCmd& other) {
    width.store(other.width.load(std::memory_order_relaxed), std::memory_order_relaxed);
    text = other.text;
    return *this;
  }
  TextCmd& operator=(TextCmd&& other) noexcept {
    width.store(other.width.load(std::memory_order_relaxed), std::memory_order_relaxed);
    text = std::move(other.text);
    return *this;
  }
  // Each side keeps its memory resource: only texts of one resource are swapped.
  friend void swap(TextCmd& a, TextCmd& b) noexcept {
    a.text.swap(b.text);
    b.width.store(a.width.exchange(b.width.load(std::memory_order_relaxed)), std::memory_order_relaxed);
  }

  // The display width, measured on first request; concurrent first requests agree on the
  // first stored value.
  std::int64_t measured_width() const;

  // The cached display width, `unmeasured` until first measured.
  mutable std::atomic<std::int64_t> width{unmeasured};
  std::pmr::string text;
};

// Alternative 16: a view of ASCII text of static lifetime; its width is its length in bytes.
struct StaticAsciiText {
  std::string_view text;
};

// Alternative 17: the large form of a span, 7 handles or more (or a growable list).
struct LargeSpanCmd {
  LargeSpanCmd() = default;
  explicit LargeSpanCmd(std::pmr::vector<CommandHandle> handles) noexcept : handles(std::move(handles)) {}
  // A copy lives on the default memory resource.
  LargeSpanCmd(const LargeSpanCmd& other) : handles(other.handles.begin(), other.handles.end()) {}
  LargeSpanCmd(LargeSpanCmd&&) noexcept = default;
  LargeSpanCmd& operator=(const LargeSpanCmd&) = default;
  LargeSpanCmd& operator=(LargeSpanCmd&&) noexcept = default;
  friend void swap(LargeSpanCmd& a, LargeSpanCmd& b) noexcept { a.handles.swap(b.handles); }

  std::pmr::vector<CommandHandle> handles;
};

// Alternative 18: the inline form of a span, up to 6 handles. A move leaves the source empty.
struct SmallSpanCmd {
  static constexpr std::size_t capacity = 6;
  using Handles = boost::container::static_vector<CommandHandle, capacity>;

  SmallSpanCmd() = default;
  explicit SmallSpanCmd(Handles handles) noexcept : handles(handles) {}
  SmallSpanCmd(const SmallSpanCmd&) = default;
  SmallSpanCmd(SmallSpanCmd&& other) noexcept : handles(other.handles) { other.handles.clear(); }
  SmallSpanCmd& operator=(const SmallSpanCmd&) = default;
  SmallSpanCmd& operator=(SmallSpanCmd&& other) noexcept {
    handles = other.handles;
    if (this != &other) {
      other.handles.clear();
    }
    return *this;
  }

  Handles handles;
};

// The order of the alternatives is fixed: the layout dispatches on it, the free lists are
// indexed by it and the static table stores it.
using Command =
    std::variant<IndentCmd, DedentCmd, AlignCmd, GroupCmd, MarkAsRootCmd, FillCmd, IfBreakCmd,
                 IndentIfBreakCmd, LineSuffixCmd, LineSuffixBoundaryCmd, BreakParentCmd, TrimCmd, LineCmd,
                 CursorCmd, LabelCmd, TextCmd, StaticAsciiText, LargeSpanCmd, SmallSpanCmd>;

inline constexpr std::size_t alternative_count = std::variant_size_v<Command>;
static_assert(alternative_count == 19);

// The alternative index of a payload type.
template <class T, std::size_t I = 0>
constexpr std::size_t alternative_index() {
  static_assert(I < alternative_count, "not an alternative of Command");
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Command>>) {
    return I;
  } else {
    return alternative_index<T, I + 1>();
  }
}

// Marker for the pair of span alternatives (17 and 18) in `CommandRef<CommandSpan>`.
struct CommandSpan {};

template <class T>
constexpr bool holds(const Command& command) noexcept {
  if constexpr (std::is_same_v<T, CommandSpan>) {
    return command.index() == alternative_index<LargeSpanCmd>() ||
           command.index() == alternative_index<SmallSpanCmd>();
  } else {
    return command.index() == alternative_index<T>();
  }
}

// The items of a span command; empty for any other command.
std::span<const CommandHandle> span_handles(const Command& command) noexcept;

// The characters of a text command; empty for any other command.
std::string_view command_text(const Command& command) noexcept;

// The display width of a text command (cached for owned texts); 0 for any other command.
std::int64_t command_width(const Command& command);

// An optional name as stored: the empty text stands for none.
inline std::optional<StringID> optional_name(const StringID& name) {
  return name.empty() ? std::nullopt : std::optional<StringID>(name);
}

// Which child a group answers in a walk: its `child`, or its expanded states as the break
// pre-pass walks them.
enum class GroupChildren : std::uint8_t { Child, ExpandedStates };

// The children of a command, in walk order.
std::size_t child_count(const Command& command) noexcept;
std::optional<CommandHandle> child_handle(const Command& command, std::size_t i,
                                          GroupChildren group_children = GroupChildren::Child) noexcept;

}  // namespace norvex::pprinter
