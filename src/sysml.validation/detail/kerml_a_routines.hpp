#pragma once
// Routines of the KerML element, type, feature, classifier, association and connector checks that no
// other group of rules uses: metaclass sets as kind masks, notes on elements, the standard-library
// lookup of an implicit supertype, the binary-end and related-element tests of associations and
// connectors, and the collection of redefined features.

#include <array>
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <initializer_list>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>

#include "basic_parser/diagnostic.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/message.hpp"
#include "sysml.validation/validation_context.hpp"

namespace norvex::sysml {
class Feature;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

// A fixed set of metaclasses in the 175-character form that `mask_admits` reads (character i stands
// for metaclass 174 - i). The sets of these rules are listed, not derived from the class tree.
class KindMask {
 public:
  constexpr KindMask(std::initializer_list<Types> kinds) noexcept {
    for (char& c : text_) c = '0';
    text_[metaclass_count] = '\0';
    for (Types kind : kinds) text_[metaclass_count - 1 - static_cast<std::size_t>(kind)] = '1';
  }
  // This set and the given metaclasses.
  constexpr KindMask with(std::initializer_list<Types> kinds) const noexcept {
    KindMask joined = *this;
    for (Types kind : kinds) joined.text_[metaclass_count - 1 - static_cast<std::size_t>(kind)] = '1';
    return joined;
  }
  constexpr const char* c_str() const noexcept { return text_.data(); }
  constexpr bool admits(Types kind) const noexcept { return mask_admits(text_.data(), kind); }

 private:
  std::array<char, metaclass_count + 1> text_{};
};

// Every connector, KerML and SysML.
inline constexpr KindMask connector_kinds{Types::Connector,
                                          Types::Flow,
                                          Types::Succession,
                                          Types::SuccessionFlow,
                                          Types::BindingConnector,
                                          Types::ConnectorAsUsage,
                                          Types::ConnectionUsage,
                                          Types::InterfaceUsage,
                                          Types::FlowUsage,
                                          Types::AllocationUsage,
                                          Types::BindingConnectorAsUsage,
                                          Types::SuccessionFlowUsage,
                                          Types::SuccessionAsUsage};

// A note at `segment` in the document of `element`. It records no document: only the global-name rule
// makes the validation depend on the documents it points into.
DiagnosticRelatedInformation note(const Element& element, DocumentSegment segment, std::string message,
                                  std::uint8_t depth = 0);
// A note on the whole element.
DiagnosticRelatedInformation note_on(const Element& element, std::string message, std::uint8_t depth = 0);

// The position of `path` among the implicit supertypes of the standard library (past the end when it is
// none of them).
std::size_t implicit_supertype_index(std::span<const std::string_view> path) noexcept;

// The implicit supertype at `index`, from the run's standard-library cache; null when the run has no
// cache or the cache lacks it (callers then match by name).
const Type* cached_implicit_supertype(ValidationContext<SysMLTraits> context, std::size_t index);

// Visits the owned end features of an association or connector in member order and reports `message`
// on it when a third or later end exists (one note "Extraneous end declared here" per such end) or, when
// `fewer_allowed` is false, when it has fewer than two owned ends.
void check_binary_specialization(const Type& type, ValidationContext<SysMLTraits> context,
                                 const Message<0>& message, bool fewer_allowed);

// The binary-link rules: an association or connector with other than two ends that specializes
// `Links::BinaryLink` gets `check_binary_specialization` with too few ends allowed.
void check_binary_link_specialization(const Type& type, ValidationContext<SysMLTraits> context,
                                      const Message<0>& message);

// Whether the type has two related elements: a connector's declared ends and the end features among
// its members add up.
bool has_two_related_elements(const Type& type);

// Reports `message` on a concrete association or connector with fewer than two related elements,
// unless one of its general types has two, or is itself a concrete association or connector.
void check_related_types(const Type& type, ValidationContext<SysMLTraits> context, const Message<0>& message);

// Every feature that `feature` redefines, directly or through features already collected, each once,
// breadth first.
using RedefinedFeatures = boost::container::small_vector<const Feature*, 32>;
RedefinedFeatures collect_redefined_features(const Feature& feature);

}  // namespace norvex::sysml::detail
