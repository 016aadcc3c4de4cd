#pragma once
// Routines of the variation, attribute, port and state checks, each shared by a definition rule and a
// usage rule, and the metaclass sets those checks test: the owned features of a variation, the
// specializations of a variation, the composite features of attributes and ports, the successions of a
// parallel state and the one subaction of each kind of a state.
//
// They only read the model (locked by the validation stage) and report through the context of the call.

#include <array>
#include <initializer_list>
#include <string_view>

#include "sysml.model/metaclass.hpp"
#include "sysml.validation/message.hpp"
#include "sysml.validation/validation_context.hpp"

namespace norvex::sysml {
class Element;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

// A set of metaclasses in the 175-character form that `mask_admits` reads, built once from the class
// tree: the metaclasses given with all their subtypes, less the ones given as exceptions (exactly them).
class MetaclassMask {
 public:
  MetaclassMask(std::initializer_list<Types> with_subtypes, std::initializer_list<Types> except = {});

  const char* c_str() const noexcept { return text_.data(); }
  bool admits(Types kind) const noexcept { return mask_admits(text_.data(), kind); }

 private:
  std::array<char, metaclass_count + 1> text_;
};

// The occurrence usages of every kind: OccurrenceUsage with the connector-as-usage kinds that are
// occurrences in the language but not below OccurrenceUsage in the class tree (ConnectionUsage, FlowUsage).
const MetaclassMask& occurrence_usage_kinds();
// ActionUsage, FlowUsage and their subtypes.
const MetaclassMask& action_usage_kinds();

// When the type is a variation: reports the message at each owned feature membership (any kind but the
// parameter and objective memberships) whose member is a feature.
void check_variation_owned_feature_memberships(const Type& type, ValidationContext<SysMLTraits> context,
                                               const Message<0>& message);

// When the type is a variation: reports the message at each owned specialization whose general type is a
// variation definition or usage. Implied specializations count.
void check_variation_specializations(const Type& type, ValidationContext<SysMLTraits> context,
                                     const Message<0>& message);

// Reports the message at each owned feature that is composite, passing over expressions, calculations and
// constraints.
void check_owned_features_non_composite(const Type& type, ValidationContext<SysMLTraits> context,
                                        const Message<0>& message);

// Reports the message at each owned feature that is a composite usage other than a port.
void check_nested_ports(const Type& type, ValidationContext<SysMLTraits> context, const Message<0>& message);

// When the state is parallel: reports the message at each owned feature that is a succession or a
// transition.
void check_no_state_transitions(const Type& state, ValidationContext<SysMLTraits> context,
                                const Message<0>& message);

// The texts of the subaction-kind rules, each with the kind word as argument.
struct SubactionKindMessages {
  const Message<1>& diagnostic;
  // The note at the first membership of the kind.
  const Message<1>& note;
};

// One kind of state subaction: the first membership of the kind is kept in `slot`; every later one is
// reported with the kind word and a note at the first.
void check_state_subaction_kind(ValidationContext<SysMLTraits> context, const Element*& slot,
                                const Element& membership, std::string_view kind,
                                const SubactionKindMessages& messages);

// The state subaction kind check of a state: at most one entry, one do and one exit among its own state
// subaction memberships.
void check_state_subaction_kinds(const Type& state, ValidationContext<SysMLTraits> context,
                                 const SubactionKindMessages& messages);

}  // namespace norvex::sysml::detail
