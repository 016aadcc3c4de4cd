// The token collector: in-order delta encoding as tokens arrive, the switch to absolute storage on an
// out-of-order token, result ids and the single-replacement edit between two results.

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <type_traits>

#include "basic_ide/features/detail/semantic_tokens_impl.hpp"
#include "core/contract.hpp"
#include "core/process.hpp"

namespace norvex::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;

static_assert(std::is_standard_layout_v<DeltaSemanticToken> &&
              std::is_trivially_copyable_v<DeltaSemanticToken>);

// The decimal text of a 64-bit value: 20 characters always suffice.
struct uint_str_t {
  std::array<char, 20> chars{};
  std::uint8_t size = 0;
  std::string_view view() const noexcept { return {chars.data(), size}; }
};

uint_str_t print_uint(std::uint64_t value) {
  uint_str_t out;
  const auto [end, ec] = std::to_chars(out.chars.data(), out.chars.data() + out.chars.size(), value);
  const bool result = ec == std::errc{};
  NORVEX_POSTCONDITION(result, "Something went wrong converting uint to str: {}", static_cast<int>(ec));
  out.size = static_cast<std::uint8_t>(end - out.chars.data());
  return out;
}

// The five integers per token of the wire form, read in place.
std::span<const std::uint64_t> flat(std::span<const DeltaSemanticToken> tokens) noexcept {
  return {reinterpret_cast<const std::uint64_t*>(tokens.data()), tokens.size() * 5};
}

std::pmr::string result_id_text(std::uint64_t id, std::pmr::memory_resource* resource) {
  return std::pmr::string(print_uint(id).view(), resource);
}

}  // namespace

std::uint32_t SemanticTokenModifiersSet::to_uint32() const {
  if ((bits_ >> 32) != 0) throw std::overflow_error("bitset overflow");
  return static_cast<std::uint32_t>(bits_);
}

std::optional<SemanticTokensArrayEdit> compute_semantic_tokens_edit(std::span<const std::uint64_t> old_data,
                                                                    std::span<const std::uint64_t> new_data) {
  const std::size_t shorter = std::min(old_data.size(), new_data.size());
  std::size_t prefix = 0;
  while (prefix < shorter && old_data[prefix] == new_data[prefix]) ++prefix;
  old_data = old_data.subspan(prefix);
  new_data = new_data.subspan(prefix);
  if (old_data.empty() && new_data.empty()) return std::nullopt;
  if (!old_data.empty() && !new_data.empty()) {
    const std::size_t limit = std::min(old_data.size(), new_data.size());
    std::size_t suffix = 0;
    while (suffix < limit && old_data[old_data.size() - 1 - suffix] == new_data[new_data.size() - 1 - suffix])
      ++suffix;
    old_data = old_data.first(old_data.size() - suffix);
    new_data = new_data.first(new_data.size() - suffix);
    if (old_data.empty() && new_data.empty()) return std::nullopt;
  }
  return SemanticTokensArrayEdit{prefix, old_data.size(), new_data};
}

std::optional<std::uint64_t> read_result_id(std::string_view text) noexcept {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{}) return std::nullopt;
  return value;
}

// --- Impl -------------------------------------------------------------------------------------------

SemanticTokensBuilder::Impl::Impl() : id(detail::thread_random_engine().next()) {}

void SemanticTokensBuilder::Impl::append(const AbsoluteSemanticToken& token) {
  if (in_order && (token.line < last_line || (token.line == last_line && token.character < last_character))) {
    in_order = false;
    absolute.resize(delta.size());
    delta_decode_to(absolute, delta);
  }
  if (!in_order) {
    absolute.push_back(token);
  } else if (delta.empty()) {
    delta.push_back({token.line, token.character, token.length, token.type, token.modifiers});
  } else if (token.line == last_line) {
    delta.push_back({0, token.character - last_character, token.length, token.type, token.modifiers});
  } else {
    delta.push_back({token.line - last_line, token.character, token.length, token.type, token.modifiers});
  }
  last_line = token.line;
  last_character = token.character;
}

void SemanticTokensBuilder::Impl::delta_decode_to(std::span<AbsoluteSemanticToken> result,
                                                  std::span<const DeltaSemanticToken> delta_data) {
  NORVEX_PRECONDITION(result.size() == delta_data.size());
  std::uint64_t line = 0;
  std::uint64_t character = 0;
  for (std::size_t i = 0; i < delta_data.size(); ++i) {
    const DeltaSemanticToken& d = delta_data[i];
    line += d.delta_line;
    character = d.delta_line != 0 ? d.delta_character : character + d.delta_character;
    result[i] = {line, character, d.length, d.type, d.modifiers};
  }
}

void SemanticTokensBuilder::Impl::sort_and_delta_encode_to(std::span<DeltaSemanticToken> result,
                                                           std::span<const AbsoluteSemanticToken> tokens) {
  NORVEX_PRECONDITION(result.size() == tokens.size());
  order.resize(tokens.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return tokens[a].line != tokens[b].line ? tokens[a].line < tokens[b].line
                                            : tokens[a].character < tokens[b].character;
  });
  std::uint64_t line = 0;
  std::uint64_t character = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const AbsoluteSemanticToken& t = tokens[order[k]];
    result[k] = {t.line - line, t.line == line ? t.character - character : t.character, t.length, t.type,
                 t.modifiers};
    line = t.line;
    character = t.character;
  }
}

std::span<const DeltaSemanticToken> SemanticTokensBuilder::Impl::delta_tokens() {
  if (!in_order) {
    delta.resize(absolute.size());
    sort_and_delta_encode_to(delta, absolute);
    in_order = true;
    last_line = 0;
    last_character = 0;
    if (!order.empty()) {
      last_line = absolute[order.back()].line;
      last_character = absolute[order.back()].character;
    }
  }
  return delta;
}

std::span<const AbsoluteSemanticToken> SemanticTokensBuilder::Impl::absolute_tokens() {
  if (absolute.size() < delta.size()) {
    absolute.resize(delta.size());
    delta_decode_to(absolute, delta);
  }
  return absolute;
}

void SemanticTokensBuilder::Impl::reset() {
  id = detail::thread_random_engine().next();
  last_line = 0;
  last_character = 0;
  delta.clear();
  absolute.clear();
  in_order = true;
  node_stack.clear();
}

void SemanticTokensBuilder::Impl::previous_result(std::uint64_t result_id) {
  if (result_id == id) {
    can_build_edits = true;
    if (in_order) {
      previous.assign(delta.begin(), delta.end());
    } else {
      previous.resize(absolute.size());
      sort_and_delta_encode_to(previous, absolute);
    }
  }
  reset();
}

// --- SemanticTokensBuilder --------------------------------------------------------------------------

SemanticTokensBuilder::SemanticTokensBuilder() : impl_(std::make_unique<Impl>()) {}
SemanticTokensBuilder::SemanticTokensBuilder(SemanticTokensBuilder&& other) noexcept = default;
SemanticTokensBuilder& SemanticTokensBuilder::operator=(SemanticTokensBuilder&& other) noexcept = default;
SemanticTokensBuilder::~SemanticTokensBuilder() = default;

void SemanticTokensBuilder::append(const AbsoluteSemanticToken& token) { impl_->append(token); }
std::span<const AbsoluteSemanticToken> SemanticTokensBuilder::absolute_tokens() {
  return impl_->absolute_tokens();
}
std::span<const DeltaSemanticToken> SemanticTokensBuilder::delta_tokens() { return impl_->delta_tokens(); }
std::span<const DeltaSemanticToken> SemanticTokensBuilder::previous_tokens() const noexcept {
  return impl_->previous;
}
std::uint64_t SemanticTokensBuilder::id() const noexcept { return impl_->id; }
bool SemanticTokensBuilder::can_build_edits() const noexcept { return impl_->can_build_edits; }

void SemanticTokensBuilder::previous_result(std::uint64_t id) { impl_->previous_result(id); }

void SemanticTokensBuilder::previous_result(std::string_view id) {
  // An unreadable id never matches: the current tokens are dropped all the same.
  const std::optional<std::uint64_t> value = read_result_id(id);
  impl_->previous_result(value ? *value : impl_->id + 1);
}

lsp::SemanticTokens SemanticTokensBuilder::build(std::pmr::memory_resource* resource) {
  impl_->can_build_edits = false;
  const std::span<const std::uint64_t> data = flat(impl_->delta_tokens());
  return lsp::SemanticTokens{result_id_text(impl_->id, resource),
                             std::pmr::vector<std::uint64_t>(data.begin(), data.end(), resource)};
}

std::variant<lsp::SemanticTokens, lsp::SemanticTokensDelta> SemanticTokensBuilder::build_edits(
    std::pmr::memory_resource* resource) {
  if (!impl_->can_build_edits) return build(resource);
  const std::span<const std::uint64_t> current = flat(impl_->delta_tokens());
  lsp::SemanticTokensDelta result{result_id_text(impl_->id, resource),
                                  std::pmr::vector<lsp::SemanticTokensEdit>(resource)};
  if (const auto edit = compute_semantic_tokens_edit(flat(impl_->previous), current)) {
    lsp::SemanticTokensEdit& out = result.edits.emplace_back();
    out.start = edit->start;
    out.deleteCount = edit->delete_count;
    if (!edit->data.empty()) out.data.emplace(edit->data.begin(), edit->data.end(), resource);
  }
  return result;
}

}  // namespace norvex::ide
