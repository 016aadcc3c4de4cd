#pragma once
// The serializer: `SerializerContext`, the reusable state of runs (memory pool, work stack, scratch lists,
// attribute queue, text buffer, element-id cache, identifier precomputation), `Serializer`, which owns one
// context and reuses it run after run, and the one-shot `serialize`.
//
// A run writes the owned subtree of one root element through a `Writer` (the walk is `Accepter`'s) and
// returns success, "There were serialization errors!", or the message of the error that stopped it under
// FailAction::Fail. Problems go to the report callback, never out of the run as exceptions; exceptions of
// the writer or of allocation pass through. A context serves one run at a time on one thread; the caller
// keeps the model unchanged (holds the document's lock) for the length of a run.

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "core/uuid.hpp"
#include "sysml.model/path_walker.hpp"
#include "sysml.serde/messages.hpp"
#include "sysml.serde/options.hpp"
#include "sysml.serde/writer.hpp"

namespace norvex::sysml {
class Element;
}

namespace norvex::sysml::serde {

// The identifier written for an element in the current run.
struct CachedId {
  UUID id{};
  // The precomputation walk found the element's path ending in a name (meaningful when precomputed).
  bool name_path = false;
  // Made by the precomputation walk over the run's subtree, not by a lookup miss.
  bool precomputed = false;
};

// An entry of the walk: the element and the name under which its owner holds it (empty for the root).
struct WorkItem {
  std::string_view key;
  const Element* element = nullptr;
  bool begun = false;
};

// Element addresses hash through the mx3 mixer; the map takes the value as it is.
struct ElementAddressHash {
  using is_avalanching = std::true_type;
  std::size_t operator()(const Element* element) const noexcept {
    return static_cast<std::size_t>(norvex::detail::mix_hash64(reinterpret_cast<std::uintptr_t>(element)));
  }
};

using ElementIdCache =
    boost::unordered_flat_map<const Element*, CachedId, ElementAddressHash, std::equal_to<>,
                              std::pmr::polymorphic_allocator<std::pair<const Element* const, CachedId>>>;

class SerializerContext {
 public:
  SerializerContext();
  SerializerContext(const SerializerContext&) = delete;
  SerializerContext& operator=(const SerializerContext&) = delete;
  ~SerializerContext();

  // The element's identifier for this run: the cached one, else Element::element_id (which stores one on
  // an element that has none), cached as not precomputed.
  CachedId element_id(const Element& element);

  // Set by the first error of a run; cleared when a run starts.
  bool has_errors = false;
  // Every container below draws on it; declared first, so it is destroyed last.
  std::pmr::unsynchronized_pool_resource pool;
  std::pmr::vector<WorkItem> work_stack{&pool};
  // Scratch lists of the list writers; left empty between uses.
  std::pmr::vector<const Element*> element_list{&pool};
  std::pmr::vector<std::pmr::string> text_list{&pool};
  // The current element's scalar attributes until they are handed to the writer.
  std::pmr::vector<QueuedAttribute> attribute_queue{&pool};
  // The qualified name of the current element; queued strings point into it.
  fmt::memory_buffer message_buffer;
  // The identifiers of the current run, emptied when it ends.
  ElementIdCache element_ids{ElementIdCache::allocator_type(&pool)};
  PathWalker id_precomputer{&pool};
};

// Serializer for SysML models. The actual serialization output depends on the used Writer.
class Serializer {
 public:
  Serializer();
  Serializer(Serializer&&) noexcept = default;
  Serializer& operator=(Serializer&&) noexcept = default;
  ~Serializer();

  // Writes the subtree of `root` through the writer; the writer keeps the output.
  std::expected<void, std::string> accept(const Element& root, Writer& writer,
                                          const SerializationOptions& options, ReportCallback report = {});

  SerializerContext& context() noexcept { return *context_; }

 private:
  std::unique_ptr<SerializerContext> context_;
};

// One run with a context of its own, made for the call and destroyed after it; `Serializer` avoids the
// allocations when writing repeatedly.
std::expected<void, std::string> serialize(const Element& root, Writer& writer,
                                           const SerializationOptions& options, ReportCallback report = {});

}  // namespace norvex::sysml::serde
