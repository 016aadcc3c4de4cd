#include "core/process.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "core/crash_hook.hpp"
#include "core/text.hpp"

namespace norvex {
namespace {

std::optional<std::filesystem::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_from_environment() {
  if (auto profile = environment_path("USERPROFILE")) {
    return profile;
  }
  return environment_path("HOME");
}

// A Windows variable where set, else an XDG variable, else a directory below the home directory.
std::filesystem::path xdg_directory(const char* windows_name, const char* xdg_name,
                                    std::string_view below_home) {
  if (auto value = environment_path(windows_name)) {
    return *value;
  }
  // The XDG specification ignores relative values.
  if (auto value = environment_path(xdg_name); value && value->is_absolute()) {
    return *value;
  }
  return home_from_environment().value() / std::filesystem::path(below_home);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint32_t pack(std::string_view text, char (*transform)(char), std::size_t upper_from = 0,
                   char (*rest)(char) = nullptr) {
  std::string packed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    packed += (rest != nullptr && i >= upper_from) ? rest(text[i]) : transform(text[i]);
  }
  return detail::locale_tag(packed);
}

}  // namespace

std::filesystem::path user_home_dir() { return home_from_environment().value(); }

std::filesystem::path user_bin_dir() {
  auto path = user_home_dir();
  path /= ".local";
  path /= "bin";
  return path;
}

std::filesystem::path user_config_dir() { return xdg_directory("APPDATA", "XDG_CONFIG_HOME", ".config"); }

std::filesystem::path user_roaming_dir() { return user_config_dir(); }

std::filesystem::path user_local_data_dir() {
  return xdg_directory("LOCALAPPDATA", "XDG_DATA_HOME", ".local/share");
}

std::optional<std::string_view> signal_name(int signal_number) {
  switch (signal_number) {
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    default:
      return std::nullopt;
  }
}

std::error_code set_thread_name(std::string_view name) {
  // Linux allows 15 bytes plus the terminating NUL.
  constexpr std::size_t max_bytes = 15;
  std::string valid;
  valid.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t cp = detail::decode_utf8(name, pos);
    std::string encoded;
    detail::append_utf8(encoded, cp);
    if (valid.size() + encoded.size() > max_bytes) {
      break;
    }
    valid += encoded;
  }
  int result = pthread_setname_np(pthread_self(), valid.c_str());
  return detail::system_error_code(result);
}

const LocaleId& user_default_locale() {
  static const LocaleId locale = [] {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        return detail::parse_locale_name(value);
      }
    }
    return LocaleId{};
  }();
  return locale;
}

namespace detail {

std::error_code last_error() { return system_error_code(errno); }

std::error_code system_error_code(int value) { return {value, std::system_category()}; }

void clear_last_error() { errno = 0; }

LocaleId parse_locale_name(std::string_view name) {
  LocaleId id;
  if (name.size() < 2) {
    return id;
  }
  auto is_separator = [](char c) { return c == '-' || c == '_' || c == '.'; };
  bool first = true;
  bool script_read = false;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t end = pos;
    while (end < name.size() && !is_separator(name[end])) {
      ++end;
    }
    std::string_view subtag = name.substr(pos, end - pos);
    bool ends_with_dot = end < name.size() && name[end] == '.';
    if (subtag.empty()) {
      break;
    }
    auto all = [&](bool (*test)(char)) {
      for (char c : subtag) {
        if (!test(c)) return false;
      }
      return true;
    };
    if (first) {
      if (subtag.size() != 2 && subtag.size() != 3) {
        break;
      }
      if (all(is_ascii_letter)) {
        id.language = pack(subtag, to_lower);
      }
      first = false;
    } else if (subtag.size() == 4 && !script_read) {
      script_read = true;
      if (all(is_ascii_letter)) {
        id.script = pack(subtag, to_upper, 1, to_lower);
      }
    } else {
      if (subtag.size() == 2 && all(is_ascii_letter)) {
        id.region = pack(subtag, to_upper);
      } else if (subtag.size() == 3 && all(is_ascii_digit)) {
        id.region = locale_tag(subtag);
      }
      break;
    }
    if (ends_with_dot || end >= name.size()) {
      break;
    }
    pos = end + 1;
  }
  return id;
}

struct Event::State {
  std::mutex mutex;
  std::condition_variable signalled;
  bool set = false;
};

Event::Event(std::shared_ptr<State> state) : state_(std::move(state)) {}
Event::Event(Event&&) noexcept = default;
Event& Event::operator=(Event&& other) noexcept {
  if (this != &other) {
    if (state_) {
      set();
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

Event::~Event() {
  if (state_) {
    set();
  }
}

std::expected<Event, std::error_code> Event::create() {
  clear_last_error();
  try {
    return Event(std::make_shared<State>());
  } catch (const std::system_error& error) {
    return std::unexpected(error.code());
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
}

std::error_code Event::set() {
  if (!state_) {
    return std::make_error_code(std::errc::bad_file_descriptor);
  }
  // Notifying under the lock: once the waiter returns it may destroy the event at once.
  std::lock_guard lock(state_->mutex);
  state_->set = true;
  state_->signalled.notify_one();
  return {};
}

std::error_code Event::wait() {
  if (!state_) {
    return std::make_error_code(std::errc::bad_file_descriptor);
  }
  std::unique_lock lock(state_->mutex);
  state_->signalled.wait(lock, [&] { return state_->set; });
  state_->set = false;
  return {};
}

namespace {

// The persistent worker of queue_work_item. Its state is never destroyed: the thread may still
// be running a work item (the crash reporter's) while static objects are torn down at exit.
class PersistentWorker {
 public:
  std::error_code queue(WorkFunction function, void* context) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      try {
        std::thread([this] { run(); }).detach();
      } catch (const std::system_error& error) {
        return error.code();
      }
      started_ = true;
    }
    items_.emplace_back(function, context);
    ready_.notify_one();
    return {};
  }

 private:
  void run() {
    set_thread_name("norvex-worker");
    detail::ensure_alternate_signal_stack();
    for (;;) {
      std::pair<WorkFunction, void*> item;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty(); });
        item = items_.front();
        items_.pop_front();
      }
      item.first(item.second);
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<WorkFunction, void*>> items_;
  bool started_ = false;
};

PersistentWorker& persistent_worker() {
  static auto* worker = new PersistentWorker();
  return *worker;
}

}  // namespace

std::error_code queue_work_item(WorkFunction function, void* context) {
  clear_last_error();
  try {
    return persistent_worker().queue(function, context);
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

std::uint32_t queue_or_run(WorkFunction function, void* context) {
  if (queue_work_item(function, context)) {
    return function(context);
  }
  return 0;
}

ThreadRandomEngine& thread_random_engine() {
  thread_local ThreadRandomEngine engine{std::random_device{}()};
  return engine;
}

int file_descriptor(std::FILE* file) { return ::fileno(file); }
bool stdout_is_terminal() { return ::isatty(1) != 0; }
bool stderr_is_terminal() { return ::isatty(2) != 0; }
bool is_terminal(int descriptor) { return ::isatty(descriptor) != 0; }
int duplicate(int descriptor) { return ::dup(descriptor); }
bool duplicate_onto(int descriptor, int target) { return ::dup2(descriptor, target) != -1; }
bool close_descriptor(int descriptor) { return ::close(descriptor) == 0; }

std::int64_t write_descriptor(int descriptor, std::span<const std::byte> bytes) {
  for (;;) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written >= 0 || errno != EINTR) {
      return written;
    }
  }
}

bool is_standard_descriptor(int descriptor) { return static_cast<unsigned>(descriptor) < 3u; }

}  // namespace detail
}  // namespace norvex
