#pragma once
// Member accessors: two-pointer handles over a single-valued member slot of an element.
//
// A slot holds a relationship of kind R owned by the slot's owner, whose target is an element of a kind
// admitted by M (M or a subtype). R owns its element unless R is exactly Membership. Every write keeps
// the slot, the relationship's ownership and target and the owner's member hooks consistent; the
// type-erased engines in detail do the work so that the per-instance templates stay thin.

#include <optional>
#include <span>
#include <type_traits>

#include "basic_parser/node_ref.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/transition_accessors.hpp"

namespace norvex::sysml {

class Element;
class Relationship;
class Membership;

namespace detail {

struct MemberSlotRecord {
  Types relationship_type;
  Types element_type;
  Relationship* relationship;
  Element* element;
};

// The fixed traits of one accessor instance. `transition_kind` is set after every write when engaged.
struct MemberSlotTraits {
  Types admitted;
  Types default_relationship;
  Types default_element;
  std::optional<TransitionFeatureKind> transition_kind;
};

// Either a relationship kind to create (unless the slot already holds one of exactly that kind) or an
// existing relationship to use.
struct MemberSpec {
  Types kind;
  Relationship* relationship = nullptr;
};

// The slot's target when its kind is admitted, else null.
Element* admitted_member(const Relationship* slot, Types admitted) noexcept;

MemberSlotRecord set_member(Element& owner, Relationship*& slot, const MemberSlotTraits& traits,
                            MemberSpec spec, Element& element, NameID name);
// Empties the slot; with `keep` an owned element survives without a parent. Returns the element.
Element* remove_member(Element& owner, Relationship*& slot, Types admitted, bool keep);
MemberSlotRecord add_member(Element& owner, Relationship*& slot, const MemberSlotTraits& traits);
MemberSlotRecord set_member_chain(Element& owner, Relationship*& slot, std::span<Feature* const> chain);
// Constructs an element of `kind` in the owner's document; throws for an abstract kind.
Element& construct_member(Element& owner, Types kind);
Element& construct_expression(Element& owner, Types kind);

template <class R, class M>
inline constexpr std::optional<TransitionFeatureKind> transition_kind_of = std::nullopt;
template <>
inline constexpr std::optional<TransitionFeatureKind>
    transition_kind_of<TransitionFeatureMembership, AcceptActionUsage> = TransitionFeatureKind::trigger;
template <>
inline constexpr std::optional<TransitionFeatureKind>
    transition_kind_of<TransitionFeatureMembership, Expression> = TransitionFeatureKind::guard;
template <>
inline constexpr std::optional<TransitionFeatureKind>
    transition_kind_of<TransitionFeatureMembership, ActionUsage> = TransitionFeatureKind::effect;

}  // namespace detail

// What a setter made the member: the pair (membership, member element) with their kinds.
template <class R, class M>
struct MemberRecord {
  Types relationship_type;
  Types element_type;
  NodeRef<R> relationship;
  NodeRef<M> element;
};

template <class R, class M, bool Mut = false>
class MemberAccessor {
 public:
  using OwnerPtr = std::conditional_t<Mut, Element*, const Element*>;
  using SlotPtr = std::conditional_t<Mut, Relationship**, Relationship* const*>;
  using Record = MemberRecord<R, M>;
  // A plain Membership references its member; every other relationship kind of an instance owns it.
  static constexpr bool owning = !std::is_same_v<R, Membership>;

  MemberAccessor(OwnerPtr owner, SlotPtr slot) noexcept : owner_{owner}, slot_{slot} {}

  OwnerPtr owner() const noexcept { return owner_; }
  OptionalNodeRef<R> membership() const noexcept { return static_cast<R*>(*slot_); }
  OptionalNodeRef<M> member_element() const noexcept {
    return static_cast<M*>(detail::admitted_member(*slot_, traits().admitted));
  }
  bool has_value() const noexcept { return *slot_ != nullptr; }

  Record set_member_element(M& element, NameID name = NameID::Regular) const requires Mut {
    return record(detail::set_member(*owner_, *slot_, traits(), {metaclass_v<R>}, element, name));
  }
  std::optional<Record> set_member_element(OptionalNodeRef<M> element,
                                           NameID name = NameID::Regular) const requires Mut {
    if (!element) {
      remove_member_element();
      return std::nullopt;
    }
    return set_member_element(*element, name);
  }
  Record set_member_element(Types kind) const requires(Mut&& owning) {
    Element& element = detail::construct_member(*owner_, kind);
    return record(detail::set_member(*owner_, *slot_, traits(), {metaclass_v<R>}, element, NameID::Regular));
  }
  Record set_member_element(R& relationship, M& element, NameID name = NameID::Regular) const requires Mut {
    return record(
        detail::set_member(*owner_, *slot_, traits(), {metaclass_v<R>, &relationship}, element, name));
  }
  Record add_member_element() const requires(Mut&& owning) {
    return record(detail::add_member(*owner_, *slot_, traits()));
  }
  void remove_member_element() const requires Mut {
    detail::remove_member(*owner_, *slot_, traits().admitted, false);
  }
  OptionalNodeRef<M> extract_member_element() const requires Mut {
    return static_cast<M*>(detail::remove_member(*owner_, *slot_, traits().admitted, true));
  }

 protected:
  static constexpr detail::MemberSlotTraits traits() noexcept {
    return {metaclass_v<M>, metaclass_v<R>, metaclass_v<M>, detail::transition_kind_of<R, M>};
  }
  static Record record(const detail::MemberSlotRecord& r) noexcept {
    return {r.relationship_type, r.element_type, *static_cast<R*>(r.relationship),
            *static_cast<M*>(r.element)};
  }
  OwnerPtr owner_;
  SlotPtr slot_;
};

// A referenced feature that may instead be an owned feature chaining other features.
template <bool Mut = false>
class ChainedMemberAccessor : public MemberAccessor<Membership, Feature, Mut> {
  using Base = MemberAccessor<Membership, Feature, Mut>;

 public:
  using Base::Base;
  using typename Base::Record;

  // The member becomes an owned Feature whose type relationships chain `chain`, in order; `name` has
  // no effect because the chainings name their features regularly.
  Record set_member_element_chain(std::span<Feature* const> chain,
                                  NameID name = NameID::Regular) const requires Mut {
    (void)name;
    return Base::record(detail::set_member_chain(*this->owner_, *this->slot_, chain));
  }
  // The member becomes `element`, owned through an OwningMembership.
  Record set_owned_member_element(Feature& element) const requires Mut {
    return Base::record(detail::set_member(*this->owner_, *this->slot_, Base::traits(),
                                           {Types::OwningMembership}, element, NameID::Regular));
  }
};

// A parameter whose ReferenceUsage carries an argument expression in its feature-value slot.
template <bool Mut = false>
class ParameterAccessor : public MemberAccessor<ParameterMembership, ReferenceUsage, Mut> {
  using Base = MemberAccessor<ParameterMembership, ReferenceUsage, Mut>;
  using UsagePtr = std::conditional_t<Mut, ReferenceUsage*, const ReferenceUsage*>;

 public:
  using Base::Base;
  using ArgumentRecord = MemberRecord<FeatureValue, Expression>;

  // Empty also when the parameter slot holds no ReferenceUsage.
  OptionalNodeRef<Expression> argument() const {
    auto usage = this->member_element();
    if (!usage.has_value()) return {};
    return value_of(usage.get()).member_element();
  }
  ArgumentRecord set_argument(Expression& expression) const requires Mut {
    if (!this->has_value()) this->set_member_element(Types::ReferenceUsage);
    return value_of(parameter()).set_member_element(expression);
  }
  std::optional<ArgumentRecord> set_argument(OptionalNodeRef<Expression> expression) const requires Mut {
    if (!expression) {
      remove_argument();
      return std::nullopt;
    }
    return set_argument(*expression);
  }
  ArgumentRecord set_argument(Types kind) const requires Mut {
    // A slot that cannot take an argument refuses before anything is constructed.
    if (this->has_value()) (void)parameter();
    return set_argument(static_cast<Expression&>(detail::construct_expression(*this->owner_, kind)));
  }
  // Nothing to remove or extract when the slot holds no ReferenceUsage.
  void remove_argument() const requires Mut {
    if (auto usage = this->member_element()) value_of(usage.get()).remove_member_element();
  }
  OptionalNodeRef<Expression> extract_argument() const requires Mut {
    auto usage = this->member_element();
    if (!usage.has_value()) return {};
    return value_of(usage.get()).extract_member_element();
  }

 private:
  // The parameter's usage; a slot holding something else raises std::invalid_argument.
  UsagePtr parameter() const;
  static MemberAccessor<FeatureValue, Expression, Mut> value_of(UsagePtr usage) noexcept {
    return {usage, usage->feature_value_slot()};
  }
};

namespace detail {
[[noreturn]] void missing_member_element(const Relationship& slot);
}

template <bool Mut>
auto ParameterAccessor<Mut>::parameter() const -> UsagePtr {
  auto usage = this->member_element();
  if (!usage.has_value()) detail::missing_member_element(**this->slot_);
  return usage.get();
}

// The instances by which owners hand out their member slots.
template <bool Mut = false>
using ReferenceParameterAccessor = ParameterAccessor<Mut>;
template <bool Mut = false>
using ChainedFeatureMemberAccessor = ChainedMemberAccessor<Mut>;
template <bool Mut = false>
using ElementAccessor = MemberAccessor<Membership, Element, Mut>;
template <bool Mut = false>
using PayloadFeatureAccessor = MemberAccessor<FeatureMembership, PayloadFeature, Mut>;
template <bool Mut = false>
using ResultExpressionAccessor = MemberAccessor<ResultExpressionMembership, Expression, Mut>;
template <bool Mut = false>
using FeatureValueAccessor = MemberAccessor<FeatureValue, Expression, Mut>;
template <bool Mut = false>
using ReferenceUsageAccessor = MemberAccessor<FeatureMembership, ReferenceUsage, Mut>;
template <bool Mut = false>
using ExpressionParameterAccessor = MemberAccessor<ParameterMembership, Expression, Mut>;
template <bool Mut = false>
using ActionParameterAccessor = MemberAccessor<ParameterMembership, ActionUsage, Mut>;
template <bool Mut = false>
using OwnedExpressionAccessor = MemberAccessor<OwningMembership, Expression, Mut>;
template <bool Mut = false>
using OwnedConjugatedPortDefinitionAccessor = MemberAccessor<OwningMembership, ConjugatedPortDefinition, Mut>;
template <bool Mut = false>
using SatisfactionSubjectAccessor = MemberAccessor<SubjectMembership, ReferenceUsage, Mut>;
template <bool Mut = false>
using TriggerAccessor = MemberAccessor<TransitionFeatureMembership, AcceptActionUsage, Mut>;
template <bool Mut = false>
using GuardAccessor = MemberAccessor<TransitionFeatureMembership, Expression, Mut>;
template <bool Mut = false>
using EffectAccessor = MemberAccessor<TransitionFeatureMembership, ActionUsage, Mut>;
template <bool Mut = false>
using OwnedSuccessionAccessor = MemberAccessor<OwningMembership, SuccessionAsUsage, Mut>;
template <bool Mut = false>
using OwnedMultiplicityAccessor = MemberAccessor<OwningMembership, MultiplicityRange, Mut>;
template <bool Mut = false>
using OwnedFeatureAccessor = MemberAccessor<OwningMembership, Feature, Mut>;

}  // namespace norvex::sysml
