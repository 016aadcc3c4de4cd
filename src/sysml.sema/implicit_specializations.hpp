#pragma once
// Implicit specializations: which standard-library types a type must specialize when its declaration
// does not say otherwise, and the implied relationships that say it.
//
// A type's metaclass and its situation (owner, owning membership, typings, composite or portion flags)
// give a list of keys: an `ImplicitSpecializationKind` in the low byte and, in the high byte, the
// relationship metaclass to create when it overrides the metaclass's default. The static table of the
// standard-library component maps each (metaclass, kind) to one library type; the cache gives its element.
// Redundant keys (whose supertype a later-chosen one specializes) are dropped; the rest become implied
// Specializations, Subclassifications, Subsettings or Redefinitions appended to the type's heritage.
//
// Diagnostics, at the type, through the context's reporter:
//   "internal-error"       "{metaclass}.{kind} has no implicit supertype assigned."
//   "implicit-supertype"   "Could not find implicit supertype {metaclass}.{kind} ('{name}') - {reason}."
//                          with one "Top-level element declared here" entry per top-level candidate
//   "implicit-supertype"   "Invalid implicit supertype {metaclass}.{kind}, expected {kind} but got {kind}
//   ('{name}')."

#include <boost/container/static_vector.hpp>
#include <cstdint>
#include <optional>
#include <span>

#include "sysml.model/metaclass.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/implicit_specializations.hpp"

namespace norvex::sysml {
class Type;
class Feature;
class Usage;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

using ImplicitSpecializationKind = stdlib::ImplicitSpecializationKind;

// Low byte: the kind; high byte: 0 or the relationship metaclass that overrides the default.
struct ImplicitKey {
  std::uint16_t value = 0;

  constexpr ImplicitKey() = default;
  constexpr ImplicitKey(ImplicitSpecializationKind kind, std::uint8_t relationship = 0)  // NOLINT
      : value(static_cast<std::uint16_t>(static_cast<std::uint8_t>(kind) | (relationship << 8))) {}
  constexpr ImplicitSpecializationKind kind() const noexcept {
    return static_cast<ImplicitSpecializationKind>(value & 0xff);
  }
  constexpr std::uint8_t relationship() const noexcept { return static_cast<std::uint8_t>(value >> 8); }
  friend constexpr bool operator==(ImplicitKey, ImplicitKey) = default;
};

// At most twelve keys; a thirteenth is a broken contract.
class ImplicitKeys {
 public:
  void push_back(ImplicitKey key);
  void push_front(ImplicitKey key);
  void clear() noexcept { keys_.clear(); }
  std::span<const ImplicitKey> keys() const noexcept { return {keys_.data(), keys_.size()}; }
  std::size_t size() const noexcept { return keys_.size(); }

 private:
  boost::container::static_vector<ImplicitKey, 12> keys_;
};

// The primary kind of the type by its metaclass and situation.
ImplicitSpecializationKind primary_implicit_kind(const Type& type);
// The whole key list of the type: its metaclass's builder and conditional kinds (empty for a flow end,
// a trigger accept action and a transition's payload reference).
ImplicitKeys implicit_specialization_keys(const Type& type);

// Adds the implied relationships for the keys; see the header comment.
void add_implicit_specializations(Type& type, std::span<const ImplicitKey> keys, const SemaContext& context);

// Predicates that the key lists use.
bool is_subobject(const Feature& feature);
bool is_suboccurrence(const Feature& feature);
bool is_subaction(const Feature& feature);
bool is_owned_action(const Feature& feature);
bool is_association_end(const Feature& feature);
bool is_subrequirement(const Feature& feature);
// The kind by which an action-like usage specializes the actions of its owner: `subaction` or
// `owned_action`, or the more specific kind of states in states, calculations in calculations, cases in
// cases and use cases in use cases; none outside such owners.
std::optional<ImplicitSpecializationKind> owned_action_kind(const Feature& feature);

}  // namespace norvex::sysml::sema
