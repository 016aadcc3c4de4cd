#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace norvex::fs {

// How the characters of a path view are encoded. Narrow and byte text is taken to be UTF-8;
// wide text is UTF-32 on this platform (wchar_t holds 32 bits).
enum class PathEncoding : std::uint8_t { bytes, narrow, wide, utf8, utf16 };

enum class PathFormat : std::uint8_t { unknown, native, generic, auto_format };

// A non-owning view of path text in any of the encodings above.
class PathView {
 public:
  constexpr PathView() = default;
  constexpr PathView(std::string_view text, PathFormat format = PathFormat::auto_format,
                     bool zero_terminated = false)
      : data_(text.data()),
        size_(text.size()),
        encoding_(PathEncoding::narrow),
        zero_terminated_(zero_terminated),
        format_(format) {}
  constexpr PathView(const char* text) : PathView(std::string_view(text), PathFormat::auto_format, true) {}
  PathView(const std::string& text) : PathView(std::string_view(text), PathFormat::auto_format, true) {}
  constexpr PathView(std::u8string_view text, PathFormat format = PathFormat::auto_format)
      : data_(text.data()), size_(text.size()), encoding_(PathEncoding::utf8), format_(format) {}
  constexpr PathView(std::u16string_view text, PathFormat format = PathFormat::auto_format)
      : data_(text.data()), size_(text.size()), encoding_(PathEncoding::utf16), format_(format) {}
  constexpr PathView(std::wstring_view text, PathFormat format = PathFormat::auto_format)
      : data_(text.data()), size_(text.size()), encoding_(PathEncoding::wide), format_(format) {}
  // A path's native text on this platform is narrow UTF-8.
  PathView(const std::filesystem::path& path)
      : PathView(std::string_view(path.native()), PathFormat::native, true) {}

  static constexpr PathView bytes(std::string_view text) {
    PathView view(text);
    view.encoding_ = PathEncoding::bytes;
    return view;
  }

  constexpr const void* data() const { return data_; }
  // The length in code units of the encoding.
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr PathEncoding encoding() const { return encoding_; }
  constexpr PathFormat format() const { return format_; }
  constexpr bool zero_terminated() const { return zero_terminated_; }

  // The code unit at index i, widened.
  char32_t unit(std::size_t i) const;
  // The text of a narrow, byte or UTF-8 view.
  std::string_view narrow_text() const { return {static_cast<const char*>(data_), size_}; }
  bool is_narrow() const {
    return encoding_ == PathEncoding::narrow || encoding_ == PathEncoding::bytes ||
           encoding_ == PathEncoding::utf8;
  }
  // A view starting with "/" has a root and is absolute on this platform.
  bool has_root() const { return size_ > 0 && unit(0) == U'/'; }
  bool is_absolute() const { return has_root(); }

  // The standard library's path format for this view's format.
  std::filesystem::path::format path_format() const;

 private:
  const void* data_ = "";
  std::size_t size_ = 0;
  PathEncoding encoding_ = PathEncoding::narrow;
  bool zero_terminated_ = false;
  PathFormat format_ = PathFormat::auto_format;
};

}  // namespace norvex::fs
