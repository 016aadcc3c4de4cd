#include "sysml.model/types/element.hpp"

#include <thread>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/namespace.hpp"
#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex {

namespace {

// Forwards the typed visit of an element to an untyped node visitor.
class UntypedForwarder final : public AstNodeVisitor<sysml::Element> {
 public:
  explicit UntypedForwarder(AstNodeVisitor<BasicAstNode>& target) : target_{target} {}

  VisitAction visit(std::span<sysml::Element* const> nodes) override {
    if (target_.action == VisitAction::Stop) return VisitAction::Stop;
    if (nodes.empty()) return target_.action;
    return target_.action = target_.visit(as_nodes(nodes));
  }
  VisitAction visit_typed(std::span<const sysml::Types> types,
                          std::span<sysml::Element* const> nodes) override {
    if (target_.action == VisitAction::Stop) return VisitAction::Stop;
    if (nodes.empty()) return target_.action;
    std::span<const std::uint8_t> raw{reinterpret_cast<const std::uint8_t*>(types.data()), types.size()};
    return target_.action = target_.visit_typed(raw, as_nodes(nodes));
  }

 private:
  // Element derives from BasicAstNode through single non-virtual inheritance: the addresses agree.
  static std::span<BasicAstNode* const> as_nodes(std::span<sysml::Element* const> nodes) {
    return {reinterpret_cast<BasicAstNode* const*>(nodes.data()), nodes.size()};
  }

  AstNodeVisitor<BasicAstNode>& target_;
};

}  // namespace

VisitAction AstNode<sysml::SysMLTraits>::do_visit(AstNodeVisitor<BasicAstNode>& visitor) const {
  UntypedForwarder forwarder{visitor};
  return do_visit(static_cast<AstNodeVisitor<sysml::Element>&>(forwarder));
}

}  // namespace norvex

namespace norvex::sysml {

namespace {

// Forwards the groups of visit_all_owned to a typed element visitor.
class TypedForwarder final : public ChildrenVisitor {
 public:
  explicit TypedForwarder(AstNodeVisitor<Element>& target) : target_{target} {}

  VisitAction visit(std::span<Element* const> elements) override {
    if (target_.action == VisitAction::Stop) return action = VisitAction::Stop;
    if (elements.empty()) return target_.action;
    return action = target_.action = target_.visit(elements);
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override {
    return forward(vector.types(), vector.elements());
  }
  VisitAction visit(const GenericRelatedElements& related) override {
    return forward(related.relationship_types(), related.relationships());
  }

 private:
  VisitAction forward(std::span<const Types> types, std::span<Element* const> elements) {
    if (target_.action == VisitAction::Stop) return action = VisitAction::Stop;
    if (elements.empty()) return target_.action;
    return action = target_.action = target_.visit_typed(types, elements);
  }

  AstNodeVisitor<Element>& target_;
};

bool is_owning_parent(const Element& parent) noexcept {
  return parent.is(Types::OwningMembership) || parent.type_id() == Types::Annotation;
}

}  // namespace

Element::Element(GeneratedDocument& document, Types kind) noexcept
    : AstNode{document, static_cast<std::uint8_t>(kind)} {
  node_flags() = construction_flags_of(kind);
}

Element::~Element() = default;

GeneratedDocument& Element::document_ref() const noexcept {
  return static_cast<GeneratedDocument&>(*document());
}

void Element::lock_id() const noexcept {
  while (id_lock_.exchange(1, std::memory_order_acquire) == 1) {
    unsigned pauses = 1;
    while (id_lock_.load(std::memory_order_relaxed) != 0) {
      for (unsigned i = 0; i < pauses; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
      }
      if (pauses < 64) pauses <<= 1;
    }
  }
}

void Element::unlock_id() const noexcept { id_lock_.exchange(0, std::memory_order_release); }

UUID Element::stored_element_id() const noexcept {
  lock_id();
  UUID id = element_id_;
  unlock_id();
  return id;
}

UUID Element::store_element_id_if_nil(const UUID& computed) const noexcept {
  lock_id();
  if (element_id_.is_nil()) element_id_ = computed;
  UUID id = element_id_;
  unlock_id();
  return id;
}

void Element::set_element_id(const UUID& id) noexcept {
  lock_id();
  element_id_ = id;
  unlock_id();
}

std::optional<StringID> Element::declared_name() const {
  if (!flag(flags::declared_name) || declared_name_.empty()) return std::nullopt;
  return declared_name_;
}

std::optional<StringID> Element::declared_short_name() const {
  if (!flag(flags::declared_short_name) || declared_short_name_.empty()) return std::nullopt;
  return declared_short_name_;
}

std::optional<StringID> Element::name() const {
  if (declared_name_.empty()) return std::nullopt;
  return declared_name_;
}

std::optional<StringID> Element::short_name() const {
  if (declared_short_name_.empty()) return std::nullopt;
  return declared_short_name_;
}

void Element::set_declared_name(std::optional<StringID> value) {
  StringID text = value.value_or(StringID{});
  set_flag(flags::declared_name, !text.empty());
  if (text != declared_name_) store_name(true, std::move(text));
}

void Element::set_declared_short_name(std::optional<StringID> value) {
  StringID text = value.value_or(StringID{});
  set_flag(flags::declared_short_name, !text.empty());
  if (text != declared_short_name_) store_name(false, std::move(text));
}

void Element::set_name(std::optional<StringID> value) {
  StringID text = value.value_or(StringID{});
  if (text != declared_name_) store_name(true, std::move(text));
}

void Element::set_short_name(std::optional<StringID> value) {
  StringID text = value.value_or(StringID{});
  if (text != declared_short_name_) store_name(false, std::move(text));
}

void Element::store_declared_name_quietly(bool is_name, StringID value) {
  set_flag(is_name ? flags::declared_name : flags::declared_short_name, !value.empty());
  (is_name ? declared_name_ : declared_short_name_) = std::move(value);
}

// The rename steps: swap the slot, tell the enclosing namespace, then the element's own hook.
void Element::store_name(bool is_name, StringID value) {
  StringID& slot = is_name ? declared_name_ : declared_short_name_;
  StringID old = std::exchange(slot, std::move(value));
  Namespace* ns = scoped_owner_ != nullptr ? scoped_owner_->try_cast<Namespace>() : nullptr;
  Relationship* membership = nullptr;
  if (Element* p = parent_element(); p != nullptr && p->is(Types::OwningMembership))
    membership = static_cast<Relationship*>(p);
  else if (is(Types::Membership))
    membership = static_cast<Relationship*>(this);
  if (ns != nullptr && membership != nullptr) {
    auto as_optional = [](const StringID& s) {
      return s.empty() ? std::nullopt : std::optional<StringID>{s};
    };
    ns->rename_member(*membership, as_optional(old), as_optional(slot));
  }
  on_name_changed(is_name, old, slot);
}

namespace {

template <class Segment>
bool matches_segments(const Element& element, std::span<const Segment> segments) {
  const Namespace* q = element.try_cast<Namespace>();
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (q == nullptr) return false;
    if (!(q->name_slot() == *it) && !(q->short_name_slot() == *it)) return false;
    Element* up = q->scoped_owner();
    q = up != nullptr ? up->try_cast<Namespace>() : nullptr;
  }
  return q != nullptr && q->parent_element() == nullptr;
}

}  // namespace

bool Element::matches_qualified_name(std::span<const StringID> segments) const {
  return matches_segments(*this, segments);
}

bool Element::matches_qualified_name(std::span<const std::string_view> segments) const {
  return matches_segments(*this, segments);
}

bool Element::matches_qualified_name(std::span<const std::string> segments) const {
  std::vector<std::string_view> views(segments.begin(), segments.end());
  return matches_segments(*this, std::span<const std::string_view>{views});
}

OptionalNodeRef<Relationship> Element::owning_relationship() const noexcept {
  Element* p = parent_element();
  if (p == nullptr || !p->is(Types::Relationship) || p->type_id() == Types::Annotation) return {};
  return static_cast<Relationship*>(p);
}

OptionalNodeRef<Relationship> Element::owning_membership() const noexcept {
  Element* p = parent_element();
  if (p == nullptr || !p->is(Types::OwningMembership)) return {};
  return static_cast<Relationship*>(p);
}

OptionalNodeRef<Element> Element::owner() const noexcept {
  auto relationship = owning_relationship();
  if (!relationship) return {};
  return relationship->owning_related_element();
}

bool Element::is_library_element() const noexcept {
  if (type_id() == Types::LibraryPackage) return true;
  for (Element* e = scoped_owner_; e != nullptr; e = e->scoped_owner_)
    if (e->type_id() == Types::LibraryPackage) return true;
  return false;
}

void Element::take_ownership(Element& parent, Element& child, OptionalNodeRef<Element> owner) {
  NORVEX_PRECONDITION(detail::RelatedElements::check_valid_owner(parent), "Invalid owner - must be alive!");
  NORVEX_PRECONDITION(child.parent().is_none() || child.parent() == parent, "Cannot steal ownership!");
  NORVEX_PRECONDITION(&child.document_ref() == &parent.document_ref(),
                      "Can only own elements in the same document!");
  if (!child.is_alive()) child.document_ref().vreuse(child);
  if (child.parent_element() == &parent) return;
  OptionalNodeRef<BasicAstNode> old_parent = child.parent();
  child.set_parent(&parent);
  child.on_parent_changed(old_parent, OptionalNodeRef<BasicAstNode>{&parent});
  Element* scoped = is_owning_parent(parent) ? parent.parent_element() : &parent;
  if (owner) scoped = owner.get();
  if (child.scoped_owner_ == scoped) return;
  Element* old_scoped = std::exchange(child.scoped_owner_, scoped);
  child.on_scoped_owner_changed(old_parent, OptionalNodeRef<BasicAstNode>{&parent}, old_scoped, scoped);
}

void detach_owned_end(Element& element, Element& old_parent) {
  if (element.parent_element() != &old_parent) return;
  element.set_parent(nullptr);
  element.on_parent_changed(OptionalNodeRef<BasicAstNode>{&old_parent}, {});
  if (Element* scoped = std::exchange(element.scoped_owner_, nullptr))
    element.on_scoped_owner_changed(OptionalNodeRef<BasicAstNode>{&old_parent}, {}, scoped, {});
}

void Element::reset() {
  node_flags() = construction_flags_of(type_id());
  set_flag(flags::released, true);
  BasicAstNode::reset();
  scoped_owner_ = nullptr;
  declared_name_ = StringID{};
  declared_short_name_ = StringID{};
}

void Element::mark_alive() noexcept {
  set_flag(flags::released, false);
  lock_id();
  element_id_ = UUID{};
  unlock_id();
}

VisitAction Element::do_visit(AstNodeVisitor<Element>& visitor) const {
  TypedForwarder forwarder{visitor};
  return visit_all_owned(forwarder);
}

void Element::on_parent_changed(OptionalNodeRef<BasicAstNode>, OptionalNodeRef<BasicAstNode>) {}
void Element::on_scoped_owner_changed(OptionalNodeRef<BasicAstNode>, OptionalNodeRef<BasicAstNode>,
                                      OptionalNodeRef<Element>, OptionalNodeRef<Element>) {}
void Element::on_member_added(Relationship&, Element&) {}
void Element::on_member_removed(Relationship&, Element&) {}
void Element::on_name_changed(bool, const StringID&, const StringID&) {}

}  // namespace norvex::sysml
