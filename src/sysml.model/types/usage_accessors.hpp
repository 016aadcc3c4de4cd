#pragma once
// Derived properties of definitions, usages, ports, views, viewpoints and while loops: the
// definitions that type a usage, port conjugation, variation, actor parameters, owning namespaces,
// and the loop conditions. Every result is null when a piece is missing or of another kind.

#include <functional>

#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {

class Element;
class Feature;
class Type;
class Namespace;
class Relationship;
class Expression;
class ViewUsage;
class ViewpointUsage;
class CaseUsage;
class AnalysisCaseUsage;
class ConcernUsage;
class ConstraintUsage;
class ConjugatedPortDefinition;
class ConjugatedPortTyping;
class PortDefinition;
class PortConjugation;
class ActorMembership;
class PartUsage;
class WhileLoopActionUsage;
class EnumerationUsage;
class EnumerationDefinition;
class ExhibitStateUsage;
class StateUsage;

// The first type of the feature, in heritage order, that `admits` accepts. Only types reached through
// a FeatureTyping or ConjugatedPortTyping count; subsettings, redefinitions, chainings, conjugations
// and implied specializations are followed into the features they lead to.
Type* first_type_where(const Feature& feature, const std::function<bool(Types)>& admits);

Type* view_definition(const ViewUsage& usage);
Type* viewpoint_definition(const ViewpointUsage& usage);
Type* case_definition(const CaseUsage& usage);
Type* analysis_case_definition(const AnalysisCaseUsage& usage);
Type* concern_definition(const ConcernUsage& usage);
// A Predicate, ConstraintDefinition or subtype.
Type* constraint_definition(const ConstraintUsage& usage);

// The first typing that is exactly an EnumerationDefinition.
EnumerationDefinition* enumeration_definition(const EnumerationUsage& usage);
// The state the usage exhibits: itself without a reference subsetting, else the referenced feature (or
// the last feature of its chain) when that is a StateUsage or ExhibitStateUsage.
StateUsage* exhibited_state(const ExhibitStateUsage& usage) noexcept;

class Usage;
class Definition;

// The variable bit, which usages call mayTimeVary; unlike isVariable it is settable on usages.
bool may_time_vary(const Usage& usage) noexcept;
void set_may_time_vary(Usage& usage, bool value) noexcept;
// A usage is a reference exactly when it is not composite.
bool is_reference(const Usage& usage) noexcept;
void set_is_reference(Usage& usage, bool value) noexcept;
bool is_reference_explicitly(const Usage& usage) noexcept;
// Whether the usage is owned as a variant of its owner.
bool is_variant(const Usage& usage) noexcept;
// The type that owns the usage when it is a definition, or a usage.
Definition* owning_definition(const Usage& usage) noexcept;
Usage* owning_usage(const Usage& usage) noexcept;

// Definitions and usages share the variation flag; an enumeration definition refuses to be a variation.
bool is_variation(const Element& element) noexcept;
bool try_set_is_variation(Element& element, bool value) noexcept;

// The type's owned conjugator when it is exactly a PortConjugation.
PortConjugation* owned_port_conjugator(const ConjugatedPortDefinition& definition) noexcept;
// The owning namespace when it is a port definition.
PortDefinition* original_port_definition(const ConjugatedPortDefinition& definition) noexcept;
// The typing's general type when it is a ConjugatedPortDefinition.
ConjugatedPortDefinition* conjugated_port_definition(const ConjugatedPortTyping& typing) noexcept;
PortDefinition* port_definition(const ConjugatedPortTyping& typing) noexcept;

PartUsage* owned_actor_parameter(const ActorMembership& membership) noexcept;
// The scoped owner when it is a Namespace.
Namespace* owning_namespace(const Element& element) noexcept;

// For a member-range row whose relationship is a ParameterMembership (or subtype): the value expression
// of the row's feature; null for any other row.
Element* parameter_member_value(Types relationship_type, const Element* element) noexcept;

}  // namespace norvex::sysml
