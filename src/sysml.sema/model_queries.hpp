#pragma once
// Queries over the model that several semantic steps share, and the construction of the implied
// relationships they add:
//   find_previous_feature / find_next_feature   the features before and after a usage in its owning
//                                               type, as successions and transitions read them;
//   first_owned_end_feature, first_directed_argument, first_related_of_kinds   first-hit searches;
//   append_implied / append_implied_chain       an implied heritage or type-featuring relationship, the
//                                               latter to a new feature chaining given features;
//   add_implied_end_specialization              the chain of an end of one metaclass with the library
//                                               feature of a kind (decision and merge nodes).

#include <initializer_list>
#include <optional>
#include <span>

#include "basic_parser/node_ref.hpp"
#include "sysml.model/feature_direction.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.stdlib/implicit_specializations.hpp"

namespace norvex::sysml {
class Element;
class Expression;
class Feature;
class Relationship;
class Type;
class Namespace;
namespace stdlib {
class Cached;
}
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

// The feature declared before `feature` in its owning type that a succession or transition starts
// from: connectors and transitions are passed over, and so are parameters of behavioural owners and
// flow usages whose ends are declared; empty for the first feature or an owner that is no type.
OptionalNodeRef<Feature> find_previous_feature(const Feature& feature);
// The feature owned through a feature membership right after `feature`; empty when it is last.
OptionalNodeRef<Feature> find_next_feature(const Feature& feature);

// Whether the type is one whose directed features are parameters (behaviours, steps and their kinds).
bool is_behavioral_owner(const Element& type);

// A found pair of a relationship and its related element.
struct RelatedPair {
  Relationship* relationship = nullptr;
  Element* element = nullptr;
};

// The first owned member of the namespace through a feature membership whose feature is an end.
std::optional<RelatedPair> first_owned_end_feature(const Namespace& ns);
// The value expression of the first owned feature whose direction is `direction` or inout.
OptionalNodeRef<Expression> first_directed_argument(const Namespace& ns, FeatureDirectionKind direction);
// The first heritage entry of the type whose relationship is one of `relationships` (or a subtype) and
// whose element is one of `elements` (or a subtype).
std::optional<RelatedPair> first_related_of_kinds(const Type& type,
                                                  std::initializer_list<Types> relationships,
                                                  std::initializer_list<Types> elements);

// Whether the type's own type relationships hold a TypeFeaturing.
bool has_type_featuring(const Type& type);

// Appends an implied relationship of `kind` to the type's heritage (TypeFeaturing goes to its type
// relationships) and marks it.
Relationship& append_implied(Type& type, Type& general, Types kind);
// Appends an implied heritage relationship of `kind` whose general end is a new feature that chains
// `chain` in order; the relationship owns that feature, so removing the relationship removes the chain.
Relationship& append_implied_chain(Type& type, std::span<Feature* const> chain, Types kind);

// When `end` is exactly of metaclass `kind` and the library has a feature for (element's metaclass,
// `implicit`), the element specializes the chain (end, that feature); marked ignored by validation.
void add_implied_end_specialization(Type& element, const Element* end, Types kind,
                                    stdlib::ImplicitSpecializationKind implicit, const stdlib::Cached& cache);

}  // namespace norvex::sysml::sema
