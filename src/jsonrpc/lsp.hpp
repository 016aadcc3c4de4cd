#pragma once
// The framing of the language-server base protocol: `MessageDecoder`, which cuts a byte stream into JSON
// messages by their "Content-Length" headers and resynchronises after bad input, `encode_message`, which
// frames one message for writing, the decoder's errors (`DecoderError`, category "JSON-RPC") and the
// UTF-8 check of message bodies.

#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace norvex::jsonrpc {

// No value is 0, so that every decoder error tests as failed, `invalid_utf8` included.
enum class DecoderError : int {
  invalid_header_field = 1,
  invalid_content_length = 2,
  invalid_content_type = 3,
  missing_content_length = 4,
  invalid_utf8 = 5,
};

// A code of the decoder's category: "invalid utf-8", "invalid header field", "invalid content len",
// "invalid content type", "missing content len"; any other value reads "internal decoder error".
boost::system::error_code make_error_code(DecoderError error) noexcept;

// Where a decoder stops believing its peer. A frame whose "Content-Length" is above
// `max_content_length` is refused at its header, before its body is buffered; a header block that
// grows beyond `max_header_size` bytes without its closing blank line is refused and dropped.
struct DecoderLimits {
  std::size_t max_content_length = std::size_t{64} << 20;
  std::size_t max_header_size = std::size_t{64} << 10;
};

// Turns the bytes of one input stream into messages, one per call. A malformed header block is reported
// and skipped up to the next "Content-Length"; a malformed body is reported and skipped exactly. No
// error is fatal: the next call goes on with the bytes that remain. One reader at a time.
class MessageDecoder {
 public:
  // An error, or a message, or nothing when no complete message is buffered (or the frame was empty).
  using result_type = boost::system::result<std::optional<boost::json::value>>;

  explicit MessageDecoder(std::pmr::memory_resource* memory = std::pmr::get_default_resource(),
                          DecoderLimits limits = {});

  // Appends `chunk` (which may be empty) and decodes at most one message; call again with an empty
  // chunk to take a further message that is already buffered. Empty frames are skipped, so nothing
  // means that no complete message is buffered.
  result_type decode(std::string_view chunk);

  // Bytes received and not yet consumed.
  std::size_t buffered() const noexcept { return buffer_.size() - start_; }

  const DecoderLimits& limits() const noexcept { return limits_; }

 private:
  // The state of a header block read so far: every line before `scanned` (relative to the block's
  // start) has been read, and `outcome` is what the block amounts to if it ended there. A block is
  // read line by line as its bytes arrive, never again from its start.
  struct HeaderScan {
    std::size_t scanned = 0;
    boost::system::result<std::size_t> outcome = make_error_code(DecoderError::missing_content_length);
  };

  result_type decode_with_headers();
  boost::system::result<std::optional<std::size_t>> decode_headers();
  result_type decode_body();
  std::string_view unread() const noexcept { return std::string_view(buffer_).substr(start_); }
  void consume(std::size_t count) noexcept;
  void resynchronise() noexcept;

  std::pmr::string buffer_;
  std::size_t start_ = 0;  // bytes at the front of `buffer_` already consumed
  std::optional<std::size_t> content_length_;
  HeaderScan scan_;
  DecoderLimits limits_;
};

// Frames a message: "Content-Length: <bytes>\r\n\r\n" and the compact JSON text, on `memory`.
// Infinities and NaN, which JSON cannot hold, are written as null.
std::pmr::string encode_message(const boost::json::value& message,
                                std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF). When they are not and `invalid_offset` is not null, it receives the offset of the first
// ill-formed sequence.
bool is_valid_utf8(const char* first, const char* last, std::size_t* invalid_offset = nullptr) noexcept;

}  // namespace norvex::jsonrpc

template <>
struct boost::system::is_error_code_enum<norvex::jsonrpc::DecoderError> : std::true_type {};
