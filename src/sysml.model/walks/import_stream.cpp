#include "sysml.model/walks/import_stream.hpp"

#include <algorithm>

#include "core/contract.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml.model/types/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {
namespace {

std::uint8_t written_visibility(const Element& relationship) noexcept {
  return relationship.field(flags::visibility);
}

bool is_recursive(const Element& import) noexcept { return import.flag(flags::import_recursive); }
bool is_import_all(const Element& import) noexcept { return import.flag(flags::import_all); }

ImportEntry import_entry(Types relationship_kind, const Element& import, Element* target) {
  NORVEX_POSTCONDITION(is_subtype_of(relationship_kind, Types::Import), "Invalid relationship cast!");
  NORVEX_POSTCONDITION(target->is(Types::Namespace) || target->is(Types::Membership),
                       "Invalid related element cast!");
  ImportEntry entry;
  entry.element = target;
  entry.kind = target->type_id();
  entry.is_recursive = is_recursive(import) ? 1 : 0;
  entry.is_import_all = is_import_all(import) ? 1 : 0;
  entry.visibility = visibility_or_default(import);
  return entry;
}

}  // namespace

bool is_import_kind(Types kind) noexcept { return is_subtype_of(kind, Types::Import); }

std::uint8_t visibility_or_default(const Element& relationship) noexcept {
  const std::uint8_t written = written_visibility(relationship);
  if (written != flags::visibility_unset) return written;
  return is_import_kind(relationship.type_id()) ? flags::visibility_private : flags::visibility_public;
}

void ImportStreamImpl::reset_for_reuse() noexcept {
  stack.clear();
  pending = false;
  visited.clear();
}

void ImportStreamImpl::init(const Namespace& ns, bool exposes) {
  stack.clear();
  visited.clear();
  pending = false;
  exposes_only = exposes;
  // The namespace keeps its imports apart from its members: a lookup through a namespace of many
  // members costs what its imports cost, not what its members do.
  for (const Relationship* import : ns.owned_imports()) {
    const Types kind = import->type_id();
    if (exposes && !is_expose_kind(kind)) continue;
    // An import whose target is not resolved (or has gone) has nothing to offer yet.
    Element* target = import->target_element();
    if (target == nullptr) continue;
    stack.push_back(import_entry(kind, *import, target));
  }
  std::reverse(stack.begin(), stack.end());
  visited.insert(&ns);
}

// Offers every owned relationship of an expanded namespace, in its visiting order (prefixes, member
// slots and declaration group included), to the expansion of the import walk.
class ImportStreamImpl::Expansion final : public ChildrenVisitor {
 public:
  Expansion(ImportStreamImpl& impl, bool import_all) : impl_{impl}, import_all_{import_all} {}

  VisitAction visit(std::span<Element* const> relationships) override {
    for (Element* r : relationships) offer(r->type_id(), *r, nullptr, false);
    return action;
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override {
    const auto types = vector.types();
    const auto elements = vector.elements();
    for (std::size_t i = 0; i < types.size(); ++i) offer(types[i], *elements[i], nullptr, false);
    return action;
  }
  VisitAction visit(const GenericRelatedElements& rows) override {
    const auto kinds = rows.relationship_types();
    for (std::size_t i = 0; i < kinds.size(); ++i)
      offer(kinds[i], *rows.relationships()[i], rows.related_elements()[i], true);
    return action;
  }

 private:
  void offer(Types kind, const Element& relationship, Element* row_element, bool from_row) {
    const bool import = is_import_kind(kind);
    if (!import && !is_subtype_of(kind, Types::Membership)) return;
    Element* related = nullptr;
    if (import)
      related = static_cast<const Relationship&>(relationship).target_element();
    else if (is_subtype_of(kind, Types::FeatureMembership))
      related = detail::owned_member_feature(relationship);
    else
      related = from_row ? row_element : detail::related_element_of(relationship);
    if (related == nullptr) return;
    if (!import_all_ && written_visibility(relationship) != flags::visibility_public &&
        (written_visibility(relationship) != flags::visibility_unset || import))
      return;
    if (import) {
      impl_.stack.push_back(import_entry(kind, relationship, related));
    } else if (is_subtype_of(kind, Types::OwningMembership) && related->is(Types::Namespace)) {
      ImportEntry entry;
      entry.element = related;
      entry.expansion = related;
      entry.kind = entry.expansion_kind = related->type_id();
      entry.from_membership = 1;
      entry.is_recursive = 1;
      entry.is_import_all = import_all_ ? 1 : 0;
      entry.visibility = visibility_or_default(relationship);
      impl_.stack.push_back(entry);
    }
  }

  ImportStreamImpl& impl_;
  bool import_all_;
};

void ImportStreamImpl::expand(const Namespace& ns, bool import_all) {
  const std::size_t first = stack.size();
  Expansion expansion(*this, import_all);
  ns.visit_all_owned(expansion);
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

ImportItem ImportStreamImpl::next() {
  if (pending && last.is_recursive != 0) {
    const Element* target = nullptr;
    if (last.expansion != nullptr) {
      target = last.expansion;
    } else if (is_subtype_of(last.kind, Types::Membership)) {
      const Element* member = static_cast<const Relationship*>(last.element)->target_element();
      if (member != nullptr && member->is(Types::Namespace)) target = member;
    } else {
      target = last.element;
    }
    if (target != nullptr && target->is(Types::Namespace))
      expand(static_cast<const Namespace&>(*target), last.is_import_all != 0);
  }
  pending = false;
  while (!stack.empty()) {
    ImportEntry entry = stack.back();
    stack.pop_back();
    NORVEX_PRECONDITION(entry.element != nullptr);
    if (!visited.insert(entry.element).second) continue;
    if (entry.is_recursive != 0) {
      last = entry;
      pending = true;
    }
    return ImportItem{entry.element,       entry.kind,       entry.is_recursive,
                      entry.is_import_all, entry.visibility, true};
  }
  return ImportItem{};
}

ImportStream::ImportStream(const Namespace& ns, bool exposes_only) : impl_(TLCache<Impl>::borrow()) {
  impl_->init(ns, exposes_only);
}

ImportItem ImportStream::next() { return impl_->next(); }

std::optional<ImportItem> ImportStream::next_item() {
  ImportItem item = next();
  if (!item.engaged) return std::nullopt;
  return item;
}

void ImportStream::skip() { impl_->skip(); }

}  // namespace norvex::sysml

namespace norvex::sysml {

Namespace::ImportStream Namespace::import_stream(bool exposes_only) const {
  return ImportStream(*this, exposes_only);
}

}  // namespace norvex::sysml
