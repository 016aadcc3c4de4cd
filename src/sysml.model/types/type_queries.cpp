// Conformance, conjugation, multiplicity and direction queries of Type, over the heritage walk.

#include "sysml.model/document.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/type.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {
namespace {

template <class Segment>
bool specializes_path(const Type& type, std::span<const Segment> path, bool resolve_chains) {
  if (type.matches_qualified_name(path)) return true;
  HeritageStream walk(type, HeritageOptions{static_cast<std::uint8_t>(resolve_chains ? 1 : 0), 1, 1});
  while (auto entry = walk.pop())
    if (entry->general->matches_qualified_name(path)) return true;
  return false;
}

}  // namespace

Type::HeritageStream Type::heritage_stream(bool include_implied) const {
  return ::norvex::sysml::heritage_stream(*this, include_implied);
}

Type::HeritageStream Type::heritage_stream_with(HeritageOptions options) const {
  return HeritageStream(*this, options);
}

bool Type::is_conjugated() const noexcept { return first_conjugation_row(*this).has_value(); }

Relationship* Type::owned_conjugator() const noexcept {
  auto row = first_conjugation_row(*this);
  return row ? static_cast<Relationship*>(heritage_.relationships()[*row]) : nullptr;
}

Element* Type::multiplicity() const noexcept {
  if (declared_multiplicity_member_ != nullptr && declared_multiplicity_member_->is(Types::Membership)) {
    Element* member = static_cast<const Membership*>(declared_multiplicity_member_)->member_element();
    if (member != nullptr && member->is(Types::MultiplicityRange)) return member;
  }
  static const StringID sysml{"sysml"};
  if (document_ref().language() == sysml) return nullptr;
  const auto& rows = children();
  const auto kinds = rows.relationship_types();
  const auto element_kinds = rows.related_element_types();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (is_subtype_of(kinds[i], Types::OwningMembership) &&
        (element_kinds[i] == Types::Multiplicity || element_kinds[i] == Types::MultiplicityRange))
      return rows.related_elements()[i];
  return nullptr;
}

bool Type::specializes_with(const Type& other, bool resolve_chains) const {
  if (this == &other) return true;
  HeritageStream walk(*this, HeritageOptions{static_cast<std::uint8_t>(resolve_chains ? 1 : 0), 1, 1});
  while (auto entry = walk.pop())
    if (entry->general == &other) return true;
  return false;
}

bool Type::conforms(std::span<const StringID> path) const { return specializes_path(*this, path, true); }
bool Type::conforms(std::span<const std::string_view> path) const {
  return specializes_path(*this, path, true);
}
bool Type::conforms(std::span<const std::string> path) const {
  std::vector<std::string_view> views(path.begin(), path.end());
  return specializes_path(*this, std::span<const std::string_view>{views}, true);
}
bool Type::specializes(std::span<const StringID> path) const { return specializes_path(*this, path, false); }
bool Type::specializes(std::span<const std::string_view> path) const {
  return specializes_path(*this, path, false);
}
bool Type::specializes(std::span<const std::string> path) const {
  std::vector<std::string_view> views(path.begin(), path.end());
  return specializes_path(*this, std::span<const std::string_view>{views}, false);
}

std::optional<FeatureDirectionKind> Type::direction_of(const Feature& feature) const {
  auto direction = feature.direction();
  if (!direction) return std::nullopt;
  const Type* owner = feature.owning_type();
  if (owner == nullptr || owner == this) return direction;
  HeritageStream walk(*this, HeritageOptions{1, 1, 1});
  while (auto entry = walk.pop()) {
    if (entry->general != owner) continue;
    if (entry->parity == 0) return direction;
    return static_cast<FeatureDirectionKind>(2 - static_cast<std::uint8_t>(*direction));
  }
  return std::nullopt;
}

}  // namespace norvex::sysml
