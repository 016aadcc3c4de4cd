#include "crash_reports/detail/message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/version.hpp"
#include "crash_reports/detail/trace_format.hpp"
#include "crash_reports/sysinfo.hpp"

namespace norvex::crash_reports::detail {
namespace {

constexpr std::string_view head_first_line =
    "Norvex {}-{} {} has crashed. Please report this crash by either:\n";

// Plain text, not a format: the addresses are settings of the build.
constexpr std::string_view head_rest =
    "\n"
    "- creating a bug report at " NORVEX_BUG_REPORT_URL
    "\n"
    "- or sending us an email to " NORVEX_SUPPORT_EMAIL
    "\n"
    "\n"
    "Please include as much information as possible, including:\n"
    "\n"
    "- the version and platform tag above,\n"
    "- the crash trace below,\n"
    "- steps to reproduce the crash.\n"
    "\n"
    "If possible, please also include the model or preferably a minimal snippet that\n"
    "triggers the crash in case the crash trace turns out to be insufficient to\n"
    "resolve the crash. Last few log messages may also include relevant information\n"
    "that should be included in the report.\n";

// "label: value": a text unchanged, an integer in decimal, a real rounded to a whole number.
template <typename Value>
std::string labelled(std::string_view label, const Value& value) {
  if constexpr (std::is_floating_point_v<Value>) {
    return fmt::format("{}: {:.0f}", label, value);
  } else {
    return fmt::format("{}: {}", label, value);
  }
}

constexpr double kibibyte = 1024.0;
constexpr double mebibyte = 1048576.0;

double in_units(std::int64_t bytes, double unit) { return static_cast<double>(bytes) / unit; }

// Runs one part of the message into a buffer of its own, so that a part that fails leaves
// nothing half-written: its place gets "<title> unavailable: <reason>".
template <typename Write>
void write_guarded(ReportBuffer& out, std::string_view title, Write&& write) {
  try {
    fmt::basic_memory_buffer<char, 500> part;
    write(part);
    out.append(part.data(), part.data() + part.size());
    return;
  } catch (const std::exception& error) {
    fmt::format_to(fmt::appender(out), "{} unavailable: {}\n", title, error.what());
  } catch (...) {
    fmt::format_to(fmt::appender(out), "{} unavailable: unknown error\n", title);
  }
}

void write_cpu_block(const MessageOptions& options, ReportBuffer& out, const std::filesystem::path& root) {
  auto it = fmt::appender(out);
  write_section_title("CPU", out);
  out.push_back('\n');
  for (const sysinfo::CpuInfo& cpu : sysinfo::query_cpus(root)) {
    fmt::format_to(
        it, "Socket {}:\n{}\n{}\n{}\n{}\n{} MHz\n{} MHz\n{}L1: {:.0f} kiB, L2: {:.0f} kiB, L3: {:.0f} kiB\n",
        cpu.id(), labelled("vendor", cpu.vendor()), labelled("model", cpu.model()),
        labelled("physical cores", cpu.physical_cores()), labelled("logical cores", cpu.logical_cores()),
        labelled("max frequency", cpu.max_clock_mhz()),
        labelled("regular frequency", cpu.regular_clock_mhz()), labelled("cache size", std::string_view()),
        in_units(cpu.l1_cache_bytes(), kibibyte), in_units(cpu.l2_cache_bytes(), kibibyte),
        in_units(cpu.l3_cache_bytes(), kibibyte));
    if (options.include_cpu_threads) {
      const std::vector<double> utilisations = cpu.thread_utilisations();
      const std::vector<std::int64_t> speeds = cpu.current_clock_speeds_mhz();
      const std::size_t count = std::min(utilisations.size(), speeds.size());
      for (std::size_t i = 0; i < count; ++i) {
        fmt::format_to(it, "{}{:>2d}: {} MHz ({:.1f} %)\n", labelled("Thread", std::string_view()), i,
                       speeds[i], utilisations[i] * 100);
      }
    }
  }
}

void write_os_block(ReportBuffer& out, const std::filesystem::path& root) {
  const sysinfo::OsInfo os = sysinfo::query_os(root);
  fmt::basic_memory_buffer<char, 100> title;
  write_section_title("OS", title);
  fmt::format_to(
      fmt::appender(out), "{}\n{}\n{}\n{}\n{}\n{}\n", fmt::to_string(title),
      labelled("Operating System", os.name()), labelled("version", os.version()),
      labelled("kernel", os.kernel()),
      labelled("architecture", std::string_view(os.is_32bit() ? "32 bit" : "64 bit")),
      labelled("endianess", std::string_view(os.is_little_endian() ? "little endian" : "big endian")));
}

void write_gpu_block(ReportBuffer& out, const std::filesystem::path& root) {
  write_section_title("GPU", out);
  out.push_back('\n');
  for (const sysinfo::GpuInfo& gpu : sysinfo::query_gpus(root)) {
    fmt::format_to(fmt::appender(out), "GPU {}:\n{}\n{}\n{}\n{} MiB\n{} MHz\n{}\n{}\n{}\n", gpu.id(),
                   labelled("vendor", gpu.vendor()), labelled("model", gpu.model()),
                   labelled("driver version", gpu.driver_version()),
                   labelled("memory", in_units(gpu.memory_bytes(), mebibyte)),
                   labelled("frequency", gpu.frequency_mhz()), labelled("cores", gpu.cores()),
                   labelled("vendor_id", gpu.vendor_id()), labelled("device_id", gpu.device_id()));
  }
}

void write_memory_block(ReportBuffer& out, const std::filesystem::path& root) {
  const sysinfo::MemoryInfo memory = sysinfo::query_memory(root);
  fmt::basic_memory_buffer<char, 100> title;
  write_section_title("RAM", title);
  auto it = fmt::appender(out);
  fmt::format_to(it, "{}\n{} MiB\n{} MiB\n{} MiB\n", fmt::to_string(title),
                 labelled("size", in_units(memory.total_bytes(), mebibyte)),
                 labelled("free", in_units(memory.free_bytes(), mebibyte)),
                 labelled("available", in_units(memory.available_bytes(), mebibyte)));
  for (const sysinfo::MemoryModule& module : memory.modules()) {
    const double frequency =
        module.frequency_hz == -1 ? -1.0 : static_cast<double>(module.frequency_hz) / 1000000.0;
    fmt::format_to(it, "RAM {}:\n{}\n{}\n{}\n{}\n{} MhZ\n", module.id, labelled("vendor", module.vendor),
                   labelled("model", module.model), labelled("name", module.name),
                   labelled("serial number", module.serial_number), labelled("frequency", frequency));
  }
}

// Boost's hash_mix for 64-bit values (Boost 1.81 and later).
constexpr std::uint64_t hash_mix(std::uint64_t x) noexcept {
  constexpr std::uint64_t multiplier = 0x0e9846af9b1a615d;
  x ^= x >> 32;
  x *= multiplier;
  x ^= x >> 32;
  x *= multiplier;
  x ^= x >> 28;
  return x;
}

std::uint64_t random_signature() {
  std::random_device device;
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(device()));
}

}  // namespace

MessageOptions MessageOptions::from_word(std::uint32_t word) noexcept {
  return {.include_gpus = (word & 0xFF) != 0,
          .include_cpu_threads = (word & 0xFF00) != 0,
          .include_system_info = (word & 0xFF0000) != 0,
          .colour = (word & 0xFF000000) != 0};
}

std::uint32_t MessageOptions::word() const noexcept {
  return (include_gpus ? 1u : 0u) | (include_cpu_threads ? 1u << 8 : 0u) |
         (include_system_info ? 1u << 16 : 0u) | (colour ? 1u << 24 : 0u);
}

std::string_view os_name() noexcept { return "linux"; }
std::string_view arch_name() noexcept { return "x86_64"; }

std::uint64_t crash_signature(std::span<const std::uintptr_t> object_addresses) noexcept {
  std::uint64_t seed = 42;
  for (const std::uintptr_t address : object_addresses) {
    // Boost combines with the 32-bit constant even for 64-bit values.
    seed = hash_mix(seed + 0x9e3779b9 + static_cast<std::uint64_t>(address));
  }
  return seed;
}

void write_section_title(std::string_view title, ReportBuffer& out) {
  constexpr std::size_t width = 78;
  const std::size_t room = width - std::min(title.size(), width);
  fmt::format_to(fmt::appender(out), "{:-<{}} {} {:-<{}}", "", room / 2, title, "", room - room / 2);
}

void write_system_info(const MessageOptions& options, ReportBuffer& out, const std::filesystem::path& root) {
  write_guarded(out, "CPU", [&](ReportBuffer& part) { write_cpu_block(options, part, root); });
  write_guarded(out, "OS", [&](ReportBuffer& part) { write_os_block(part, root); });
  if (options.include_gpus) {
    write_guarded(out, "GPU", [&](ReportBuffer& part) { write_gpu_block(part, root); });
  }
  write_guarded(out, "RAM", [&](ReportBuffer& part) { write_memory_block(part, root); });
}

std::uint64_t write_crash_message(ReportBuffer& out, ContextSource source, MessageOptions options) {
  fmt::format_to(fmt::appender(out), head_first_line, arch_name(), os_name(), build_version());
  out.append(head_rest.data(), head_rest.data() + head_rest.size());
  // Read now: a host may set it at any time before the crash.
  if (const char* context = std::getenv("NORVEX_TELEMETRY_CONTEXT")) {
    fmt::format_to(fmt::appender(out), "\nCrash report context: {}\n", context);
  }
  if (options.include_system_info) {
    out.push_back('\n');
    write_system_info(options, out);
  }
  std::optional<std::uint64_t> signature;
  while (CrashContext* context = source()) {
    write_guarded(out, fmt::format("\n---\n\nThread {}", context->thread_id()), [&](ReportBuffer& part) {
      fmt::format_to(fmt::appender(part), "\n---\n\nThread {}: ", context->thread_id());
      context->describe(part);
      part.push_back('\n');
      part.push_back('\n');
      const Trace trace = context->trace();
      fmt::format_to(fmt::appender(part), "{}", FormattedTrace{&trace, options.colour});
      if (!signature && !trace.empty()) {
        std::vector<std::uintptr_t> addresses;
        addresses.reserve(trace.size());
        for (const auto& frame : trace) {
          addresses.push_back(object_address(frame));
        }
        signature = crash_signature(addresses);
      }
    });
  }
  return signature ? *signature : random_signature();
}

std::uint64_t write_text_crash_message(ReportBuffer& out, std::string_view text, MessageOptions options) {
  const ContextTexts texts{text, text};
  MaybeExceptionContext context(&texts);
  OwnContextFirst own{&context};
  return write_crash_message(out, own_context_first(own), options);
}

std::uint64_t write_terminate_crash_message(ReportBuffer& out, MessageOptions options) {
  static constexpr ContextTexts texts{"Terminate called without an active exception",
                                      "Terminate called after throwing an instance of"};
  MaybeExceptionContext context(&texts);
  OwnContextFirst own{&context};
  return write_crash_message(out, own_context_first(own), options);
}

std::uint64_t write_signal_crash_message(ReportBuffer& out, int signal, MessageOptions options) {
  SignalContext context(signal, nullptr);
  OwnContextFirst own{&context};
  return write_crash_message(out, own_context_first(own), options);
}

std::uint64_t write_violation_message(ReportBuffer& out, norvex::detail::ThreadDescriptionWriter describe,
                                      std::uint32_t flags) {
  MaybeExceptionContext context(describe);
  OwnContextFirst own{&context};
  return write_crash_message(out, own_context_first(own), MessageOptions::from_word(flags));
}

}  // namespace norvex::crash_reports::detail
