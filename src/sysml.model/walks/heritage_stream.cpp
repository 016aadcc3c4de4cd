#include "sysml.model/walks/heritage_stream.hpp"

#include "core/contract.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/types/relationship.hpp"
#include "sysml.model/types/type.hpp"

namespace norvex::sysml {
namespace {

bool is_conjugation(Types kind) noexcept {
  return kind == Types::Conjugation || kind == Types::PortConjugation;
}

bool is_implied_relationship(const Element& relationship) noexcept {
  return relationship.flag(flags::implied);
}

const Type::HeritageContainer& heritage_of(const Type& type) noexcept { return type.heritage_container(); }

}  // namespace

Feature* last_chaining_feature(const Feature& feature) noexcept {
  const auto& rows = feature.type_relationships_container();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = kinds.size(); i > 0; --i) {
    if (kinds[i - 1] != Types::FeatureChaining) continue;
    Element* related = rows.related_elements()[i - 1];
    if (related != nullptr && related->is(Types::Feature)) return static_cast<Feature*>(related);
    return nullptr;
  }
  return nullptr;
}

std::optional<std::size_t> first_conjugation_row(const Type& type) noexcept {
  const auto kinds = heritage_of(type).relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (is_conjugation(kinds[i])) return i;
  return std::nullopt;
}

void HeritageStreamImpl::start(const Type& type, HeritageOptions walk_options) {
  frames.clear();
  visited.clear();
  options = walk_options;
  frames.push_back({&type, 0, 1, 0, type.type_id()});
}

void HeritageStreamImpl::reset_for_reuse() noexcept {
  frames.clear();
  visited.clear();
}

void HeritageStreamImpl::push(HeritageEntry& out, Types relationship_type, Types related_type,
                              Relationship* relationship, Element* related, std::uint8_t conjugation) {
  NORVEX_PRECONDITION(related != nullptr);
  if (options.deduplicate != 0 && !visited.insert(related).second) {
    out.valid = 0;
    return;
  }
  const std::uint8_t parity = static_cast<std::uint8_t>(frames.back().parity ^ conjugation);
  frames.push_back({static_cast<const Type*>(related), 0, 1, parity, related_type});
  out = HeritageEntry{relationship_type,
                      related_type,
                      relationship,
                      static_cast<Type*>(related),
                      static_cast<std::uint32_t>(frames.size() - 1),
                      parity,
                      1};
}

void HeritageStreamImpl::advance(HeritageEntry& out) {
  NORVEX_PRECONDITION(!frames.empty() && frames.back().active != 0);
  out.valid = 0;
  // Reads a row, resolving an owned inline chain to its last feature when asked.
  auto row = [&](const Type::HeritageContainer& rows, std::size_t i, Types& kind, Types& related_kind,
                 Relationship*& relationship, Element*& related) {
    NORVEX_PRECONDITION(i < rows.relationship_types().size(), "Index {} is out of bounds for size {}", i,
                        rows.relationship_types().size());
    kind = rows.relationship_types()[i];
    related_kind = rows.related_element_types()[i];
    relationship = static_cast<Relationship*>(rows.relationships()[i]);
    related = rows.related_elements()[i];
    if (options.resolve_chains == 0 || kind == Types::FeatureChaining ||
        !is_subtype_of(related_kind, Types::Feature))
      return;
    NORVEX_PRECONDITION(relationship != nullptr);
    if (related->owning_relationship().get() != relationship) return;
    if (Feature* last = last_chaining_feature(static_cast<const Feature&>(*related))) {
      related = last;
      related_kind = last->type_id();
    }
  };

  Frame& top = frames.back();
  const Type& type = *top.type;
  const auto& rows = heritage_of(type);
  Types kind{}, related_kind{};
  Relationship* relationship = nullptr;
  Element* related = nullptr;

  if (top.index == 0) {
    if (auto conjugation = first_conjugation_row(type)) {
      top.active = 0;
      row(rows, *conjugation, kind, related_kind, relationship, related);
      push(out, kind, related_kind, relationship, related, 1);
      return;
    }
  }
  while (frames.back().index < rows.relationship_types().size()) {
    Frame& frame = frames.back();
    const std::size_t i = frame.index;
    if (options.include_implied == 0 && is_implied_relationship(*rows.relationships()[i])) break;
    ++frame.index;
    row(rows, i, kind, related_kind, relationship, related);
    push(out, kind, related_kind, relationship, related, 0);
    if (out.valid != 0) return;
  }
  Frame& frame = frames.back();
  frame.active = 0;
  if (options.resolve_chains != 0 && is_subtype_of(frame.kind, Types::Feature)) {
    const auto& chain = frame.type->type_relationships_container();
    const auto kinds = chain.relationship_types();
    for (std::size_t i = kinds.size(); i > 0; --i) {
      if (kinds[i - 1] != Types::FeatureChaining) continue;
      push(out, kinds[i - 1], chain.related_element_types()[i - 1],
           static_cast<Relationship*>(chain.relationships()[i - 1]), chain.related_elements()[i - 1], 0);
      return;
    }
  }
}

HeritageStream::HeritageStream(const Type& start, HeritageOptions options) : impl_(TLCache<Impl>::borrow()) {
  impl_->start(start, options);
}

HeritageStream& HeritageStream::operator=(HeritageStream&& other) noexcept {
  if (impl_.get() != other.impl_.get()) {
    impl_ = std::move(other.impl_);
  } else {
    other.impl_.reset();
  }
  return *this;
}

HeritageEntry HeritageStream::next_entry() {
  Impl& impl = *impl_;
  HeritageEntry out;
  while (true) {
    while (!impl.frames.empty() && impl.frames.back().active == 0) impl.frames.pop_back();
    if (impl.frames.empty()) return HeritageEntry{};
    impl.advance(out);
    if (out.valid != 0) return out;
  }
}

std::optional<HeritageEntry> HeritageStream::pop() {
  HeritageEntry entry = next_entry();
  if (entry.valid == 0) return std::nullopt;
  return entry;
}

void HeritageStream::drop_last() {
  Impl& impl = *impl_;
  if (!impl.frames.empty()) impl.frames.pop_back();
}

std::optional<TypedRefOfType> HeritageStream::next_type() {
  for (HeritageEntry entry = next_entry(); entry.valid != 0; entry = next_entry()) {
    const Types kind = entry.relationship_type;
    if (kind == Types::FeatureTyping || kind == Types::ConjugatedPortTyping) {
      drop_last();
      return TypedRefOfType{entry.general_type, entry.general};
    }
    const bool through_features = is_subtype_of(kind, Types::Subsetting) || is_conjugation(kind) ||
                                  kind == Types::FeatureChaining ||
                                  (kind == Types::Specialization && entry.relationship->is_implied());
    if (!through_features || !is_subtype_of(entry.general_type, Types::Feature)) drop_last();
  }
  return std::nullopt;
}

HeritageStream heritage_stream(const Type& type, bool include_implied) {
  return HeritageStream(type, HeritageOptions{1, static_cast<std::uint8_t>(include_implied ? 1 : 0), 1});
}

HeritageStream heritage_stream_with(const Type& type, HeritageOptions options) {
  return HeritageStream(type, options);
}

Type* first_supertype_where(const Type& type, bool (*admits)(const Type&)) {
  HeritageStream walk = heritage_stream(type, true);
  while (auto entry = walk.pop()) {
    if (entry->general != nullptr && admits(*entry->general)) return entry->general;
  }
  return nullptr;
}

VisitAction visit_heritage_range(const HeritageRangeRef& range, std::initializer_list<Types> kinds,
                                 VisitAction (*f)(void*, TypedRefOfType), void* context) {
  if (range.element == nullptr || !range.element->is(Types::Type)) return VisitAction::Continue;
  HeritageStream walk = heritage_stream(static_cast<const Type&>(*range.element), range.option != 0);
  for (auto entry = walk.pop(); entry; entry = walk.pop()) {
    bool admitted = false;
    for (Types kind : kinds) admitted = admitted || is_subtype_of(entry->general_type, kind);
    if (admitted && f(context, TypedRefOfType{entry->general_type, entry->general}) == VisitAction::Stop)
      return VisitAction::Stop;
  }
  return VisitAction::Continue;
}

std::optional<TypedRefOfType> first_in_heritage_range(const HeritageRangeRef& range,
                                                      std::initializer_list<Types> kinds) {
  std::optional<TypedRefOfType> first;
  visit_heritage_range(range, kinds, [&first](TypedRefOfType type) {
    first = type;
    return VisitAction::Stop;
  });
  return first;
}

}  // namespace norvex::sysml
