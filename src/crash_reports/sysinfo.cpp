#include "crash_reports/sysinfo.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <tuple>

namespace norvex::sysinfo {
namespace {

namespace fs = std::filesystem;

// The path below `root`; `absolute` is a path as the running system names it ("/proc/stat").
fs::path under(const fs::path& root, std::string_view absolute) {
  return root / fs::path(absolute).relative_path();
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

template <typename Number>
std::optional<Number> parse_number(std::string_view text, int base = 10) {
  text = trim(text);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end == text.data()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> parse_real(std::string_view text) {
  text = trim(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> read_number(const fs::path& path) {
  const auto text = read_text(path);
  return text ? parse_number<std::int64_t>(*text) : std::nullopt;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

// /proc/cpuinfo: one block of "key : value" lines per logical processor.
using Fields = std::map<std::string, std::string, std::less<>>;

std::vector<Fields> read_processor_blocks(const fs::path& root) {
  std::vector<Fields> blocks;
  const auto text = read_text(under(root, "/proc/cpuinfo"));
  if (!text) {
    return blocks;
  }
  for (const std::string_view line : lines_of(*text)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const std::string_view key = trim(line.substr(0, colon));
    if (key == "processor") {
      blocks.emplace_back();
    }
    if (!blocks.empty()) {
      blocks.back().emplace(std::string(key), std::string(trim(line.substr(colon + 1))));
    }
  }
  return blocks;
}

std::optional<std::string_view> field(const Fields& block, std::string_view key) {
  const auto it = block.find(key);
  return it == block.end() ? std::nullopt : std::optional<std::string_view>(it->second);
}

// "48K", "1280K", "32M": a cache size in bytes.
std::optional<std::int64_t> parse_cache_size(std::string_view text) {
  text = trim(text);
  std::int64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
    unit = text.back() == 'K' ? 1024 : text.back() == 'M' ? 1024 * 1024 : 1024 * 1024 * 1024;
    text.remove_suffix(1);
  }
  const auto value = parse_number<std::int64_t>(text);
  return value ? std::optional(*value * unit) : std::nullopt;
}

// The cache sizes per level (1 to 3) that a logical processor sees.
std::map<std::int64_t, std::int64_t> cache_sizes(const fs::path& root, std::int32_t processor) {
  std::map<std::int64_t, std::int64_t> sizes;
  const fs::path caches =
      under(root, "/sys/devices/system/cpu") / ("cpu" + std::to_string(processor)) / "cache";
  std::error_code error;
  for (fs::directory_iterator it(caches, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().starts_with("index")) {
      continue;
    }
    const auto level = read_number(it->path() / "level");
    const auto text = read_text(it->path() / "size");
    const auto size = text ? parse_cache_size(*text) : std::nullopt;
    if (level && size) {
      sizes[*level] += *size;
    }
  }
  return sizes;
}

// The busy share of each processor's time since boot, by the name of its /proc/stat line
// ("cpu" for the whole machine, "cpu3" for processor 3).
std::map<std::string, double, std::less<>> processor_loads(const fs::path& root) {
  std::map<std::string, double, std::less<>> loads;
  const auto text = read_text(under(root, "/proc/stat"));
  if (!text) {
    return loads;
  }
  for (const std::string_view line : lines_of(*text)) {
    if (!line.starts_with("cpu")) {
      continue;
    }
    std::istringstream fields{std::string(line)};
    std::string name;
    fields >> name;
    // user, nice, system, idle, iowait, irq, softirq, steal; guest time is counted in user time.
    std::uint64_t values[8] = {};
    std::size_t count = 0;
    while (count < 8 && fields >> values[count]) {
      ++count;
    }
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      total += values[i];
    }
    if (count < 4 || total == 0) {
      continue;
    }
    const std::uint64_t idle = values[3] + (count > 4 ? values[4] : 0);
    loads[name] = 1.0 - static_cast<double>(idle) / static_cast<double>(total);
  }
  return loads;
}

std::map<std::int32_t, std::int64_t> clock_speeds(const fs::path& root) {
  std::map<std::int32_t, std::int64_t> speeds;
  for (const Fields& block : read_processor_blocks(root)) {
    const auto processor = parse_number<std::int32_t>(*field(block, "processor"));
    const auto mhz = field(block, "cpu MHz");
    const auto value = mhz ? parse_real(*mhz) : std::nullopt;
    if (processor && value) {
      speeds[*processor] = static_cast<std::int64_t>(*value);
    }
  }
  return speeds;
}

std::string upper_hex_id(std::string_view text) {
  text = trim(text);
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  }
  std::string id(text);
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return id;
}

// The vendor's and the device's names from the PCI id list: vendor lines "10de  NVIDIA
// Corporation", then their devices indented by one tab.
std::pair<std::string, std::string> pci_names(const fs::path& root, std::string_view vendor_id,
                                              std::string_view device_id) {
  std::optional<std::string> list;
  for (const char* candidate : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
    if ((list = read_text(under(root, candidate)))) {
      break;
    }
  }
  if (!list) {
    return {};
  }
  const auto same_id = [](std::string_view line, std::string_view id) {
    if (line.size() < id.size() + 1 || line[id.size()] != ' ') {
      return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(line[i])) !=
          std::tolower(static_cast<unsigned char>(id[i]))) {
        return false;
      }
    }
    return true;
  };
  std::string vendor;
  std::string device;
  bool in_vendor = false;
  for (const std::string_view line : lines_of(*list)) {
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    if (line[0] != '\t') {
      if (in_vendor) {
        break;
      }
      if (same_id(line, vendor_id)) {
        vendor = trim(line.substr(vendor_id.size()));
        in_vendor = true;
      }
    } else if (in_vendor && line.size() > 1 && line[1] != '\t' && same_id(line.substr(1), device_id)) {
      device = trim(line.substr(1 + device_id.size()));
      break;
    }
  }
  return {vendor, device};
}

bool is_card_name(const std::string& name) {
  return name.size() > 4 && name.starts_with("card") &&
         std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// One memory-device structure of the firmware's table (type 17): a formatted area whose second
// byte is its length, then its strings, each ended by a NUL byte.
std::optional<MemoryModule> parse_memory_device(std::string_view raw) {
  if (raw.size() < 0x1B || static_cast<unsigned char>(raw[0]) != 17) {
    return std::nullopt;
  }
  const std::size_t length = static_cast<unsigned char>(raw[1]);
  if (length < 0x1B || length > raw.size()) {
    return std::nullopt;
  }
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(raw[at]); };
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(byte(at) | (byte(at + 1) << 8));
  };
  const auto string_at = [&](std::size_t index_offset) -> std::string {
    std::size_t index = byte(index_offset);
    if (index == 0) {
      return {};
    }
    std::string_view strings = raw.substr(length);
    while (--index > 0 && !strings.empty()) {
      const std::size_t end = strings.find('\0');
      strings.remove_prefix(end == std::string_view::npos ? strings.size() : end + 1);
    }
    return std::string(trim(strings.substr(0, strings.find('\0'))));
  };
  const std::uint32_t size = word(0x0C);
  if (size == 0) {
    return std::nullopt;  // An empty slot.
  }
  MemoryModule module;
  if (size == 0x7FFF && length >= 0x20) {
    const std::uint32_t extended = word(0x1C) | (word(0x1E) << 16);
    module.total_bytes = static_cast<std::int64_t>(extended & 0x7FFFFFFF) << 20;
  } else if (size != 0xFFFF) {
    module.total_bytes = (size & 0x8000) != 0 ? static_cast<std::int64_t>(size & 0x7FFF) << 10
                                              : static_cast<std::int64_t>(size) << 20;
  }
  module.vendor = string_at(0x17);
  module.model = string_at(0x1A);
  module.name = module.vendor + " " + module.model;
  const std::uint32_t speed = length >= 0x22 ? word(0x20) : word(0x15);
  if (speed != 0 && speed != 0xFFFF) {
    module.frequency_hz = static_cast<std::int64_t>(speed) * 1000000;
  }
  return module;
}

}  // namespace

std::vector<CpuInfo> query_cpus(const fs::path& root) {
  struct Package {
    std::vector<const Fields*> processors;
  };
  const std::vector<Fields> blocks = read_processor_blocks(root);
  std::map<std::int64_t, Package> packages;
  for (const Fields& block : blocks) {
    const auto physical_id = field(block, "physical id");
    packages[physical_id ? parse_number<std::int64_t>(*physical_id).value_or(0) : 0].processors.push_back(
        &block);
  }
  std::vector<CpuInfo> cpus;
  for (const auto& [number, package] : packages) {
    CpuInfo cpu;
    cpu.id_ = static_cast<std::int32_t>(cpus.size());
    cpu.root_ = root;
    const Fields& first = *package.processors.front();
    cpu.model_ = std::string(field(first, "model name").value_or(""));
    cpu.vendor_ = std::string(field(first, "vendor_id").value_or(""));
    for (const Fields* processor : package.processors) {
      if (const auto value = parse_number<std::int32_t>(*field(*processor, "processor"))) {
        cpu.processors_.push_back(*value);
      }
    }
    const auto cores = field(first, "cpu cores");
    cpu.physical_cores_ = cores ? parse_number<std::int32_t>(*cores).value_or(-1) : -1;
    const auto siblings = field(first, "siblings");
    cpu.logical_cores_ = siblings ? parse_number<std::int32_t>(*siblings).value_or(-1)
                                  : static_cast<std::int32_t>(package.processors.size());
    if (!cpu.processors_.empty()) {
      const std::int32_t processor = cpu.processors_.front();
      const fs::path frequency = under(root, "/sys/devices/system/cpu") /
                                 ("cpu" + std::to_string(processor)) / "cpufreq" / "cpuinfo_max_freq";
      if (const auto khz = read_number(frequency)) {
        cpu.max_clock_mhz_ = *khz / 1000;
        cpu.regular_clock_mhz_ = cpu.max_clock_mhz_;
      }
      const auto caches = cache_sizes(root, processor);
      for (const auto& [level, target] :
           {std::pair{1, &cpu.l1_cache_bytes_}, std::pair{2, &cpu.l2_cache_bytes_},
            std::pair{3, &cpu.l3_cache_bytes_}}) {
        if (const auto it = caches.find(level); it != caches.end()) {
          *target = it->second;
        }
      }
    }
    cpus.push_back(std::move(cpu));
  }
  return cpus;
}

std::vector<std::int64_t> CpuInfo::current_clock_speeds_mhz() const {
  const auto speeds = clock_speeds(root_);
  std::vector<std::int64_t> result;
  result.reserve(processors_.size());
  for (const std::int32_t processor : processors_) {
    const auto it = speeds.find(processor);
    result.push_back(it == speeds.end() ? -1 : it->second);
  }
  return result;
}

std::vector<double> CpuInfo::thread_utilisations() const {
  const auto loads = processor_loads(root_);
  std::vector<double> result;
  result.reserve(processors_.size());
  for (const std::int32_t processor : processors_) {
    const auto it = loads.find("cpu" + std::to_string(processor));
    result.push_back(it == loads.end() ? -1.0 : it->second);
  }
  return result;
}

std::int64_t CpuInfo::current_clock_speed_mhz(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= processors_.size()) {
    return -1;
  }
  return current_clock_speeds_mhz()[static_cast<std::size_t>(index)];
}

double CpuInfo::thread_utilisation(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= processors_.size()) {
    return -1.0;
  }
  const double share = thread_utilisations()[static_cast<std::size_t>(index)];
  return share < 0 ? -1.0 : share * 100;
}

double CpuInfo::total_utilisation() const {
  const auto loads = processor_loads(root_);
  const auto it = loads.find("cpu");
  return it == loads.end() ? -1.0 : it->second * 100;
}

OsInfo query_os(const fs::path& root) {
  OsInfo os;
  std::optional<std::string> release = read_text(under(root, "/etc/os-release"));
  if (!release) {
    release = read_text(under(root, "/usr/lib/os-release"));
  }
  if (release) {
    Fields values;
    for (const std::string_view line : lines_of(*release)) {
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos || line.starts_with('#')) {
        continue;
      }
      std::string_view value = trim(line.substr(equals + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      std::string unescaped;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
          ++i;
        }
        unescaped.push_back(value[i]);
      }
      values.insert_or_assign(std::string(trim(line.substr(0, equals))), std::move(unescaped));
    }
    os.name_ = std::string(field(values, "PRETTY_NAME").value_or(field(values, "NAME").value_or("")));
    os.version_ = std::string(field(values, "VERSION_ID").value_or(field(values, "VERSION").value_or("")));
  }
  utsname names{};
  const bool named = uname(&names) == 0;
  if (const auto kernel = read_text(under(root, "/proc/sys/kernel/osrelease"))) {
    os.kernel_ = std::string(trim(*kernel));
  } else if (named) {
    os.kernel_ = names.release;
  }
  if (named) {
    os.is_64bit_ = std::string_view(names.machine).find("64") != std::string_view::npos;
    os.is_32bit_ = !os.is_64bit_;
  }
  os.is_big_endian_ = std::endian::native == std::endian::big;
  os.is_little_endian_ = std::endian::native == std::endian::little;
  return os;
}

std::vector<GpuInfo> query_gpus(const fs::path& root) {
  std::vector<std::pair<std::int64_t, fs::path>> cards;
  std::error_code error;
  for (fs::directory_iterator it(under(root, "/sys/class/drm"), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (is_card_name(name)) {
      cards.emplace_back(parse_number<std::int64_t>(std::string_view(name).substr(4)).value_or(0),
                         it->path());
    }
  }
  std::ranges::sort(cards);
  std::vector<GpuInfo> gpus;
  for (const auto& [number, card] : cards) {
    GpuInfo gpu;
    gpu.id_ = static_cast<std::int32_t>(gpus.size());
    const fs::path device = card / "device";
    std::error_code link_error;
    const bool on_pci = fs::read_symlink(device / "subsystem", link_error).filename() == "pci";
    const auto vendor = read_text(device / "vendor");
    const auto model = read_text(device / "device");
    if (on_pci && vendor && model) {
      gpu.vendor_id_ = upper_hex_id(*vendor);
      gpu.device_id_ = upper_hex_id(*model);
      std::tie(gpu.vendor_, gpu.model_) = pci_names(root, gpu.vendor_id_, gpu.device_id_);
    } else {
      gpu.vendor_id_ = "0";
      gpu.device_id_ = "0";
    }
    const std::string driver = fs::read_symlink(device / "driver", link_error).filename().string();
    if (!link_error && !driver.empty()) {
      if (const auto version = read_text(under(root, "/sys/module") / driver / "version")) {
        gpu.driver_version_ = std::string(trim(*version));
      }
    }
    gpu.memory_bytes_ = read_number(device / "mem_info_vram_total").value_or(0);
    gpus.push_back(std::move(gpu));
  }
  return gpus;
}

MemoryInfo query_memory(const fs::path& root) {
  MemoryInfo memory;
  if (const auto text = read_text(under(root, "/proc/meminfo"))) {
    for (const std::string_view line : lines_of(*text)) {
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        continue;
      }
      const std::string_view key = line.substr(0, colon);
      std::string_view value = trim(line.substr(colon + 1));
      if (value.ends_with("kB")) {
        value.remove_suffix(2);
      }
      const auto kilobytes = parse_number<std::int64_t>(value);
      if (!kilobytes) {
        continue;
      }
      const std::int64_t bytes = *kilobytes << 10;
      if (key == "MemTotal") {
        memory.total_bytes_ = bytes;
      } else if (key == "MemFree") {
        memory.free_bytes_ = bytes;
      } else if (key == "MemAvailable") {
        memory.available_bytes_ = bytes;
      }
    }
  }
  std::vector<std::pair<std::int64_t, fs::path>> entries;
  std::error_code error;
  for (fs::directory_iterator it(under(root, "/sys/firmware/dmi/entries"), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("17-")) {
      entries.emplace_back(parse_number<std::int64_t>(std::string_view(name).substr(3)).value_or(0),
                           it->path());
    }
  }
  std::ranges::sort(entries);
  for (const auto& [number, entry] : entries) {
    const auto raw = read_text(entry / "raw");
    if (!raw) {
      continue;
    }
    if (auto module = parse_memory_device(*raw)) {
      module->id = static_cast<std::int32_t>(memory.modules_.size());
      memory.modules_.push_back(std::move(*module));
    }
  }
  return memory;
}

}  // namespace norvex::sysinfo
