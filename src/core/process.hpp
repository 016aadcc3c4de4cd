#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <system_error>

namespace norvex {

// User directories. Each throws std::bad_optional_access when the environment names none.
// The Windows variables win where set; otherwise HOME and the XDG base directories apply.
std::filesystem::path user_home_dir();        // USERPROFILE, else HOME
std::filesystem::path user_bin_dir();         // the home directory, then ".local/bin"
std::filesystem::path user_config_dir();      // APPDATA, else XDG_CONFIG_HOME, else ~/.config
std::filesystem::path user_roaming_dir();     // the same as user_config_dir
std::filesystem::path user_local_data_dir();  // LOCALAPPDATA, else XDG_DATA_HOME, else ~/.local/share

// The name of a signal that the crash handlers catch, by this platform's numbering.
std::optional<std::string_view> signal_name(int signal_number);

// Names the calling thread. Linux keeps at most 15 bytes of a thread name, so longer names are
// cut at a code-point boundary; ill-formed UTF-8 is replaced by U+FFFD first.
std::error_code set_thread_name(std::string_view name);

// A BCP 47-like locale identifier; each tag packs up to four ASCII characters, the first in the
// most significant byte, with zero bytes after the last character. 0 means absent.
struct LocaleId {
  std::uint32_t language = 0;
  std::uint32_t script = 0;
  std::uint32_t region = 0;

  friend bool operator==(const LocaleId&, const LocaleId&) = default;
};

// The user's default locale, read once from LC_ALL, LC_MESSAGES or LANG.
const LocaleId& user_default_locale();

namespace detail {

// The calling thread's last system error (errno) as a system error code.
std::error_code last_error();
std::error_code system_error_code(int value);
void clear_last_error();

// Parses a locale name such as "de_DE.UTF-8" or "sr-Latn-RS".
LocaleId parse_locale_name(std::string_view name);

// Packs up to four ASCII characters as LocaleId does; handy for comparisons.
constexpr std::uint32_t locale_tag(std::string_view text) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return value;
}

// An auto-reset event: set() releases exactly one wait(), or the next one when nobody waits.
class Event {
 public:
  static std::expected<Event, std::error_code> create();

  Event(Event&&) noexcept;
  Event& operator=(Event&&) noexcept;
  // Sets the event once more before closing it, so that a waiter does not hang.
  ~Event();

  std::error_code set();
  std::error_code wait();

 private:
  struct State;
  explicit Event(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

using WorkFunction = std::uint32_t (*)(void*);

// Runs function(context) on the process's persistent worker thread.
std::error_code queue_work_item(WorkFunction function, void* context);
// As queue_work_item, but runs the function on the calling thread when it cannot be queued.
std::uint32_t queue_or_run(WorkFunction function, void* context);

// A per-thread 64-bit Mersenne Twister, seeded once per thread from std::random_device.
class ThreadRandomEngine : public std::mt19937_64 {
 public:
  using std::mt19937_64::mt19937_64;
  std::uint64_t next() { return (*this)(); }
};
ThreadRandomEngine& thread_random_engine();

// Thin wrappers over the file-descriptor calls.
int file_descriptor(std::FILE* file);
bool stdout_is_terminal();
bool stderr_is_terminal();
bool is_terminal(int descriptor);
int duplicate(int descriptor);
bool duplicate_onto(int descriptor, int target);
bool close_descriptor(int descriptor);
// One write(2), restarted when a signal interrupts it; the count written or -1.
std::int64_t write_descriptor(int descriptor, std::span<const std::byte> bytes);
bool is_standard_descriptor(int descriptor);

}  // namespace detail
}  // namespace norvex
