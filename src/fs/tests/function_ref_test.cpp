// A function reference calls what it refers to: a lambda, a mutable function object, a plain function
// and a function pointer, with arguments and results passed through.

#include "fs/function_ref.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norvex::fs {
namespace {

int twice(int value) { return value * 2; }

int call(FunctionRef<int(int)> f, int value) { return f(value); }

TEST(FunctionRef, CallsEveryKindOfCallable) {
  const auto plus_one = [](int value) { return value + 1; };
  EXPECT_EQ(call(plus_one, 1), 2);
  EXPECT_EQ(call(twice, 21), 42);
  int (*pointer)(int) = &twice;
  EXPECT_EQ(call(pointer, 4), 8);

  int calls = 0;
  auto counting = [&calls](int value) {
    ++calls;
    return value;
  };
  EXPECT_EQ(call(counting, 7), 7);
  EXPECT_EQ(call(counting, 8), 8);
  EXPECT_EQ(calls, 2);

  std::string out;
  const auto appender = [&out](const std::string& text) { out += text; };
  const FunctionRef<void(const std::string&)> append = appender;
  append("a");
  append("b");
  EXPECT_EQ(out, "ab");
}

}  // namespace
}  // namespace norvex::fs
