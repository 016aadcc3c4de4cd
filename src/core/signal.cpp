#include "core/signal.hpp"

#include <algorithm>

namespace norvex::detail {

bool BasicSlotState::disconnect() {
  if (auto signal = signal_.lock()) {
    return signal->remove_slot(*this);
  }
  return false;
}

BasicSignalState::BasicSignalState() : slots_(make_ref<SlotVec>()) {}

BasicSignalState::~BasicSignalState() {
  for (const auto& slot : slots_->slots) {
    slot->connected_.store(false, std::memory_order_release);
  }
}

BasicSignalState::SlotVec& BasicSignalState::mutable_slots() {
  if (slots_->use_count() != 1) {
    auto copy = make_ref<SlotVec>();
    copy->slots = slots_->slots;
    slots_ = std::move(copy);
  }
  return *slots_;
}

// The slot count changes under the mutex together with the vector, so a connect or a
// removal that races with `disconnect_all` can neither leave a stale count nor wrap it
// below zero.
void BasicSignalState::connect(Ref<BasicSlotState> slot) {
  std::lock_guard lock(mutex_);
  auto& vec = mutable_slots();
  BasicSlotState& state = *slot;
  vec.slots.push_back(std::move(slot));
  state.connected_.store(true, std::memory_order_release);
  slot_count_.fetch_add(1, std::memory_order_release);
}

bool BasicSignalState::remove_slot(BasicSlotState& slot) noexcept {
  if (!slot.connected_.exchange(false, std::memory_order_acq_rel)) {
    return false;
  }
  // Released after the mutex: a slot's callable may disconnect other slots when it dies.
  Ref<BasicSlotState> erased;
  {
    std::lock_guard lock(mutex_);
    const auto& current = slots_->slots;
    const auto found =
        std::find_if(current.begin(), current.end(), [&](const auto& s) { return s.get() == &slot; });
    if (found == current.end()) {
      return false;
    }
    const auto position = found - current.begin();
    auto& slots = mutable_slots().slots;
    erased = std::move(slots[position]);
    slots.erase(slots.begin() + position);
    slot_count_.fetch_sub(1, std::memory_order_release);
  }
  return true;
}

void BasicSignalState::disconnect_all() noexcept {
  std::vector<Ref<BasicSlotState>> erased;
  {
    std::lock_guard lock(mutex_);
    slot_count_.store(0, std::memory_order_release);
    for (const auto& slot : slots_->slots) {
      slot->connected_.store(false, std::memory_order_release);
    }
    erased.swap(mutable_slots().slots);
  }
}

BasicSignalState::Snapshot BasicSignalState::snapshot() const {
  std::lock_guard lock(mutex_);
  return Snapshot{slots_};
}

}  // namespace norvex::detail
