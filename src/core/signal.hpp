#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <vector>

#include "core/intrusive_refcount.hpp"

namespace norvex {

namespace detail {

class BasicSignalState;

// One connected callable. It keeps a weak link to its signal; `connected` decides which of
// the disconnecting paths does the removal.
class BasicSlotState : public AtomicIntrusiveBase {
 public:
  bool connected() const noexcept { return connected_.load(std::memory_order_acquire); }
  // True when this call disconnected the slot.
  bool disconnect();

 protected:
  BasicSlotState() noexcept = default;

 private:
  friend class BasicSignalState;

  std::weak_ptr<BasicSignalState> signal_;
  std::atomic<bool> connected_{false};
};

template <class F>
class SlotState;

template <class R, class... Args>
class SlotState<R(Args...)> : public BasicSlotState {
 public:
  // Arguments are passed by reference to every slot of an emission.
  using Invoke = R (*)(SlotState& slot, std::add_lvalue_reference_t<const Args>... args);

  R operator()(std::add_lvalue_reference_t<const Args>... args) { return invoke(*this, args...); }

  Invoke invoke;

 protected:
  explicit SlotState(Invoke invoke) noexcept : invoke(invoke) {}
};

template <class F, class Fn>
class SlotCallable;

template <class R, class... Args, class Fn>
class SlotCallable<R(Args...), Fn> final : public SlotState<R(Args...)> {
 public:
  explicit SlotCallable(Fn fn) : SlotState<R(Args...)>(&call), fn_(std::move(fn)) {}

 private:
  static R call(SlotState<R(Args...)>& slot, std::add_lvalue_reference_t<const Args>... args) {
    return static_cast<SlotCallable&>(slot).fn_(args...);
  }

  Fn fn_;
};

class BasicSignalState : public std::enable_shared_from_this<BasicSignalState> {
 public:
  // The slots in connection order; copied on write while a snapshot shares it.
  class SlotVec : public AtomicIntrusiveBase {
   public:
    std::vector<Ref<BasicSlotState>> slots;
  };

  struct Snapshot {
    Ref<SlotVec> vec;

    std::span<const Ref<BasicSlotState>> slots() const noexcept { return vec->slots; }
  };

  BasicSignalState();
  BasicSignalState(const BasicSignalState&) = delete;
  BasicSignalState& operator=(const BasicSignalState&) = delete;
  virtual ~BasicSignalState();

  void connect(Ref<BasicSlotState> slot);
  bool remove_slot(BasicSlotState& slot) noexcept;
  void disconnect_all() noexcept;
  Snapshot snapshot() const;
  // Exact only while no connect or disconnect is in flight.
  std::uint64_t slot_count() const noexcept { return slot_count_.load(std::memory_order_acquire); }

 protected:
  // Gives a new slot its weak link back to this signal.
  void adopt_slot(BasicSlotState& slot) { slot.signal_ = weak_from_this(); }

 private:
  SlotVec& mutable_slots();

  mutable std::mutex mutex_;
  Ref<SlotVec> slots_;
  std::atomic<std::uint64_t> slot_count_{0};
};

template <class F>
class SignalState;

template <class R, class... Args>
class SignalState<R(Args...)> : public BasicSignalState {
 public:
  using Slot = SlotState<R(Args...)>;

  // Connects a callable; the returned handle does not keep the slot connected: it stays
  // connected until `disconnect()`, `disconnect_all()` or the end of the signal. Throws
  // `std::bad_weak_ptr` when the state is not owned by a `std::shared_ptr`.
  template <class Fn>
  Ref<Slot> connect(Fn&& fn) {
    auto self = shared_from_this();
    Ref<Slot> slot(adopt_ref, new SlotCallable<R(Args...), std::decay_t<Fn>>(std::forward<Fn>(fn)));
    adopt_slot(*slot);
    BasicSignalState::connect(Ref<BasicSlotState>(slot));
    return slot;
  }

  // Calls every slot of the current snapshot in connection order, without holding the mutex.
  // An exception from a slot ends the emission and reaches the caller.
  void emit(std::add_lvalue_reference_t<const Args>... args) const {
    const auto snapshot = this->snapshot();
    for (const auto& slot : snapshot.slots()) {
      (*static_cast<Slot*>(slot.get()))(args...);
    }
  }
};

}  // namespace detail

// The owner's handle to a signal.
template <class F>
class Signal {
 public:
  using State = detail::SignalState<F>;
  using Connection = Ref<typename State::Slot>;

  Signal() : state_(std::make_shared<State>()) {}

  template <class Fn>
  Connection connect(Fn&& fn) {
    return state_->connect(std::forward<Fn>(fn));
  }
  template <class... A>
  void operator()(A&&... args) const {
    state_->emit(std::forward<A>(args)...);
  }
  void disconnect_all() noexcept { state_->disconnect_all(); }
  std::uint64_t slot_count() const noexcept { return state_->slot_count(); }
  const std::shared_ptr<State>& state() const noexcept { return state_; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace norvex
