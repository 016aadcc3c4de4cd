#include "crash_reports/detail/message.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/crash_hook.hpp"
#include "core/version.hpp"
#include "fs/tests/temp_dir.hpp"
#include "machine_fixture.hpp"
#include "test_support.hpp"

namespace {

using namespace norvex::crash_reports::detail;
using norvex::fs::testing::TempDir;
using testing::ContainsRegex;
using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;
using testing::StartsWith;

// A context with a fixed description and trace.
class FixedContext final : public CrashContext {
 public:
  FixedContext(std::string description, Trace trace) : description_(std::move(description)), trace_(trace) {}
  void describe(ReportBuffer& out) override {
    if (description_ == "throw") {
      throw std::runtime_error("cannot describe");
    }
    out.append(description_.data(), description_.data() + description_.size());
  }
  Trace trace() override { return trace_; }

 private:
  std::string description_;
  Trace trace_;
};

struct Contexts {
  std::vector<CrashContext*> contexts;
  std::size_t next = 0;

  ContextSource source() {
    return {[](void* data) -> CrashContext* {
              auto& self = *static_cast<Contexts*>(data);
              return self.next < self.contexts.size() ? self.contexts[self.next++] : nullptr;
            },
            this};
  }
};

struct Message {
  std::string text;
  std::uint64_t signature;
};

Message message_of(std::vector<CrashContext*> contexts, MessageOptions options = {}) {
  Contexts source{std::move(contexts)};
  fmt::memory_buffer out;
  const std::uint64_t signature = write_crash_message(out, source.source(), options);
  return {fmt::to_string(out), signature};
}

using norvex::crash_reports::testing::ScopedVariable;

const boost::stacktrace::frame null_frame(nullptr);

TEST(CrashMessage, HeadNamesPlatformAndVersionAndAsksForAReport) {
  const ScopedVariable unset("NORVEX_TELEMETRY_CONTEXT", std::nullopt);
  const Message message = message_of({});
  const std::string expected_start = fmt::format(
      "Norvex x86_64-linux {} has crashed. Please report this crash by either:\n\n", norvex::build_version());
  EXPECT_THAT(message.text, StartsWith(expected_start));
  EXPECT_THAT(message.text.substr(expected_start.size()),
              MatchesRegex("- creating a bug report at [^\n ]+\n"
                           "- or sending us an email to [^\n ]+@[^\n ]+\n"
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
                           "that should be included in the report.\n"));
  EXPECT_THAT(norvex::build_version(), MatchesRegex("0\\.8\\.6 \\([0-9a-f]{40}\\)"));
}

TEST(CrashMessage, TelemetryContextLineFollowsTheHead) {
  struct Case {
    std::optional<std::string> value;
    std::string ending;
  };
  const Case cases[] = {
      {"run 42 of nightly",
       "that should be included in the report.\n\nCrash report context: run 42 of nightly\n"},
      {"", "that should be included in the report.\n\nCrash report context: \n"},
      {std::nullopt,
       "resolve the crash. Last few log messages may also include relevant information\n"
       "that should be included in the report.\n"},
  };
  for (const auto& c : cases) {
    const ScopedVariable variable("NORVEX_TELEMETRY_CONTEXT", c.value);
    EXPECT_THAT(message_of({}).text, EndsWith(c.ending)) << c.value.value_or("<unset>");
  }
}

TEST(CrashMessage, SectionTitlesAreEightyColumnsWide) {
  struct Case {
    std::string title;
    std::size_t left;
    std::size_t right;
  };
  const Case cases[] = {{"CPU", 37, 38}, {"GPU", 37, 38}, {"RAM", 37, 38}, {"OS", 38, 38}, {"", 39, 39}};
  for (const auto& c : cases) {
    fmt::memory_buffer out;
    write_section_title(c.title, out);
    EXPECT_EQ(fmt::to_string(out),
              std::string(c.left, '-') + " " + c.title + " " + std::string(c.right, '-'));
    EXPECT_EQ(out.size(), 80u);
  }
}

constexpr std::string_view cpu_os_ram_without_flags =
    "------------------------------------- CPU --------------------------------------\n"
    "Socket 0:\n"
    "vendor: GenuineIntel\n"
    "model: Test CPU A\n"
    "physical cores: 1\n"
    "logical cores: 2\n"
    "max frequency: 3500 MHz\n"
    "regular frequency: 3500 MHz\n"
    "cache size: L1: 80 kiB, L2: 1280 kiB, L3: 30720 kiB\n"
    "Socket 1:\n"
    "vendor: AuthenticAMD\n"
    "model: Test CPU B\n"
    "physical cores: 2\n"
    "logical cores: 2\n"
    "max frequency: -1 MHz\n"
    "regular frequency: -1 MHz\n"
    "cache size: L1: 32 kiB, L2: 2048 kiB, L3: -0 kiB\n"
    "-------------------------------------- OS --------------------------------------\n"
    "Operating System: Test Linux 1 (fixture)\n"
    "version: 1.2\n"
    "kernel: 6.1.0-test\n"
    "architecture: 64 bit\n"
    "endianess: little endian\n"
    "------------------------------------- RAM --------------------------------------\n"
    "size: 16 MiB\n"
    "free: 2 MiB\n"
    "available: 8 MiB\n"
    "RAM 0:\n"
    "vendor: Acme\n"
    "model: X1\n"
    "name: Acme X1\n"
    "serial number: \n"
    "frequency: 3200 MhZ\n"
    "RAM 1:\n"
    "vendor: \n"
    "model: Y2\n"
    "name:  Y2\n"
    "serial number: \n"
    "frequency: -1 MhZ\n";

TEST(SystemInformation, FlagsOffGiveProcessorsSystemAndMemoryOnly) {
  const TempDir root;
  norvex::crash_reports::testing::write_machine(root);
  fmt::memory_buffer out;
  write_system_info(MessageOptions{.include_system_info = true}, out, root.path());
  EXPECT_EQ(fmt::to_string(out), cpu_os_ram_without_flags);
}

TEST(SystemInformation, FlagsOnAddThreadLinesAndDisplayAdapters) {
  const TempDir root;
  norvex::crash_reports::testing::write_machine(root);
  fmt::memory_buffer out;
  write_system_info(
      MessageOptions{.include_gpus = true, .include_cpu_threads = true, .include_system_info = true}, out,
      root.path());
  const std::string text = fmt::to_string(out);
  EXPECT_THAT(text, HasSubstr("L3: 30720 kiB\n"
                              "Thread:  0: 2600 MHz (50.0 %)\n"
                              "Thread:  1: 1200 MHz (25.0 %)\n"
                              "Socket 1:\n"));
  EXPECT_THAT(text, HasSubstr("L3: -0 kiB\n"
                              "Thread:  0: 3000 MHz (0.0 %)\n"
                              "Thread:  1: -1 MHz (-100.0 %)\n"
                              "-------------------------------------- OS"));
  EXPECT_THAT(text,
              HasSubstr("endianess: little endian\n"
                        "------------------------------------- GPU --------------------------------------\n"
                        "GPU 0:\n"
                        "vendor: NVIDIA Corporation\n"
                        "model: GA104 [GeForce RTX 3070]\n"
                        "driver version: 535.1\n"
                        "memory: 0 MiB\n"
                        "frequency: 0 MHz\n"
                        "cores: 0\n"
                        "vendor_id: 10DE\n"
                        "device_id: 2484\n"
                        "GPU 1:\n"
                        "vendor: \n"
                        "model: \n"
                        "driver version: \n"
                        "memory: 0 MiB\n"
                        "frequency: 0 MHz\n"
                        "cores: 0\n"
                        "vendor_id: 0\n"
                        "device_id: 0\n"
                        "------------------------------------- RAM"));
}

TEST(SystemInformation, AMachineWithoutItsFilesStillGetsEveryBlock) {
  fmt::memory_buffer out;
  write_system_info(MessageOptions{.include_gpus = true, .include_system_info = true}, out, TempDir().path());
  const std::string text = fmt::to_string(out);
  for (const char* title : {" CPU ", " OS ", " GPU ", " RAM "}) {
    EXPECT_THAT(text, HasSubstr(title));
  }
  EXPECT_THAT(text, HasSubstr("size: -0 MiB\n"));
}

TEST(CrashMessage, SystemInformationOnlyWhenAsked) {
  const ScopedVariable unset("NORVEX_TELEMETRY_CONTEXT", std::nullopt);
  const std::string without = message_of({}).text;
  EXPECT_THAT(without, EndsWith("that should be included in the report.\n"));
  const std::string with = message_of({}, MessageOptions{.include_system_info = true}).text;
  EXPECT_THAT(with,
              HasSubstr("that should be included in the report.\n\n-------------------------------------"
                        " CPU ---"));
  EXPECT_THAT(with, Not(HasSubstr(" GPU ")));
}

TEST(CrashMessage, OneSectionPerContextInOrderWithItsTrace) {
  FixedContext first("first failure", {});
  FixedContext second("second failure", {null_frame});
  const Message message = message_of({&first, &second});
  const std::string head_end = "that should be included in the report.\n";
  const std::string sections = message.text.substr(message.text.find(head_end) + head_end.size());
  EXPECT_EQ(sections, fmt::format("\n---\n\nThread {0}: first failure\n\n"
                                  "Stack trace (most recent call first):\n<empty trace>\n"
                                  "\n---\n\nThread {0}: second failure\n\n"
                                  "Stack trace (most recent call first):\n#0 0x0000000000000000\n",
                                  gettid()));
}

TEST(CrashMessage, SignatureComesFromTheFirstTraceWithFrames) {
  EXPECT_EQ(crash_signature(std::vector<std::uintptr_t>{0}), 4124230798128856750u);
  EXPECT_EQ(crash_signature({}), 42u);
  EXPECT_NE(crash_signature(std::vector<std::uintptr_t>{1, 2}),
            crash_signature(std::vector<std::uintptr_t>{2, 1}));

  FixedContext frameless("no frames", {});
  FixedContext one_frame("one frame", {null_frame});
  const boost::stacktrace::frame other(reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(0x10));
  FixedContext later("later", {other, other});
  EXPECT_EQ(message_of({&frameless, &one_frame, &later}).signature, 4124230798128856750u);

  // Without frames the signature is random, so unrelated crashes get different file names.
  FixedContext also_frameless("no frames", {});
  const std::uint64_t a = message_of({&frameless}).signature;
  const std::uint64_t b = message_of({&also_frameless}).signature;
  const std::uint64_t c = message_of({}).signature;
  EXPECT_FALSE(a == b && b == c);
  EXPECT_LE(a, std::numeric_limits<std::uint32_t>::max());
}

TEST(CrashMessage, AFailingSectionIsMarkedAndTheMessageGoesOn) {
  FixedContext failing("throw", {null_frame});
  FixedContext next("next one", {});
  const Message message = message_of({&failing, &next});
  EXPECT_THAT(message.text, HasSubstr(fmt::format("\n---\n\nThread {} unavailable: cannot describe\n"
                                                  "\n---\n\nThread {}: next one\n\n",
                                                  gettid(), gettid())));
}

TEST(CrashMessage, OptionsPackIntoOneWordLowestByteFirst) {
  struct Case {
    std::uint32_t word;
    MessageOptions options;
  };
  const Case cases[] = {
      {0x1, {.include_gpus = true}},
      {0x100, {.include_cpu_threads = true}},
      {norvex::detail::report_system_information, {.include_system_info = true}},
      {norvex::detail::report_colour, {.colour = true}},
      {0x1010101, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    const MessageOptions options = MessageOptions::from_word(c.word);
    EXPECT_EQ(options.include_gpus, c.options.include_gpus) << c.word;
    EXPECT_EQ(options.include_cpu_threads, c.options.include_cpu_threads) << c.word;
    EXPECT_EQ(options.include_system_info, c.options.include_system_info) << c.word;
    EXPECT_EQ(options.colour, c.options.colour) << c.word;
    EXPECT_EQ(options.word(), c.word);
  }
}

TEST(CrashMessage, ContractFailuresWriteTheSameMessage) {
  const ScopedVariable unset("NORVEX_TELEMETRY_CONTEXT", std::nullopt);
  const norvex::detail::ThreadDescriptionWriter describe{[](const void*, ReportBuffer& out) {
                                                           fmt::format_to(fmt::appender(out),
                                                                          "Precondition failed: ready");
                                                         },
                                                         nullptr};
  fmt::memory_buffer out;
  norvex::detail::write_violation_report(out, describe, 0);
  const std::string text = fmt::to_string(out);
  EXPECT_THAT(text, StartsWith("Norvex x86_64-linux "));
  EXPECT_THAT(text, HasSubstr(fmt::format("\n---\n\nThread {}: Precondition failed: ready\n\nStack trace",
                                          gettid())));
  EXPECT_THAT(text, Not(HasSubstr(" CPU ")));

  fmt::memory_buffer with_system;
  norvex::detail::write_violation_report(with_system, describe, norvex::detail::report_system_information);
  EXPECT_THAT(fmt::to_string(with_system), HasSubstr(" CPU "));
}

TEST(CrashMessage, EntryPointsWriteTheirOwnContextFirst) {
  fmt::memory_buffer text;
  write_text_crash_message(text, "a fixed text", {});
  EXPECT_THAT(fmt::to_string(text), ContainsRegex("\n---\n\nThread [0-9]+: a fixed text\n\nStack trace"));
  fmt::memory_buffer terminate;
  write_terminate_crash_message(terminate, {});
  EXPECT_THAT(fmt::to_string(terminate), HasSubstr(": Terminate called without an active exception\n"));
  fmt::memory_buffer signal;
  write_signal_crash_message(signal, 6, {});
  EXPECT_THAT(fmt::to_string(signal), HasSubstr(": Signal SIGABRT (0x6) was raised\n"));
}

}  // namespace
