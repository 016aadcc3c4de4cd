#pragma once

// The description of the machine that a crash report carries: processor packages, the operating
// system, display adapters and memory, read from Linux's /proc and /sys files and os-release.
// Every collector reads below a root directory ("/" for the running machine, a fixture tree in
// tests) and gathers afresh on each call. Unknown numbers are -1 (0 for a display adapter's) and
// unknown texts empty. Nothing that names a person or a machine (user, host name, serial
// numbers) is collected.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace norvex::sysinfo {

// One processor package (socket).
class CpuInfo {
 public:
  std::int32_t id() const { return id_; }
  const std::string& model() const { return model_; }
  const std::string& vendor() const { return vendor_; }
  std::int32_t physical_cores() const { return physical_cores_; }
  std::int32_t logical_cores() const { return logical_cores_; }
  std::int64_t max_clock_mhz() const { return max_clock_mhz_; }
  // The same value as the max clock.
  std::int64_t regular_clock_mhz() const { return regular_clock_mhz_; }
  // The caches of each level that the package's first logical processor sees; level 1 counts its
  // data and instruction caches together.
  std::int64_t l1_cache_bytes() const { return l1_cache_bytes_; }
  std::int64_t l2_cache_bytes() const { return l2_cache_bytes_; }
  std::int64_t l3_cache_bytes() const { return l3_cache_bytes_; }

  // One entry per logical processor of the package, read when asked: the current clock, and the
  // share of the processor's time since boot that was not idle (1.0 is full load); -1 where a
  // processor has no value.
  std::vector<std::int64_t> current_clock_speeds_mhz() const;
  std::vector<double> thread_utilisations() const;
  // The same for the package's logical processor `index` (utilisation in percent); -1 for an
  // index outside the package.
  std::int64_t current_clock_speed_mhz(std::int32_t index) const;
  double thread_utilisation(std::int32_t index) const;
  // The whole machine's utilisation since boot, in percent; -1 when unknown.
  double total_utilisation() const;

 private:
  friend std::vector<CpuInfo> query_cpus(const std::filesystem::path& root);

  std::int32_t id_ = 0;
  std::string model_;
  std::string vendor_;
  std::int32_t physical_cores_ = -1;
  std::int32_t logical_cores_ = -1;
  std::int64_t max_clock_mhz_ = -1;
  std::int64_t regular_clock_mhz_ = -1;
  std::int64_t l1_cache_bytes_ = -1;
  std::int64_t l2_cache_bytes_ = -1;
  std::int64_t l3_cache_bytes_ = -1;
  std::filesystem::path root_;
  // The kernel's numbers of the package's logical processors.
  std::vector<std::int32_t> processors_;
};

// One record per package, by package number; none when /proc/cpuinfo cannot be read.
std::vector<CpuInfo> query_cpus(const std::filesystem::path& root = "/");

class OsInfo {
 public:
  // os-release's PRETTY_NAME (else NAME), for example "Debian GNU/Linux 12 (bookworm)".
  std::string name() const { return name_; }
  // os-release's VERSION_ID (else VERSION).
  std::string version() const { return version_; }
  // The kernel release, as `uname -r` prints it.
  std::string kernel() const { return kernel_; }
  bool is_32bit() const { return is_32bit_; }
  bool is_64bit() const { return is_64bit_; }
  bool is_big_endian() const { return is_big_endian_; }
  bool is_little_endian() const { return is_little_endian_; }

 private:
  friend OsInfo query_os(const std::filesystem::path& root);

  std::string name_;
  std::string version_;
  std::string kernel_;
  bool is_32bit_ = false;
  bool is_64bit_ = false;
  bool is_big_endian_ = false;
  bool is_little_endian_ = true;
};

// The machine architecture comes from uname(2) whatever the root; the rest from files below it.
OsInfo query_os(const std::filesystem::path& root = "/");

// One display adapter: a DRM card.
class GpuInfo {
 public:
  const std::string& vendor() const { return vendor_; }
  const std::string& model() const { return model_; }
  const std::string& driver_version() const { return driver_version_; }
  std::int64_t memory_bytes() const { return memory_bytes_; }
  std::int64_t frequency_mhz() const { return frequency_mhz_; }
  std::int32_t cores() const { return cores_; }
  std::int32_t id() const { return id_; }
  // The PCI ids in upper-case hexadecimal ("10DE", "2484"); "0" for an adapter that is not on the
  // PCI bus.
  const std::string& vendor_id() const { return vendor_id_; }
  const std::string& device_id() const { return device_id_; }

 private:
  friend std::vector<GpuInfo> query_gpus(const std::filesystem::path& root);

  std::string vendor_;
  std::string model_;
  std::string driver_version_;
  std::int64_t memory_bytes_ = 0;
  std::int64_t frequency_mhz_ = 0;
  std::int32_t cores_ = 0;
  std::int32_t id_ = 0;
  std::string vendor_id_;
  std::string device_id_;
};

// The cards of /sys/class/drm in the order of their numbers. Vendor and model names come from
// the PCI id list (Debian's pci.ids) when it is installed; the driver version from its module.
std::vector<GpuInfo> query_gpus(const std::filesystem::path& root = "/");

// One installed memory module, from the firmware's memory-device table (readable by root only).
struct MemoryModule {
  std::int32_t id = 0;
  std::string vendor;
  std::string model;
  // The vendor, a blank and the model.
  std::string name;
  // Never collected: a serial number identifies a machine.
  std::string serial_number;
  std::int64_t total_bytes = 0;
  std::int64_t frequency_hz = -1;
};

class MemoryInfo {
 public:
  const std::vector<MemoryModule>& modules() const { return modules_; }
  // The memory the kernel manages (MemTotal), which the modules' sum would need root to see.
  std::int64_t total_bytes() const { return total_bytes_; }
  std::int64_t free_bytes() const { return free_bytes_; }
  std::int64_t available_bytes() const { return available_bytes_; }

 private:
  friend MemoryInfo query_memory(const std::filesystem::path& root);

  std::vector<MemoryModule> modules_;
  std::int64_t total_bytes_ = -1;
  std::int64_t free_bytes_ = -1;
  std::int64_t available_bytes_ = -1;
};

MemoryInfo query_memory(const std::filesystem::path& root = "/");

}  // namespace norvex::sysinfo
