#include "core/crash_hook.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <latch>
#include <thread>
#include <vector>

namespace {

stack_t current_alternate_stack() {
  stack_t stack{};
  EXPECT_EQ(sigaltstack(nullptr, &stack), 0);
  return stack;
}

TEST(AlternateSignalStack, EachThreadGetsItsOwnAndKeepsIt) {
  std::vector<void*> stacks(2);
  // Both threads keep running until both have their stacks, so neither mapping is reused.
  std::latch both_set(2);
  std::vector<std::thread> threads;
  for (auto& stack : stacks) {
    threads.emplace_back([&stack, &both_set] {
      // A sanitizer's runtime gives every thread one; this thread starts without.
      stack_t disable{};
      disable.ss_flags = SS_DISABLE;
      sigaltstack(&disable, nullptr);
      EXPECT_TRUE(norvex::detail::ensure_alternate_signal_stack());
      const stack_t first = current_alternate_stack();
      EXPECT_EQ(first.ss_flags & SS_DISABLE, 0);
      EXPECT_GE(first.ss_size, std::size_t{64 * 1024});
      EXPECT_TRUE(norvex::detail::ensure_alternate_signal_stack());
      EXPECT_EQ(current_alternate_stack().ss_sp, first.ss_sp);
      stack = first.ss_sp;
      both_set.arrive_and_wait();
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_NE(stacks[0], stacks[1]);
}

TEST(AlternateSignalStack, AStackSetUpByOthersStays) {
  std::thread([] {
    static char memory[128 * 1024];
    stack_t own{};
    own.ss_sp = memory;
    own.ss_size = sizeof memory;
    ASSERT_EQ(sigaltstack(&own, nullptr), 0);
    EXPECT_TRUE(norvex::detail::ensure_alternate_signal_stack());
    EXPECT_EQ(current_alternate_stack().ss_sp, memory);
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
  }).join();
}

}  // namespace
