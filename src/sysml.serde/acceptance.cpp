// Element acceptance: the dispatch by metaclass, the relationship, namespace and comment appliers, the
// type step with its body steps, and the shared checks that place one child record.

#include "sysml.serde/acceptance.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/reference_application.hpp"
#include "sysml.model/type_members.hpp"
#include "sysml.model/types/annotation.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/relationship_body.hpp"
#include "sysml.serde/enumeration_names.hpp"

namespace norvex::sysml::serde {
namespace {

using detail::RelatedElements;
using detail::RelatedElementsConfig;

bool is_kind(Types kind, Types super) { return is_valid_type_id(kind) && is_subtype_of(kind, super); }
bool is_namespace_body_kind(Types kind) {
  return is_kind(kind, Types::Membership) || is_kind(kind, Types::Import);
}
// The relationships of a container that must own their related element.
bool is_owning_kind(Types kind) {
  return is_kind(kind, Types::OwningMembership) || kind == Types::Annotation;
}
bool is_heritage_kind(Types kind) {
  return is_kind(kind, Types::Specialization) || is_kind(kind, Types::Conjugation);
}
bool is_type_relationship_kind(Types kind) {
  static constexpr std::array kinds{Types::TypeFeaturing, Types::FeatureInverting, Types::FeatureChaining,
                                    Types::Intersecting,  Types::Unioning,         Types::Disjoining,
                                    Types::Differencing};
  return std::ranges::find(kinds, kind) != kinds.end();
}
// What a relationship may own beside its ends: no membership, import, annotation or annotating element
// (an owned annotation has its own rule) and none of the relationships that live in a type's lists only.
bool is_owned_related_kind(Types kind) {
  static constexpr std::array excluded{
      Types::Element,    Types::Relationship,    Types::AnnotatingElement,
      Types::Comment,    Types::Documentation,   Types::TextualRepresentation,
      Types::Annotation, Types::FeatureChaining, Types::Intersecting,
      Types::Unioning,   Types::Differencing};
  if (!is_valid_type_id(kind) || std::ranges::find(excluded, kind) != excluded.end()) return false;
  return !is_namespace_body_kind(kind) && !is_kind(kind, Types::Import);
}

// How a record names its child in messages: an unresolved reference has no element but its pending id.
struct RecordName {
  std::string type;
  std::string id;
};

// A container of an owner with the kinds a group admits and whether its relationships must own.
struct ListTarget {
  Element& owner;
  GenericRelatedElements& container;
  const RelatedElementsConfig& config;
  int mode;
};

template <class Container>
ListTarget list_of(Element& owner, Container& container, int mode) {
  return {owner, container, Container::config(), mode};
}

bool is_parameter_kind(Types kind);
bool is_reference_usage(Types kind) { return kind == Types::ReferenceUsage; }
bool is_action_kind(Types kind) { return is_kind(kind, Types::ActionUsage); }
bool is_expression_kind(Types kind) { return is_kind(kind, Types::Expression); }
bool is_feature_membership_kind(Types kind) { return is_kind(kind, Types::FeatureMembership); }

template <class Owner, auto Accessor, class R, class M>
void set_single(Element& owner, Relationship& relationship, Element& member) {
  Accessor(owner.cast<Owner>()).set_member_element(relationship.cast<R>(), member.cast<M>());
}

using Row = std::tuple<NodeSlot, bool (*)(Types), bool (*)(Types), bool (*)(Types),
                       void (*)(Element&, Relationship&, Element&)>;

// The slots of the action usages that keep single members, in the order of the textual notation.
template <class Owner, auto Accessor, class M = ReferenceUsage>
constexpr auto parameter_row(NodeSlot slot, bool (*related)(Types) = is_reference_usage,
                             bool (*value_kinds)(Types) = nullptr) {
  return Row{slot, is_parameter_kind, related, value_kinds,
             &set_single<Owner, Accessor, ParameterMembership, M>};
}

// The about list of a metadata feature or usage.
template <class F>
bool with_about_list(Element& element, F&& f) {
  if (auto* usage = element.try_cast<MetadataUsage>()) {
    f(list_of(*usage, usage->annotations(), 1));
    return true;
  }
  if (auto* feature = element.try_cast<MetadataFeature>()) {
    f(list_of(*feature, feature->annotations(), 1));
    return true;
  }
  return false;
}

// The result slot of an owner of a result expression. The calculations and constraints keep it in their
// own classes, which are not expressions or functions; they are asked first so that no element is cast
// to a class it does not have.
std::optional<MemberAccessor<ResultExpressionMembership, Expression, true>> result_slot(Element& element) {
  if (auto* usage = element.try_cast<CalculationUsage>()) return result_expression_member(*usage);
  if (auto* usage = element.try_cast<ConstraintUsage>()) return result_expression_member(*usage);
  if (auto* definition = element.try_cast<CalculationDefinition>())
    return result_expression_member(*definition);
  if (auto* definition = element.try_cast<ConstraintDefinition>())
    return result_expression_member(*definition);
  if (auto* expression = element.try_cast<Expression>()) return result_expression_member(*expression);
  if (auto* function = element.try_cast<Function>()) return result_expression_member(*function);
  return std::nullopt;
}

struct ChildPlacement {
  NodeSlot slot;
  bool taken;
};

// One acceptance of one element: the accepter, the element, its records.
class Acceptance {
 public:
  Acceptance(DeserializationAccepter& accepter, Element& element, std::span<const ChildRecord> records)
      : accepter_(accepter), element_(element), records_(records) {}

  void run();

 private:
  template <class... Args>
  void error(const Element& about, fmt::format_string<Args...> format, const Args&... args) const {
    accepter_.report(DeserializationMessageContext{&about, 1}, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void warning(const Element& about, fmt::format_string<Args...> format, const Args&... args) const {
    accepter_.report(DeserializationMessageContext{&about, 2}, format, fmt::make_format_args(args...));
  }

  RecordName name_of(const ChildRecord& record) {
    if (record.child != nullptr) {
      return {std::string(type_name(record.child->type_id())), fmt::format("{}", record.child->element_id())};
    }
    if ((record.flags & record_flags::pending) != 0) {
      if (auto* p = accepter_.pending_at(record.pending_index)) {
        return {"unresolved reference", fmt::format("{}", p->id)};
      }
    }
    return {"null", "none"};
  }

  static std::string id_of(Element& element) { return fmt::format("{}", element.element_id()); }

  void record_related(const ChildRecord& record) {
    ElementFrame& frame = accepter_.current();
    frame.related = record.child;
    frame.related_type = record.child != nullptr ? record.child->type_id() : no_type;
    const bool pending = (record.flags & record_flags::pending) != 0;
    // The owned flag is only ever set: a later reference to the same element keeps it owned.
    frame.flags = static_cast<std::uint8_t>(frame.flags & ~record_flags::pending);
    if (pending) frame.flags = static_cast<std::uint8_t>(frame.flags | record_flags::pending);
    if ((record.flags & record_flags::owned) != 0) {
      frame.flags = static_cast<std::uint8_t>(frame.flags | record_flags::related_owned);
    }
    frame.pending_index = pending ? record.pending_index : 0;
  }

  // --- shared checks and attachment
  bool check_child(Element& owner, std::string_view group, const ChildRecord& record, const ListTarget& list,
                   bool (*relationship_kinds)(Types), bool (*related_kinds)(Types));
  Element* resolve_child_target(const ChildRecord& record, NodeSlot slot, std::uint32_t position);
  bool apply_list_child(const ListTarget& list, const ChildRecord& record, std::string_view group,
                        NodeSlot slot, bool (*relationship_kinds)(Types), bool (*related_kinds)(Types));
  bool apply_body_child(const ChildRecord& record) {
    auto& ns = element_.cast<Namespace>();
    return apply_list_child(list_of(ns, ns.children(), 2), record, "namespace body", NodeSlot::children,
                            is_namespace_body_kind, [](Types) { return true; });
  }
  void apply_owned_related_element(Relationship& relationship, const ChildRecord& record);
  bool refuse_owned(Element& owner, Element& child, Element* related);
  bool attach_prefix(const ChildRecord& record, Types relationship_kind);
  ChildPlacement apply_body_or_report(const ChildRecord& record);

  // --- appliers
  struct Ends {
    std::optional<ChildRecord> source;
    std::optional<ChildRecord> target;
  };
  Ends collect_relationship_ends(Relationship& relationship);
  void accept_membership();
  void accept_single_related_element(NodeSlot slot);
  void accept_annotation();
  void accept_type_relationship();
  void apply_chained_end(Element& end, int index);
  void apply_reference_end(Element* end, int index);
  void accept_namespace();
  void accept_comment();
  void accept_dependency();
  void accept_type_children();
  ChildPlacement body_step(const ChildRecord& record, NodeSlot current);
  ChildPlacement apply_result_expression(const ChildRecord& record, NodeSlot current);
  ChildPlacement apply_range(const ChildRecord& record, NodeSlot current);
  std::optional<ChildPlacement> match_end(const ChildRecord& record, NodeSlot current, bool message);
  ChildPlacement apply_connector_child(const ChildRecord& record, NodeSlot current);
  struct Match {
    bool matched = false;
    bool free = false;
    const ChildRecord* record = nullptr;
  };
  Match match_single_member(const ChildRecord& record, NodeSlot current, NodeSlot slot,
                            bool (*relationship_kinds)(Types), bool (*related_kinds)(Types));
  Match match_optional_member(const ChildRecord& record, NodeSlot current, NodeSlot slot,
                              bool (*related_kinds)(Types));
  Match match_member_or_owned_feature(const ChildRecord& record, NodeSlot current, NodeSlot slot);
  template <class Accessor, class M>
  void set_optional_member(const Accessor& accessor, const ChildRecord& record, NodeSlot slot,
                           M& placeholder);
  ChildPlacement apply_port_definition_child(const ChildRecord& record);

 public:
  struct SingleRow {
    NodeSlot slot;
    bool (*relationship_kinds)(Types);
    bool (*related_kinds)(Types);
    // When set, the related feature must carry a feature value of these kinds.
    bool (*value_kinds)(Types);
    void (*set)(Element& owner, Relationship& relationship, Element& member);
  };

 private:
  std::optional<ChildPlacement> match_single_rows(std::span<const SingleRow> rows, const ChildRecord& record,
                                                  NodeSlot current);
  ChildPlacement apply_single_rows(std::span<const SingleRow> rows, const ChildRecord& record,
                                   NodeSlot current) {
    if (auto placed = match_single_rows(rows, record, current)) return *placed;
    return apply_body_or_report(record);
  }
  struct TransitionState {
    std::array<Match, 2> parameters{};
    std::size_t count = 0;
  };
  ChildPlacement apply_transition_child(const ChildRecord& record, NodeSlot current, TransitionState& state);
  void set_parameter(const Match& match, bool payload);
  void report_dropped(const Match& match);

  DeserializationAccepter& accepter_;
  Element& element_;
  std::span<const ChildRecord> records_;
  TransitionState transition_;
};

bool Acceptance::refuse_owned(Element& owner, Element& child, Element* related) {
  if (child.parent_element() != nullptr) {
    error(owner, "Invalid owned element {} ({}) - cannot steal ownership", child.type_id(), id_of(child));
    return true;
  }
  if (related != nullptr && related->parent_element() != nullptr) {
    error(child, "Invalid owned element {} ({}) - cannot steal ownership", related->type_id(),
          id_of(*related));
    return true;
  }
  return false;
}

bool Acceptance::check_child(Element& owner, std::string_view group, const ChildRecord& record,
                             const ListTarget& list, bool (*relationship_kinds)(Types),
                             bool (*related_kinds)(Types)) {
  if (record.child == nullptr) return false;  // an explicit null: nothing to place
  Element& child = *record.child;
  if (child.parent_element() != nullptr) {
    error(owner, "Invalid owned element {} ({}) - cannot steal ownership", child.type_id(), id_of(child));
    return false;
  }
  if (!relationship_kinds(record.child_type)) {
    error(owner, "Invalid {} owned relationship type: {} ({})", group, record.child_type, id_of(child));
    return false;
  }
  if (record.related == nullptr) {
    const bool must_own = list.mode == 0 || (list.mode == 2 && is_owning_kind(record.child_type));
    if (must_own) {
      error(child, "Invalid {} relationship - missing owned related element", group);
      return false;
    }
    if ((record.flags & record_flags::pending) != 0) return true;
    error(child, "Invalid {} relationship - missing related element", group);
    return false;
  }
  if (!related_kinds(record.related_type)) {
    error(owner, "Invalid {} related element type: {} ({}) from {} ({})", group, record.related_type,
          id_of(*record.related), record.child_type, id_of(child));
    return false;
  }
  if (is_valid_relationship_target(record.child_type, record.related_type)) return true;
  error(child, "Invalid {} related element type: {} ({})", group, record.related_type,
        id_of(*record.related));
  return false;
}

Element* Acceptance::resolve_child_target(const ChildRecord& record, NodeSlot slot, std::uint32_t position) {
  if ((record.flags & record_flags::pending) == 0) {
    return (record.flags & record_flags::related_owned) != 0 ? nullptr : record.related;
  }
  if (auto* pending = accepter_.pending_at(record.pending_index)) {
    pending->slot = slot;
    pending->position = position;
  }
  Types declared = Types::Namespace;
  if (record.child != nullptr && is_kind(record.child_type, Types::Relationship)) {
    auto targets = valid_relationship_targets(record.child_type);
    if (!targets.empty()) declared = targets.front();
  }
  return select_placeholder_reference(declared).get();
}

bool Acceptance::apply_list_child(const ListTarget& list, const ChildRecord& record, std::string_view group,
                                  NodeSlot slot, bool (*relationship_kinds)(Types),
                                  bool (*related_kinds)(Types)) {
  if (!check_child(list.owner, group, record, list, relationship_kinds, related_kinds)) return false;
  auto& relationship = record.child->cast<Relationship>();
  const auto position = static_cast<std::uint32_t>(list.container.size());
  Element* target = resolve_child_target(record, slot, position);
  const bool owned = target == nullptr;
  Element* related = owned ? record.related : target;
  if (related == nullptr) return false;
  if (!RelatedElements::check_valid_relationship_type(record.child_type, list.config) ||
      !RelatedElements::check_valid_target_type(related->type_id(), list.config) ||
      (owned && related->parent_element() != nullptr)) {
    error(list.owner, "Invalid {} related element type: {} ({}) from {} ({})", group, related->type_id(),
          id_of(*related), record.child_type, id_of(relationship));
    return false;
  }
  RelatedElements::runtime_attach(
      list.owner, list.container, list.config, relationship, *related,
      owned ? RelatedElementOptions::owning() : RelatedElementOptions::referencing());
  return true;
}

void Acceptance::apply_owned_related_element(Relationship& relationship, const ChildRecord& record) {
  if (record.child == nullptr) return;
  Element& child = *record.child;
  if (child.parent_element() != nullptr) {
    error(relationship, "Invalid owned element {} ({}) - cannot steal ownership", child.type_id(),
          id_of(child));
    return;
  }
  auto body = body_of(relationship);
  if (record.child_type == Types::Annotation) {
    Element* annotating = record.related;
    if (annotating == nullptr) {
      error(child, "Invalid owned relationship {} ({}) - missing related element", record.child_type,
            id_of(child));
      return;
    }
    if (annotating->parent_element() != nullptr) {
      error(child, "Invalid owned element {} ({}) - cannot steal ownership", annotating->type_id(),
            id_of(*annotating));
      return;
    }
    if (!body || !sysml::is_annotating_kind(annotating->type_id())) {
      error(relationship, "Invalid relationship owned annotating element: {} ({})", annotating->type_id(),
            id_of(*annotating));
      return;
    }
    body->add_owned_annotation(child.cast<Annotation>(), *annotating);
    return;
  }
  if (!body || !is_owned_related_kind(record.child_type)) {
    error(relationship, "Invalid relationship owned related element: {} ({})", record.child_type,
          id_of(child));
    return;
  }
  body->add_owned_related_element(child);
}

ChildPlacement Acceptance::apply_body_or_report(const ChildRecord& record) {
  if (is_namespace_body_kind(record.child_type) && element_.is<Namespace>()) {
    apply_body_child(record);
    return {NodeSlot::children, true};
  }
  error(element_, "Invalid {} attribute: {}", element_.type_id(), record.slot);
  return {NodeSlot::children, false};
}

// --- relationships

Acceptance::Ends Acceptance::collect_relationship_ends(Relationship& relationship) {
  Ends ends;
  for (const auto& record : records_) {
    if ((record.flags & record_flags::has_slot) == 0) continue;
    if (record.slot == NodeSlot::source && !ends.source) ends.source = record;
    if (record.slot == NodeSlot::target && !ends.target) ends.target = record;
    if (ends.source && ends.target) break;
  }
  bool seen_source = false;
  bool seen_target = false;
  for (const auto& record : records_) {
    const bool has_slot = (record.flags & record_flags::has_slot) != 0;
    if ((record.flags & record_flags::owned) != 0) {
      if (record.child == nullptr) continue;
      if (ends.source && record.child == ends.source->child) {
        ends.source = record;
      } else if (ends.target && record.child == ends.target->child) {
        ends.target = record;
      } else {
        apply_owned_related_element(relationship, record);
      }
      continue;
    }
    if (has_slot && record.slot == NodeSlot::target && !seen_target) {
      seen_target = true;
      continue;
    }
    if (has_slot && record.slot == NodeSlot::source && !seen_source) {
      seen_source = true;
      continue;
    }
    auto name = name_of(record);
    error(relationship, "Invalid {} - unexpected extra reference to {} ({})", relationship.type_id(),
          name.type, name.id);
  }
  return ends;
}

void Acceptance::accept_membership() {
  auto ends = collect_relationship_ends(element_.cast<Relationship>());
  if (ends.target) record_related(*ends.target);
}

void Acceptance::accept_single_related_element(NodeSlot slot) {
  const NodeSlot opposite = slot == NodeSlot::target ? NodeSlot::source : NodeSlot::target;
  for (const auto& record : records_) {
    const ElementFrame& frame = accepter_.current();
    const bool none_yet = frame.related == nullptr && (frame.flags & record_flags::pending) == 0;
    if (none_yet || (record.child != nullptr && record.child == frame.related)) {
      if ((record.flags & record_flags::owned) != 0 || record.slot == slot) {
        record_related(record);
        continue;
      }
    }
    if (record.slot == opposite) continue;
    auto name = name_of(record);
    warning(element_, "Invalid {} - can only have a single {} element, but received {} ({})",
            element_.type_id(), slot, name.type, name.id);
  }
}

void Acceptance::accept_annotation() {
  const ElementFrame* owner = accepter_.owner_frame();
  const bool annotated = owner != nullptr && sysml::is_annotating_kind(owner->type);
  accept_single_related_element(annotated ? NodeSlot::target : NodeSlot::source);
}

bool is_membership_owner(Types kind) { return is_kind(kind, Types::OwningMembership); }

void Acceptance::accept_type_relationship() {
  const ElementFrame* owner = accepter_.owner_frame();
  if (owner != nullptr && !is_membership_owner(owner->type)) {
    accept_single_related_element(NodeSlot::target);
    return;
  }
  auto ends = collect_relationship_ends(element_.cast<Relationship>());
  // Ends are written only on a relationship that no type holds yet as its declaration.
  if (const Element* parent = element_.parent_element(); parent != nullptr && parent->is(Types::Type)) return;
  int index = 0;
  for (const auto& end : {ends.source, ends.target}) {
    if (end) {
      if ((end->flags & record_flags::owned) != 0 && end->child != nullptr) {
        apply_chained_end(*end->child, index);
      } else {
        apply_reference_end(end->child, index);
      }
    }
    ++index;
  }
}

std::string_view end_name(int index) { return index == 0 ? "source" : index == 1 ? "target" : "unknown"; }

void Acceptance::apply_chained_end(Element& end, int index) {
  if (end.parent_element() != nullptr) {
    error(element_, "Invalid owned element {} ({}) - cannot steal ownership", end.type_id(), id_of(end));
    return;
  }
  if (end.type_id() != Types::Feature) {
    error(element_, "Invalid {} chaining type {} ({}), expected Feature", end_name(index), end.type_id(),
          id_of(end));
    return;
  }
  auto result = apply_member_relationship_chaining_to(
      static_cast<detail::TypeRelationship&>(element_.cast<Relationship>()), end.cast<Feature>(),
      ReferenceInfo{.end = index == 0 ? RelationshipEnd::Source : RelationshipEnd::Target});
  if (!result) error(element_, "Could not apply {} chaining: {}", end_name(index), result.error());
}

void Acceptance::apply_reference_end(Element* end, int index) {
  Element* referent = end;
  if (referent == nullptr) {
    referent = element_.type_id() == Types::Subclassification
                   ? static_cast<Element*>(placeholder_classifier_reference().get())
                   : static_cast<Element*>(placeholder_feature_reference().get());
  }
  auto result = apply_member_relationship_reference_to(
      static_cast<detail::TypeRelationship&>(element_.cast<Relationship>()), *referent,
      ReferenceInfo{.end = index == 0 ? RelationshipEnd::Source : RelationshipEnd::Target}, false);
  if (!result) error(element_, "Could not apply {} reference: {}", end_name(index), result.error());
}

// --- namespaces, comments and dependencies

bool Acceptance::attach_prefix(const ChildRecord& record, Types relationship_kind) {
  if (record.child == nullptr || record.related == nullptr || record.child_type != relationship_kind)
    return false;
  if (refuse_owned(element_, *record.child, record.related)) return true;
  if (relationship_kind == Types::Annotation) {
    auto& dependency = element_.cast<Dependency>();
    auto list = list_of(dependency, dependency.prefixes(), 0);
    if (!RelatedElements::check_valid_target_type(record.related_type, list.config)) return false;
    RelatedElements::runtime_attach(list.owner, list.container, list.config,
                                    record.child->cast<Relationship>(), *record.related,
                                    RelatedElementOptions::owning());
    return true;
  }
  auto& ns = element_.cast<Namespace>();
  auto list = list_of(ns, ns.prefixes(), 0);
  if (!RelatedElements::check_valid_target_type(record.related_type, list.config)) return false;
  RelatedElements::runtime_attach(list.owner, list.container, list.config, record.child->cast<Relationship>(),
                                  *record.related, RelatedElementOptions::owning());
  return true;
}

enum class PrefixClass { prefix, feature, other };

PrefixClass classify_prefix(Types kind, const Element* element, bool features) {
  if (element == nullptr || !is_valid_type_id(kind)) return PrefixClass::other;
  if (kind == Types::MetadataFeature || kind == Types::MetadataUsage) {
    const auto& feature = element->cast<Feature>();
    const bool empty = !feature.declared_name() && !feature.declared_short_name() &&
                       feature.children().size() == 0 && feature.heritage_container().size() == 0 &&
                       feature.type_relationships_container().size() == 0 &&
                       feature.feature_value_member() == nullptr && feature.prefixes().size() == 0;
    bool about_empty = true;
    with_about_list(const_cast<Element&>(*element),
                    [&](const ListTarget& about) { about_empty = about.container.size() == 0; });
    if (!about_empty) return PrefixClass::other;
    return empty ? PrefixClass::prefix : PrefixClass::other;
  }
  if (features && is_kind(kind, Types::Feature)) return PrefixClass::feature;
  return PrefixClass::other;
}

void Acceptance::accept_namespace() {
  auto& ns = element_.cast<Namespace>();
  RelatedElements::clear(ns, ns.children());
  if (accepter_.document().root() == &ns) {
    for (const auto& record : records_) apply_body_child(record);
    return;
  }
  RelatedElements::clear(ns, ns.prefixes());
  NodeSlot state = NodeSlot::prefixes;
  for (const auto& record : records_) {
    NodeSlot candidate = state;
    if ((record.flags & record_flags::has_slot) != 0) {
      candidate = record.slot;
    } else if (state == NodeSlot::prefixes) {
      const bool prefix = record.child_type == Types::OwningMembership &&
                          classify_prefix(record.related_type, record.related, false) == PrefixClass::prefix;
      candidate = prefix ? NodeSlot::prefixes : NodeSlot::children;
    }
    state = std::max(state, candidate);
    if (state == NodeSlot::prefixes) {
      attach_prefix(record, Types::OwningMembership);
    } else if (state == NodeSlot::children) {
      apply_body_child(record);
    } else {
      error(element_, "Invalid Namespace attribute: {}", state);
    }
  }
}

void Acceptance::accept_comment() {
  for (const auto& record : records_) {
    auto name = name_of(record);
    if ((record.flags & record_flags::owned) == 0) {
      warning(element_, "Invalid {} - unexpected reference to {} ({})", element_.type_id(), name.type,
              name.id);
      continue;
    }
    if (record.child == nullptr) continue;
    if (record.child_type != Types::Annotation) {
      error(element_, "Comment can only own Annotations, received {} ({})", name.type, name.id);
      continue;
    }
    if (record.related == nullptr) {
      error(element_, "Invalid owned relationship {} ({}) - missing related element", name.type, name.id);
      continue;
    }
    if (record.child->parent_element() != nullptr) {
      error(element_, "Invalid owned element {} ({}) - cannot steal ownership", name.type, name.id);
      continue;
    }
    auto& annotating = element_.cast<AnnotatingElement>();
    auto list = list_of(annotating, annotating.annotations(), 1);
    RelatedElements::runtime_attach(list.owner, list.container, list.config,
                                    record.child->cast<Relationship>(), *record.related,
                                    RelatedElementOptions::referencing());
  }
}

void Acceptance::accept_dependency() {
  auto& dependency = element_.cast<Dependency>();
  RelatedElements::clear(dependency, dependency.prefixes());
  if (auto body = body_of(dependency)) body->clear_owned_related_elements();
  NodeSlot state = NodeSlot::prefixes;
  for (const auto& record : records_) {
    if ((record.flags & record_flags::has_slot) != 0) {
      state = record.slot;
    } else if (state == NodeSlot::prefixes) {
      const bool prefix = record.child_type == Types::Annotation &&
                          classify_prefix(record.related_type, record.related, false) == PrefixClass::prefix;
      if (!prefix) state = NodeSlot::children;
    }
    switch (state) {
      case NodeSlot::prefixes:
        attach_prefix(record, Types::Annotation);
        break;
      case NodeSlot::client:
      case NodeSlot::supplier: {
        auto ends = state == NodeSlot::client ? dependency.clients() : dependency.suppliers();
        const auto position = static_cast<std::uint32_t>(ends.size());
        Element* target = resolve_child_target(record, state, position);
        if (target == nullptr) target = record.child;
        if (target != nullptr) ends.push_back(*target);
        break;
      }
      case NodeSlot::children:
        apply_owned_related_element(dependency, record);
        break;
      default:
        error(element_, "Invalid Dependency attribute: {}", state);
    }
  }
}

// --- the type step

ChildPlacement Acceptance::apply_result_expression(const ChildRecord& record, NodeSlot current) {
  const bool fits = current < NodeSlot::result &&
                    ((record.flags & record_flags::has_slot) == 0 || record.slot == NodeSlot::result) &&
                    record.child_type == Types::ResultExpressionMembership && record.child != nullptr &&
                    record.related != nullptr && is_kind(record.related_type, Types::Expression);
  if (!fits) return apply_body_or_report(record);
  if (refuse_owned(element_, *record.child, record.related)) return {NodeSlot::result, true};
  auto slot = result_slot(element_);
  if (!slot) return apply_body_or_report(record);
  slot->set_member_element(record.child->cast<ResultExpressionMembership>(),
                           record.related->cast<Expression>());
  return {NodeSlot::result, true};
}

ChildPlacement Acceptance::apply_range(const ChildRecord& record, NodeSlot current) {
  if (current < NodeSlot::range && record.child_type == Types::OwningMembership && record.child != nullptr &&
      record.related != nullptr && is_kind(record.related_type, Types::Expression)) {
    if (!refuse_owned(element_, *record.child, record.related)) {
      bounds_expression_member(element_.cast<MultiplicityRange>())
          .set_member_element(record.child->cast<OwningMembership>(), record.related->cast<Expression>());
    }
    return {NodeSlot::range, true};
  }
  return apply_body_or_report(record);
}

bool is_parameter_kind(Types kind) { return is_kind(kind, Types::ParameterMembership); }

// An end (EndFeatureMembership of a feature) or a message (parameter membership of exactly an event
// occurrence usage) appended to a connector's one list; a usage's list holds ends or messages, never both.
std::optional<ChildPlacement> Acceptance::match_end(const ChildRecord& record, NodeSlot current,
                                                    bool message) {
  const NodeSlot slot = message ? NodeSlot::messages : NodeSlot::ends;
  if (current > slot || record.child == nullptr || record.related == nullptr) return std::nullopt;
  if (message ? !(is_parameter_kind(record.child_type) && record.related_type == Types::EventOccurrenceUsage)
              : !(record.child_type == Types::EndFeatureMembership &&
                  is_kind(record.related_type, Types::Feature))) {
    return std::nullopt;
  }
  if (refuse_owned(element_, *record.child, record.related)) return ChildPlacement{NodeSlot::ends, true};
  auto* usage = element_.try_cast<ConnectorAsUsage>();
  GenericRelatedElements& list = usage != nullptr ? static_cast<GenericRelatedElements&>(usage->ends())
                                                  : element_.cast<Connector>().ends();
  const bool holds_ends = !list.empty() && list.relationship_types()[0] == Types::EndFeatureMembership;
  if (!list.empty() && holds_ends == message) {
    error(element_, "Invalid {} feature {} ({}) - {}", slot, record.child_type, id_of(*record.child),
          message ? "already contains ends" : "already contains messages");
    return ChildPlacement{NodeSlot::ends, true};
  }
  RelatedElements::attach(element_, list, record.child->cast<Relationship>(), *record.related,
                          RelatedElementOptions::owning());
  return ChildPlacement{NodeSlot::ends, true};
}

ChildPlacement Acceptance::apply_connector_child(const ChildRecord& record, NodeSlot current) {
  const Types kind = element_.type_id();
  const bool flow = kind == Types::Flow || kind == Types::SuccessionFlow || kind == Types::FlowUsage ||
                    kind == Types::SuccessionFlowUsage;
  if (flow && current < NodeSlot::payload && record.child != nullptr && record.related != nullptr &&
      ((record.flags & record_flags::has_slot) == 0 || record.slot == NodeSlot::payload) &&
      is_kind(record.child_type, Types::FeatureMembership) && record.related_type == Types::PayloadFeature) {
    if (!refuse_owned(element_, *record.child, record.related)) {
      auto& membership = record.child->cast<FeatureMembership>();
      auto& payload = record.related->cast<PayloadFeature>();
      if (auto* usage = element_.try_cast<FlowUsage>()) {
        payload_feature_member(*usage).set_member_element(membership, payload);
      } else {
        payload_feature_member(element_.cast<Flow>()).set_member_element(membership, payload);
      }
    }
    return {NodeSlot::payload, true};
  }
  if (kind == Types::FlowUsage || kind == Types::SuccessionFlowUsage) {
    if (auto placed = match_end(record, current, true)) return *placed;
  }
  if (auto placed = match_end(record, current, false)) return *placed;
  return apply_body_or_report(record);
}

Acceptance::Match Acceptance::match_single_member(const ChildRecord& record, NodeSlot current, NodeSlot slot,
                                                  bool (*relationship_kinds)(Types),
                                                  bool (*related_kinds)(Types)) {
  if (current >= slot || ((record.flags & record_flags::has_slot) != 0 && record.slot != slot)) return {};
  if (record.child == nullptr || record.related == nullptr || !relationship_kinds(record.child_type) ||
      !related_kinds(record.related_type)) {
    return {};
  }
  return {true, !refuse_owned(element_, *record.child, record.related), &record};
}

bool is_membership_kind(Types kind) { return is_kind(kind, Types::Membership); }

// A member that may be referenced before it is read: a plain membership whose member is still pending
// matches and waits on a placeholder. An owning membership must bring its member, or it would own the
// placeholder that every unresolved reference shares.
Acceptance::Match Acceptance::match_optional_member(const ChildRecord& record, NodeSlot current,
                                                    NodeSlot slot, bool (*related_kinds)(Types)) {
  if (current >= slot || ((record.flags & record_flags::has_slot) != 0 && record.slot != slot)) return {};
  if (record.child == nullptr || !is_membership_kind(record.child_type)) return {};
  const bool referenced = record.child_type == Types::Membership;
  if (record.related == nullptr) {
    if (!referenced || (record.flags & record_flags::pending) == 0) return {};
  } else if (!related_kinds(record.related_type)) {
    return {};
  }
  return {true, !refuse_owned(element_, *record.child, referenced ? nullptr : record.related), &record};
}

// A referenced feature (a plain membership) or an owned one; an owned member must be exactly a Feature,
// and a feature membership is a member of the body instead.
Acceptance::Match Acceptance::match_member_or_owned_feature(const ChildRecord& record, NodeSlot current,
                                                            NodeSlot slot) {
  if (is_feature_membership_kind(record.child_type)) return {};
  if (record.child_type == Types::OwningMembership && record.related_type != Types::Feature) return {};
  return match_optional_member(record, current, slot,
                               [](Types kind) { return is_kind(kind, Types::Feature); });
}

template <class Accessor, class M>
void Acceptance::set_optional_member(const Accessor& accessor, const ChildRecord& record, NodeSlot slot,
                                     M& placeholder) {
  M* member = &placeholder;
  if (record.related != nullptr) {
    member = &record.related->cast<M>();
  } else {
    resolve_child_target(record, slot, 0);
  }
  accessor.set_member_element(record.child->cast<Membership>(), *member);
}

// Only a conjugate that the port definition owns is its conjugated port definition; taking it ends the
// declaration part, so what follows is body.
ChildPlacement Acceptance::apply_port_definition_child(const ChildRecord& record) {
  if (record.related_type != Types::ConjugatedPortDefinition ||
      (record.flags & record_flags::related_owned) == 0 || record.child == nullptr ||
      record.related == nullptr || !is_kind(record.child_type, Types::OwningMembership)) {
    return apply_body_or_report(record);
  }
  if (!refuse_owned(element_, *record.child, record.related)) {
    element_.cast<PortDefinition>().set_conjugated_port_definition(
        record.child->cast<Relationship>(), record.related->cast<ConjugatedPortDefinition>());
  }
  return {NodeSlot::children, false};
}

void Acceptance::set_parameter(const Match& match, bool payload) {
  // A parameter waits for the trigger, so ownership is checked again now: a parameter placed since its
  // match may have taken the same usage, or the same membership listed twice may already be placed.
  if (!match.free || refuse_owned(element_, *match.record->child, match.record->related)) return;
  auto& transition = element_.cast<TransitionUsage>();
  auto& membership = match.record->child->cast<ParameterMembership>();
  auto& usage = match.record->related->cast<ReferenceUsage>();
  if (payload) {
    payload_member(transition).set_member_element(membership, usage);
  } else {
    transition_link_source_member(transition).set_member_element(membership, usage);
  }
}

void Acceptance::report_dropped(const Match& match) {
  error(element_, "Invalid {} parameter {} ({}) - no later member decides whether it is the payload",
        element_.type_id(), match.record->child_type, id_of(*match.record->child));
}

bool is_transition_feature_membership(Types kind) { return kind == Types::TransitionFeatureMembership; }

ChildPlacement Acceptance::apply_transition_child(const ChildRecord& record, NodeSlot current,
                                                  TransitionState& state) {
  auto& transition = element_.cast<TransitionUsage>();
  if (auto m = match_member_or_owned_feature(record, current, NodeSlot::transition_source); m.matched) {
    if (m.free) {
      set_optional_member(source_member(transition), record, NodeSlot::transition_source,
                          *placeholder_feature_reference());
    }
    return {NodeSlot::transition_source, true};
  }
  for (NodeSlot slot : {NodeSlot::transition_link_source, NodeSlot::payload}) {
    if (auto m = match_single_member(record, current, slot, is_parameter_kind, is_reference_usage);
        m.matched) {
      if (state.count < state.parameters.size()) state.parameters[state.count++] = m;
      return {slot, true};
    }
  }
  if (auto m = match_single_member(record, current, NodeSlot::trigger, is_transition_feature_membership,
                                   [](Types kind) { return kind == Types::AcceptActionUsage; });
      m.matched) {
    if (m.free) {
      trigger_action_member(transition)
          .set_member_element(record.child->cast<TransitionFeatureMembership>(),
                              record.related->cast<AcceptActionUsage>());
    }
    if (state.count > 0) set_parameter(state.parameters[--state.count], true);
    return {NodeSlot::trigger, true};
  }
  if (state.count == 2) set_parameter(state.parameters[--state.count], true);
  if (state.count == 1) set_parameter(state.parameters[--state.count], false);
  if (auto m = match_single_member(record, current, NodeSlot::guard, is_transition_feature_membership,
                                   [](Types kind) { return is_kind(kind, Types::Expression); });
      m.matched) {
    if (m.free) {
      guard_expression_member(transition)
          .set_member_element(record.child->cast<TransitionFeatureMembership>(),
                              record.related->cast<Expression>());
    }
    return {NodeSlot::guard, true};
  }
  if (auto m = match_single_member(record, current, NodeSlot::effect, is_transition_feature_membership,
                                   [](Types kind) { return is_kind(kind, Types::ActionUsage); });
      m.matched) {
    if (m.free) {
      effect_action_member(transition)
          .set_member_element(record.child->cast<TransitionFeatureMembership>(),
                              record.related->cast<ActionUsage>());
    }
    return {NodeSlot::effect, true};
  }
  if (auto m = match_single_member(
          record, current, NodeSlot::transition_succession,
          [](Types kind) { return kind == Types::OwningMembership; },
          [](Types kind) { return kind == Types::SuccessionAsUsage; });
      m.matched) {
    if (m.free) {
      succession_member(transition)
          .set_member_element(record.child->cast<OwningMembership>(),
                              record.related->cast<SuccessionAsUsage>());
    }
    return {NodeSlot::transition_succession, true};
  }
  if (auto m = match_single_member(record, current, NodeSlot::transition_link, is_feature_membership_kind,
                                   is_reference_usage);
      m.matched) {
    if (m.free) {
      transition_link_member(transition)
          .set_member_element(record.child->cast<FeatureMembership>(),
                              record.related->cast<ReferenceUsage>());
    }
    return {NodeSlot::transition_link, true};
  }
  return apply_body_or_report(record);
}

std::optional<ChildPlacement> Acceptance::match_single_rows(std::span<const SingleRow> rows,
                                                            const ChildRecord& record, NodeSlot current) {
  for (const auto& row : rows) {
    if (row.value_kinds != nullptr && record.related != nullptr) {
      auto* feature = record.related->try_cast<Feature>();
      const Expression* value =
          feature != nullptr ? feature_value_accessor(*feature).member_element().get() : nullptr;
      if (value == nullptr || !row.value_kinds(value->type_id())) continue;
    }
    auto m = match_single_member(record, current, row.slot, row.relationship_kinds, row.related_kinds);
    if (!m.matched) continue;
    if (m.free) row.set(element_, record.child->cast<Relationship>(), *record.related);
    return ChildPlacement{row.slot, true};
  }
  return std::nullopt;
}

template <std::size_t N>
std::array<Acceptance::SingleRow, N> rows_of(const std::array<Row, N>& rows) {
  std::array<Acceptance::SingleRow, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = {std::get<0>(rows[i]), std::get<1>(rows[i]), std::get<2>(rows[i]), std::get<3>(rows[i]),
              std::get<4>(rows[i])};
  }
  return out;
}

ChildPlacement Acceptance::body_step(const ChildRecord& record, NodeSlot current) {
  const Types kind = element_.type_id();
  switch (kind) {
    case Types::AcceptActionUsage: {
      static const auto rows = rows_of(std::array{
          parameter_row<AcceptActionUsage, [](AcceptActionUsage& o) { return payload_member(o); }>(
              NodeSlot::payload),
          parameter_row<AcceptActionUsage, [](AcceptActionUsage& o) { return receiver_member(o); }>(
              NodeSlot::receiver)});
      return apply_single_rows(rows, record, current);
    }
    case Types::SendActionUsage: {
      static const auto rows = rows_of(
          std::array{parameter_row<SendActionUsage, [](SendActionUsage& o) { return payload_member(o); }>(
                         NodeSlot::payload),
                     parameter_row<SendActionUsage, [](SendActionUsage& o) { return sender_member(o); }>(
                         NodeSlot::sender),
                     parameter_row<SendActionUsage, [](SendActionUsage& o) { return receiver_member(o); }>(
                         NodeSlot::receiver)});
      return apply_single_rows(rows, record, current);
    }
    case Types::IfActionUsage: {
      static const auto rows = rows_of(std::array{
          parameter_row<IfActionUsage, [](IfActionUsage& o) { return if_argument_member(o); }, Expression>(
              NodeSlot::condition, is_expression_kind),
          parameter_row<IfActionUsage, [](IfActionUsage& o) { return then_action_member(o); }, ActionUsage>(
              NodeSlot::then, is_action_kind),
          parameter_row<IfActionUsage, [](IfActionUsage& o) { return else_action_member(o); }, ActionUsage>(
              NodeSlot::else_, is_action_kind)});
      return apply_single_rows(rows, record, current);
    }
    case Types::WhileLoopActionUsage: {
      static const auto rows = rows_of(std::array{
          parameter_row<WhileLoopActionUsage,
                        [](WhileLoopActionUsage& o) { return while_argument_member(o); }, Expression>(
              NodeSlot::condition, is_expression_kind),
          parameter_row<LoopActionUsage, [](LoopActionUsage& o) { return body_action_member(o); },
                        ActionUsage>(NodeSlot::body, is_action_kind),
          parameter_row<WhileLoopActionUsage,
                        [](WhileLoopActionUsage& o) { return until_argument_member(o); }, Expression>(
              NodeSlot::until, is_expression_kind)});
      return apply_single_rows(rows, record, current);
    }
    case Types::ForLoopActionUsage: {
      static const auto rows = rows_of(std::array{
          Row{NodeSlot::variable, is_feature_membership_kind, is_reference_usage, nullptr,
              &set_single<ForLoopActionUsage, [](ForLoopActionUsage& o) { return loop_variable_member(o); },
                          FeatureMembership, ReferenceUsage>},
          parameter_row<ForLoopActionUsage, [](ForLoopActionUsage& o) { return seq_parameter_member(o); }>(
              NodeSlot::sequence),
          parameter_row<LoopActionUsage, [](LoopActionUsage& o) { return body_action_member(o); },
                        ActionUsage>(NodeSlot::body, is_action_kind)});
      return apply_single_rows(rows, record, current);
    }
    case Types::TerminateActionUsage: {
      static const auto rows =
          rows_of(std::array{parameter_row<TerminateActionUsage, [](TerminateActionUsage& o) {
            return terminated_occurrence_member(o);
          }>(NodeSlot::terminate, is_reference_usage, is_expression_kind)});
      return apply_single_rows(rows, record, current);
    }
    case Types::AssignmentActionUsage: {
      using Assignment = AssignmentActionUsage;
      static const auto targets = rows_of(std::array{
          parameter_row<Assignment, [](Assignment& o) { return target_member(o); }>(NodeSlot::target)});
      static const auto values =
          rows_of(std::array{parameter_row<Assignment, [](Assignment& o) { return value_member(o); }>(
              NodeSlot::assigned_value)});
      if (auto placed = match_single_rows(targets, record, current)) return *placed;
      if (auto m = match_member_or_owned_feature(record, current, NodeSlot::target_member); m.matched) {
        if (m.free) {
          set_optional_member(referent_member(element_.cast<Assignment>()), record, NodeSlot::target_member,
                              *placeholder_feature_reference());
        }
        return {NodeSlot::target_member, true};
      }
      return apply_single_rows(values, record, current);
    }
    case Types::SatisfyRequirementUsage: {
      using Satisfy = SatisfyRequirementUsage;
      // The subject's value must reference the satisfying feature.
      static const auto subjects = rows_of(std::array{
          Row{NodeSlot::satisfaction_subject, [](Types k) { return k == Types::SubjectMembership; },
              is_reference_usage, [](Types k) { return k == Types::FeatureReferenceExpression; },
              &set_single<Satisfy, [](Satisfy& o) { return satisfaction_subject_member(o); },
                          SubjectMembership, ReferenceUsage>}});
      if (auto placed = match_single_rows(subjects, record, current)) return *placed;
      return apply_result_expression(record, current);
    }
    case Types::MetadataAccessExpression: {
      auto m = match_optional_member(record, current, NodeSlot::reference, [](Types) { return true; });
      if (!m.matched) return apply_body_or_report(record);
      if (m.free) {
        set_optional_member(referenced_element_member(element_.cast<MetadataAccessExpression>()), record,
                            NodeSlot::reference, static_cast<Element&>(*placeholder_namespace_reference()));
      }
      return {NodeSlot::reference, true};
    }
    case Types::PortDefinition:
      return apply_port_definition_child(record);
    default:
      break;
  }
  if ((kind == Types::MetadataFeature || kind == Types::MetadataUsage) &&
      record.child_type == Types::Annotation) {
    with_about_list(element_, [&](const ListTarget& about) {
      apply_list_child(
          about, record, "about", NodeSlot::about, [](Types k) { return k == Types::Annotation; },
          [](Types) { return true; });
    });
    return {NodeSlot::about, true};
  }
  if (kind == Types::TransitionUsage) return apply_transition_child(record, current, transition_);
  if (kind == Types::MultiplicityRange) return apply_range(record, current);
  if (element_.is<Connector>() || element_.is<ConnectorAsUsage>())
    return apply_connector_child(record, current);
  if (result_slot(element_)) return apply_result_expression(record, current);
  return apply_body_or_report(record);
}

void Acceptance::accept_type_children() {
  auto& type = element_.cast<Type>();
  RelatedElements::clear(type, type.prefixes());
  auto* feature = element_.try_cast<Feature>();
  const ElementFrame* owner = accepter_.owner_frame();
  const bool end = feature != nullptr &&
                   (feature->is_end() || (owner != nullptr && owner->type == Types::EndFeatureMembership));
  NodeSlot current = NodeSlot::crossing_feature;
  for (const auto& record : records_) {
    if (record.child == nullptr && (record.flags & record_flags::pending) == 0) continue;
    const bool has_slot = (record.flags & record_flags::has_slot) != 0;
    std::optional<NodeSlot> placement;
    if (has_slot) {
      switch (record.slot) {
        case NodeSlot::heritage:
        case NodeSlot::type_relationships:
        case NodeSlot::children:
          placement = record.slot;
          break;
        default:
          break;
      }
    } else {
      if (current <= NodeSlot::prefixes && record.child_type == Types::OwningMembership &&
          record.related != nullptr) {
        auto outcome = classify_prefix(record.related_type, record.related, end);
        if (outcome == PrefixClass::prefix) {
          placement = NodeSlot::prefixes;
        } else if (outcome == PrefixClass::feature && current == NodeSlot::crossing_feature &&
                   record.related_type != Types::MultiplicityRange) {
          placement = NodeSlot::crossing_feature;
        }
      }
      if (placement) {
      } else if (is_heritage_kind(record.child_type)) {
        placement = NodeSlot::heritage;
      } else if (is_type_relationship_kind(record.child_type)) {
        placement = NodeSlot::type_relationships;
      } else if (current <= NodeSlot::heritage && is_kind(record.child_type, Types::OwningMembership) &&
                 record.related_type == Types::MultiplicityRange && record.related != nullptr &&
                 !declared_multiplicity_member(type).has_value()) {
        placement = NodeSlot::multiplicity;
      } else if (sysml::is_annotating_kind(element_.type_id()) && record.child_type == Types::Annotation) {
      } else if (current <= NodeSlot::type_relationships && feature != nullptr &&
                 record.child_type == Types::FeatureValue && record.related != nullptr &&
                 is_kind(record.related_type, Types::Expression)) {
        placement = NodeSlot::value;
      } else if (current == NodeSlot::children && is_namespace_body_kind(record.child_type) &&
                 record.child_type != Types::ResultExpressionMembership) {
        placement = NodeSlot::children;
      }
    }
    if (!placement) {
      auto taken = body_step(record, current);
      current = taken.taken ? taken.slot : NodeSlot::children;
      continue;
    }
    NodeSlot reported = *placement;
    switch (*placement) {
      case NodeSlot::crossing_feature:
        if (!refuse_owned(element_, *record.child, record.related)) {
          owned_cross_feature_member(*feature).set_member_element(record.child->cast<OwningMembership>(),
                                                                  record.related->cast<Feature>());
        }
        break;
      case NodeSlot::prefixes:
        attach_prefix(record, Types::OwningMembership);
        break;
      case NodeSlot::heritage:
        apply_list_child(list_of(type, type.heritage_container(), 2), record, "heritage", NodeSlot::heritage,
                         is_heritage_kind, [](Types kind) { return is_kind(kind, Types::Type); });
        break;
      case NodeSlot::multiplicity:
        reported = NodeSlot::heritage;
        if (!refuse_owned(element_, *record.child, record.related)) {
          declared_multiplicity_member(type).set_member_element(record.child->cast<OwningMembership>(),
                                                                record.related->cast<MultiplicityRange>());
        }
        break;
      case NodeSlot::type_relationships:
        apply_list_child(list_of(type, type.type_relationships_container(), 2), record, "type relationships",
                         NodeSlot::type_relationships, is_type_relationship_kind,
                         [](Types kind) { return is_kind(kind, Types::Type); });
        break;
      case NodeSlot::value:
        if (!refuse_owned(element_, *record.child, record.related)) {
          feature_value_accessor(*feature).set_member_element(record.child->cast<FeatureValue>(),
                                                              record.related->cast<Expression>());
        }
        break;
      default:
        apply_body_child(record);
        break;
    }
    current = std::max(current, reported);
  }
  // Parameters whose role no later record decided are not attached; say so rather than lose them quietly.
  for (std::size_t i = 0; i < transition_.count; ++i) report_dropped(transition_.parameters[i]);
  transition_.count = 0;
}

void Acceptance::run() {
  const Types kind = element_.type_id();
  if (!is_valid_type_id(kind)) return;
  switch (kind) {
    case Types::Element:
    case Types::Relationship:
    case Types::Import:
    case Types::AnnotatingElement:
    case Types::LiteralExpression:
    case Types::InstantiationExpression:
    case Types::ConnectorAsUsage:
    case Types::ControlNode:
    case Types::LoopActionUsage:
    case Types::Expose:
      return;
    case Types::Dependency:
      return accept_dependency();
    case Types::Membership:
    case Types::NamespaceImport:
    case Types::MembershipImport:
    case Types::MembershipExpose:
    case Types::NamespaceExpose:
      return accept_membership();
    case Types::Annotation:
      return accept_annotation();
    case Types::Namespace:
    case Types::Package:
    case Types::LibraryPackage:
      return accept_namespace();
    // A textual representation owns its annotations as a comment does.
    case Types::Comment:
    case Types::Documentation:
    case Types::TextualRepresentation:
      return accept_comment();
    case Types::FeatureChaining:
    case Types::Intersecting:
    case Types::Unioning:
    case Types::Differencing:
      return accept_single_related_element(NodeSlot::target);
    default:
      break;
  }
  if (is_kind(kind, Types::OwningMembership)) return accept_single_related_element(NodeSlot::target);
  if (is_heritage_kind(kind) || is_type_relationship_kind(kind)) return accept_type_relationship();
  if (is_kind(kind, Types::Type)) accept_type_children();
}

}  // namespace

void accept_element(DeserializationAccepter& accepter, Element& element,
                    std::span<const ChildRecord> children) {
  Acceptance(accepter, element, children).run();
}

void install_acceptance(DeserializationAccepter& accepter) noexcept {
  accepter.set_accept_hook(
      nullptr, [](void*, DeserializationAccepter& a, Element& element,
                  std::span<const ChildRecord> children) { accept_element(a, element, children); });
}

}  // namespace norvex::sysml::serde
