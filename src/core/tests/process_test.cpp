#include "core/process.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace norvex {
namespace {

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnvironment() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    for (auto& entry : saved_) {
      if (entry.first == name) return;
    }
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(UserDirectories, WindowsVariablesWinWhereSet) {
  ScopedEnvironment env;
  env.set("USERPROFILE", "/profile");
  env.set("HOME", "/home/u");
  env.set("APPDATA", "/appdata");
  env.set("LOCALAPPDATA", "/local");
  EXPECT_EQ(user_home_dir(), "/profile");
  EXPECT_EQ(user_bin_dir(), "/profile/.local/bin");
  EXPECT_EQ(user_config_dir(), "/appdata");
  EXPECT_EQ(user_roaming_dir(), "/appdata");
  EXPECT_EQ(user_local_data_dir(), "/local");
}

TEST(UserDirectories, FallBackToHomeAndXdg) {
  ScopedEnvironment env;
  env.set("USERPROFILE", nullptr);
  env.set("APPDATA", nullptr);
  env.set("LOCALAPPDATA", nullptr);
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(user_home_dir(), "/home/u");
  EXPECT_EQ(user_config_dir(), "/home/u/.config");
  EXPECT_EQ(user_local_data_dir(), "/xdg/data");
  env.set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(user_config_dir(), "/home/u/.config");
}

TEST(UserDirectories, ThrowWhenNothingIsSet) {
  ScopedEnvironment env;
  for (const char* name :
       {"USERPROFILE", "HOME", "APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    env.set(name, nullptr);
  }
  EXPECT_THROW(user_home_dir(), std::bad_optional_access);
  EXPECT_THROW(user_bin_dir(), std::bad_optional_access);
  EXPECT_THROW(user_config_dir(), std::bad_optional_access);
  EXPECT_THROW(user_local_data_dir(), std::bad_optional_access);
}

TEST(SignalName, NamesTheCrashSignalsOnly) {
  EXPECT_EQ(signal_name(SIGILL), "SIGILL");
  EXPECT_EQ(signal_name(SIGFPE), "SIGFPE");
  EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_EQ(signal_name(SIGABRT), "SIGABRT");
  EXPECT_EQ(signal_name(SIGBUS), "SIGBUS");
  EXPECT_EQ(signal_name(SIGINT), std::nullopt);
  EXPECT_EQ(signal_name(0), std::nullopt);
  EXPECT_EQ(signal_name(-1), std::nullopt);
}

TEST(Locale, ParsesLocaleNames) {
  using detail::locale_tag;
  struct Case {
    std::string_view name;
    LocaleId expected;
  };
  const Case cases[] = {
      {"en-US", {locale_tag("en"), 0, locale_tag("US")}},
      {"sr-Latn-RS", {locale_tag("sr"), locale_tag("Latn"), locale_tag("RS")}},
      {"es-419", {locale_tag("es"), 0, locale_tag("419")}},
      {"de_DE.UTF-8", {locale_tag("de"), 0, locale_tag("DE")}},
      {"EN_gb", {locale_tag("en"), 0, locale_tag("GB")}},
      {"zh_hANS_cn", {locale_tag("zh"), locale_tag("Hans"), locale_tag("CN")}},
      {"x", {}},
      {"C", {}},
      {"C.UTF-8", {}},
      {"POSIX", {}},
      {"fr.UTF-8", {locale_tag("fr"), 0, 0}},
      {"e1-US", {0, 0, locale_tag("US")}},
      {"en--US", {locale_tag("en"), 0, 0}},
      {"en-U1", {locale_tag("en"), 0, 0}},
      {"en-12", {locale_tag("en"), 0, 0}},
      {"en-Lat1-US", {locale_tag("en"), 0, locale_tag("US")}},
      {"en-ABCDE-US", {locale_tag("en"), 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::parse_locale_name(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(locale_tag("en"), 0x656E0000u);
}

TEST(Event, AutoResetReleasesOneWaitPerSet) {
  auto event = detail::Event::create();
  ASSERT_TRUE(event.has_value());
  EXPECT_FALSE(event->set());
  EXPECT_FALSE(event->wait());  // consumes the set
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    EXPECT_FALSE(event->wait());
    released = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(released.load());
  EXPECT_FALSE(event->set());
  waiter.join();
  EXPECT_TRUE(released.load());
}

TEST(QueueWorkItem, RunsOnAnotherThreadAndFallsBackInline) {
  struct Context {
    std::atomic<std::thread::id> thread{};
    detail::Event done = detail::Event::create().value();
  } context;
  auto work = [](void* p) -> std::uint32_t {
    auto* c = static_cast<Context*>(p);
    c->thread = std::this_thread::get_id();
    c->done.set();
    return 7;
  };
  EXPECT_FALSE(detail::queue_work_item(work, &context));
  EXPECT_FALSE(context.done.wait());
  EXPECT_NE(context.thread.load(), std::this_thread::get_id());
  EXPECT_EQ(detail::queue_or_run(work, &context), 0u);
  EXPECT_FALSE(context.done.wait());
}

TEST(ThreadRandomEngine, IsPerThread) {
  auto* mine = &detail::thread_random_engine();
  EXPECT_EQ(mine, &detail::thread_random_engine());
  detail::ThreadRandomEngine* other = nullptr;
  std::thread([&] { other = &detail::thread_random_engine(); }).join();
  EXPECT_NE(mine, other);
  auto copy = *mine;
  std::uint64_t first = mine->next();
  EXPECT_EQ(first, copy());
  mine->discard(3);
  copy.discard(3);
  EXPECT_EQ(mine->next(), copy.next());
}

TEST(Descriptors, ThinWrappers) {
  EXPECT_TRUE(detail::is_standard_descriptor(0));
  EXPECT_TRUE(detail::is_standard_descriptor(2));
  EXPECT_FALSE(detail::is_standard_descriptor(3));
  EXPECT_FALSE(detail::is_standard_descriptor(-1));
  EXPECT_EQ(detail::file_descriptor(stderr), 2);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(detail::is_terminal(fds[1]));
  const char text[] = "abc";
  EXPECT_EQ(detail::write_descriptor(fds[1], std::as_bytes(std::span(text, 3))), 3);
  int copy = detail::duplicate(fds[0]);
  ASSERT_GE(copy, 0);
  char buffer[4] = {};
  EXPECT_EQ(::read(copy, buffer, 3), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(detail::duplicate_onto(fds[1], copy));
  EXPECT_EQ(detail::write_descriptor(copy, std::as_bytes(std::span(text, 1))), 1);
  EXPECT_EQ(::read(fds[0], buffer, 1), 1);
  EXPECT_TRUE(detail::close_descriptor(copy));
  EXPECT_FALSE(detail::close_descriptor(copy));
  EXPECT_EQ(detail::duplicate(copy), -1);
  EXPECT_EQ(detail::write_descriptor(copy, std::as_bytes(std::span(text, 1))), -1);
  EXPECT_FALSE(detail::duplicate_onto(copy, fds[0]));
  detail::close_descriptor(fds[0]);
  detail::close_descriptor(fds[1]);
}

TEST(Errors, LastErrorReadsErrno) {
  errno = ENOENT;
  EXPECT_EQ(detail::last_error(), std::error_code(ENOENT, std::system_category()));
  detail::clear_last_error();
  EXPECT_FALSE(detail::last_error());
  EXPECT_EQ(detail::system_error_code(EACCES).category(), std::system_category());
}

std::string thread_name_after(std::string_view name) {
  std::string result;
  std::thread([&] {
    EXPECT_FALSE(set_thread_name(name));
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    result = buffer;
  }).join();
  return result;
}

TEST(SetThreadName, ReplacesInvalidUtf8AndCutsAtCodePoints) {
  EXPECT_EQ(thread_name_after("watchdog"), "watchdog");
  EXPECT_EQ(thread_name_after("a\xFF"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(thread_name_after("norvex-timers-and-more"), "norvex-timers-a");
  // 14 ASCII bytes and a two-byte letter: the letter does not fit whole.
  EXPECT_EQ(thread_name_after("abcdefghijklmn\xC3\xA9"), "abcdefghijklmn");
}

}  // namespace
}  // namespace norvex
