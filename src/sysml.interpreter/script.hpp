#pragma once
// `Script`, the unit of compiled code: the bytecode of one or more compiled elements, back to back,
// the constant pool their code refers to, and the entry point of each element; the `Frame` from which
// the machine starts an element's code; the textual listing of a script; and `ScriptCache`, a
// registry of shared scripts that any number of threads may use.
//
// A script is built by one `ByteCodegen`, one element after another, and is read-only once shared.
// It holds a counted reference to the document of its elements, so the document lives as long as the
// script.

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/document.hpp"
#include "basic_parser/node_ref.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/hash.hpp"
#include "core/intrusive_refcount.hpp"
#include "sysml.interpreter/bytecode.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex {
class SemanticVersion;
}

namespace norvex::sysml::vm {

// Where an element's code lies: its first instruction and the offset just after its `end`.
struct EntryPoint {
  std::uint32_t instruction_pointer = 0;
  std::uint32_t end_pointer = 0;
  friend bool operator==(const EntryPoint&, const EntryPoint&) = default;
};

// The start of a run: a cursor at the element's first instruction, the element the code runs for, and
// the index of the frame's temporary 0 among the machine's temporaries.
struct Frame {
  ByteCodeCursor cursor;
  const Element* element = nullptr;
  std::uint64_t temporaries_base = 0;
};

// The instruction at which a listing failed, its opcode byte and why.
struct ListingError {
  std::uint32_t offset = 0;
  std::uint8_t opcode = 0;
  std::string_view message;
  friend bool operator==(const ListingError&, const ListingError&) = default;
};

namespace listing_messages {
inline constexpr std::string_view constant_out_of_bounds = "constant address out of bounds";
inline constexpr std::string_view invalid_builtin = "invalid builtin function id";
inline constexpr std::string_view invalid_address_mode = "invalid address mode";
}  // namespace listing_messages

// Element addresses hash through the 64-bit mixer.
struct ElementAddressHash {
  std::size_t operator()(const Element* element) const noexcept {
    return static_cast<std::size_t>(norvex::detail::mix_hash64(reinterpret_cast<std::uintptr_t>(element)));
  }
};

class Script {
 public:
  using EntryPoints = boost::unordered_flat_map<const Element*, EntryPoint, ElementAddressHash>;

  Script();
  // The resource must not be null (a contract).
  explicit Script(std::pmr::memory_resource* resource);
  Script(Ref<BasicDocument>&& document, std::pmr::memory_resource* resource);
  Script(const Ref<BasicDocument>& document, std::pmr::memory_resource* resource);
  // Leaves the source empty, without document and version.
  Script(Script&& other) noexcept;
  Script& operator=(Script&& other) noexcept;
  ~Script();

  std::span<const std::byte> code() const noexcept { return code_; }
  std::span<const Value> constants() const noexcept { return constants_; }
  const EntryPoints& entry_points() const noexcept { return entry_points_; }
  // Empties the code and the constants, keeping their capacity; entry points, document and version stay.
  void clear() noexcept;
  // Appends code written elsewhere than by a generator (read back from storage, or built by a tool);
  // nothing is checked until it runs or is listed.
  void append_code(std::span<const std::byte> code) { code_.insert(code_.end(), code.begin(), code.end()); }

  BasicDocument* document() const noexcept { return document_.get(); }
  Ref<BasicDocument> document_reference() const noexcept { return document_; }
  // The library version that made the script; null after the script was moved from.
  const SemanticVersion* version() const noexcept { return version_; }

  // The frame that starts the element's code, or nothing when the element was never compiled here.
  std::optional<Frame> find(NodeRef<const Element> element) const;

  // One line per instruction; see script.cpp for the line formats.
  std::expected<void, ListingError> write_listing(fmt::memory_buffer& out) const;
  std::expected<std::string, ListingError> to_string() const;

 private:
  friend class ByteCodegen;

  std::pmr::vector<std::byte> code_;
  std::pmr::vector<Value> constants_;
  Ref<BasicDocument> document_;
  EntryPoints entry_points_;
  const SemanticVersion* version_;
};

// Shared scripts under pointer-sized keys; what the keys stand for is the filler's choice.
class ScriptCache {
 public:
  using Key = std::uintptr_t;

  // Moves the script into a newly shared one under the key, replacing a script already there.
  void insert(Key key, Script&& script);
  std::optional<std::shared_ptr<Script>> find(Key key) const;
  // True when there was an entry; the script lives on while other handles exist.
  bool erase(Key key);
  std::size_t size() const { return scripts_.size(); }

 private:
  ConcurrentFlatMap<Key, std::shared_ptr<Script>> scripts_;
};

}  // namespace norvex::sysml::vm
