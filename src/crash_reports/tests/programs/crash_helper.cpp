// Fails in the way its first argument names, so that the crash tests can watch the crash
// handlers from outside: the exit code and what reaches standard error. Thread identifiers that
// the tests compare with the report go to standard output.

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/crash_hook.hpp"
#include "core/exceptions.hpp"
#include "crash_reports/crash_handlers.hpp"
#include "crash_reports/detail/crash_context.hpp"
#include "crash_reports/detail/handler_state.hpp"

namespace {

using namespace norvex::crash_reports;

// Hidden from the optimiser, so that the writes through it are real faults rather than
// undefined behaviour that the compiler may turn into something else.
int* volatile null_pointer = nullptr;

void print_thread_id() {
  std::printf("%d\n", static_cast<int>(gettid()));
  std::fflush(stdout);
}

// The sanitizers would report the write itself (as undefined behaviour, or as a race between
// threads that all write there) instead of letting it fault.
[[gnu::noinline, gnu::no_sanitize("null", "thread")]] void write_through_null() { *null_pointer = 1; }

[[gnu::noinline]] void throw_boom() { throw std::runtime_error("boom"); }
[[gnu::noinline]] void throw_located() { throw norvex::ExceptionWithSource<std::runtime_error>("located"); }

// Named frames that the tests look for in the report's trace. The write after the call keeps
// the compiler from turning it into a jump that leaves no frame.
volatile int calls_returned = 0;
[[gnu::noinline]] void terminate_here() { std::terminate(); }
[[gnu::noinline]] void abort_here() { std::abort(); }
[[gnu::noinline]] void raise_here(int signal) {
  std::raise(signal);
  calls_returned = calls_returned + 1;
}

struct FaultingException : std::exception {
  const char* what() const noexcept override {
    write_through_null();
    return "unreachable";
  }
};

volatile bool keep_recursing = true;

[[gnu::noinline]] int recurse_forever(int depth) {
  volatile char frame[256] = {};
  frame[0] = static_cast<char>(depth);
  return keep_recursing ? recurse_forever(depth + 1) + frame[0] : 0;
}

void on_worker(const std::function<void()>& fail) {
  std::thread([&fail] {
    print_thread_id();
    fail();
  }).join();
}

// Stays in the handler thread's report until the failing thread gives the lock up, which it
// never does.
std::mutex held_by_failing_thread;

void lock_held_mutex(const void*, norvex::detail::ReportBuffer&) {
  std::lock_guard lock(held_by_failing_thread);
}

void fault_while_describing(const void*, norvex::detail::ReportBuffer&) { write_through_null(); }

bool crash_handler_thread_runs() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "crash-handler") {
      return true;
    }
  }
  return false;
}

// Constructed before the library's own objects, so destroyed after the crash-handler thread has
// been joined at exit; faults then when asked to.
struct FaultAtTeardown {
  bool armed = false;
  ~FaultAtTeardown() {
    if (armed) {
      write_through_null();
    }
  }
};
[[gnu::init_priority(101)]] FaultAtTeardown fault_at_teardown;

int normal_exit() {
  // Exits only once the crash-handler thread runs, so that the exit has a thread to tear down.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!crash_handler_thread_runs()) {
    if (is_crashing() || std::chrono::steady_clock::now() > give_up) {
      return 3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return is_crashing() ? 3 : 0;
}

const std::map<std::string_view, std::function<int(const std::vector<std::string>&)>> scenarios = {
    {"exit", [](const auto&) { return normal_exit(); }},
    {"fault-after-teardown",
     [](const auto&) {
       fault_at_teardown.armed = true;
       return 0;
     }},
    // Exits while the crash-handler thread may still be starting.
    {"exit-at-once", [](const auto&) { return is_crashing() ? 3 : 0; }},
    {"terminate",
     [](const auto&) {
       terminate_here();
       return 0;
     }},
    {"uncaught",
     [](const auto&) -> int {
       print_thread_id();
       throw_boom();
       return 0;
     }},
    {"terminate-in-catch",
     [](const auto&) {
       print_thread_id();
       try {
         throw_located();
       } catch (const std::exception&) {
         terminate_here();
       }
       return 0;
     }},
    {"abort-on-worker",
     [](const auto&) {
       on_worker(abort_here);
       return 0;
     }},
    {"null-write-on-worker",
     [](const auto&) {
       on_worker([] { write_through_null(); });
       return 0;
     }},
    {"raise",
     [](const auto& arguments) {
       raise_here(std::stoi(arguments.at(0)));
       return 0;
     }},
    {"stack-overflow",
     [](const auto&) {
       on_worker([] {
         norvex::detail::ensure_alternate_signal_stack();
         recurse_forever(0);
       });
       return 0;
     }},
    // The main thread was not started by the library: it has its alternate signal stack from the
    // library's load.
    {"stack-overflow-on-main",
     [](const auto&) {
       print_thread_id();
       recurse_forever(0);
       return 0;
     }},
    {"fault-in-terminate", [](const auto&) -> int { throw FaultingException(); }},
    {"fault-while-reporting",
     [](const auto&) -> int {
       detail::MaybeExceptionContext context(detail::DescribeFunction{&fault_while_describing, nullptr});
       detail::hand_off_crash(context);
     }},
    {"blocked-report",
     [](const auto& arguments) -> int {
       set_report_deadline(std::chrono::milliseconds(std::stoi(arguments.at(0))));
       held_by_failing_thread.lock();
       detail::MaybeExceptionContext context(detail::DescribeFunction{&lock_held_mutex, nullptr});
       detail::hand_off_crash(context);
     }},
    {"queue-overflow",
     [](const auto&) -> int {
       constexpr int count = 65;
       std::vector<std::string> texts;
       for (int i = 1; i <= count; ++i) {
         texts.push_back(fmt::format("context {}", i));
       }
       std::vector<detail::ContextTexts> pairs;
       for (const auto& text : texts) {
         pairs.push_back({text, text});
       }
       std::vector<std::unique_ptr<detail::MaybeExceptionContext>> contexts;
       for (const auto& pair : pairs) {
         contexts.push_back(std::make_unique<detail::MaybeExceptionContext>(&pair));
       }
       for (int i = 0; i + 1 < count; ++i) {
         if (!detail::publish_crash_context(*contexts[static_cast<std::size_t>(i)])) {
           return 4;
         }
       }
       detail::hand_off_crash(*contexts.back());
     }},
    {"eight-threads",
     [](const auto&) {
       constexpr int count = 8;
       std::latch start(count);
       std::vector<std::thread> threads;
       for (int i = 0; i < count; ++i) {
         threads.emplace_back([&start] {
           start.arrive_and_wait();
           write_through_null();
         });
       }
       for (auto& thread : threads) {
         thread.join();
       }
       return 0;
     }},
};

}  // namespace

#if defined(__SANITIZE_THREAD__)
// The queue's free list reads a node's link without an atomic load while another thread may
// take the node; the tagged compare-and-swap that follows discards such a read. ThreadSanitizer
// cannot see that, so it is told here, where several threads publish contexts at once.
extern "C" const char* __tsan_default_suppressions() {
  return "race:boost::lockfree::detail::fixed_size_freelist\n";
}
#endif

int main(int argc, char** argv) {
  if (argc < 2 || !scenarios.contains(argv[1])) {
    std::fputs("usage: crash_helper SCENARIO [ARGUMENT...]\n", stderr);
    return 2;
  }
  return scenarios.at(argv[1])(std::vector<std::string>(argv + 2, argv + argc));
}
