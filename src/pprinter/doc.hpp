#pragma once

// Documents of layout commands: `Doc` (a counted handle to the storage `Doc::Data`), the
// builders that make commands, the shared static commands, and the typed references into a
// document (`CommandRef<T>`, included at the end of this header).

#include <array>
#include <atomic>
#include <boost/unordered/unordered_flat_set.hpp>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/contract.hpp"
#include "core/intrusive_refcount.hpp"
#include "core/stable_vector.hpp"
#include "core/string_id.hpp"
#include "pprinter/command.hpp"

namespace norvex::pprinter {

inline constexpr std::size_t static_command_count = 300;

// The 300 commands shared by every document, built once per process on first use: the one-byte
// texts (index = the byte as a signed char + 128; the byte 0x7F has none), fixed texts of the
// notation and of comments (255 to 288), the payload-free layout commands and line kinds (289
// to 298) and the empty span (299). Read-only.
const std::array<Command, static_command_count>& static_commands();

// Static indices of the commands that builders and the layout name.
namespace static_index {
inline constexpr std::uint32_t lparen = 168, rparen = 169, lbracket = 219, rbracket = 221, lbrace = 251,
                               rbrace = 253, langle = 188, rangle = 190, dot = 174, comma = 172, colon = 186,
                               semicolon = 187, tilde = 254, space = 160, tab = 137, lf = 138;
inline constexpr std::uint32_t true_text = 263, false_text = 264, null_text = 265, double_colon = 271,
                               empty = 272, crlf = 276;
inline constexpr std::uint32_t two_spaces = 277, three_spaces = 278, slash = 279, double_slash = 280,
                               triple_slash = 281, slash_star = 282, slash_double_star = 283,
                               space_star = 284, star_slash = 285, double_slash_star = 286,
                               double_slash_double_star = 287, two_spaces_star = 288;
inline constexpr std::uint32_t line_suffix_boundary = 289, break_parent = 290, trim = 291,
                               hardline_without_break_parent = 292, literalline_without_break_parent = 293,
                               line = 294, softline = 295, hardline = 296, literalline = 297, cursor = 298,
                               empty_span = 299;
}  // namespace static_index

// The fixed comment texts of the static table.
enum class CommentToken : std::uint8_t {
  TwoSpaces,              // "  "
  ThreeSpaces,            // "   "
  Slash,                  // "/"
  DoubleSlash,            // "//"
  TripleSlash,            // "///"
  SlashStar,              // "/*"
  SlashDoubleStar,        // "/**"
  SpaceStar,              // " *"
  StarSlash,              // "*/"
  EndStarSlash,           // "*/", the same command as StarSlash
  DoubleSlashStar,        // "//*"
  DoubleSlashDoubleStar,  // "//**"
  TwoSpacesStar,          // "  *"
};

// Options of the group builders. Absent names are stored as the interned empty text.
struct GroupOptions {
  std::optional<StringID> id;
  std::optional<StringID> break_with;
  bool should_break = false;
};

class SpanBuilder;

// Handle to one reference-counted document. Every builder is a member; a `CommandRef` passed
// to a builder must come from the same document (a contract). Not synchronised: one thread
// builds into, prints or clears a document at a time, while handles may be copied and
// released on any thread.
class Doc {
 public:
  class Data;

  // A new, empty document.
  Doc();
  Doc(const Doc&) noexcept = default;
  Doc(Doc&&) noexcept = default;
  Doc& operator=(const Doc&) noexcept = default;
  Doc& operator=(Doc&&) noexcept = default;
  ~Doc() = default;

  bool is_valid(CommandHandle handle) const noexcept;
  std::optional<CommandRef<>> try_resolve(CommandHandle handle) const;
  const Command* try_get(CommandHandle handle) const noexcept;
  const Command& get(CommandHandle handle) const;

  // The checks builders run on their arguments: references of this document, valid handles.
  void assert_command_ref(const CommandRef<>& command) const;
  void assert_command_ref(std::span<const CommandRef<>> commands) const;
  void assert_command_ref(std::span<const CommandHandle> commands) const;

  // Declares that nothing refers to the command any more: the next command of its alternative
  // reuses the slot. An invalid handle is ignored; a static one is a contract failure.
  void recycle(CommandHandle handle);
  // Destroys every command; refused while the document is being printed.
  void clear();

  // Commands around one child.
  CommandRef<> indent(const CommandRef<>& child);
  CommandRef<> dedent(const CommandRef<>& child);
  CommandRef<> mark_as_root(const CommandRef<>& child);
  CommandRef<> line_suffix(const CommandRef<>& child);
  CommandRef<> align(Spaces amount, const CommandRef<>& child);
  CommandRef<> align(Tabs amount, const CommandRef<>& child);
  CommandRef<> align(const CommandRef<TextCmd>& prefix, const CommandRef<>& child);
  CommandRef<> align(const CommandRef<StaticAsciiText>& prefix, const CommandRef<>& child);
  CommandRef<> dedent_to_root(const CommandRef<>& child);
  CommandRef<> group(const CommandRef<>& child, GroupOptions options = {});
  CommandRef<> if_break(const CommandRef<>& break_contents, const CommandRef<>& flat_contents,
                        std::optional<StringID> group_id = std::nullopt);
  CommandRef<> indent_if_break(const CommandRef<>& child, StringID group_id, bool negate = false);
  CommandRef<> label(StringID label, const CommandRef<>& child);

  // A copy of the characters, owned by the document; its width is measured on first use.
  CommandRef<TextCmd> text(std::string_view text);
  // Keeps the view: the text must be ASCII and outlive the document.
  CommandRef<StaticAsciiText> static_text(std::string_view text);
  // The one-byte static text of `c`; the byte 0x7F, which has none, gets an owned text.
  CommandRef<> character(char c);
  CommandRef<> comment_token(CommentToken token) const;

  // A span of the items: the static empty span for none, inline up to 6, a list beyond.
  CommandRef<CommandSpan> concat(std::span<const CommandRef<>> items, bool reverse = false);
  CommandRef<CommandSpan> concat(const std::vector<CommandRef<>>& items, bool reverse = false);
  CommandRef<CommandSpan> concat(std::span<const CommandHandle> items, bool reverse = false);
  CommandRef<CommandSpan> concat(const std::vector<CommandHandle>& items, bool reverse = false);

  // Puts the separator between the items of the span, and after the last with `trailing`, in
  // place: every reference to the span sees the result, so the span is handed over.
  CommandRef<CommandSpan> join(CommandRef<CommandSpan>&& items, const CommandRef<>& separator,
                               bool trailing = false);
  CommandRef<CommandSpan> join(std::span<const CommandRef<>> items, const CommandRef<>& separator,
                               bool trailing = false);
  CommandRef<CommandSpan> join(const std::vector<CommandRef<>>& items, const CommandRef<>& separator,
                               bool trailing = false);
  CommandRef<CommandSpan> join(std::span<const CommandHandle> items, const CommandRef<>& separator,
                               bool trailing = false);
  CommandRef<CommandSpan> join(const std::vector<CommandHandle>& items, const CommandRef<>& separator,
                               bool trailing = false);

  CommandRef<> fill(const CommandRef<CommandSpan>& items);
  CommandRef<> fill(std::span<const CommandRef<>> items, bool reverse = false);
  CommandRef<> fill(const std::vector<CommandRef<>>& items, bool reverse = false);
  CommandRef<> fill(std::span<const CommandHandle> items, bool reverse = false);
  CommandRef<> fill(const std::vector<CommandHandle>& items, bool reverse = false);

  // Extends a fill by the items, or makes a fill that starts with `target`; callers use the
  // result in place of `target` from then on.
  CommandRef<> fill_append(const CommandRef<>& target, std::span<const CommandRef<>> items,
                           bool reverse = false);
  CommandRef<> fill_append(const CommandRef<>& target, const std::vector<CommandRef<>>& items,
                           bool reverse = false);
  CommandRef<> fill_append(const CommandRef<>& target, std::span<const CommandHandle> items,
                           bool reverse = false);
  CommandRef<> fill_append(const CommandRef<>& target, const std::vector<CommandHandle>& items,
                           bool reverse = false);

  // A group whose child is the first state; with two or more, the printer tries the others
  // when the first does not fit flat.
  CommandRef<> conditional_group(const CommandRef<CommandSpan>& states, GroupOptions options = {});
  CommandRef<> conditional_group(std::span<const CommandRef<>> states, GroupOptions options = {},
                                 bool reverse = false);
  CommandRef<> conditional_group(const std::vector<CommandRef<>>& states, GroupOptions options = {},
                                 bool reverse = false);
  CommandRef<> conditional_group(std::span<const CommandHandle> states, GroupOptions options = {},
                                 bool reverse = false);
  CommandRef<> conditional_group(const std::vector<CommandHandle>& states, GroupOptions options = {},
                                 bool reverse = false);

  // Lays the child out at `columns` from the root indentation: whole levels of `level_width`,
  // then the remaining columns. A `level_width` above the 32-bit range throws
  // `gsl::narrowing_error`, 0 throws `std::invalid_argument`.
  CommandRef<> indent_to_column(const CommandRef<>& child, std::int32_t columns, unsigned level_width);

  // Applies `rebuild` beneath a label, keeping the label outermost; other commands go to
  // `rebuild` directly.
  template <class Rebuild>
  requires std::is_invocable_r_v<CommandRef<>, Rebuild, CommandRef<>> CommandRef<> relabel(
      const CommandRef<>& command, Rebuild&& rebuild);

  // Runs the break pre-pass of the printer over the graph below `root`.
  void propagate_breaks(const CommandRef<>& root);

  // Runs `callback` once with a growable list of handles and turns the result into a span:
  // the static empty span for none, an inline span up to 6, the list itself beyond.
  template <class Callback>
  requires std::invocable<Callback, SpanBuilder&> CommandRef<CommandSpan> build_span(Callback&& callback,
                                                                                     bool reverse = false);
  // The lines of a text (split at "\n", each without one final "\r") joined by literal line
  // breaks that do not break their groups.
  CommandRef<CommandSpan> join_lines(std::string_view text);

  // The static commands.
  CommandRef<> empty_span() const;
  CommandRef<> line_suffix_boundary() const;
  CommandRef<> break_parent() const;
  CommandRef<> trim() const;
  CommandRef<> hardline_without_break_parent() const;
  CommandRef<> literalline_without_break_parent() const;
  CommandRef<> line() const;
  CommandRef<> softline() const;
  CommandRef<> hardline() const;
  CommandRef<> literalline() const;
  CommandRef<> cursor() const;
  CommandRef<> lparen() const;
  CommandRef<> rparen() const;
  CommandRef<> lbracket() const;
  CommandRef<> rbracket() const;
  CommandRef<> lbrace() const;
  CommandRef<> rbrace() const;
  CommandRef<> langle() const;
  CommandRef<> rangle() const;
  CommandRef<> dot() const;
  CommandRef<> comma() const;
  CommandRef<> colon() const;
  CommandRef<> semicolon() const;
  CommandRef<> tilde() const;
  CommandRef<> space() const;
  CommandRef<> tab() const;
  CommandRef<> lf() const;
  CommandRef<> crlf() const;
  CommandRef<> double_colon() const;
  CommandRef<> empty() const;
  CommandRef<> true_text() const;
  CommandRef<> false_text() const;
  CommandRef<> null_text() const;

  Data& data() const noexcept { return *data_; }

  friend bool operator==(const Doc& a, const Doc& b) noexcept { return a.data_ == b.data_; }

  // Null only in a moved-from handle.
  Ref<Data> data_;

 private:
  friend class Data;
  explicit Doc(Ref<Data> data) noexcept : data_(std::move(data)) {}

  CommandRef<> make_ref(CommandHandle handle) const;
  CommandRef<> static_ref(std::uint32_t index) const;
  CommandRef<CommandSpan> concat_checked(std::span<const CommandHandle> items, bool reverse);
  CommandRef<> fill_append_checked(const CommandRef<>& target, std::span<const CommandHandle> items,
                                   bool reverse);
  CommandRef<> conditional_group_checked(std::span<const CommandHandle> states, GroupOptions options,
                                         bool reverse);
  CommandHandle take_span_list();
  CommandRef<CommandSpan> finish_span_list(CommandHandle list, bool reverse);
};

// The growable list that `Doc::build_span` hands to its callback.
class SpanBuilder {
 public:
  SpanBuilder(const Doc& doc, std::pmr::vector<CommandHandle>& handles) noexcept
      : doc_(doc), handles_(handles) {}

  // The reference must belong to the document.
  void push_back(const CommandRef<>& command);
  // The handle must be valid in the document.
  void push_back(CommandHandle handle);

  std::size_t size() const noexcept { return handles_.size(); }
  bool empty() const noexcept { return handles_.empty(); }
  std::span<const CommandHandle> handles() const noexcept { return handles_; }
  const Doc& doc() const noexcept { return doc_; }

 private:
  const Doc& doc_;
  std::pmr::vector<CommandHandle>& handles_;
};

// The storage of one document. All memory, of the containers and of every string or vector
// inside a command, comes from `pool`; commands are never freed one by one but recycled per
// alternative through the free lists.
class Doc::Data : public AtomicIntrusiveBase {
 public:
  struct FreeList {
    explicit FreeList(std::pmr::memory_resource* resource) : handles(resource) {}
    // Handles of commands of this alternative that may be reused, last in first out.
    std::pmr::vector<CommandHandle> handles;
    // Commands of this alternative appended during the current print run.
    std::uint64_t created_while_printing = 0;
    // Slots at the end of `handles` that the current print run has reused. They stay on the
    // list: the run's commands are dead when it ends, so its end gives the slots back.
    std::size_t lent_while_printing = 0;
  };

  Data();
  ~Data() override;

  // A static handle needs an index below 300 and `runtime_only` false; a runtime handle an
  // index below the number of commands. Both are contracts.
  const Command& get(CommandHandle handle, bool runtime_only = false) const;
  // A command of this document (never a static one), for changes in place.
  Command& get_runtime(CommandHandle handle);
  bool is_valid(CommandHandle handle) const noexcept;

  // Makes a command of alternative `T`: reuses the last slot of its free list, or appends
  // (counting it when made during a print run, with room reserved to recycle it at the end).
  // During a run, slots of alternatives other than texts are lent rather than taken.
  template <class T>
  CommandHandle emplace(T&& payload);
  // The same for a whole command of any alternative.
  CommandHandle emplace(Command&& command);
  // A copy of a command (owned text and lists of the copy live on the default resource).
  CommandHandle emplace_copy(const Command& command);

  // Commands the layout makes during a run, from handles it has already checked.
  CommandHandle make_indent(CommandHandle child);
  CommandHandle make_fill(CommandHandle items);
  CommandHandle make_span(std::span<const CommandHandle> handles);
  CommandHandle make_text(std::string_view text);

  void recycle(CommandHandle handle);
  void clear();

  // Marks every group that must break because a forced break lies inside it (`should_break`
  // 2); groups with expanded states are never marked. The marks stay in the document.
  void propagate_breaks(CommandHandle root);
  // Ends a print run begun at `mark` (the number of commands then): every command made since,
  // except texts (printed pieces point at them), goes to its free list, and the slots the run
  // borrowed from the free lists stay there.
  void finish_print(std::size_t mark) noexcept;

  std::pmr::unsynchronized_pool_resource pool;
  std::atomic<bool> printing{false};
  StableVector<Command, 512> commands;
  std::array<FreeList, alternative_count> free_lists;
  boost::unordered_flat_set<GroupCmd*, boost::hash<GroupCmd*>, std::equal_to<GroupCmd*>,
                            std::pmr::polymorphic_allocator<GroupCmd*>>
      visited_groups;
  std::pmr::vector<GroupCmd*> group_stack;

 private:
  struct WalkFrame {
    Command* command;
    std::uint32_t next_child;
  };
  // The depth-first walk of the break pre-pass, kept to reuse its memory.
  std::pmr::vector<WalkFrame> walk_stack;

  void break_innermost_group() noexcept;
  // Returns whether the children are to be walked.
  bool enter(Command& command);
  void leave(Command& command) noexcept;
  const Command& get_static(CommandHandle handle, bool runtime_only) const;
};

inline const Command& Doc::Data::get(CommandHandle handle, bool runtime_only) const {
  if (handle.is_static()) {
    return get_static(handle, runtime_only);
  }
  NORVEX_POSTCONDITION(handle.index_ < commands.size());
  return commands[handle.index_];
}

template <class T>
CommandHandle Doc::Data::emplace(T&& payload) {
  using Payload = std::remove_cvref_t<T>;
  constexpr std::size_t k = alternative_index<Payload>();
  // Texts made by a run are printed pieces and outlive it; every other command a run makes is
  // dead at its end.
  constexpr bool outlives_print =
      std::is_same_v<Payload, TextCmd> || std::is_same_v<Payload, StaticAsciiText>;
  FreeList& free_list = free_lists[k];
  const bool in_print = printing.load(std::memory_order_relaxed);
  std::optional<CommandHandle> reused;
  if (in_print && !outlives_print) {
    if (free_list.lent_while_printing < free_list.handles.size()) {
      reused = free_list.handles[free_list.handles.size() - 1 - free_list.lent_while_printing++];
    }
  } else if (!free_list.handles.empty()) {
    reused = free_list.handles.back();
    free_list.handles.pop_back();
  }
  if (reused) {
    // Moves of payloads do not throw, so the slot is never left valueless.
    get_runtime(*reused).template emplace<k>(std::forward<T>(payload));
    return *reused;
  }
  const auto handle = CommandHandle(static_cast<std::uint32_t>(commands.size()), false);
  commands.emplace_back(std::in_place_index<k>, std::forward<T>(payload));
  if (in_print) {
    // Room for the end of the run to recycle every command it appended without allocating.
    const std::uint64_t created = ++free_list.created_while_printing;
    const std::size_t room = std::bit_ceil(free_list.handles.size() + created);
    if (free_list.handles.capacity() < room) {
      free_list.handles.reserve(room);
    }
  }
  return handle;
}

}  // namespace norvex::pprinter

#include "pprinter/command_refs.hpp"
