#include "crash_reports/sysinfo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "fs/tests/temp_dir.hpp"
#include "machine_fixture.hpp"

namespace {

using namespace norvex::sysinfo;
using norvex::fs::testing::TempDir;
using testing::ElementsAre;

TEST(Sysinfo, ProcessorPackagesWithCoresClocksCachesAndPerThreadValues) {
  const TempDir root;
  norvex::crash_reports::testing::write_machine(root);
  const auto cpus = query_cpus(root.path());
  ASSERT_EQ(cpus.size(), 2u);

  const CpuInfo& first = cpus[0];
  EXPECT_EQ(first.id(), 0);
  EXPECT_EQ(first.vendor(), "GenuineIntel");
  EXPECT_EQ(first.model(), "Test CPU A");
  EXPECT_EQ(first.physical_cores(), 1);
  EXPECT_EQ(first.logical_cores(), 2);
  EXPECT_EQ(first.max_clock_mhz(), 3500);
  EXPECT_EQ(first.regular_clock_mhz(), 3500);
  EXPECT_EQ(first.l1_cache_bytes(), (48 + 32) * 1024);
  EXPECT_EQ(first.l2_cache_bytes(), 1280 * 1024);
  EXPECT_EQ(first.l3_cache_bytes(), 30 * 1024 * 1024);
  EXPECT_THAT(first.current_clock_speeds_mhz(), ElementsAre(2600, 1200));
  EXPECT_THAT(first.thread_utilisations(), ElementsAre(0.5, 0.25));
  EXPECT_EQ(first.current_clock_speed_mhz(1), 1200);
  EXPECT_DOUBLE_EQ(first.thread_utilisation(0), 50.0);
  EXPECT_DOUBLE_EQ(first.total_utilisation(), 20.0);

  // No frequency files, no level-3 cache, and a processor without a clock or a /proc/stat line.
  const CpuInfo& second = cpus[1];
  EXPECT_EQ(second.id(), 1);
  EXPECT_EQ(second.physical_cores(), 2);
  EXPECT_EQ(second.max_clock_mhz(), -1);
  EXPECT_EQ(second.l1_cache_bytes(), 32 * 1024);
  EXPECT_EQ(second.l3_cache_bytes(), -1);
  EXPECT_THAT(second.current_clock_speeds_mhz(), ElementsAre(3000, -1));
  EXPECT_THAT(second.thread_utilisations(), ElementsAre(0.0, -1.0));
  // Indices outside the package never read past it.
  for (const int index : {-1, 2, 100}) {
    EXPECT_EQ(second.current_clock_speed_mhz(index), -1) << index;
    EXPECT_EQ(second.thread_utilisation(index), -1.0) << index;
  }
}

TEST(Sysinfo, OperatingSystemFromOsReleaseAndTheKernel) {
  const TempDir root;
  norvex::crash_reports::testing::write_machine(root);
  const OsInfo os = query_os(root.path());
  EXPECT_EQ(os.name(), "Test Linux 1 (fixture)");
  EXPECT_EQ(os.version(), "1.2");
  EXPECT_EQ(os.kernel(), "6.1.0-test");
  EXPECT_TRUE(os.is_64bit());
  EXPECT_FALSE(os.is_32bit());
  EXPECT_TRUE(os.is_little_endian());
  EXPECT_FALSE(os.is_big_endian());

  // The fallback file, NAME without PRETTY_NAME, quotes and escapes; the kernel from uname.
  const TempDir other;
  other.write("usr/lib/os-release", "# written by hand\nNAME='Plain \\\"OS\\\"'\nVERSION=\"7 (seven)\"\n");
  const OsInfo fallback = query_os(other.path());
  EXPECT_EQ(fallback.name(), "Plain \"OS\"");
  EXPECT_EQ(fallback.version(), "7 (seven)");
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(fallback.kernel(), names.release);

  const OsInfo nothing = query_os(TempDir().path());
  EXPECT_EQ(nothing.name(), "");
  EXPECT_EQ(nothing.version(), "");
}

TEST(Sysinfo, DisplayAdaptersByCardNumberWithPciIdsAndNames) {
  const TempDir root;
  norvex::crash_reports::testing::write_machine(root);
  const auto gpus = query_gpus(root.path());
  ASSERT_EQ(gpus.size(), 2u) << "connectors and render nodes are no adapters";
  EXPECT_EQ(gpus[0].id(), 0);
  EXPECT_EQ(gpus[0].vendor_id(), "10DE");
  EXPECT_EQ(gpus[0].device_id(), "2484");
  EXPECT_EQ(gpus[0].vendor(), "NVIDIA Corporation");
  EXPECT_EQ(gpus[0].model(), "GA104 [GeForce RTX 3070]");
  EXPECT_EQ(gpus[0].driver_version(), "535.1");
  EXPECT_EQ(gpus[0].memory_bytes(), 0);
  EXPECT_EQ(gpus[0].frequency_mhz(), 0);
  EXPECT_EQ(gpus[0].cores(), 0);
  // Not on the PCI bus: its ids are no PCI ids.
  EXPECT_EQ(gpus[1].id(), 1);
  EXPECT_EQ(gpus[1].vendor_id(), "0");
  EXPECT_EQ(gpus[1].device_id(), "0");
  EXPECT_EQ(gpus[1].vendor(), "");
  EXPECT_EQ(gpus[1].driver_version(), "");

  EXPECT_TRUE(query_gpus(TempDir().path()).empty());
}

TEST(Sysinfo, MemoryFromMeminfoAndModulesFromTheFirmwareTable) {
  const TempDir root;
  norvex::crash_reports::testing::write_machine(root);
  const MemoryInfo memory = query_memory(root.path());
  EXPECT_EQ(memory.total_bytes(), 16384 * 1024);
  EXPECT_EQ(memory.free_bytes(), 2048 * 1024);
  EXPECT_EQ(memory.available_bytes(), 8192 * 1024);
  ASSERT_EQ(memory.modules().size(), 2u) << "the empty slot is no module";
  const MemoryModule& first = memory.modules()[0];
  EXPECT_EQ(first.id, 0);
  EXPECT_EQ(first.vendor, "Acme");
  EXPECT_EQ(first.model, "X1");
  EXPECT_EQ(first.name, "Acme X1");
  EXPECT_EQ(first.serial_number, "") << "serial numbers are never collected";
  EXPECT_EQ(first.total_bytes, std::int64_t{8192} << 20);
  EXPECT_EQ(first.frequency_hz, 3200000000);
  const MemoryModule& second = memory.modules()[1];
  EXPECT_EQ(second.id, 1);
  EXPECT_EQ(second.name, " Y2");
  EXPECT_EQ(second.total_bytes, std::int64_t{16384} << 20);
  EXPECT_EQ(second.frequency_hz, -1);

  const MemoryInfo nothing = query_memory(TempDir().path());
  EXPECT_EQ(nothing.total_bytes(), -1);
  EXPECT_TRUE(nothing.modules().empty());
}

TEST(Sysinfo, TheRunningMachineDescribesItself) {
  const auto cpus = query_cpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_GT(cpus[0].logical_cores(), 0);
  EXPECT_EQ(cpus[0].thread_utilisations().size(), cpus[0].current_clock_speeds_mhz().size());
  EXPECT_FALSE(query_os().kernel().empty());
  EXPECT_GT(query_memory().total_bytes(), 0);
}

}  // namespace
