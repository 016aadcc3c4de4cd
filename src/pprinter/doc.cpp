#include "pprinter/doc.hpp"

#include <algorithm>
#include <bit>
#include <boost/container/small_vector.hpp>
#include <climits>
#include <gsl/narrow>
#include <ranges>
#include <stdexcept>

namespace norvex::pprinter {

namespace {

// The 256 byte values in the order of the one-byte static texts: 0x80 to 0xFF, then 0x00 to
// 0x7F, so that the byte c read as a signed char sits at c + 128.
constexpr std::array<char, 256> one_byte_texts = [] {
  std::array<char, 256> bytes{};
  for (int i = 0; i < 256; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<unsigned char>((i + 128) & 0xFF));
  }
  return bytes;
}();

constexpr std::array<std::string_view, 34> fixed_texts = {
    "(", ")",  "[",   "]",  "{",   "}",  "<",  ">",   "true", "false", "null", ".",
    ",", ":",  ";",   "~",  "::",  "",   " ",  "\t",  "\n",   "\r\n",  "  ",   "   ",
    "/", "//", "///", "/*", "/**", " *", "*/", "//*", "//**", "  *"};

std::array<Command, static_command_count> build_static_commands() {
  std::array<Command, static_command_count> table;
  std::size_t i = 0;
  for (; i < 255; ++i) {
    table[i] = StaticAsciiText{std::string_view(&one_byte_texts[i], 1)};
  }
  for (std::string_view text : fixed_texts) {
    table[i++] = StaticAsciiText{text};
  }
  table[i++] = LineSuffixBoundaryCmd{};
  table[i++] = BreakParentCmd{};
  table[i++] = TrimCmd{};
  table[i++] = LineCmd{LineKind::Hard, false};
  table[i++] = LineCmd{LineKind::Literal, false};
  table[i++] = LineCmd{LineKind::Line, false};
  table[i++] = LineCmd{LineKind::Soft, false};
  table[i++] = LineCmd{LineKind::Hard, true};
  table[i++] = LineCmd{LineKind::Literal, true};
  table[i++] = CursorCmd{};
  table[i++] = SmallSpanCmd{};
  return table;
}

template <std::size_t... I>
std::array<Doc::Data::FreeList, sizeof...(I)> make_free_lists(std::pmr::memory_resource* resource,
                                                              std::index_sequence<I...>) {
  return {{((void)I, Doc::Data::FreeList(resource))...}};
}

// Items given as references are checked as references and then handled as handles.
using HandleBuffer = boost::container::small_vector<CommandHandle, 16>;

HandleBuffer handles_of(std::span<const CommandRef<>> items) {
  HandleBuffer handles;
  handles.reserve(items.size());
  for (const auto& item : items) {
    handles.push_back(item.handle_);
  }
  return handles;
}

std::span<const CommandHandle> as_span(const HandleBuffer& handles) {
  return {handles.data(), handles.size()};
}

template <class Out>
void append_handles(Out& out, std::span<const CommandHandle> items, bool reverse) {
  if (reverse) {
    out.insert(out.end(), items.rbegin(), items.rend());
  } else {
    out.insert(out.end(), items.begin(), items.end());
  }
}

}  // namespace

const std::array<Command, static_command_count>& static_commands() {
  static const std::array<Command, static_command_count> table = build_static_commands();
  return table;
}

// Doc::Data ------------------------------------------------------------------------------------

Doc::Data::Data()
    : pool(std::pmr::get_default_resource()),
      commands(&pool),
      free_lists(make_free_lists(&pool, std::make_index_sequence<alternative_count>{})),
      visited_groups(std::pmr::polymorphic_allocator<GroupCmd*>(&pool)),
      group_stack(&pool),
      walk_stack(&pool) {}

Doc::Data::~Data() = default;

const Command& Doc::Data::get_static(CommandHandle handle, bool runtime_only) const {
  const auto& table = static_commands();
  NORVEX_POSTCONDITION(handle.index_ < static_commands().size() && !runtime_only);
  return table[handle.index_];
}

Command& Doc::Data::get_runtime(CommandHandle handle) {
  // A runtime command is an element of `commands`, which this object owns mutably.
  return const_cast<Command&>(get(handle, true));
}

bool Doc::Data::is_valid(CommandHandle handle) const noexcept {
  if (handle.is_static()) {
    (void)static_commands();
    return handle.index_ < static_command_count;
  }
  return handle.index_ < commands.size();
}

CommandHandle Doc::Data::emplace(Command&& command) {
  return std::visit([this](auto&& payload) { return emplace(std::move(payload)); }, std::move(command));
}

CommandHandle Doc::Data::emplace_copy(const Command& command) { return emplace(Command(command)); }

CommandHandle Doc::Data::make_indent(CommandHandle child) { return emplace(IndentCmd{child}); }

CommandHandle Doc::Data::make_fill(CommandHandle items) { return emplace(FillCmd{items}); }

CommandHandle Doc::Data::make_span(std::span<const CommandHandle> handles) {
  if (handles.empty()) {
    return static_handle(static_index::empty_span);
  }
  if (handles.size() <= SmallSpanCmd::capacity) {
    return emplace(SmallSpanCmd(SmallSpanCmd::Handles(handles.begin(), handles.end())));
  }
  return emplace(LargeSpanCmd(std::pmr::vector<CommandHandle>(handles.begin(), handles.end(), &pool)));
}

CommandHandle Doc::Data::make_text(std::string_view text) {
  return emplace(TextCmd(std::pmr::string(text, &pool)));
}

void Doc::Data::recycle(CommandHandle handle) {
  if (!is_valid(handle)) {
    return;
  }
  const Command& command = get(handle, true);
  FreeList& free_list = free_lists[command.index()];
  // Below the slots a print run has borrowed, which stay at the end of the list.
  free_list.handles.insert(
      free_list.handles.end() - static_cast<std::ptrdiff_t>(free_list.lent_while_printing), handle);
}

void Doc::Data::clear() {
  visited_groups.clear();
  group_stack.clear();
  walk_stack.clear();
  commands.clear();
  for (FreeList& free_list : free_lists) {
    free_list.handles.clear();
    free_list.created_while_printing = 0;
    free_list.lent_while_printing = 0;
  }
}

void Doc::Data::break_innermost_group() noexcept {
  if (group_stack.empty()) {
    return;
  }
  GroupCmd* group = group_stack.back();
  if (!group->has_expanded_states && group->should_break == 0) {
    group->should_break = 2;
  }
}

bool Doc::Data::enter(Command& command) {
  switch (command.index()) {
    case alternative_index<GroupCmd>(): {
      auto* group = std::get_if<GroupCmd>(&command);
      group_stack.push_back(group);
      // A group that the graph reaches again is not walked again.
      return visited_groups.insert(group).second;
    }
    case alternative_index<BreakParentCmd>():
      break_innermost_group();
      return false;
    case alternative_index<LineCmd>():
      if (std::get_if<LineCmd>(&command)->propagates_break) {
        break_innermost_group();
      }
      return false;
    default:
      return child_count(command) != 0;
  }
}

void Doc::Data::leave(Command& command) noexcept {
  if (auto* group = std::get_if<GroupCmd>(&command)) {
    group_stack.pop_back();
    if (group->should_break != 0) {
      break_innermost_group();
    }
  }
}

void Doc::Data::propagate_breaks(CommandHandle root) {
  visited_groups.clear();
  group_stack.clear();
  walk_stack.clear();
  // Only groups are written, and the static table holds none.
  const auto command_at = [this](CommandHandle handle) -> Command& {
    return const_cast<Command&>(get(handle));
  };
  Command& first = command_at(root);
  if (enter(first)) {
    walk_stack.push_back({&first, 0});
  } else {
    leave(first);
  }
  while (!walk_stack.empty()) {
    WalkFrame& top = walk_stack.back();
    const auto child = child_handle(*top.command, top.next_child, GroupChildren::ExpandedStates);
    if (!child) {
      Command* done = top.command;
      walk_stack.pop_back();
      leave(*done);
      continue;
    }
    ++top.next_child;
    Command& next = command_at(*child);
    if (enter(next)) {
      walk_stack.push_back({&next, 0});
    } else {
      leave(next);
    }
  }
}

void Doc::Data::finish_print(std::size_t mark) noexcept {
  // Room for every command appended during the run was reserved when it was made.
  for (std::size_t i = mark; i < commands.size(); ++i) {
    const std::size_t alternative = commands[i].index();
    if (alternative != alternative_index<TextCmd>() && alternative != alternative_index<StaticAsciiText>()) {
      free_lists[alternative].handles.push_back(CommandHandle(static_cast<std::uint32_t>(i), false));
    }
  }
  for (FreeList& free_list : free_lists) {
    free_list.created_while_printing = 0;
    free_list.lent_while_printing = 0;
  }
  printing.exchange(false);
}

// Doc --------------------------------------------------------------------------------------------

Doc::Doc() : data_(norvex::make_ref<Data>()) {}

bool Doc::is_valid(CommandHandle handle) const noexcept { return data_->is_valid(handle); }

std::optional<CommandRef<>> Doc::try_resolve(CommandHandle handle) const {
  if (!is_valid(handle)) {
    return std::nullopt;
  }
  return make_ref(handle);
}

const Command* Doc::try_get(CommandHandle handle) const noexcept {
  return is_valid(handle) ? &data_->get(handle) : nullptr;
}

const Command& Doc::get(CommandHandle handle) const { return data_->get(handle, false); }

void Doc::assert_command_ref(const CommandRef<>& command) const {
  NORVEX_POSTCONDITION(command.ctx_.data_ == data_,
                       "Logic error: cannot use references from other contexts!");
}

// The checked conditions are written as they are reported.
// clang-format off
void Doc::assert_command_ref(std::span<const CommandRef<>> commands) const {
  NORVEX_POSTCONDITION(std::ranges::all_of(commands, [this](auto const &command) { return command.ctx_.data_ == this->data_; }), "Logic error: cannot use references from other contexts!");
}

void Doc::assert_command_ref(std::span<const CommandHandle> commands) const {
  NORVEX_POSTCONDITION(std::ranges::all_of(commands, [this](auto handle) { return this->is_valid(handle); }), "An invalid handle was passed!");
}
// clang-format on

void Doc::recycle(CommandHandle handle) { data_->recycle(handle); }

void Doc::clear() {
  NORVEX_POSTCONDITION(!data_->printing.load(std::memory_order_relaxed),
                       "Cannot clear Doc while it is being printed");
  data_->clear();
}

CommandRef<> Doc::make_ref(CommandHandle handle) const { return CommandRef<>(*this, handle); }

CommandRef<> Doc::static_ref(std::uint32_t index) const { return make_ref(static_handle(index)); }

CommandRef<> Doc::indent(const CommandRef<>& child) {
  assert_command_ref(child);
  return make_ref(data_->emplace(IndentCmd{child.handle_}));
}

CommandRef<> Doc::dedent(const CommandRef<>& child) {
  assert_command_ref(child);
  return make_ref(data_->emplace(DedentCmd{child.handle_}));
}

CommandRef<> Doc::mark_as_root(const CommandRef<>& child) {
  assert_command_ref(child);
  return make_ref(data_->emplace(MarkAsRootCmd{child.handle_}));
}

CommandRef<> Doc::line_suffix(const CommandRef<>& child) {
  assert_command_ref(child);
  return make_ref(data_->emplace(LineSuffixCmd{child.handle_}));
}

CommandRef<> Doc::align(Spaces amount, const CommandRef<>& child) {
  assert_command_ref(child);
  return make_ref(data_->emplace(AlignCmd{amount.n, AlignKind::Spaces, child.handle_}));
}

CommandRef<> Doc::align(Tabs amount, const CommandRef<>& child) {
  assert_command_ref(child);
  return make_ref(data_->emplace(AlignCmd{amount.n, AlignKind::Tabs, child.handle_}));
}

CommandRef<> Doc::align(const CommandRef<TextCmd>& prefix, const CommandRef<>& child) {
  assert_command_ref(prefix);
  assert_command_ref(child);
  const auto value = std::bit_cast<std::int32_t>(prefix.handle_.raw());
  return make_ref(data_->emplace(AlignCmd{value, AlignKind::Text, child.handle_}));
}

CommandRef<> Doc::align(const CommandRef<StaticAsciiText>& prefix, const CommandRef<>& child) {
  assert_command_ref(prefix);
  assert_command_ref(child);
  const auto value = std::bit_cast<std::int32_t>(prefix.handle_.raw());
  return make_ref(data_->emplace(AlignCmd{value, AlignKind::Text, child.handle_}));
}

CommandRef<> Doc::dedent_to_root(const CommandRef<>& child) { return align(Spaces{align_to_root}, child); }

CommandRef<> Doc::group(const CommandRef<>& child, GroupOptions options) {
  assert_command_ref(child);
  return make_ref(data_->emplace(GroupCmd{std::move(options.id).value_or(StringID()), child.handle_,
                                          child.handle_, std::move(options.break_with).value_or(StringID()),
                                          static_cast<std::uint8_t>(options.should_break ? 1 : 0), false}));
}

CommandRef<> Doc::if_break(const CommandRef<>& break_contents, const CommandRef<>& flat_contents,
                           std::optional<StringID> group_id) {
  assert_command_ref(break_contents);
  assert_command_ref(flat_contents);
  return make_ref(data_->emplace(
      IfBreakCmd{break_contents.handle_, flat_contents.handle_, std::move(group_id).value_or(StringID())}));
}

CommandRef<> Doc::indent_if_break(const CommandRef<>& child, StringID group_id, bool negate) {
  assert_command_ref(child);
  return make_ref(data_->emplace(IndentIfBreakCmd{child.handle_, std::move(group_id), negate}));
}

CommandRef<> Doc::label(StringID label, const CommandRef<>& child) {
  assert_command_ref(child);
  return make_ref(data_->emplace(LabelCmd{std::move(label), child.handle_}));
}

CommandRef<TextCmd> Doc::text(std::string_view text) {
  return CommandRef<TextCmd>(*this, data_->make_text(text));
}

CommandRef<StaticAsciiText> Doc::static_text(std::string_view text) {
  return CommandRef<StaticAsciiText>(*this, data_->emplace(StaticAsciiText{text}));
}

CommandRef<> Doc::character(char c) {
  if (c == '\x7F') {
    // The static table has no entry for this byte: its slot would be the first fixed text.
    return text(std::string_view(&c, 1));
  }
  return static_ref(static_cast<std::uint32_t>(static_cast<signed char>(c) + 128));
}

CommandRef<> Doc::comment_token(CommentToken token) const {
  // In the order of `CommentToken`.
  static constexpr std::array<std::uint32_t, 13> indices = {static_index::two_spaces,
                                                            static_index::three_spaces,
                                                            static_index::slash,
                                                            static_index::double_slash,
                                                            static_index::triple_slash,
                                                            static_index::slash_star,
                                                            static_index::slash_double_star,
                                                            static_index::space_star,
                                                            static_index::star_slash,
                                                            static_index::star_slash,
                                                            static_index::double_slash_star,
                                                            static_index::double_slash_double_star,
                                                            static_index::two_spaces_star};
  const auto position = static_cast<std::size_t>(token);
  if (position >= indices.size()) {
    throw std::invalid_argument("unknown comment token");
  }
  return static_ref(indices[position]);
}

// Lists ------------------------------------------------------------------------------------------

CommandRef<CommandSpan> Doc::concat_checked(std::span<const CommandHandle> items, bool reverse) {
  if (items.empty()) {
    return CommandRef<CommandSpan>(*this, static_handle(static_index::empty_span));
  }
  if (items.size() <= SmallSpanCmd::capacity) {
    SmallSpanCmd::Handles handles;
    append_handles(handles, items, reverse);
    return CommandRef<CommandSpan>(*this, data_->emplace(SmallSpanCmd(handles)));
  }
  std::pmr::vector<CommandHandle> handles(&data_->pool);
  handles.reserve(items.size());
  append_handles(handles, items, reverse);
  return CommandRef<CommandSpan>(*this, data_->emplace(LargeSpanCmd(std::move(handles))));
}

CommandRef<CommandSpan> Doc::concat(std::span<const CommandRef<>> items, bool reverse) {
  assert_command_ref(items);
  return concat_checked(as_span(handles_of(items)), reverse);
}

CommandRef<CommandSpan> Doc::concat(const std::vector<CommandRef<>>& items, bool reverse) {
  return concat(std::span<const CommandRef<>>(items), reverse);
}

CommandRef<CommandSpan> Doc::concat(std::span<const CommandHandle> items, bool reverse) {
  assert_command_ref(items);
  return concat_checked(items, reverse);
}

CommandRef<CommandSpan> Doc::concat(const std::vector<CommandHandle>& items, bool reverse) {
  return concat(std::span<const CommandHandle>(items), reverse);
}

CommandRef<CommandSpan> Doc::join(CommandRef<CommandSpan>&& items, const CommandRef<>& separator,
                                  bool trailing) {
  const std::size_t n = items.size();
  if (n == 0) {
    return std::move(items);
  }
  assert_command_ref(items);
  assert_command_ref(separator);
  const std::size_t count = 2 * n - 1 + (trailing ? 1 : 0);
  CommandRef<CommandSpan> result = std::move(items);
  std::span<CommandHandle> slots;
  Command& command = data_->get_runtime(result.handle_);
  if (auto* small = std::get_if<SmallSpanCmd>(&command)) {
    if (count <= SmallSpanCmd::capacity) {
      small->handles.resize(count);
      slots = {small->handles.data(), count};
    } else {
      std::pmr::vector<CommandHandle> handles(count, CommandHandle(), &data_->pool);
      std::copy(small->handles.begin(), small->handles.end(), handles.begin());
      small->handles.clear();
      data_->recycle(result.handle_);
      result = CommandRef<CommandSpan>(*this, data_->emplace(LargeSpanCmd(std::move(handles))));
      slots = std::get_if<LargeSpanCmd>(&data_->get_runtime(result.handle_))->handles;
    }
  } else {
    auto& handles = std::get_if<LargeSpanCmd>(&command)->handles;
    handles.resize(count);
    slots = handles;
  }
  if (trailing) {
    slots[count - 1] = separator.handle_;
  }
  for (std::size_t i = n - 1; i >= 1; --i) {
    slots[2 * i] = slots[i];
    slots[2 * i - 1] = separator.handle_;
  }
  return result;
}

CommandRef<CommandSpan> Doc::join(std::span<const CommandRef<>> items, const CommandRef<>& separator,
                                  bool trailing) {
  return join(concat(items), separator, trailing);
}

CommandRef<CommandSpan> Doc::join(const std::vector<CommandRef<>>& items, const CommandRef<>& separator,
                                  bool trailing) {
  return join(concat(items), separator, trailing);
}

CommandRef<CommandSpan> Doc::join(std::span<const CommandHandle> items, const CommandRef<>& separator,
                                  bool trailing) {
  return join(concat(items), separator, trailing);
}

CommandRef<CommandSpan> Doc::join(const std::vector<CommandHandle>& items, const CommandRef<>& separator,
                                  bool trailing) {
  return join(concat(items), separator, trailing);
}

CommandRef<> Doc::fill(const CommandRef<CommandSpan>& items) {
  assert_command_ref(items);
  return make_ref(data_->make_fill(items.handle_));
}

CommandRef<> Doc::fill(std::span<const CommandRef<>> items, bool reverse) {
  return fill(concat(items, reverse));
}

CommandRef<> Doc::fill(const std::vector<CommandRef<>>& items, bool reverse) {
  return fill(concat(items, reverse));
}

CommandRef<> Doc::fill(std::span<const CommandHandle> items, bool reverse) {
  return fill(concat(items, reverse));
}

CommandRef<> Doc::fill(const std::vector<CommandHandle>& items, bool reverse) {
  return fill(concat(items, reverse));
}

CommandRef<> Doc::fill_append_checked(const CommandRef<>& target, std::span<const CommandHandle> items,
                                      bool reverse) {
  if (const auto* fill = std::get_if<FillCmd>(&target.get())) {
    if (items.empty()) {
      return target;
    }
    const CommandHandle span = fill->items;
    const auto old_items = span_handles(data_->get(span));
    if (old_items.empty()) {
      return make_ref(data_->make_fill(concat_checked(items, reverse).handle_));
    }
    Command& span_command = data_->get_runtime(span);
    if (auto* small = std::get_if<SmallSpanCmd>(&span_command)) {
      if (small->handles.size() + items.size() <= SmallSpanCmd::capacity) {
        append_handles(small->handles, items, reverse);
        return target;
      }
      // The fill and its inline span are replaced by a fill over a list; both slots are
      // recycled, and the new fill normally takes the old one's.
      data_->recycle(target.handle_);
      std::pmr::vector<CommandHandle> handles(&data_->pool);
      handles.reserve(small->handles.size() + items.size());
      handles.insert(handles.end(), small->handles.begin(), small->handles.end());
      append_handles(handles, items, reverse);
      small->handles.clear();
      data_->recycle(span);
      const CommandHandle large = data_->emplace(LargeSpanCmd(std::move(handles)));
      return make_ref(data_->make_fill(large));
    }
    append_handles(std::get_if<LargeSpanCmd>(&span_command)->handles, items, reverse);
    return target;
  }
  HandleBuffer list;
  if (target.handle_ != static_handle(static_index::empty_span)) {
    list.push_back(target.handle_);
  }
  append_handles(list, items, reverse);
  return make_ref(data_->make_fill(data_->make_span(as_span(list))));
}

CommandRef<> Doc::fill_append(const CommandRef<>& target, std::span<const CommandRef<>> items, bool reverse) {
  assert_command_ref(target);
  assert_command_ref(items);
  return fill_append_checked(target, as_span(handles_of(items)), reverse);
}

CommandRef<> Doc::fill_append(const CommandRef<>& target, const std::vector<CommandRef<>>& items,
                              bool reverse) {
  return fill_append(target, std::span<const CommandRef<>>(items), reverse);
}

CommandRef<> Doc::fill_append(const CommandRef<>& target, std::span<const CommandHandle> items,
                              bool reverse) {
  assert_command_ref(target);
  assert_command_ref(items);
  return fill_append_checked(target, items, reverse);
}

CommandRef<> Doc::fill_append(const CommandRef<>& target, const std::vector<CommandHandle>& items,
                              bool reverse) {
  return fill_append(target, std::span<const CommandHandle>(items), reverse);
}

CommandRef<> Doc::conditional_group(const CommandRef<CommandSpan>& states, GroupOptions options) {
  assert_command_ref(states);
  const auto handles = states.handles();
  const CommandHandle child = handles.empty() ? states.handle_ : handles.front();
  const bool has_expanded_states = handles.size() >= 2;
  return make_ref(data_->emplace(GroupCmd{
      std::move(options.id).value_or(StringID()), child, has_expanded_states ? states.handle_ : child,
      std::move(options.break_with).value_or(StringID()),
      static_cast<std::uint8_t>(options.should_break ? 1 : 0), has_expanded_states}));
}

CommandRef<> Doc::conditional_group_checked(std::span<const CommandHandle> states, GroupOptions options,
                                            bool reverse) {
  if (states.size() == 1) {
    return group(states.front().resolve(*this), std::move(options));
  }
  return conditional_group(concat_checked(states, reverse), std::move(options));
}

CommandRef<> Doc::conditional_group(std::span<const CommandRef<>> states, GroupOptions options,
                                    bool reverse) {
  assert_command_ref(states);
  return conditional_group_checked(as_span(handles_of(states)), std::move(options), reverse);
}

CommandRef<> Doc::conditional_group(const std::vector<CommandRef<>>& states, GroupOptions options,
                                    bool reverse) {
  return conditional_group(std::span<const CommandRef<>>(states), std::move(options), reverse);
}

CommandRef<> Doc::conditional_group(std::span<const CommandHandle> states, GroupOptions options,
                                    bool reverse) {
  assert_command_ref(states);
  return conditional_group_checked(states, std::move(options), reverse);
}

CommandRef<> Doc::conditional_group(const std::vector<CommandHandle>& states, GroupOptions options,
                                    bool reverse) {
  return conditional_group(std::span<const CommandHandle>(states), std::move(options), reverse);
}

CommandRef<> Doc::indent_to_column(const CommandRef<>& child, std::int32_t columns, unsigned level_width) {
  if (columns < 1) {
    return child;
  }
  assert_command_ref(child);
  const auto width = gsl::narrow<std::int32_t>(level_width);
  if (width == 0) {
    throw std::invalid_argument("indent_to_column: the level width must not be 0");
  }
  CommandRef<> result = child;
  if (const std::int32_t rest = columns % width; rest != 0) {
    result = align(Spaces{rest}, result);
  }
  for (std::int32_t level = 0; level < columns / width; ++level) {
    result = indent(result);
  }
  return dedent_to_root(result);
}

void Doc::propagate_breaks(const CommandRef<>& root) {
  assert_command_ref(root);
  data_->propagate_breaks(root.handle_);
}

// Span building ----------------------------------------------------------------------------------

CommandHandle Doc::take_span_list() {
  auto& free_list = data_->free_lists[alternative_index<LargeSpanCmd>()].handles;
  if (!free_list.empty() && !data_->printing.load(std::memory_order_relaxed)) {
    const CommandHandle list = free_list.back();
    free_list.pop_back();
    std::get_if<LargeSpanCmd>(&data_->get_runtime(list))->handles.clear();
    return list;
  }
  return data_->emplace(LargeSpanCmd(std::pmr::vector<CommandHandle>(&data_->pool)));
}

CommandRef<CommandSpan> Doc::finish_span_list(CommandHandle list, bool reverse) {
  auto& handles = std::get_if<LargeSpanCmd>(&data_->get_runtime(list))->handles;
  if (handles.size() > SmallSpanCmd::capacity) {
    if (reverse) {
      std::reverse(handles.begin(), handles.end());
    }
    return CommandRef<CommandSpan>(*this, list);
  }
  // A short list serves the next call (during a print run, the run's end recycles it); its
  // items move to an inline span.
  SmallSpanCmd::Handles inline_handles(handles.begin(), handles.end());
  if (!data_->printing.load(std::memory_order_relaxed)) {
    data_->free_lists[alternative_index<LargeSpanCmd>()].handles.push_back(list);
  }
  if (inline_handles.empty()) {
    return CommandRef<CommandSpan>(*this, static_handle(static_index::empty_span));
  }
  if (reverse) {
    std::reverse(inline_handles.begin(), inline_handles.end());
  }
  return CommandRef<CommandSpan>(*this, data_->emplace(SmallSpanCmd(inline_handles)));
}

CommandRef<CommandSpan> Doc::join_lines(std::string_view text) {
  auto lines = build_span([this, text](SpanBuilder& builder) {
    if (text.empty()) {
      return;
    }
    std::string_view rest = text;
    while (true) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
      builder.push_back(data_->make_text(line));
      if (end == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(end + 1);
    }
  });
  return join(std::move(lines), literalline_without_break_parent());
}

void SpanBuilder::push_back(const CommandRef<>& command) {
  doc_.assert_command_ref(command);
  handles_.push_back(command.handle_);
}

void SpanBuilder::push_back(CommandHandle handle) {
  doc_.assert_command_ref(std::span<const CommandHandle>(&handle, 1));
  handles_.push_back(handle);
}

// Static commands --------------------------------------------------------------------------------

CommandRef<> Doc::empty_span() const { return static_ref(static_index::empty_span); }
CommandRef<> Doc::line_suffix_boundary() const { return static_ref(static_index::line_suffix_boundary); }
CommandRef<> Doc::break_parent() const { return static_ref(static_index::break_parent); }
CommandRef<> Doc::trim() const { return static_ref(static_index::trim); }
CommandRef<> Doc::hardline_without_break_parent() const {
  return static_ref(static_index::hardline_without_break_parent);
}
CommandRef<> Doc::literalline_without_break_parent() const {
  return static_ref(static_index::literalline_without_break_parent);
}
CommandRef<> Doc::line() const { return static_ref(static_index::line); }
CommandRef<> Doc::softline() const { return static_ref(static_index::softline); }
CommandRef<> Doc::hardline() const { return static_ref(static_index::hardline); }
CommandRef<> Doc::literalline() const { return static_ref(static_index::literalline); }
CommandRef<> Doc::cursor() const { return static_ref(static_index::cursor); }
CommandRef<> Doc::lparen() const { return static_ref(static_index::lparen); }
CommandRef<> Doc::rparen() const { return static_ref(static_index::rparen); }
CommandRef<> Doc::lbracket() const { return static_ref(static_index::lbracket); }
CommandRef<> Doc::rbracket() const { return static_ref(static_index::rbracket); }
CommandRef<> Doc::lbrace() const { return static_ref(static_index::lbrace); }
CommandRef<> Doc::rbrace() const { return static_ref(static_index::rbrace); }
CommandRef<> Doc::langle() const { return static_ref(static_index::langle); }
CommandRef<> Doc::rangle() const { return static_ref(static_index::rangle); }
CommandRef<> Doc::dot() const { return static_ref(static_index::dot); }
CommandRef<> Doc::comma() const { return static_ref(static_index::comma); }
CommandRef<> Doc::colon() const { return static_ref(static_index::colon); }
CommandRef<> Doc::semicolon() const { return static_ref(static_index::semicolon); }
CommandRef<> Doc::tilde() const { return static_ref(static_index::tilde); }
CommandRef<> Doc::space() const { return static_ref(static_index::space); }
CommandRef<> Doc::tab() const { return static_ref(static_index::tab); }
CommandRef<> Doc::lf() const { return static_ref(static_index::lf); }
CommandRef<> Doc::crlf() const { return static_ref(static_index::crlf); }
CommandRef<> Doc::double_colon() const { return static_ref(static_index::double_colon); }
CommandRef<> Doc::empty() const { return static_ref(static_index::empty); }
CommandRef<> Doc::true_text() const { return static_ref(static_index::true_text); }
CommandRef<> Doc::false_text() const { return static_ref(static_index::false_text); }
CommandRef<> Doc::null_text() const { return static_ref(static_index::null_text); }

}  // namespace norvex::pprinter
