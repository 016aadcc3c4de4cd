// Fuzz target of the message decoder. The first byte of an input picks the decoder's limits (its lowest
// bit: limits that inputs of a few dozen bytes exceed, or roomier ones) and how the rest is cut into
// chunks (the other bits: from empty chunks to the whole rest at once); the rest is the byte stream. After
// every chunk the decoder is drained with empty chunks as the transport does. Every call must return a
// message, nothing, or one of the decoder's or the JSON parser's errors; a call that returns something must
// consume input (so draining ends); once drained, the buffer must lie within the decoder's limits. Every
// decoded message, framed again, must decode to a value of the same kind (a number beyond the range of
// a double reads as infinity, which is framed as null).
#include <algorithm>
#include <boost/json/error.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <string_view>

#include "jsonrpc/lsp.hpp"

namespace {

using norvex::jsonrpc::DecoderError;
using norvex::jsonrpc::MessageDecoder;

// Both small, so that short inputs reach them.
constexpr norvex::jsonrpc::DecoderLimits tight_limits{.max_content_length = 16, .max_header_size = 24};
constexpr norvex::jsonrpc::DecoderLimits roomy_limits{.max_content_length = 512, .max_header_size = 128};

bool is_listed_error(const boost::system::error_code& error) {
  if (error.category() == make_error_code(DecoderError::invalid_utf8).category()) {
    return error.value() >= static_cast<int>(DecoderError::invalid_header_field) &&
           error.value() <= static_cast<int>(DecoderError::invalid_utf8);
  }
  return error.category() == boost::json::make_error_code(boost::json::error::syntax).category();
}

void check_round_trip(const boost::json::value& message) {
  MessageDecoder decoder;
  const auto again = decoder.decode(norvex::jsonrpc::encode_message(message));
  if (!again || !*again) std::abort();
  // Infinities go out as null.
  const bool same_kind = (*again)->kind() == message.kind() || (message.is_double() && (*again)->is_null());
  if (!same_kind) std::abort();
}

void check(const MessageDecoder::result_type& result) {
  if (!result) {
    if (!is_listed_error(result.error()) || !result.error().failed()) std::abort();
  } else if (*result) {
    check_round_trip(**result);
  }
}

// Decodes until the decoder has nothing more to give.
void drain(MessageDecoder& decoder, std::string_view chunk) {
  std::size_t before = decoder.buffered() + chunk.size();
  auto result = decoder.decode(chunk);
  for (;;) {
    check(result);
    const bool something = !result || *result;
    const std::size_t after = decoder.buffered();
    if (something && after >= before) std::abort();  // an answer without progress: draining would hang
    if (!something) break;
    before = after;
    result = decoder.decode({});
  }
  const auto& limits = decoder.limits();
  if (decoder.buffered() > std::max(limits.max_header_size, limits.max_content_length)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned chunking = data[0] >> 1;
  std::uint32_t state = chunking * 2654435761u + 1;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  MessageDecoder decoder(std::pmr::get_default_resource(), (data[0] & 1) != 0 ? tight_limits : roomy_limits);
  // Chunking 0 feeds everything at once; others cut chunks of 0 to 63 bytes, now and then a larger one.
  while (!stream.empty()) {
    std::size_t length = stream.size();
    if (chunking != 0) {
      state = state * 1664525u + 1013904223u;
      length = (state >> 24) % 64;
      if ((state & 0xF) == 0) length = (state >> 8) % 1024;
    }
    length = std::min(length, stream.size());
    drain(decoder, stream.substr(0, length));
    stream.remove_prefix(length);
  }
  return 0;
}
