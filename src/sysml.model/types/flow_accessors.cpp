#include "sysml.model/types/flow_accessors.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

namespace {

template <class T>
T* target_as(const Relationship* slot) noexcept {
  Element* target = slot != nullptr ? slot->target_element() : nullptr;
  return target != nullptr ? target->try_cast<T>() : nullptr;
}

}  // namespace

MessagesAccessor::MessagesAccessor(Flow& flow) noexcept : owner_{&flow}, ends_{&flow.ends()} {}
MessagesAccessor::MessagesAccessor(FlowUsage& flow) noexcept : owner_{&flow}, ends_{&flow.ends()} {}

bool MessagesAccessor::hiding() const noexcept {
  return !ends_->empty() && ends_->relationship_types()[0] == Types::EndFeatureMembership;
}

std::size_t MessagesAccessor::size() const noexcept { return hiding() ? 0 : ends_->size(); }

std::span<Element* const> MessagesAccessor::relationships() const noexcept {
  return hiding() ? std::span<Element* const>{} : ends_->relationships();
}

std::span<Element* const> MessagesAccessor::messages() const noexcept {
  return hiding() ? std::span<Element* const>{} : ends_->related_elements();
}

ConnectorEnd MessagesAccessor::at(std::size_t index) const {
  if (index >= size())
    throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, size()));
  return {ends_->relationship_types()[index], ends_->related_element_types()[index],
          static_cast<Relationship*>(ends_->relationships()[index]),
          static_cast<Feature*>(ends_->related_elements()[index])};
}

std::optional<ConnectorEnd> MessagesAccessor::push_back(Feature& message) const {
  if (hiding()) return std::nullopt;
  detail::RelatedElements::push_back({*owner_, *ends_, Container::config()},
                                     {message, Types::ParameterMembership});
  return at(ends_->size() - 1);
}

std::optional<ConnectorEnd> MessagesAccessor::insert(std::size_t index, Feature& message) const {
  if (hiding()) return std::nullopt;
  if (index > ends_->size())
    throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, ends_->size()));
  detail::RelatedElements::insert({*owner_, *ends_, Container::config()}, index,
                                  {message, Types::ParameterMembership});
  return at(index);
}

std::optional<ConnectorEnd> MessagesAccessor::emplace_back() const {
  if (hiding()) return std::nullopt;
  return push_back(owner_->document_ref().create<EventOccurrenceUsage>());
}

bool MessagesAccessor::erase(std::size_t index) const {
  if (index >= size()) return false;
  adapter().erase_at(index, false);
  return true;
}

Element* MessagesAccessor::take(std::size_t index) const {
  if (index >= size()) return nullptr;
  Element* message = ends_->related_elements()[index];
  adapter().erase_at(index, true);
  return message != nullptr && message->is(Types::EventOccurrenceUsage) ? message : nullptr;
}

void MessagesAccessor::clear() const {
  if (!hiding()) adapter().clear();
}

}  // namespace norvex::sysml
