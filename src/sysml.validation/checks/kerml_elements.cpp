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

// The inherited pass of `NamespaceDistinguishability`. For each own name that some other type declares,
// a depth-first search over the general types that stops at the nearest non-private declarations of the
// name (a private one is passed by); of the declarations found, one in a supertype of another found
// declaration's type is hidden by that one. Each search keeps its own visited set and an explicit stack, so a
// deep specialization chain neither exhausts the stack nor is walked again for names that it cannot inherit.
class InheritedNames {
 public:
  InheritedNames(const Type& type, const Namespace::MemberNames& table,
                 ValidationContext<SysMLTraits> context, detail::InheritedNamesMemo& memo)
      : type_(type), table_(table), context_(context), memo_(memo) {}

  void run() {
    memo_.add_closure(type_);
    for (const auto& [name, own] : table_) {
      if (own == nullptr || !memo_.declared_elsewhere(name, type_)) continue;
      search(name);
      drop_hidden();
      for (const Hit& hit : hits_) {
        if (redefined_on_path(hit, name) || own_redefines(*own, *hit.membership)) continue;
        report_shadowing(context_, *hit.membership, name, *own,
                         NamespaceDistinguishability::inherited_from_here.text(), hit.path);
      }
    }
  }

 private:
  // A nearest inherited declaration, with the specializations that lead to it from the checked type.
  struct Hit {
    const Relationship* membership;
    const Type* declarer;
    boost::container::small_vector<PathStep, 4> path;
  };

  struct Frame {
    const Type* type;
    std::size_t next;
  };

  // The membership by which the type declares the name, unless it is private.
  static const Relationship* declared(const Type& type, const StringID& name) {
    const Namespace::MemberNames* names = type.member_names();
    if (names == nullptr) return nullptr;
    const Relationship* found = ::norvex::detail::find_by_name(*names, name);
    if (found == nullptr || found->visibility() == VisibilityKind::Private) return nullptr;
    return found;
  }

  void search(const StringID& name) {
    hits_.clear();
    visited_.clear();
    visited_.insert(&type_);
    path_.clear();
    frames_.clear();
    frames_.push_back({&type_, 0});
    // `path_` holds one step per frame above the first.
    while (!frames_.empty()) {
      const Type& specific = *frames_.back().type;
      const auto& heritage = specific.heritage_container();
      const auto relationships = heritage.relationships();
      const auto generals = heritage.related_elements();
      const std::size_t i = frames_.back().next++;
      if (i >= relationships.size()) {
        frames_.pop_back();
        if (!path_.empty()) path_.pop_back();
        continue;
      }
      const auto* general = generals[i] != nullptr ? generals[i]->try_cast<Type>() : nullptr;
      if (general == nullptr || !visited_.insert(general).second) continue;
      path_.push_back({static_cast<const Relationship*>(relationships[i]), general});
      if (const Relationship* from = declared(*general, name)) {
        hits_.push_back({from, general, {path_.begin(), path_.end()}});
        path_.pop_back();
        continue;
      }
      frames_.push_back({general, 0});
    }
  }

  // Drops each declaration whose type another found type specializes (but not the other way round).
  void drop_hidden() {
    if (hits_.size() < 2) return;
    std::vector<bool> hidden(hits_.size(), false);
    for (std::size_t i = 0; i < hits_.size(); ++i) {
      for (std::size_t j = 0; j < hits_.size() && !hidden[i]; ++j) {
        const Type& mine = *hits_[i].declarer;
        const Type& other = *hits_[j].declarer;
        hidden[i] = i != j && other.specializes(mine) && !mine.specializes(other);
      }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < hits_.size(); ++i) {
      if (!hidden[i]) hits_[kept++] = std::move(hits_[i]);
    }
    hits_.erase(hits_.begin() + static_cast<std::ptrdiff_t>(kept), hits_.end());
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

  // Whether the checked type or a type on the path to the declaration redefines the inherited feature.
  bool redefined_on_path(const Hit& hit, const StringID& name) const {
    if (!hit.membership->is(Types::OwningMembership)) return false;
    const Element* member = static_cast<const Membership&>(*hit.membership).member_element();
    const auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
    if (feature == nullptr) return false;
    const Type* owner = feature->owning_type();
    if (owner == nullptr) return false;
    if (redefines(type_, name, owner)) return true;
    return std::ranges::any_of(hit.path,
                               [&](const PathStep& step) { return redefines(*step.general, name, owner); });
  }

  const Type& type_;
  const Namespace::MemberNames& table_;
  ValidationContext<SysMLTraits> context_;
  detail::InheritedNamesMemo& memo_;
  boost::unordered_flat_set<const Type*> visited_;
  std::vector<Frame> frames_;
  std::vector<PathStep> path_;
  std::vector<Hit> hits_;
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
  walk_state memo;
  (*this)(element, context, memo);
}

void NamespaceDistinguishability::operator()(node_type element, ValidationContext<SysMLTraits> context,
                                             walk_state& memo) const {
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
  if (const auto* type = element->try_cast<Type>()) InheritedNames(*type, *table, context, memo).run();
}

}  // namespace norvex::sysml

namespace norvex::sysml::detail {

void InheritedNamesMemo::add_closure(const Type& type) {
  // A type already read had its whole closure read in the same call.
  if (!read_.insert(&type).second) return;
  std::vector<const Type*> pending{&type};
  while (!pending.empty()) {
    const Type& next = *pending.back();
    pending.pop_back();
    if (const Namespace::MemberNames* names = next.member_names()) {
      for (const auto& [name, membership] : *names) {
        if (membership == nullptr || membership->visibility() == VisibilityKind::Private) continue;
        auto [entry, added] = declarers_.try_emplace(name, Declarers{&next, false});
        if (!added && entry->second.first != &next) entry->second.several = true;
      }
    }
    for (const Element* general : next.heritage_container().related_elements()) {
      const auto* type_of = general != nullptr ? general->try_cast<Type>() : nullptr;
      if (type_of != nullptr && read_.insert(type_of).second) pending.push_back(type_of);
    }
  }
}

bool InheritedNamesMemo::declared_elsewhere(const StringID& name, const Type& type) const {
  const auto found = declarers_.find(name);
  if (found == declarers_.end()) return false;
  return found->second.several || found->second.first != &type;
}

}  // namespace norvex::sysml::detail
