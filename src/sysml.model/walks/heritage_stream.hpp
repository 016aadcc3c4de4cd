#pragma once
// The lazy depth-first, pre-order walk over the supertypes of a type: the general types of its
// specializations and of its conjugation, then theirs. Each supertype is entered at most once per
// walk when deduplicating, so diamonds and cycles end; conjugation flips the parity of every path
// that crosses it. Walk states come from the calling thread's cache and keep their storage, so a
// walk allocates nothing once the cache is warm.

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/tl_cache.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {

class Element;
class Relationship;
class Type;
class Feature;

struct HeritageEntry {
  Types relationship_type = Types::Element;
  Types general_type = Types::Element;
  Relationship* relationship = nullptr;
  Type* general = nullptr;
  // 1 for a direct supertype.
  std::uint32_t depth = 0;
  // 1 when an odd number of conjugations lies on the path from the start type.
  std::uint8_t parity = 0;
  std::uint8_t valid = 0;
};

struct HeritageOptions {
  // Replace owned chained features by their last chaining feature, and walk a feature's chaining
  // after its own heritage.
  std::uint8_t resolve_chains = 1;
  // 0 stops scanning a type's heritage at its first implied relationship.
  std::uint8_t include_implied = 1;
  // Enter each supertype at most once per walk.
  std::uint8_t deduplicate = 1;
};

class HeritageStreamImpl {
 public:
  struct Frame {
    const Type* type;
    std::uint32_t index;
    std::uint8_t active;
    std::uint8_t parity;
    Types kind;
  };

  void start(const Type& type, HeritageOptions options);
  // Produces the next entry into `out`, or clears its valid flag. The top frame must be active.
  void advance(HeritageEntry& out);
  // Enters a supertype unless already visited, and fills `out`.
  void push(HeritageEntry& out, Types relationship_type, Types related_type, Relationship* relationship,
            Element* related, std::uint8_t conjugation);
  void reset_for_reuse() noexcept;

  std::vector<Frame> frames;
  boost::unordered_flat_set<const Element*> visited;
  HeritageOptions options;
};

struct TypedRefOfType {
  Types kind;
  Type* type;
  friend bool operator==(const TypedRefOfType&, const TypedRefOfType&) = default;
};

class HeritageStream {
 public:
  using Impl = HeritageStreamImpl;
  using Entry = HeritageEntry;

  HeritageStream(const Type& start, HeritageOptions options);
  HeritageStream(HeritageStream&&) noexcept = default;
  HeritageStream& operator=(HeritageStream&& other) noexcept;
  HeritageStream(const HeritageStream&) = delete;
  HeritageStream& operator=(const HeritageStream&) = delete;

  // The next entry, or nothing when the walk is exhausted.
  std::optional<Entry> pop();
  // The same advance, as the raw record (valid 0 at the end).
  Entry next_entry();
  // Removes the top frame: right after an entry, the walk does not descend into its supertype.
  void drop_last();
  // The type filter of a feature's walk: the targets of FeatureTyping and ConjugatedPortTyping, without
  // their supertypes; the walk descends only through subsettings, conjugations, chainings and implied
  // specializations by features, and prunes every other branch.
  std::optional<TypedRefOfType> next_type();

  const Impl* state() const noexcept { return impl_.get(); }

 private:
  Borrowed<Impl> impl_;
};

// The related feature of the last FeatureChaining of the feature's type relationships, when that is a
// feature; otherwise null.
Feature* last_chaining_feature(const Feature& feature) noexcept;
// The first Conjugation or PortConjugation row of the type's heritage, as an index.
std::optional<std::size_t> first_conjugation_row(const Type& type) noexcept;

HeritageStream heritage_stream(const Type& type, bool include_implied);
HeritageStream heritage_stream_with(const Type& type, HeritageOptions options);
// The first general of the type's heritage walk (implied specializations included) that `admits`
// accepts, or null.
Type* first_supertype_where(const Type& type, bool (*admits)(const Type&));

// Calls `f` with each supertype of a heritage range's element, in the walk's order, whose metaclass is
// one of `kinds` or a subtype of one; `f` may answer Stop. An element that is not a type has none.
VisitAction visit_heritage_range(const HeritageRangeRef& range, std::initializer_list<Types> kinds,
                                 VisitAction (*f)(void*, TypedRefOfType), void* context);
template <class F>
VisitAction visit_heritage_range(const HeritageRangeRef& range, std::initializer_list<Types> kinds, F&& f) {
  return visit_heritage_range(
      range, kinds,
      [](void* c, TypedRefOfType t) { return (*static_cast<std::remove_reference_t<F>*>(c))(t); },
      const_cast<void*>(static_cast<const void*>(&f)));
}
// The first such supertype.
std::optional<TypedRefOfType> first_in_heritage_range(const HeritageRangeRef& range,
                                                      std::initializer_list<Types> kinds);

}  // namespace norvex::sysml
