// What a crash report learns about an exception: the stack that threw it, where it was raised, and
// a visit of a stored one.

#include "crash_reports/detail/exception_trace.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "core/exceptions.hpp"
#include "crash_reports/detail/trace_format.hpp"

namespace {

using namespace norvex::crash_reports::detail;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string formatted(const Trace& trace) {
  fmt::memory_buffer out;
  crash_trace_formatter().print(out, trace, false);
  return fmt::to_string(out);
}

// The function names of a trace's frames, innermost first; a rendered trace would also show the source
// lines around the frames of this file.
std::vector<std::string> symbols(const Trace& trace) {
  std::vector<std::string> names;
  for (const auto& frame : trace) names.push_back(resolve_frame(frame).symbol);
  return names;
}

std::string first_symbol(const Trace& trace) {
  return trace.empty() ? "" : resolve_frame(trace.front()).symbol;
}

// The first frame line of a rendered trace, the one after the heading.
std::string first_frame(const std::string& rendered) {
  const std::size_t start = rendered.find('\n') + 1;
  return rendered.substr(start, rendered.find('\n', start) - start);
}

// The write after each call keeps it from becoming a jump that leaves no frame.
volatile int calls_returned = 0;

[[gnu::noinline]] void throw_from_first_thrower() {
  throw norvex::ExceptionWithSource<std::runtime_error>("first");
}
[[gnu::noinline]] void throw_from_second_thrower() { throw std::logic_error("second"); }

[[gnu::noinline]] Trace trace_after_catching_elsewhere(const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (...) {
    Trace trace = current_exception_trace();
    calls_returned = calls_returned + 1;
    return trace;
  }
}

TEST(CurrentExceptionTrace, IsTheStackThatThrewTheActiveException) {
  EXPECT_TRUE(current_exception_trace().empty()) << "no exception active";
  try {
    throw_from_first_thrower();
  } catch (const std::exception&) {
    // Handled on the way: a later exception does not take the place of the active one.
    try {
      throw_from_second_thrower();
    } catch (const std::logic_error&) {
      EXPECT_THAT(first_symbol(current_exception_trace()), HasSubstr("throw_from_second_thrower()"));
    }
    const Trace trace = current_exception_trace();
    EXPECT_THAT(first_symbol(trace), HasSubstr("throw_from_first_thrower()"));
    EXPECT_THAT(symbols(trace), Not(Contains(HasSubstr("throw_from_second_thrower"))));
    EXPECT_EQ(symbols(current_exception_trace()), symbols(trace)) << "asked again";
  }
}

TEST(CurrentExceptionTrace, AnExceptionFromAnotherThreadGetsTheStackOfItsRethrow) {
  std::exception_ptr exception;
  std::thread([&exception] {
    try {
      throw_from_first_thrower();
    } catch (...) {
      exception = std::current_exception();
    }
  }).join();
  const Trace trace = trace_after_catching_elsewhere(exception);
  EXPECT_THAT(first_symbol(trace), HasSubstr("trace_after_catching_elsewhere"));
  EXPECT_THAT(symbols(trace), Not(Contains(HasSubstr("throw_from_first_thrower"))));

  // One that was never thrown has no throw to show either.
  const Trace made = trace_after_catching_elsewhere(std::make_exception_ptr(std::runtime_error("made")));
  EXPECT_THAT(first_symbol(made), HasSubstr("trace_after_catching_elsewhere"));
}

TEST(CurrentExceptionTrace, IsFormattedAndPrintedAsReportsShowTraces) {
  try {
    throw_from_first_thrower();
  } catch (...) {
    fmt::memory_buffer out;
    format_current_exception_trace(out, false);
    const std::string rendered = fmt::to_string(out);
    EXPECT_THAT(rendered, StartsWith("Stack trace (most recent call first):\n"));
    EXPECT_THAT(first_frame(rendered), HasSubstr("throw_from_first_thrower()"));

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    print_current_exception_trace(file);
    std::string printed(rendered.size() + 1, '\0');
    std::rewind(file);
    printed.resize(std::fread(printed.data(), 1, printed.size(), file));
    std::fclose(file);
    EXPECT_EQ(printed, rendered) << "a file is no terminal: no colour";
  }
}

TEST(VisitException, PassesAStandardExceptionOrNull) {
  struct Case {
    const char* name;
    std::exception_ptr exception;
    int visits;
    std::string what;
  };
  const Case cases[] = {
      {"standard", std::make_exception_ptr(std::out_of_range("index 3")), 1, "index 3"},
      {"other", std::make_exception_ptr(42), 1, "<null>"},
      {"none", nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    struct Seen {
      int visits = 0;
      std::string what;
    } seen;
    visit_exception(
        c.exception,
        [](void* data, const std::exception* error) {
          auto& into = *static_cast<Seen*>(data);
          ++into.visits;
          into.what = error != nullptr ? error->what() : "<null>";
        },
        &seen);
    EXPECT_EQ(seen.visits, c.visits) << c.name;
    EXPECT_EQ(seen.what, c.what) << c.name;
  }
}

struct BoostFlavoured : std::exception, boost::exception {};

// The location an exception carries, caught as a std::exception.
struct Located {
  std::string file;
  unsigned line = 0;
  std::string function;
  unsigned column = 0;
  bool with_source = false;
};

Located locate(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const std::exception& error) {
    const boost::source_location location = exception_source_location(error);
    return {location.file_name(), location.line(), location.function_name(), location.column(),
            exception_with_source_location(error).has_value()};
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

TEST(ExceptionSourceLocation, ReadsEachKindOfLocatedException) {
  const std::source_location here = std::source_location::current();
  const Located own = locate([&] { throw norvex::ExceptionWithSource<std::runtime_error>("own", here); });
  EXPECT_EQ(own.file, here.file_name());
  EXPECT_EQ(own.line, here.line());
  EXPECT_EQ(own.function, here.function_name());
  EXPECT_EQ(own.column, here.column());
  EXPECT_TRUE(own.with_source);

  const boost::source_location boost_here(__FILE__, 77, "raiser", 5);
  const Located with_location =
      locate([&] { boost::throw_with_location(std::runtime_error("b"), boost_here); });
  const Located thrown = locate([&] { boost::throw_exception(std::runtime_error("t"), boost_here); });
  for (const Located& located : {with_location, thrown}) {
    EXPECT_EQ(located.file, __FILE__);
    EXPECT_EQ(located.line, 77u);
    EXPECT_EQ(located.function, "raiser");
    EXPECT_EQ(located.column, 5u);
    EXPECT_FALSE(located.with_source);
  }

  // Missing texts are empty; a line or column that is not positive is 0.
  const Located partial =
      locate([] { throw BoostFlavoured() << boost::throw_line(-4) << boost::throw_column(0); });
  const Located plain = locate([] { throw std::runtime_error("plain"); });
  for (const Located& located : {partial, plain}) {
    EXPECT_EQ(located.file, "");
    EXPECT_EQ(located.line, 0u);
    EXPECT_EQ(located.function, "");
    EXPECT_EQ(located.column, 0u);
    EXPECT_FALSE(located.with_source);
  }
}

TEST(Demangle, GivesTheProgramsSpellingOrTheNameUnchanged) {
  EXPECT_EQ(demangle(typeid(std::runtime_error).name()), "std::runtime_error");
  EXPECT_EQ(demangle("not a mangled name"), "not a mangled name");
}

}  // namespace
