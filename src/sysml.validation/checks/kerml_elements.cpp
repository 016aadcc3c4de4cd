// The checks of the KerML rules on elements, imports and the distinguishability of member names.

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_name_table.hpp"
#include "sysml.model/visitors.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/kerml_a_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::args_on;
using detail::name_segment;
using detail::note;

// The membership's names: an alias carries its own, any other membership those of its member.
std::pair<std::optional<StringID>, std::optional<StringID>> member_names(const Membership& membership) {
  if (membership.type_id() == Types::Membership) return {membership.name(), membership.short_name()};
  const Element* member = membership.member_element();
  if (member == nullptr) return {};
  return {member->name(), member->short_name()};
}

// The element a diagnostic about a clash points at: an alias itself, else the membership's member.
const Element& shadowed_element(const Relationship& membership) {
  if (membership.is(Types::OwningMembership)) {
    if (const Element* member = static_cast<const Membership&>(membership).member_element()) return *member;
  }
  return membership;
}

// One step of an inheritance path: the specialization and the general type it reaches.
struct PathStep {
  const Relationship* relationship;
  const Type* general;
};

void report_shadowing(ValidationContext<SysMLTraits> context, const Relationship& first, const StringID& name,
                      const Relationship& later, std::string_view note_text,
                      std::span<const PathStep> chain) {
  using Rule = NamespaceDistinguishability;
  const std::string_view name_text = name.view();
  std::vector<DiagnosticRelatedInformation> notes;
  notes.push_back(note(first, name_segment(first, name_text), std::string(note_text)));
  for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
    notes.push_back(detail::note_on(
        *step->relationship,
        fmt::format(fmt::runtime(Rule::specialized_through.text()), element_path(*step->general),
                    step->relationship->is_implied() ? "implicitly " : "",
                    type_name(step->relationship->type_id())),
        1));
  }
  DiagnosticArgs args;
  args.segment = name_segment(later, name_text);
  args.severity = DiagnosticSeverity::warning;
  args.related_information = std::move(notes);
  if (const auto qualified = qualified_name(shadowed_element(first))) {
    context.report(std::move(args), Rule::shadows_member, name_text, to_string(*qualified));
  } else {
    context.report(std::move(args), Rule::shadows_another_member, name_text);
  }
}

// Whether the type lists the feature named `name` of `owner` among the features it redefines.
bool redefines(const Type& type, const StringID& name, const Type* owner) {
  const RedefinedNameList* list = type.redefined_names_if_any();
  if (list == nullptr) return false;
  return std::ranges::any_of(list->entries,
                             [&](const auto& entry) { return entry.first == name && entry.second == owner; });
}

// The inherited pass of `NamespaceDistinguishability`: a depth-first walk over the general types that
// keeps the specialization path and the names already settled on it.
class InheritedNames {
 public:
  InheritedNames(const Type& type, const Namespace::MemberNames& table,
                 ValidationContext<SysMLTraits> context)
      : type_(type), table_(table), context_(context) {}

  void run() { enter(type_); }

 private:
  void enter(const Type& specific) {
    const auto& heritage = specific.heritage_container();
    const auto relationships = heritage.relationships();
    const auto generals = heritage.related_elements();
    for (std::size_t i = 0; i < relationships.size(); ++i) {
      const auto* general = generals[i] != nullptr ? generals[i]->try_cast<Type>() : nullptr;
      if (general == nullptr || !visited_.insert(general).second) continue;
      path_.push_back({static_cast<const Relationship*>(relationships[i]), general});
      const std::size_t settled = settled_.size();
      compare(*general);
      enter(*general);
      settled_.resize(settled);
      path_.pop_back();
    }
  }

  void compare(const Type& general) {
    const Namespace::MemberNames* inherited = general.member_names();
    if (inherited == nullptr || inherited->empty()) return;
    const bool own_smaller = table_.size() <= inherited->size();
    const auto& smaller = own_smaller ? table_ : *inherited;
    const auto& larger = own_smaller ? *inherited : table_;
    for (const auto& [name, found] : smaller) {
      const Relationship* other = ::norvex::detail::find_by_name(larger, name);
      if (other == nullptr) continue;
      const Relationship* own = own_smaller ? found : other;
      const Relationship* from = own_smaller ? other : found;
      if (own == nullptr || from == nullptr || own == from) continue;
      if (from->visibility() == VisibilityKind::Private) continue;
      if (std::ranges::find(settled_, name) != settled_.end()) continue;
      settled_.push_back(name);
      if (redefined_on_path(*from, name) || own_redefines(*own, *from)) continue;
      report_shadowing(context_, *from, name, *own, NamespaceDistinguishability::inherited_from_here.text(),
                       path_);
    }
  }

  // Whether the own member redefines the inherited one, directly or through the features it redefines:
  // read from the model itself, so that the answer does not depend on the order in which the records of
  // implied redefinitions were made.
  static bool own_redefines(const Relationship& own, const Relationship& inherited) {
    if (!own.is(Types::Membership) || !inherited.is(Types::Membership)) return false;
    const Element* own_member = static_cast<const Membership&>(own).member_element();
    const Element* inherited_member = static_cast<const Membership&>(inherited).member_element();
    const auto* feature = own_member != nullptr ? own_member->try_cast<Feature>() : nullptr;
    if (feature == nullptr || inherited_member == nullptr) return false;
    const auto redefined = detail::collect_redefined_features(*feature);
    return std::ranges::any_of(redefined, [&](const Feature* f) { return f == inherited_member; });
  }

  bool redefined_on_path(const Relationship& inherited, const StringID& name) const {
    if (!inherited.is(Types::OwningMembership)) return false;
    const Element* member = static_cast<const Membership&>(inherited).member_element();
    const auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
    if (feature == nullptr) return false;
    const Type* owner = feature->owning_type();
    if (owner == nullptr) return false;
    if (redefines(type_, name, owner)) return true;
    return std::ranges::any_of(path_,
                               [&](const PathStep& step) { return redefines(*step.general, name, owner); });
  }

  const Type& type_;
  const Namespace::MemberNames& table_;
  ValidationContext<SysMLTraits> context_;
  boost::unordered_flat_set<const Type*> visited_;
  boost::container::small_vector<PathStep, 16> path_;
  boost::container::small_vector<StringID, 16> settled_;
};

struct IsRelationship {
  bool operator()(const TypedRef<Element>& child) const noexcept {
    return is_subtype_of(child.type, Types::Relationship);
  }
};

}  // namespace

void ElementIsImpliedIncluded::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (element->is_implied_included()) return;
  bool found = false;
  auto implied = [&found](const TypedRef<Element>& child) {
    if (!static_cast<const Relationship*>(child.element)->is_implied()) return VisitAction::Continue;
    found = true;
    return VisitAction::Stop;
  };
  TypedRefVisitor<Element, decltype(implied), IsRelationship> visitor(implied);
  element->do_visit(visitor);
  if (found) context.report(args_on(*element), implied_relationships);
}

void ImportExplicitVisibility::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (!element->has_visibility()) context.report(args_on(*element), missing_visibility);
}

void ImportTopLevelVisibility::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (element->visibility() == VisibilityKind::Private) return;
  // A document read from a model file may come without a root namespace; then no import is top-level.
  const Namespace* root = context.document().root();
  if (root == nullptr || element->parent_element() != root) return;
  DiagnosticArgs args;
  args.segment = NodeFieldSegmentSource{element.get(), "visibility", 0};
  context.report(std::move(args), not_private);
}

void GlobalNamespaceDistinguishability::operator()(ValidationContext<SysMLTraits> context) const {
  const Namespace* root = context.document().root();
  const StaticIndex* index = context.data().static_index;
  if (root == nullptr || index == nullptr) return;
  using Names = boost::container::small_vector<StringID, 16, std::pmr::polymorphic_allocator<StringID>>;
  using Members =
      boost::container::small_vector<const Element*, 16, std::pmr::polymorphic_allocator<const Element*>>;
  Names names(Names::allocator_type(context.memory_resource()));
  Members members(Members::allocator_type(context.memory_resource()));
  const auto& children = root->children();
  const auto kinds = children.relationship_types();
  const auto relationships = children.relationships();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::Membership)) continue;
    const auto& membership = static_cast<const Membership&>(*relationships[i]);
    const Element* reported = &membership;
    if (membership.type_id() != Types::Membership && membership.member_element() != nullptr)
      reported = membership.member_element();
    for (const auto& name : {membership.member_name(), membership.member_short_name()}) {
      if (!name.has_value()) continue;
      names.push_back(*name);
      members.push_back(reported);
    }
  }
  if (names.empty()) return;

  // Each name is looked up once; a clash is then reported at every local member that carries it.
  Names distinct(Names::allocator_type(context.memory_resource()));
  for (const StringID& name : names)
    if (std::ranges::find(distinct, name) == distinct.end()) distinct.push_back(name);
  struct Clash {
    StringID name;
    const Element* other;
    Ref<BasicDocument> document;
  };
  std::vector<Clash> clashes;
  const DocumentID own = context.document().document_id();
  index->visit(std::span<const StringID>(distinct.data(), distinct.size()),
               [&](const StringID& name, const IndexedSymbol& symbol) {
                 if (symbol.document == own || symbol.node == nullptr) return;
                 const auto* other = static_cast<const Element*>(symbol.node);
                 // Taken under the index's lock: the other document stays alive while it is reported.
                 clashes.push_back({name, other, Ref<BasicDocument>(other->document_ref())});
               });
  for (const Clash& clash : clashes) {
    const std::string_view name = clash.name.view();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != clash.name) continue;
      DiagnosticArgs args;
      args.segment = name_segment(*members[i], name);
      args.severity = DiagnosticSeverity::warning;
      args.related_information.push_back(note(*clash.other, name_segment(*clash.other, name),
                                              fmt::format(fmt::runtime(previously_declared.text()), name)));
      args.related_information.back().document = clash.document.get();
      context.report(std::move(args), shadows_global, name);
    }
  }
}

void NamespaceDistinguishability::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  const Namespace::MemberNames* table = element->member_names();
  if (table == nullptr || table->empty()) return;
  const auto& children = element->children();
  const auto kinds = children.relationship_types();
  const auto relationships = children.relationships();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::Membership)) continue;
    const auto& membership = static_cast<const Membership&>(*relationships[i]);
    if (membership.member_element() == nullptr) continue;
    const auto [name, short_name] = member_names(membership);
    if (name.has_value()) {
      const Relationship* first = ::norvex::detail::find_by_name(*table, *name);
      if (first != nullptr && first != &membership)
        report_shadowing(context, *first, *name, membership, first_declared_here.text(), {});
    }
    if (short_name.has_value() && (!name.has_value() || *short_name != *name)) {
      const Relationship* first = ::norvex::detail::find_by_name(*table, *short_name);
      if (first != nullptr && first != &membership)
        report_shadowing(context, *first, *short_name, membership, first_declared_here.text(), {});
    }
  }
  if (const auto* type = element->try_cast<Type>()) InheritedNames(*type, *table, context).run();
}

}  // namespace norvex::sysml
