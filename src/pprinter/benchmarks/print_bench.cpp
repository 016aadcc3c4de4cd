#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "pprinter/doc.hpp"
#include "pprinter/print.hpp"

// Every allocation of the process is counted, so that a benchmark can report how many a print
// makes.
namespace {
std::atomic<std::uint64_t> allocation_count{0};

void* counted_allocate(std::size_t size, std::size_t alignment) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  void* p = alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
                ? std::malloc(size == 0 ? 1 : size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return counted_allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new[](std::size_t size) { return counted_allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return counted_allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return counted_allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace norvex::pprinter;

// A document shaped like printed models: blocks of members in nested groups, indented bodies,
// fills of words, if-breaks on named groups and line suffixes, with 100,000 texts in all.
struct SyntheticDocument {
  Doc doc;
  std::optional<CommandRef<>> root;
  std::size_t texts = 0;

  explicit SyntheticDocument(std::size_t text_target) {
    const norvex::StringID body_id("body");
    std::vector<CommandRef<>> blocks;
    for (std::size_t block = 0; texts < text_target; ++block) {
      std::vector<CommandRef<>> members;
      for (int member = 0; member < 20 && texts < text_target; ++member) {
        std::vector<CommandRef<>> words;
        for (int word = 0; word < 8; ++word) {
          if (word != 0) {
            words.push_back(doc.line());
          }
          words.push_back(text("value" + std::to_string((block * 7 + member * 3 + word) % 1000)));
        }
        const CommandRef<> value = doc.fill(words);
        std::vector<CommandRef<>> parts = {text("attribute"),
                                           doc.space(),
                                           text("member" + std::to_string(member)),
                                           text(" :"),
                                           doc.indent(doc.concat({doc.line(), value})),
                                           doc.semicolon()};
        if (member % 5 == 0) {
          parts.push_back(doc.line_suffix(doc.concat({doc.space(), text("// note")})));
        }
        members.push_back(doc.group(doc.concat(parts)));
      }
      const CommandRef<> body = doc.join(members, doc.hardline());
      const CommandRef<> head =
          doc.group(doc.concat({text("part def"), doc.line(), text("Block" + std::to_string(block)),
                                doc.if_break(doc.concat({doc.hardline_without_break_parent(), doc.lbrace()}),
                                             doc.concat({doc.space(), doc.lbrace()}), body_id)}),
                    {.id = body_id});
      blocks.push_back(doc.concat({head, doc.indent(doc.concat({doc.hardline(), body})), doc.hardline(),
                                   doc.rbrace(), doc.hardline()}));
    }
    root = doc.concat(blocks);
  }

  CommandRef<> text(const std::string& characters) {
    ++texts;
    return doc.text(characters);
  }
};

std::size_t output_bytes(const PrintResult& result) {
  std::size_t bytes = 0;
  for (const Command* piece : result.pieces()) {
    bytes += command_text(*piece).size();
  }
  return bytes;
}

// Lays out the same document again and again with one printer, as a formatter does; the first
// run warms the printer and the document's free lists.
void BM_PrintWarm(benchmark::State& state) {
  SyntheticDocument document(100'000);
  PrinterConfig config;
  config.line_width = static_cast<std::uint32_t>(state.range(0));
  Printer printer;
  PrintResult result(document.doc);
  printer.print(result, *document.root, config);
  const std::size_t bytes = output_bytes(result);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocation_count.load(std::memory_order_relaxed);
    printer.print(result, *document.root, config);
    allocations += allocation_count.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(result.pieces().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["texts"] = static_cast<double>(document.texts);
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.counters["allocs_per_print"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PrintWarm)->Arg(100)->Arg(40)->Unit(benchmark::kMillisecond);

// A new printer and a new document for every print: the cost of a one-off print.
void BM_BuildAndPrintCold(benchmark::State& state) {
  std::uint64_t allocations = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocation_count.load(std::memory_order_relaxed);
    SyntheticDocument document(100'000);
    Printer printer;
    const PrintResult result = printer.print(*document.root);
    allocations += allocation_count.load(std::memory_order_relaxed) - before;
    bytes = output_bytes(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["allocs_per_run"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BuildAndPrintCold)->Unit(benchmark::kMillisecond);

}  // namespace
