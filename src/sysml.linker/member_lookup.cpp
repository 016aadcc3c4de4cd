#include "sysml.linker/member_lookup.hpp"

#include <algorithm>
#include <utility>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/membership.hpp"
#include "sysml.model/placeholders.hpp"

namespace norvex::sysml {

namespace {

// Private members are not inherited: a walk over supertypes sees at least protected ones.
LookupOptions for_supertypes(LookupOptions options) noexcept {
  if (options.check_visibility && options.minimum == VisibilityKind::Private)
    options.minimum = VisibilityKind::Protected;
  return options;
}

// What an import passes on: public members only unless it imports all of them; a recursive import
// does not follow implied specializations.
LookupOptions through_import(const ImportItem& item) noexcept {
  return {VisibilityKind::Public, item.is_import_all == 0, item.is_recursive == 0};
}

const Namespace* as_namespace(const Element* element) noexcept {
  return element != nullptr && element->is(Types::Namespace) ? static_cast<const Namespace*>(element)
                                                             : nullptr;
}

}  // namespace

void MemberLookup::start(const StringID& name, bool skip_own_members) {
  name_ = name;
  visited_.clear();
  clear_stack();
  redefinitions_.clear();
  skip_own_members_ = skip_own_members;
  keep_redefined_ = false;
}

void MemberLookup::push(const Namespace& ns, LookupOptions options) {
  stack_.push_back(Entry{SearchNamespace{&ns}, options});
}

Relationship* MemberLookup::next() {
  while (!stack_.empty())
    if (Relationship* found = visit_top()) return found;
  return nullptr;
}

void MemberLookup::clear_stack() noexcept {
  stack_.clear();
  redefinitions_.clear();
}

MemberLookup::Due MemberLookup::mark_visited(const Namespace& ns, LookupOptions options, bool skip_own) {
  const VisibilityKind minimum = options.effective_minimum();
  auto [it, added] = visited_.try_emplace(&ns, Visit{minimum, !skip_own, minimum, options.include_implied});
  if (added) return Due{!skip_own, true};
  Visit& visit = it->second;
  const bool supertypes = minimum < visit.supertype_minimum;
  const bool own = !skip_own && (!visit.own_searched || minimum < visit.own_minimum);
  if (supertypes) {
    visit.supertype_minimum = minimum;
    visit.include_implied = options.include_implied;
  }
  if (own) {
    visit.own_minimum = minimum;
    visit.own_searched = true;
  }
  return Due{own, supertypes};
}

Relationship* MemberLookup::own_member(const Namespace& ns, LookupOptions options) const {
  const auto* names = ns.member_names();
  if (names == nullptr) return nullptr;
  Relationship* membership = ::norvex::detail::find_by_name(*names, name_);
  if (membership == nullptr || !options.admits(membership->visibility())) return nullptr;
  return membership;
}

Relationship* MemberLookup::search_namespace(const Namespace& ns, LookupOptions options) {
  const Due due = mark_visited(ns, options, skip_own_members_);
  if (!due.own_members && !due.supertypes) return nullptr;
  const bool is_type = ns.is(Types::Type);
  if (is_type && due.supertypes)
    stack_.push_back(Entry{StartHeritage{static_cast<const Type*>(&ns)}, for_supertypes(options)});
  if (!due.own_members || (skip_own_members_ && is_type)) return nullptr;
  skip_own_members_ = false;
  Relationship* found = own_member(ns, options);
  stack_.push_back(Entry{StartImports{&ns}, LookupOptions{options.minimum, options.check_visibility, true}});
  return found;
}

// The walk lives in the top entry: anything pushed onto the stack may move it, so each path returns
// right after its first push.
Relationship* MemberLookup::step_imports(ImportStream& walk, LookupOptions options) {
  while (auto item = walk.next_item()) {
    if (!options.admits(static_cast<VisibilityKind>(item->visibility))) {
      walk.skip();
      continue;
    }
    const LookupOptions imported = through_import(*item);
    Element* element = item->element;
    if (const Namespace* ns = as_namespace(element)) return search_namespace(*ns, imported);
    const auto& membership = element->cast<Membership>();
    if (membership.member_name() == name_ || membership.member_short_name() == name_)
      return const_cast<Membership*>(&membership);
    if (item->is_recursive != 0)
      if (const Namespace* member = as_namespace(membership.member_element()))
        return search_namespace(*member, imported);
  }
  pop();
  return nullptr;
}

bool MemberLookup::hidden_by_redefinition(std::size_t base, const Type& general) const {
  if (keep_redefined_) return false;
  for (std::size_t i = redefinitions_.size(); i > base; --i) {
    const RedefinedNameList* list = redefinitions_[i - 1];
    if (list == nullptr) continue;
    const auto& entries = list->entries;
    if (std::find(entries.begin(), entries.end(), std::pair{name_, const_cast<Type*>(&general)}) !=
        entries.end())
      return true;
  }
  return false;
}

bool MemberLookup::redefined_by_other_supertype(const Type& root, const Type& general,
                                                bool include_implied) const {
  if (keep_redefined_) return false;
  const std::pair<StringID, Type*> key{name_, const_cast<Type*>(&general)};
  HeritageStream walk = root.heritage_stream(include_implied);
  while (auto entry = walk.pop()) {
    const Type* other = entry->general;
    if (other == nullptr || other == &general || is_placeholder(*other)) continue;
    const RedefinedNameList* list = other->redefined_names_if_any();
    if (list != nullptr && std::find(list->entries.begin(), list->entries.end(), key) != list->entries.end())
      return true;
  }
  return false;
}

Relationship* MemberLookup::step_heritage(HeritageWalk& heritage, LookupOptions options) {
  HeritageStream& walk = heritage.walk;
  const std::size_t base = heritage.base;
  while (auto entry = walk.pop()) {
    if (!options.include_implied && entry->relationship != nullptr && entry->relationship->is_implied()) {
      walk.drop_last();
      continue;
    }
    // The lists of the types on the path from the walked type down to this supertype's specific type.
    redefinitions_.resize(base + entry->depth, nullptr);
    const Type& general = *entry->general;
    if (is_placeholder(general) || hidden_by_redefinition(base, general)) {
      walk.drop_last();
      continue;
    }
    const Due due = mark_visited(general, options, false);
    if (due.supertypes)
      redefinitions_.push_back(general.redefined_names_if_any());
    else
      walk.drop_last();
    if (!due.own_members) continue;
    Relationship* found = own_member(general, options);
    if (found != nullptr && redefined_by_other_supertype(*heritage.root, general, options.include_implied))
      found = nullptr;
    stack_.push_back(Entry{StartImports{&general}, options});
    return found;
  }
  redefinitions_.resize(std::min(redefinitions_.size(), base));
  pop();
  return nullptr;
}

Relationship* MemberLookup::visit_top() {
  Entry& top = stack_.back();
  const LookupOptions options = top.options;
  switch (top.work.index()) {
    case 0: {
      const Namespace& ns = *std::get<SearchNamespace>(top.work).ns;
      pop();
      return search_namespace(ns, options);
    }
    case 1:
      return step_heritage(std::get<HeritageWalk>(top.work), options);
    case 2:
      return step_imports(std::get<ImportWalk>(top.work).walk, options);
    case 3: {
      const Namespace& ns = *std::get<StartImports>(top.work).ns;
      pop();
      stack_.push_back(Entry{ImportWalk{ns.import_stream(false)}, options});
      return step_imports(std::get<ImportWalk>(stack_.back().work).walk, options);
    }
    case 4: {
      const Type& type = *std::get<StartHeritage>(top.work).type;
      pop();
      const std::size_t base = redefinitions_.size();
      stack_.push_back(
          Entry{HeritageWalk{type.heritage_stream(options.include_implied), base, &type}, options});
      redefinitions_.push_back(skip_own_members_ ? nullptr : type.redefined_names_if_any());
      skip_own_members_ = false;
      return step_heritage(std::get<HeritageWalk>(stack_.back().work), options);
    }
    default:
      NORVEX_PRECONDITION(top.work.index() < 5, "Invalid lookup entry {}", top.work.index());
      return nullptr;
  }
}

}  // namespace norvex::sysml
