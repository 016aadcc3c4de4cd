#include "crash_reports/detail/trace_format.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/stacktrace/stacktrace.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fs/tests/temp_dir.hpp"

namespace {

using namespace norvex::crash_reports::detail;
using norvex::fs::testing::TempDir;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string printed(const TraceFormatter& formatter, std::vector<ResolvedFrame> frames, bool colour = false) {
  fmt::memory_buffer out;
  formatter.print(out, std::move(frames), colour);
  return fmt::to_string(out);
}

TEST(TraceFormat, SymbolsEndingInAnOffsetAreBlanked) {
  struct Case {
    std::string symbol;
    std::string shown;
  };
  const Case cases[] = {
      {"render_node + 0x1f", ""},
      {"operator+", "operator+"},
      {"a + b(int) const", "a + b(int) const"},
      {"+ 0x10", ""},
      {" 0x10", " 0x10"},  // the blank is the first character
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    ResolvedFrame frame{.symbol = c.symbol};
    blank_offset_symbol(frame);
    EXPECT_EQ(frame.symbol, c.shown) << '"' << c.symbol << '"';
  }
}

TEST(TraceFormat, OneLinePerFrameWithAddressSymbolAndPositionWithoutTheSourceRoot) {
  const TraceFormatter formatter("/build/root", "");
  EXPECT_EQ(printed(formatter, {}), "Stack trace (most recent call first):\n<empty trace>\n");
  std::vector<ResolvedFrame> frames{
      {0x1a2b, "norvex::parse(Text const&)", "/build/root/src/parse.cpp", 12},
      {0x20, "", "", 0},
      {0x30, "start + 0x10", "/usr/include/c++/12/bits/std_function.h", 290},
      {0x40, "no_line()", "/elsewhere/file.cpp", 0},
      {0x48, "relative()", "../src/kept.cpp", 3},
  };
  for (int i = 0; i < 7; ++i) {
    frames.push_back({0x50});
  }
  const std::string text = printed(formatter, frames);
  EXPECT_THAT(text, StartsWith("Stack trace (most recent call first):\n"
                               "#0  0x0000000000001a2b in norvex::parse(Text const&) at src/parse.cpp:12\n"
                               "#1  0x0000000000000020\n"
                               "#2  0x0000000000000030 at /usr/include/c++/12/bits/std_function.h:290\n"
                               "#3  0x0000000000000040 in no_line() at /elsewhere/file.cpp\n"
                               "#4  0x0000000000000048 in relative() at ../src/kept.cpp:3\n"
                               "#5  0x0000000000000050\n"));
  EXPECT_THAT(text, HasSubstr("\n#11 0x0000000000000050\n"));
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  const std::string coloured = printed(formatter, frames, true);
  EXPECT_THAT(coloured, HasSubstr("\x1b["));
  EXPECT_THAT(coloured, HasSubstr("norvex::parse(Text const&)"));
}

TEST(TraceFormat, SnippetsComeOnlyFromFilesBelowTheSourceRoot) {
  const TempDir root;
  const TempDir outside;
  std::string lines;
  for (int i = 1; i <= 9; ++i) {
    lines += fmt::format("line {}\n", i);
  }
  const auto inside = root.write("src/crash.cpp", lines);
  const auto secret = outside.write("model.sysml", "part secret_marker;\n" + lines);
  const TraceFormatter formatter(root.path().string(), (root.path() / "build" / "default").string());

  EXPECT_EQ(printed(formatter, {{0x10, "f()", inside.string(), 5}}),
            "Stack trace (most recent call first):\n"
            "#0 0x0000000000000010 in f() at src/crash.cpp:5\n"
            "2: line 2\n3: line 3\n4: line 4\n5: line 5\n6: line 6\n7: line 7\n8: line 8\n");
  // Near the start and the end of the file, the context is cut there.
  EXPECT_THAT(printed(formatter, {{0x10, "f()", inside.string(), 1}}),
              HasSubstr("at src/crash.cpp:1\n1: line 1\n2: line 2\n3: line 3\n4: line 4\n"));
  EXPECT_THAT(printed(formatter, {{0x10, "f()", inside.string(), 9}}),
              HasSubstr("at src/crash.cpp:9\n6: line 6\n7: line 7\n8: line 8\n9: line 9\n"));
  // A path relative to the folder the compiler ran in; in another module it is relative to
  // another build and stays as it is.
  EXPECT_THAT(printed(formatter, {{0x10, "f()", "../../src/crash.cpp", 2, true}}),
              HasSubstr("at src/crash.cpp:2\n1: line 1\n2: line 2\n"));
  EXPECT_EQ(printed(formatter, {{0x10, "f()", "../../src/crash.cpp", 2, false}}),
            "Stack trace (most recent call first):\n#0 0x0000000000000010 in f() at ../../src/crash.cpp:2\n");
  // A line past the end: the file is not the one the program was built from.
  EXPECT_EQ(printed(formatter, {{0x10, "f()", inside.string(), 40}}),
            "Stack trace (most recent call first):\n#0 0x0000000000000010 in f() at src/crash.cpp:40\n");

  const std::string escaping =
      (root.path() / "src" / ".." / ".." / outside.path().filename() / "model.sysml").string();
  for (const std::string& file : {secret.string(), escaping}) {
    const std::string text = printed(formatter, {{0x10, "f()", file, 1}});
    EXPECT_THAT(text, Not(HasSubstr("secret_marker"))) << file;
    EXPECT_THAT(text, Not(HasSubstr("line 1"))) << file;
  }
  // The target line is marked by colour alone.
  EXPECT_THAT(printed(formatter, {{0x10, "f()", inside.string(), 5}}, true),
              ContainsRegex("\x1b\\[[0-9;]*m5"));
}

[[gnu::noinline]] Trace named_frame_trace() {
  auto trace = boost::stacktrace::stacktrace().as_vector();
  asm volatile("" ::: "memory");
  return trace;
}

TEST(TraceFormat, ResolvesTheProcessesOwnFramesWithModuleRelativeAddresses) {
  const Trace trace = named_frame_trace();
  ASSERT_FALSE(trace.empty());
  fmt::memory_buffer out;
  fmt::format_to(fmt::appender(out), "{}", FormattedTrace{&trace, false});
  const std::string text = fmt::to_string(out);
  EXPECT_THAT(text, ContainsRegex("in [^\n]*named_frame_trace[^\n]* at src/crash_reports/tests/"
                                  "trace_format_test.cpp:[0-9]+\n"));
  // The snippet of this very file follows the frame.
  EXPECT_THAT(text, HasSubstr("auto trace = boost::stacktrace::stacktrace().as_vector();"));
  for (const auto& frame : trace) {
    EXPECT_LT(object_address(frame), reinterpret_cast<std::uintptr_t>(frame.address()) + 1);
  }
  // The module's load address is not part of it.
  EXPECT_NE(object_address(trace[0]), reinterpret_cast<std::uintptr_t>(trace[0].address()));

  // The width applies to the whole trace.
  fmt::memory_buffer padded;
  const Trace empty;
  fmt::format_to(fmt::appender(padded), "[{:>60}]", FormattedTrace{&empty, false});
  EXPECT_EQ(fmt::to_string(padded),
            fmt::format("[{:>60}]", "Stack trace (most recent call first):\n<empty trace>\n"));
}

TEST(TraceFormat, ThreadsRenderTracesAtTheSameTime) {
  const Trace trace = named_frame_trace();
  std::vector<std::string> texts(4);
  std::vector<std::thread> threads;
  for (auto& text : texts) {
    threads.emplace_back([&trace, &text] { text = fmt::format("{}", FormattedTrace{&trace, false}); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const auto& text : texts) {
    EXPECT_EQ(text, texts[0]);
  }
}

}  // namespace
