// A small stand-in for libFuzzer's driver, so fuzz targets build and run with GCC under the
// sanitizers in CI. It replays a seed corpus, then runs a bounded number of deterministic mutations
// (a fixed seed, no coverage feedback). The command line follows libFuzzer's where the two overlap:
//
//   fuzz_target [-runs=N] [-max_total_time=SECONDS] [-seed=N] [-max_len=BYTES] [-timeout=SECONDS]
//               [-dict=FILE] [FILE_OR_DIRECTORY...]
//
// Before every input is run it is kept, so that a crash, a time-out, an escaping exception or a
// sanitizer report leaves the input behind as "crash-<hash>" in the working directory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
  std::uint64_t runs = 1000;
  double max_total_time = 0;  // seconds; 0 means no bound
  std::uint64_t seed = 1;
  std::size_t max_len = 4096;
  unsigned timeout = 25;  // seconds per input
  std::vector<std::string> dictionaries;
  std::vector<std::filesystem::path> inputs;
};

// The input being run, written out when the process dies on it.
const Bytes* current_input = nullptr;

void save_current_input() {
  if (current_input == nullptr) return;
  std::uint64_t hash = 1469598103934665603ull;
  for (auto byte : *current_input) hash = (hash ^ byte) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "crash-%016llx", static_cast<unsigned long long>(hash));
  if (FILE* file = std::fopen(name, "wb")) {
    std::fwrite(current_input->data(), 1, current_input->size(), file);
    std::fclose(file);
    std::fprintf(stderr, "fuzz driver: input written to %s (%zu bytes)\n", name, current_input->size());
  }
  current_input = nullptr;
}

extern "C" void on_fatal_signal(int signal) {
  if (signal == SIGALRM) std::fprintf(stderr, "fuzz driver: an input ran longer than the time-out\n");
  save_current_input();
  std::signal(signal, SIG_DFL);
  if (signal == SIGALRM) std::_Exit(70);
  std::raise(signal);
}

std::uint64_t parse_number(std::string_view text, std::string_view flag) {
  std::uint64_t value = 0;
  if (text.empty()) throw std::invalid_argument("missing value for " + std::string(flag));
  for (char c : text) {
    if (c < '0' || c > '9') throw std::invalid_argument("not a whole number for " + std::string(flag));
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value_of = [&](std::string_view flag) -> std::string_view { return arg.substr(flag.size()); };
    if (arg.starts_with("-runs=")) {
      options.runs = parse_number(value_of("-runs="), "-runs");
    } else if (arg.starts_with("-max_total_time=")) {
      options.max_total_time =
          static_cast<double>(parse_number(value_of("-max_total_time="), "-max_total_time"));
    } else if (arg.starts_with("-seed=")) {
      options.seed = parse_number(value_of("-seed="), "-seed");
    } else if (arg.starts_with("-max_len=")) {
      options.max_len = parse_number(value_of("-max_len="), "-max_len");
    } else if (arg.starts_with("-timeout=")) {
      options.timeout = static_cast<unsigned>(parse_number(value_of("-timeout="), "-timeout"));
    } else if (arg.starts_with("-dict=")) {
      options.dictionaries.emplace_back(value_of("-dict="));
    } else if (arg.starts_with("-")) {
      std::fprintf(stderr, "fuzz driver: ignoring unknown flag %s\n", argv[i]);
    } else {
      options.inputs.emplace_back(arg);
    }
  }
  return options;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<Bytes> read_corpus(const std::vector<std::filesystem::path>& inputs) {
  std::vector<std::filesystem::path> files;
  for (const auto& input : inputs) {
    if (std::filesystem::is_directory(input)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(input)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(input)) {
      files.push_back(input);
    } else {
      std::fprintf(stderr, "fuzz driver: no such seed file or directory: %s\n", input.c_str());
      std::exit(2);
    }
  }
  std::sort(files.begin(), files.end());  // the same order on every machine
  std::vector<Bytes> corpus;
  for (const auto& file : files) corpus.push_back(read_file(file));
  return corpus;
}

// Tokens of libFuzzer's dictionary format: one `"text"` or `name="text"` per line, with \\, \" and \xHH.
std::vector<Bytes> read_dictionary(const std::string& path) {
  std::vector<Bytes> tokens;
  std::ifstream stream(path);
  if (!stream) {
    std::fprintf(stderr, "fuzz driver: cannot read dictionary %s\n", path.c_str());
    std::exit(2);
  }
  std::string line;
  while (std::getline(stream, line)) {
    auto open = line.find('"');
    auto close = line.rfind('"');
    if (line.empty() || line.front() == '#' || open == std::string::npos || close <= open) continue;
    Bytes token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close) {
          token.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(static_cast<std::uint8_t>(line[++i]));
        }
      } else {
        token.push_back(static_cast<std::uint8_t>(line[i]));
      }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
  }
  return tokens;
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

class Mutator {
 public:
  Mutator(std::uint64_t seed, const std::vector<Bytes>& corpus, std::vector<Bytes> dictionary,
          std::size_t max_len)
      : random_(seed), corpus_(corpus), dictionary_(std::move(dictionary)), max_len_(max_len) {}

  Bytes next() {
    Bytes data;
    if (!corpus_.empty()) {
      const Bytes& seed = corpus_[random_.below(corpus_.size())];
      // A window of a long seed, so that inputs stay near the length limit.
      std::size_t start = seed.size() > max_len_ ? random_.below(seed.size() - max_len_ + 1) : 0;
      std::size_t length = std::min(seed.size() - start, max_len_);
      data.assign(seed.begin() + static_cast<std::ptrdiff_t>(start),
                  seed.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    std::size_t steps = 1 + random_.below(5);
    for (std::size_t i = 0; i < steps; ++i) mutate(data);
    if (data.size() > max_len_) data.resize(max_len_);
    return data;
  }

 private:
  void mutate(Bytes& data) {
    static constexpr std::uint8_t interesting[] = {0,   1,    0x7f, 0x80, 0xff, '\n', '\r',
                                                   '"', '\'', '\\', '{',  '}',  '(',  ')',
                                                   '[', ']',  ';',  ':',  '.',  '*',  '/'};
    switch (random_.below(9)) {
      case 0:  // flip a bit
        if (!data.empty())
          data[random_.below(data.size())] ^= static_cast<std::uint8_t>(1u << random_.below(8));
        break;
      case 1:  // set a byte to a random or an interesting value
        if (!data.empty()) {
          data[random_.below(data.size())] = random_.below(2) != 0
                                                 ? static_cast<std::uint8_t>(random_.next())
                                                 : interesting[random_.below(std::size(interesting))];
        }
        break;
      case 2: {  // insert random bytes
        std::size_t at = random_.below(data.size() + 1);
        std::size_t count = 1 + random_.below(8);
        Bytes bytes(count);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random_.next());
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
        break;
      }
      case 3: {  // erase a range
        if (data.empty()) break;
        std::size_t at = random_.below(data.size());
        std::size_t count = 1 + random_.below(std::min<std::size_t>(data.size() - at, 64));
        data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + count));
        break;
      }
      case 4: {  // duplicate a range elsewhere
        if (data.empty()) break;
        std::size_t from = random_.below(data.size());
        std::size_t count = 1 + random_.below(std::min<std::size_t>(data.size() - from, 128));
        Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(from),
                    data.begin() + static_cast<std::ptrdiff_t>(from + count));
        std::size_t at = random_.below(data.size() + 1);
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
        break;
      }
      case 5: {  // splice in a piece of another seed
        if (corpus_.empty()) break;
        const Bytes& other = corpus_[random_.below(corpus_.size())];
        if (other.empty()) break;
        std::size_t from = random_.below(other.size());
        std::size_t count = 1 + random_.below(std::min<std::size_t>(other.size() - from, 256));
        std::size_t at = random_.below(data.size() + 1);
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at),
                    other.begin() + static_cast<std::ptrdiff_t>(from),
                    other.begin() + static_cast<std::ptrdiff_t>(from + count));
        break;
      }
      case 6:  // insert a dictionary token
      case 7: {
        if (dictionary_.empty()) {
          if (!data.empty())
            data[random_.below(data.size())] = interesting[random_.below(std::size(interesting))];
          break;
        }
        const Bytes& token = dictionary_[random_.below(dictionary_.size())];
        std::size_t at = random_.below(data.size() + 1);
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), token.begin(), token.end());
        break;
      }
      default:  // cut the input short
        if (!data.empty()) data.resize(random_.below(data.size()));
        break;
    }
  }

  Random random_;
  const std::vector<Bytes>& corpus_;
  std::vector<Bytes> dictionary_;
  std::size_t max_len_;
};

void run_one(const Bytes& data, unsigned timeout) {
  current_input = &data;
  alarm(timeout);
  // An empty vector's data() may be null; targets are promised a valid pointer, as libFuzzer gives.
  static const std::uint8_t empty = 0;
  LLVMFuzzerTestOneInput(data.empty() ? &empty : data.data(), data.size());
  alarm(0);
  current_input = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fuzz driver: %s\n", error.what());
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(save_current_input);
  std::set_terminate([] {
    std::fprintf(stderr, "fuzz driver: std::terminate (an exception escaped the target?)\n");
    save_current_input();
    std::abort();
  });
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM}) std::signal(signal, on_fatal_signal);

  const auto corpus = read_corpus(options.inputs);
  std::vector<Bytes> dictionary;
  for (const auto& path : options.dictionaries) {
    auto tokens = read_dictionary(path);
    dictionary.insert(dictionary.end(), tokens.begin(), tokens.end());
  }

  const auto start = std::chrono::steady_clock::now();
  auto out_of_time = [&] {
    if (options.max_total_time <= 0) return false;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() >= options.max_total_time;
  };

  std::uint64_t replayed = 0;
  for (const auto& seed : corpus) {
    run_one(seed, options.timeout);
    ++replayed;
  }
  Mutator mutator(options.seed, corpus, std::move(dictionary), options.max_len);
  std::uint64_t mutated = 0;
  while (mutated < options.runs && !out_of_time()) {
    run_one(mutator.next(), options.timeout);
    ++mutated;
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("fuzz driver: %llu seeds replayed, %llu mutated inputs run in %.1f s (seed %llu)\n",
              static_cast<unsigned long long>(replayed), static_cast<unsigned long long>(mutated),
              elapsed.count(), static_cast<unsigned long long>(options.seed));
  return 0;
}
