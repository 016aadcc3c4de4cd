#include "jsonrpc/lsp.hpp"

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "core/text.hpp"

namespace norvex::jsonrpc {
namespace {

class DecoderCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "JSON-RPC"; }

  std::string message(int value) const override {
    switch (static_cast<DecoderError>(value)) {
      case DecoderError::invalid_utf8:
        return "invalid utf-8";
      case DecoderError::invalid_header_field:
        return "invalid header field";
      case DecoderError::invalid_content_length:
        return "invalid content len";
      case DecoderError::invalid_content_type:
        return "invalid content type";
      case DecoderError::missing_content_length:
        return "missing content len";
    }
    return "internal decoder error";
  }
};

constexpr std::string_view line_end = "\r\n";
constexpr std::string_view content_length_name = "Content-Length";
constexpr std::string_view content_type_name = "Content-Type";

// A "Content-Type" value passes when its first parameter that is a charset names UTF-8; the media type
// itself is not looked at.
bool is_utf8_content_type(std::string_view value) {
  for (auto semicolon = value.find(';'); semicolon != std::string_view::npos;) {
    value.remove_prefix(semicolon + 1);
    semicolon = value.find(';');
    const std::string_view parameter = trim(value.substr(0, semicolon));
    constexpr std::string_view charset = "charset=";
    if (parameter.starts_with(charset)) {
      const std::string_view name = parameter.substr(charset.size());
      return name == "utf-8" || name == "utf8";
    }
  }
  return false;
}

// Calls `visit` with every non-finite number of a value, until it returns false.
template <class Value, class Visit>
void for_each_non_finite(Value& root, Visit visit) {
  boost::container::small_vector<Value*, 32> pending{&root};
  while (!pending.empty()) {
    Value& value = *pending.back();
    pending.pop_back();
    if (value.is_double()) {
      if (!std::isfinite(value.get_double()) && !visit(value)) return;
    } else if (auto* array = value.if_array()) {
      for (auto& element : *array) pending.push_back(&element);
    } else if (auto* object = value.if_object()) {
      for (auto& member : *object) pending.push_back(&member.value());
    }
  }
}

bool is_finite_throughout(const boost::json::value& message) {
  bool finite = true;
  for_each_non_finite(message, [&](const boost::json::value&) { return finite = false; });
  return finite;
}

}  // namespace

boost::system::error_code make_error_code(DecoderError error) noexcept {
  static const DecoderCategory category;
  return {static_cast<int>(error), category};
}

MessageDecoder::MessageDecoder(std::pmr::memory_resource* memory, DecoderLimits limits)
    : buffer_(memory), limits_(limits) {}

MessageDecoder::result_type MessageDecoder::decode(std::string_view chunk) {
  if (!chunk.empty()) {
    // Consumed bytes are dropped only when more arrive, so that taking several buffered messages one
    // by one moves the rest once, not once per message.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    buffer_.append(chunk);
  }
  for (;;) {
    const std::size_t before = buffered();
    auto result = content_length_ ? decode_body() : decode_with_headers();
    // Nothing after consuming bytes was an empty frame (or a header block whose body has yet to come):
    // the bytes after it may already hold the next message, and the caller, told that nothing is
    // buffered, would wait for input that its peer may never send.
    if (!result || *result || buffered() == before) return result;
  }
}

MessageDecoder::result_type MessageDecoder::decode_with_headers() {
  auto headers = decode_headers();
  if (!headers) {
    resynchronise();
    return headers.error();
  }
  if (!*headers) return std::optional<boost::json::value>();
  content_length_ = **headers;
  return decode_body();
}

boost::system::result<std::optional<std::size_t>> MessageDecoder::decode_headers() {
  const std::string_view block = unread();
  std::size_t position = scan_.scanned;
  for (;;) {
    const std::size_t end = block.find(line_end, position);
    if (end == std::string_view::npos) {
      if (block.size() > limits_.max_header_size) {
        consume(block.size());
        return make_error_code(DecoderError::invalid_header_field);
      }
      scan_.scanned = position;
      return std::optional<std::size_t>();
    }
    const std::string_view line = block.substr(position, end - position);
    std::size_t next = end + line_end.size();
    if (line.empty()) {
      // Only the blank line's own CR LF ends the block: a body may well begin with CR LF.
      const auto outcome = scan_.outcome;
      consume(next);
      if (!outcome) return outcome.error();
      return std::optional<std::size_t>(*outcome);
    }
    const std::size_t separator = line.find(": ");
    if (separator == std::string_view::npos) {
      while (block.substr(next, line_end.size()) == line_end) next += line_end.size();
      consume(next);
      return make_error_code(DecoderError::invalid_header_field);
    }
    const std::string_view name = line.substr(0, separator);
    const std::string_view value = line.substr(separator + 2);
    if (name == content_length_name) {
      std::uint64_t length = 0;
      const auto [stop, failure] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (failure != std::errc() || length > limits_.max_content_length) {
        scan_.outcome = make_error_code(DecoderError::invalid_content_length);
      } else {
        scan_.outcome = static_cast<std::size_t>(length);
      }
    } else if (name == content_type_name && !is_utf8_content_type(value)) {
      scan_.outcome = make_error_code(DecoderError::invalid_content_type);
    }
    position = next;
  }
}

void MessageDecoder::resynchronise() noexcept {
  const std::string_view rest = unread();
  const std::size_t found = rest.find(content_length_name);
  consume(found == std::string_view::npos ? rest.size() : found);
}

void MessageDecoder::consume(std::size_t count) noexcept {
  start_ += count;
  scan_ = HeaderScan();
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

MessageDecoder::result_type MessageDecoder::decode_body() {
  const std::size_t length = *content_length_;
  if (buffered() < length) return std::optional<boost::json::value>();
  // The body goes whatever becomes of it, also when the parser throws.
  struct BodyConsumed {
    MessageDecoder& decoder;
    std::size_t length;
    ~BodyConsumed() {
      decoder.consume(length);
      decoder.content_length_.reset();
    }
  } consumed{*this, length};

  const std::string_view body = unread().substr(0, length);
  if (!is_valid_utf8(body.data(), body.data() + body.size()))
    return make_error_code(DecoderError::invalid_utf8);
  if (body.empty()) return std::optional<boost::json::value>();
  boost::json::parse_options options;
  options.max_depth = 32;
  // Checked above, once.
  options.allow_invalid_utf8 = true;
  boost::system::error_code failure;
  boost::json::value message = boost::json::parse(body, failure, {}, options);
  if (failure) return failure;
  return std::optional<boost::json::value>(std::move(message));
}

std::pmr::string encode_message(const boost::json::value& message, std::pmr::memory_resource* memory) {
  // JSON has no infinities or NaN (a big enough exponent reads as infinity) and the serializer would
  // write them as words no peer parses; they go out as null, as JavaScript writes them.
  std::string body;
  if (is_finite_throughout(message)) {
    body = boost::json::serialize(message);
  } else {
    boost::json::value finite = message;
    for_each_non_finite(finite, [](boost::json::value& number) {
      number = nullptr;
      return true;
    });
    body = boost::json::serialize(finite);
  }
  const fmt::format_int length(body.size());
  constexpr std::string_view head = "Content-Length: ";
  constexpr std::string_view separator = "\r\n\r\n";
  std::pmr::string frame(memory);
  frame.reserve(head.size() + length.size() + separator.size() + body.size());
  frame.append(head).append(length.data(), length.size()).append(separator).append(body);
  return frame;
}

bool is_valid_utf8(const char* first, const char* last, std::size_t* invalid_offset) noexcept {
  const std::string_view text(first, static_cast<std::size_t>(last - first));
  std::size_t position = 0;
  while (position < text.size()) {
    // Eight ASCII bytes at a time: message bodies are mostly ASCII.
    if (text.size() - position >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + position, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        position += 8;
        continue;
      }
    }
    const Utf8Sequence sequence = read_utf8_sequence(text, position);
    if (!sequence.well_formed) {
      if (invalid_offset != nullptr) *invalid_offset = position;
      return false;
    }
    position += sequence.length;
  }
  return true;
}

}  // namespace norvex::jsonrpc
