#include "crash_reports/detail/exception_trace.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <array>
#include <boost/core/demangle.hpp>
#include <boost/exception/exception.hpp>
#include <boost/stacktrace/safe_dump_to.hpp>
#include <boost/stacktrace/stacktrace.hpp>
#include <boost/throw_exception.hpp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <typeinfo>

#include "core/exceptions.hpp"
#include "core/process.hpp"
#include "crash_reports/detail/trace_format.hpp"

namespace norvex::crash_reports::detail {
namespace {

using FramePointer = boost::stacktrace::frame::native_frame_ptr_t;

constexpr std::size_t max_throw_frames = 64;
// Exceptions nest rarely: a handler that throws and catches again while an outer exception is
// active needs two. A few more keep a trace while an exception waits in a catch block.
constexpr std::size_t remembered_throws = 8;

struct ThrowRecord {
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  std::size_t frame_count = 0;
  // One entry more for the terminating null that the capture writes.
  std::array<FramePointer, max_throw_frames + 1> frames{};
};

struct ThrowRecords {
  std::array<ThrowRecord, remembered_throws> records{};
  std::size_t next = 0;
};

// Constant-initialised and trivially destroyed: no guard and no destructor per thread.
thread_local constinit ThrowRecords thread_throws;

// The thrown object of a stored exception. The exception pointer of libstdc++ holds exactly the
// address that `__cxa_throw` was given, and its layout is part of the library's fixed ABI.
const void* exception_object(const std::exception_ptr& exception) noexcept {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, &exception, sizeof object);
  return object;
}

const ThrowRecord* find_throw(const void* object, const std::type_info* type) noexcept {
  const ThrowRecords& records = thread_throws;
  for (std::size_t i = 1; i <= remembered_throws; ++i) {
    const ThrowRecord& record = records.records[(records.next + remembered_throws - i) % remembered_throws];
    // The type guards against an address that a later exception reuses without a recorded throw.
    if (record.object == object && record.frame_count > 0 &&
        (type == nullptr || record.type == type || *record.type == *type)) {
      return &record;
    }
  }
  return nullptr;
}

}  // namespace

[[gnu::noinline]] void record_throw(const void* object, const std::type_info* type) noexcept {
  // The frames above the thrower (this function and the hook) are left out.
  ThrowRecords& records = thread_throws;
  ThrowRecord& record = records.records[records.next];
  records.next = (records.next + 1) % remembered_throws;
  record.object = object;
  record.type = type;
  const std::size_t stored = boost::stacktrace::safe_dump_to(2, record.frames.data(), sizeof record.frames);
  record.frame_count = stored > 0 ? stored - 1 : 0;
}

Trace current_exception_trace() {
  const std::exception_ptr exception = std::current_exception();
  if (!exception) {
    return {};
  }
  if (const ThrowRecord* record =
          find_throw(exception_object(exception), abi::__cxa_current_exception_type())) {
    Trace trace;
    trace.reserve(record->frame_count);
    for (std::size_t i = 0; i < record->frame_count; ++i) {
      trace.emplace_back(record->frames[i]);
    }
    return trace;
  }
  // What a rethrow from here would record: the caller's stack.
  return boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1)).as_vector();
}

void visit_exception(const std::exception_ptr& exception, void (*visit)(void* data, const std::exception*),
                     void* data) {
  if (!exception) {
    return;
  }
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& error) {
    visit(data, &error);
  } catch (...) {
    visit(data, nullptr);
  }
}

boost::source_location to_boost_location(const std::source_location& location) noexcept {
  return {location.file_name(), location.line(), location.function_name(), location.column()};
}

std::optional<boost::source_location> exception_with_source_location(
    const std::exception& exception) noexcept {
  if (const auto* with_source = dynamic_cast<const WithSource*>(&exception)) {
    return to_boost_location(with_source->source());
  }
  return std::nullopt;
}

boost::source_location exception_source_location(const std::exception& exception) noexcept {
  if (auto location = exception_with_source_location(exception)) {
    return *location;
  }
  if (const auto* thrown = dynamic_cast<const boost::detail::throw_location*>(&exception)) {
    return thrown->location_;
  }
  if (const auto* boost_exception = dynamic_cast<const boost::exception*>(&exception)) {
    // Boost's own reading of the throw information: missing texts empty, negative numbers 0.
    return boost::exception_detail::get_exception_throw_location(*boost_exception);
  }
  return {};
}

void format_current_exception_trace(ReportBuffer& out, bool colour) {
  crash_trace_formatter().print(out, current_exception_trace(), colour);
}

void print_current_exception_trace(std::FILE* stream) {
  fmt::memory_buffer out;
  format_current_exception_trace(out, norvex::detail::is_terminal(fileno(stream)));
  std::fwrite(out.data(), 1, out.size(), stream);
}

std::string demangle(const std::string& mangled) { return boost::core::demangle(mangled.c_str()); }

}  // namespace norvex::crash_reports::detail
