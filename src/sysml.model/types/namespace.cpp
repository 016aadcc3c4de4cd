#include "sysml.model/types/namespace.hpp"

#include <memory>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/membership.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

namespace {

// The element whose name slots carry a membership's member names: the owned member for an owning
// membership, the membership itself otherwise.
const Element* member_name_holder(const Relationship& relationship) {
  if (!relationship.is(Types::Membership)) return nullptr;
  if (relationship.is(Types::OwningMembership))
    return static_cast<const Membership&>(relationship).member_element();
  return &relationship;
}

}  // namespace

Namespace::Namespace(GeneratedDocument& document, Types kind) noexcept : Element{document, kind} {}

Namespace::~Namespace() {
  drop_member_names();
  drop_imports();
}

std::span<Relationship* const> Namespace::owned_imports() const noexcept {
  if (imports_ == nullptr) return {};
  return {imports_->data(), imports_->size()};
}

OptionalNodeRef<Relationship> Namespace::find_member(const StringID& name) const noexcept {
  if (member_names_ == nullptr) return {};
  auto it = member_names_->find(name);
  return it == member_names_->end() ? OptionalNodeRef<Relationship>{}
                                    : OptionalNodeRef<Relationship>{it->second};
}

void Namespace::rename_member(Relationship& membership, std::optional<StringID> old_name,
                              std::optional<StringID> new_name) {
  if (member_names_ == nullptr) {
    auto* resource = document()->memory_resource();
    void* memory = resource->allocate(sizeof(MemberNames), alignof(MemberNames));
    member_names_ = ::new (memory) MemberNames(resource);
  }
  if (old_name) {
    auto it = member_names_->find(*old_name);
    if (it != member_names_->end() && it->second == &membership) {
      // Another member may carry the same name: the entry passes to it instead of vanishing.
      if (Relationship* other = other_member_named(*old_name, membership))
        it->second = other;
      else
        member_names_->erase(it);
    }
  }
  // The first membership that carries a name keeps it; later ones with the same name are not entered.
  if (new_name) member_names_->try_emplace(*new_name, &membership);
}

Relationship* Namespace::other_member_named(const StringID& name, const Relationship& except) const noexcept {
  for (Element* element : children_.relationships()) {
    auto* relationship = static_cast<Relationship*>(element);
    if (relationship == &except) continue;
    const Element* holder = member_name_holder(*relationship);
    if (holder == nullptr) continue;
    if (holder->name() == name || holder->short_name() == name) return relationship;
  }
  return nullptr;
}

void Namespace::on_member_added(Relationship& relationship, Element&) {
  if (relationship.is(Types::Import)) {
    const auto rows = children_.relationships();
    if (!rows.empty() && rows.back() == &relationship) {
      import_list().push_back(&relationship);
    } else {
      collect_imports();
    }
  }
  const Element* holder = member_name_holder(relationship);
  if (holder == nullptr) return;
  if (auto name = holder->name()) rename_member(relationship, std::nullopt, name);
  if (auto name = holder->short_name()) rename_member(relationship, std::nullopt, name);
}

void Namespace::on_member_removed(Relationship& relationship, Element&) {
  if (imports_ != nullptr && relationship.is(Types::Import)) std::erase(*imports_, &relationship);
  const Element* holder = member_name_holder(relationship);
  if (holder == nullptr || member_names_ == nullptr) return;
  if (auto name = holder->name()) rename_member(relationship, name, std::nullopt);
  if (auto name = holder->short_name()) rename_member(relationship, name, std::nullopt);
}

void Namespace::drop_member_names() noexcept {
  MemberNames* names = std::exchange(member_names_, nullptr);
  if (names == nullptr) return;
  auto* resource = names->get_allocator().resource();
  std::destroy_at(names);
  resource->deallocate(names, sizeof(MemberNames), alignof(MemberNames));
}

Namespace::ImportList& Namespace::import_list() {
  if (imports_ == nullptr) {
    auto* resource = document()->memory_resource();
    void* memory = resource->allocate(sizeof(ImportList), alignof(ImportList));
    imports_ = ::new (memory) ImportList(resource);
  }
  return *imports_;
}

void Namespace::drop_imports() noexcept {
  ImportList* imports = std::exchange(imports_, nullptr);
  if (imports == nullptr) return;
  auto* resource = imports->get_allocator().resource();
  std::destroy_at(imports);
  resource->deallocate(imports, sizeof(ImportList), alignof(ImportList));
}

void Namespace::collect_imports() {
  drop_imports();
  const auto kinds = children_.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::Import)) continue;
    import_list().push_back(&children_.relationship(i));
  }
}

VisitAction Namespace::visit_owned_a(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, prefixes_) == VisitAction::Stop) return VisitAction::Stop;
  return visit_related_elements(visitor, children_);
}

VisitAction Namespace::visit_owned_b(ChildrenVisitor& visitor) const {
  return visit_related_elements(visitor, children_);
}

VisitAction Namespace::visit_owned_c(ChildrenVisitor& visitor) const {
  return visit_related_elements(visitor, children_);
}

VisitAction Namespace::visit_all_owned(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, prefixes_) == VisitAction::Stop) return VisitAction::Stop;
  return visit_related_elements(visitor, children_);
}

void Namespace::reset() {
  drop_member_names();
  drop_imports();
  prefixes_.clear();
  children_.clear();
  Element::reset();
}

}  // namespace norvex::sysml
