#pragma once

// Indentations of the layout: `Indent`, a counted handle to a pooled record that keeps an
// indentation both as ready-made output pieces and as the steps that built it, and the
// `IndentPool` of one printer that derives, shares and recycles those records.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/stable_vector.hpp"
#include "pprinter/command.hpp"

namespace norvex::pprinter {

class IndentPool;
struct PrinterConfig;

// A handle to one indentation record of an `IndentPool`. Copies share the record and count
// it; the last handle gives the record back to its pool. A moved-from handle refers to
// nothing. Counts are plain integers: a pool and its handles belong to one thread.
class Indent {
 public:
  struct Data;

  // One level in (`value` 0) or one step out (`value` 1).
  struct Level {
    std::uint8_t value = 0;
  };
  // A text command (owned or static) used as a prefix.
  struct Text {
    const Command* text = nullptr;
  };
  // What a record stands for when it is itself a step of another indentation.
  using Step = std::variant<Level, Text, Spaces, Tabs>;

  Indent() noexcept = default;
  Indent(const Indent& other) noexcept;
  Indent(Indent&& other) noexcept : data(other.data), pool(other.pool) { other.pool = nullptr; }
  Indent& operator=(const Indent& other) noexcept;
  Indent& operator=(Indent&& other) noexcept;
  ~Indent() { drop(); }

  Data* operator->() const noexcept { return data; }
  Data& operator*() const noexcept { return *data; }

  Data* data = nullptr;
  // Null when the handle refers to nothing.
  IndentPool* pool = nullptr;

 private:
  friend class IndentPool;
  // Adopts a reference that the pool has already counted.
  Indent(Data* data, IndentPool* pool) noexcept : data(data), pool(pool) {}
  void drop() noexcept;
};

struct Indent::Data {
  explicit Data(std::pmr::memory_resource* resource) : pieces(resource), steps(resource) {}

  // Appends `n` copies of the text command and counts them as pieces of the last step.
  void append_pieces(std::size_t n, const Command* text);
  // Moves on to the n-th next tab stop: `last_width` columns of spaces with `use_spaces`,
  // else n tabs.
  void advance_tab_stops(std::int32_t n, const PrinterConfig& config);

  // The indentation text in output order: shared static " " and "\t" commands or prefix texts.
  std::pmr::vector<const Command*> pieces;
  // The step records that built this indentation, outermost first.
  std::pmr::vector<Indent> steps;
  // Display columns of the indentation.
  std::int64_t width = 0;
  Step step = Spaces{0};
  // Where a literal line break returns to (set by mark-as-root).
  std::optional<Indent> root;
  // Handles, `steps` entries and engaged `root`s that refer to this record.
  std::uint64_t ref_count = 0;
  // Pieces and columns that the last step added.
  std::uint64_t last_pieces = 0;
  std::int64_t last_width = 0;
};

// The amount of an alignment as the layout applies it.
using AlignSpec = std::variant<Spaces, Tabs, Indent::Text>;

// The records of one printer. Records never move and are never freed one by one: a record
// whose last reference goes returns to `free_list`, and with it, in the same loop, every record
// that only it kept alive. Releasing neither recurses nor allocates.
class IndentPool {
 public:
  explicit IndentPool(std::pmr::memory_resource* resource);
  IndentPool(const IndentPool&) = delete;
  IndentPool& operator=(const IndentPool&) = delete;
  ~IndentPool();

  // A record with one reference: the last freed one, or a new one (empty, `step` Spaces 0).
  Indent acquire();
  // A fresh record that describes `step`.
  Indent make_step(Indent::Step step);
  // Drops one reference on `record`.
  void release(Indent::Data* record) noexcept;

  // `current` changed by one step (a record from `make_step`). A step out of an indentation
  // without steps returns that indentation unchanged. A negative `Spaces` or `Tabs` count is a
  // contract failure.
  Indent generate_indent(const Indent& current, Indent step, const PrinterConfig& config);
  // `current` aligned as an align command asks: 0 keeps it, `align_to_root` returns to its
  // root (or to no indentation), other negative amounts step out, positive amounts add columns
  // or levels, a text adds itself as a prefix.
  Indent align(const Indent& current, const AlignSpec& spec, const PrinterConfig& config);
  // The same indentation, recorded as the root of what it indents.
  Indent mark_as_root(const Indent& current);
  // The indentation a print starts with: `levels` levels, or none.
  Indent root_indent(std::uint16_t levels, const PrinterConfig& config);

  std::size_t record_count() const noexcept { return storage_.size(); }
  std::span<Indent::Data* const> free_list() const noexcept { return free_list_; }

 private:
  StableVector<Indent::Data, 32> storage_;
  std::pmr::vector<Indent::Data*> free_list_;
  bool releasing_ = false;
};

inline Indent::Indent(const Indent& other) noexcept : data(other.data), pool(other.pool) {
  if (pool != nullptr) {
    ++data->ref_count;
  }
}

inline Indent& Indent::operator=(const Indent& other) noexcept {
  if (this != &other) {
    drop();
    data = other.data;
    pool = other.pool;
    if (pool != nullptr) {
      ++data->ref_count;
    }
  }
  return *this;
}

inline Indent& Indent::operator=(Indent&& other) noexcept {
  if (this != &other) {
    drop();
    data = other.data;
    pool = other.pool;
    other.pool = nullptr;
  }
  return *this;
}

inline void Indent::drop() noexcept {
  if (pool != nullptr) {
    pool->release(data);
    pool = nullptr;
  }
}

}  // namespace norvex::pprinter
