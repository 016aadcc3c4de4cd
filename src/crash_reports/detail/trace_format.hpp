#pragma once

// The one renderer of every stack trace that the crash reporter writes: a header line, then one
// line per frame (index, module-relative address, function, source position), with the source
// lines around a frame when the frame lies in this project's own sources. `FormattedTrace` puts
// a trace into fmt formatting.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "crash_reports/detail/crash_context.hpp"

namespace norvex::crash_reports::detail {

// One frame as the report shows it.
struct ResolvedFrame {
  // The address relative to the start of its module, so that it does not depend on where the
  // module was loaded; the raw address when the module is unknown.
  std::uintptr_t object_address = 0;
  std::string symbol;
  std::string file;
  std::size_t line = 0;
  // Whether the frame lies in the module that holds this library, whose relative source paths
  // start in this build's folder.
  bool in_own_module = false;

  friend bool operator==(const ResolvedFrame&, const ResolvedFrame&) = default;
};

// The module-relative address of a frame.
std::uintptr_t object_address(const boost::stacktrace::frame& frame);

ResolvedFrame resolve_frame(const boost::stacktrace::frame& frame);

// Clears a symbol of the form "name +0x12", where the last blank follows a '+': such a symbol is
// the nearest export and an offset, which names the wrong function more often than not.
void blank_offset_symbol(ResolvedFrame& frame);

class TraceFormatter {
 public:
  // Source lines shown before and after a frame's line.
  static constexpr std::size_t snippet_context = 3;

  // `source_root`: only files below it are read for snippets, and their paths are written without
  // it. `build_root`: where the compiler ran, against which relative paths of the debug
  // information of the library's own module are read (a compiler cache may write them relative);
  // other relative paths stay as they are, and no snippet is read for them.
  TraceFormatter(std::string_view source_root, std::string_view build_root);

  void print(ReportBuffer& out, const Trace& trace, bool colour) const;
  void print(ReportBuffer& out, std::vector<ResolvedFrame> frames, bool colour) const;

 private:
  void print_snippet(ReportBuffer& out, const std::filesystem::path& file, std::size_t line,
                     bool colour) const;

  std::string source_root_;
  std::filesystem::path build_root_;
  // The root with its links resolved, against which files are checked before they are read.
  std::filesystem::path resolved_root_;
};

// The formatter of crash reports, set to the build's source root. It holds no state, so every
// thread may use it at once.
const TraceFormatter& crash_trace_formatter();

// A trace for "{}" in fmt formatting, rendered by `crash_trace_formatter`.
struct FormattedTrace {
  const Trace* trace;
  bool colour;
};

// The calling thread's stack, rendered; `skip` drops that many frames above the caller.
void format_stacktrace(ReportBuffer& out, std::size_t skip, bool colour);
void print_stacktrace(std::FILE* stream, std::size_t skip);

}  // namespace norvex::crash_reports::detail

template <>
struct fmt::formatter<norvex::crash_reports::detail::FormattedTrace> : fmt::formatter<fmt::string_view> {
  auto format(const norvex::crash_reports::detail::FormattedTrace& value, fmt::format_context& context) const
      -> decltype(context.out());
};
