#include "crash_reports/detail/trace_format.hpp"

#include <dlfcn.h>
#include <fmt/color.h>

#include <algorithm>
#include <boost/stacktrace/stacktrace.hpp>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/build_info.hpp"
#include "core/contract.hpp"
#include "core/process.hpp"

namespace norvex::crash_reports::detail {
namespace {

template <typename T>
auto styled_if(bool colour, const T& value, fmt::terminal_color colour_name) {
  return fmt::styled(value, colour ? fmt::fg(colour_name) : fmt::text_style());
}

std::size_t digit_count(std::size_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// The file's path with symbolic links and "." or ".." resolved, so that a path that only
// starts with the source root's text cannot lead out of it; empty when it cannot be resolved.
std::filesystem::path resolved_path(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path() : resolved;
}

bool lies_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  if (path.empty() || root.empty()) {
    return false;
  }
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end() && path_at != path.end();
}

// The start of the module that holds this code.
std::uintptr_t own_module_base() {
  static const std::uintptr_t base = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&own_module_base), &info) != 0
               ? reinterpret_cast<std::uintptr_t>(info.dli_fbase)
               : 0;
  }();
  return base;
}

}  // namespace

std::uintptr_t object_address(const boost::stacktrace::frame& frame) {
  const auto address = reinterpret_cast<std::uintptr_t>(frame.address());
  Dl_info info{};
  if (address != 0 && dladdr(frame.address(), &info) != 0 && info.dli_fbase != nullptr) {
    return address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return address;
}

namespace {

bool in_own_module(const boost::stacktrace::frame& frame) {
  Dl_info info{};
  return frame.address() != nullptr && dladdr(frame.address(), &info) != 0 &&
         reinterpret_cast<std::uintptr_t>(info.dli_fbase) == own_module_base();
}

}  // namespace

ResolvedFrame resolve_frame(const boost::stacktrace::frame& frame) {
  ResolvedFrame resolved;
  resolved.object_address = object_address(frame);
  resolved.in_own_module = in_own_module(frame);
  const auto address = reinterpret_cast<std::uintptr_t>(frame.address());
  if (address == 0) {
    return resolved;
  }
  // A frame's address is where the call returns to, which for a call that never returns is
  // already past the end of the calling function: its name and line are those of the byte
  // before.
  const boost::stacktrace::frame call(
      reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(address - 1));
  resolved.symbol = call.name();
  resolved.file = call.source_file();
  resolved.line = call.source_line();
  return resolved;
}

void blank_offset_symbol(ResolvedFrame& frame) {
  const std::size_t blank = frame.symbol.rfind(' ');
  if (blank != std::string::npos && blank > 0 && frame.symbol[blank - 1] == '+') {
    frame.symbol.clear();
  }
}

TraceFormatter::TraceFormatter(std::string_view source_root, std::string_view build_root)
    : source_root_(source_root),
      build_root_(build_root),
      resolved_root_(resolved_path(std::filesystem::path(source_root))) {}

void TraceFormatter::print(ReportBuffer& out, const Trace& trace, bool colour) const {
  std::vector<ResolvedFrame> frames;
  frames.reserve(trace.size());
  for (const auto& frame : trace) {
    frames.push_back(resolve_frame(frame));
  }
  print(out, std::move(frames), colour);
}

void TraceFormatter::print(ReportBuffer& out, std::vector<ResolvedFrame> frames, bool colour) const {
  auto it = fmt::appender(out);
  fmt::format_to(it, "Stack trace (most recent call first):\n");
  if (frames.empty()) {
    fmt::format_to(it, "<empty trace>\n");
    return;
  }
  const std::size_t index_width = digit_count(frames.size() - 1);
  for (std::size_t index = 0; index < frames.size(); ++index) {
    ResolvedFrame& frame = frames[index];
    blank_offset_symbol(frame);
    fmt::format_to(
        it, "#{:<{}} {}", index, index_width,
        styled_if(colour, fmt::format("0x{:016x}", frame.object_address), fmt::terminal_color::blue));
    if (!frame.symbol.empty()) {
      fmt::format_to(it, " in {}", styled_if(colour, frame.symbol, fmt::terminal_color::yellow));
    }
    std::filesystem::path file(frame.file);
    if (file.is_relative() && !file.empty() && frame.in_own_module && !build_root_.empty()) {
      file = (build_root_ / file).lexically_normal();
    }
    if (!frame.file.empty()) {
      const std::string absolute = file.string();
      const std::string_view shown = norvex::detail::strip_source_root(absolute, source_root_);
      fmt::format_to(it, " at {}", styled_if(colour, shown, fmt::terminal_color::green));
      if (frame.line != 0) {
        fmt::format_to(it, ":{}", styled_if(colour, frame.line, fmt::terminal_color::blue));
      }
    }
    out.push_back('\n');
    print_snippet(out, file, frame.line, colour);
  }
}

void TraceFormatter::print_snippet(ReportBuffer& out, const std::filesystem::path& path, std::size_t line,
                                   bool colour) const {
  if (path.is_relative() || line == 0) {
    return;
  }
  // Files outside the project's sources (system headers, a user's files) are never read: a
  // report must not carry their contents.
  if (!lies_below(resolved_path(path), resolved_root_)) {
    return;
  }
  std::ifstream file(path);
  if (!file) {
    return;
  }
  const std::size_t first = line > snippet_context ? line - snippet_context : 1;
  const std::size_t last = line + snippet_context;
  std::vector<std::string> lines;
  std::string text;
  for (std::size_t number = 1; number <= last && std::getline(file, text); ++number) {
    if (number >= first) {
      lines.push_back(std::move(text));
    }
  }
  if (first + lines.size() <= line) {
    return;  // The file is shorter than the debug information says: not the file it was built from.
  }
  const std::size_t width = digit_count(first + lines.size() - 1);
  auto it = fmt::appender(out);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t number = first + i;
    const bool target = number == line;
    fmt::format_to(
        it, "{}: {}\n",
        styled_if(colour && target, fmt::format("{:>{}}", number, width), fmt::terminal_color::yellow),
        lines[i]);
  }
}

const TraceFormatter& crash_trace_formatter() {
  static const TraceFormatter formatter(NORVEX_SOURCE_ROOT, NORVEX_BUILD_ROOT);
  return formatter;
}

void format_stacktrace(ReportBuffer& out, std::size_t skip, bool colour) {
  // One more for this function's own frame.
  const Trace trace = boost::stacktrace::stacktrace(skip + 1, static_cast<std::size_t>(-1)).as_vector();
  crash_trace_formatter().print(out, trace, colour);
}

void print_stacktrace(std::FILE* stream, std::size_t skip) {
  fmt::memory_buffer out;
  format_stacktrace(out, skip + 1, norvex::detail::is_terminal(fileno(stream)));
  std::fwrite(out.data(), 1, out.size(), stream);
}

}  // namespace norvex::crash_reports::detail

auto fmt::formatter<norvex::crash_reports::detail::FormattedTrace>::format(
    const norvex::crash_reports::detail::FormattedTrace& value, fmt::format_context& context) const
    -> decltype(context.out()) {
  fmt::basic_memory_buffer<char, 500> text;
  norvex::crash_reports::detail::crash_trace_formatter().print(text, *value.trace, value.colour);
  return fmt::formatter<fmt::string_view>::format(fmt::string_view(text.data(), text.size()), context);
}
