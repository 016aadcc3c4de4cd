#pragma once

// A small machine under a temporary root, as the system-information collectors read it: two
// processor packages, an operating system, two display adapters (one on the PCI bus, one not) and
// two memory modules in the firmware's table beside an empty slot.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fs/tests/temp_dir.hpp"

namespace norvex::crash_reports::testing {

// One memory-device structure of the firmware's table, laid out as SMBIOS 2.8 does.
inline std::string memory_device(std::uint16_t size, std::uint32_t extended_size, std::uint16_t speed,
                                 std::vector<std::string_view> strings, std::uint8_t vendor_index,
                                 std::uint8_t serial_index, std::uint8_t part_index) {
  std::string raw(0x28, '\0');
  const auto put_word = [&raw](std::size_t at, std::uint32_t value) {
    raw[at] = static_cast<char>(value & 0xFF);
    raw[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  raw[0] = 17;
  raw[1] = 0x28;
  put_word(0x0C, size);
  raw[0x17] = static_cast<char>(vendor_index);
  raw[0x18] = static_cast<char>(serial_index);
  raw[0x1A] = static_cast<char>(part_index);
  put_word(0x1C, extended_size & 0xFFFF);
  put_word(0x1E, extended_size >> 16);
  put_word(0x20, speed);
  for (const auto text : strings) {
    raw.append(text);
    raw.push_back('\0');
  }
  raw.push_back('\0');
  return raw;
}

inline void write_machine(const norvex::fs::testing::TempDir& root) {
  root.write("proc/cpuinfo",
             "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU A\nphysical id\t: 0\n"
             "siblings\t: 2\ncpu cores\t: 1\ncpu MHz\t\t: 2600.500\n\n"
             "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU A\nphysical id\t: 0\n"
             "siblings\t: 2\ncpu cores\t: 1\ncpu MHz\t\t: 1200.000\n\n"
             "processor\t: 2\nvendor_id\t: AuthenticAMD\nmodel name\t: Test CPU B\nphysical id\t: 1\n"
             "siblings\t: 2\ncpu cores\t: 2\ncpu MHz\t\t: 3000.900\n\n"
             "processor\t: 3\nvendor_id\t: AuthenticAMD\nmodel name\t: Test CPU B\nphysical id\t: 1\n"
             "siblings\t: 2\ncpu cores\t: 2\n\n");
  root.write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3500000\n");
  for (const auto& [index, level, size] : {std::tuple{0, "1", "48K"}, std::tuple{1, "1", "32K"},
                                           std::tuple{2, "2", "1280K"}, std::tuple{3, "3", "30M"}}) {
    const std::string dir = "sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index);
    root.write(dir + "/level", std::string(level) + "\n");
    root.write(dir + "/size", std::string(size) + "\n");
  }
  root.write("sys/devices/system/cpu/cpu2/cache/index0/level", "1\n");
  root.write("sys/devices/system/cpu/cpu2/cache/index0/size", "32K\n");
  root.write("sys/devices/system/cpu/cpu2/cache/index1/level", "2\n");
  root.write("sys/devices/system/cpu/cpu2/cache/index1/size", "2048K\n");
  root.write("proc/stat",
             "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 50 0 0 50 0 0 0 0 0 0\ncpu1 25 0 0 75 0 0 0 0 0 0\n"
             "cpu2 0 0 0 100 0 0 0 0 0 0\nintr 1 2 3\n");

  root.write("etc/os-release", "NAME=\"Test\"\nPRETTY_NAME=\"Test Linux 1 (fixture)\"\nVERSION_ID=\"1.2\"\n");
  root.write("proc/sys/kernel/osrelease", "6.1.0-test\n");

  root.write("sys/bus/pci/drivers/nvidia/.keep");
  root.write("sys/class/drm/card0/device/vendor", "0x10de\n");
  root.write("sys/class/drm/card0/device/device", "0x2484\n");
  std::filesystem::create_directory_symlink(root.path() / "sys/bus/pci",
                                            root.path() / "sys/class/drm/card0/device/subsystem");
  std::filesystem::create_directory_symlink(root.path() / "sys/bus/pci/drivers/nvidia",
                                            root.path() / "sys/class/drm/card0/device/driver");
  root.write("sys/module/nvidia/version", "535.1\n");
  root.mkdir("sys/class/drm/card0-HDMI-A-1");
  root.mkdir("sys/class/drm/renderD128");
  root.write("sys/class/drm/card1/device/vendor", "0x1af4\n");
  root.write("sys/class/drm/card1/device/device", "0x1050\n");
  root.mkdir("sys/bus/virtio");
  std::filesystem::create_directory_symlink(root.path() / "sys/bus/virtio",
                                            root.path() / "sys/class/drm/card1/device/subsystem");
  root.write("usr/share/misc/pci.ids",
             "# comment\n10de  NVIDIA Corporation\n\t1234  Other\n\t2484  GA104 [GeForce RTX 3070]\n"
             "\t\t10de 146b  Board\n1af4  Red Hat, Inc.\n\t1050  Virtio GPU\n");

  root.write("proc/meminfo",
             "MemTotal:          16384 kB\nMemFree:            2048 kB\nMemAvailable:       8192 kB\n");
  root.write("sys/firmware/dmi/entries/17-0/raw",
             memory_device(8192, 0, 3200, {"Acme", "SN123", "X1  "}, 1, 2, 3));
  root.write("sys/firmware/dmi/entries/17-1/raw", memory_device(0, 0, 0, {}, 0, 0, 0));
  root.write("sys/firmware/dmi/entries/17-2/raw", memory_device(0x7FFF, 16384, 0, {"Y2"}, 0, 0, 1));
  root.write("sys/firmware/dmi/entries/16-0/raw", std::string(0x10, '\x10'));
}

}  // namespace norvex::crash_reports::testing
