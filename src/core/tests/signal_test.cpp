#include "core/signal.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using norvex::Signal;

TEST(Signal, SlotsRunInConnectionOrderAndRemovalKeepsTheOrder) {
  Signal<void(int)> signal;
  std::vector<std::string> calls;
  auto a = signal.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
  auto b = signal.connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
  auto c = signal.connect([&](int v) { calls.push_back("c" + std::to_string(v)); });
  EXPECT_EQ(signal.slot_count(), 3u);
  signal(1);
  EXPECT_TRUE(b->disconnect());
  EXPECT_FALSE(b->disconnect());
  EXPECT_FALSE(b->connected());
  EXPECT_TRUE(a->connected());
  signal(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
  EXPECT_EQ(signal.slot_count(), 2u);
}

TEST(Signal, DroppingTheHandleKeepsTheSlotConnected) {
  Signal<void()> signal;
  int calls = 0;
  signal.connect([&] { ++calls; });
  signal();
  signal();
  EXPECT_EQ(calls, 2);
}

TEST(Signal, ArgumentsArePassedByReference) {
  Signal<void(const std::string&, int&)> signal;
  std::vector<const std::string*> seen;
  signal.connect([&](const std::string& text, int& counter) {
    seen.push_back(&text);
    ++counter;
  });
  signal.connect([&](const std::string& text, int& counter) {
    seen.push_back(&text);
    ++counter;
  });
  const std::string text = "changed";
  int counter = 0;
  signal(text, counter);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(seen, (std::vector<const std::string*>{&text, &text}));
}

TEST(Signal, SlotDisconnectingItselfRunsOnceAndTheOthersStillRun) {
  Signal<void()> signal;
  std::vector<int> calls;
  signal.connect([&] { calls.push_back(1); });
  Signal<void()>::Connection self;
  self = signal.connect([&] {
    calls.push_back(2);
    EXPECT_TRUE(self->disconnect());
  });
  signal.connect([&] { calls.push_back(3); });
  signal();
  signal();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 1, 3}));
}

TEST(Signal, SlotConnectedDuringEmissionWaitsForTheNextOne) {
  Signal<void()> signal;
  int late_calls = 0;
  bool connected_late = false;
  signal.connect([&] {
    if (!connected_late) {
      connected_late = true;
      signal.connect([&] { ++late_calls; });
    }
  });
  signal();
  EXPECT_EQ(late_calls, 0);
  signal();
  EXPECT_EQ(late_calls, 1);
}

TEST(Signal, DisconnectAllCallsNothingAfterwards) {
  Signal<void()> signal;
  int calls = 0;
  auto a = signal.connect([&] { ++calls; });
  auto b = signal.connect([&] { ++calls; });
  signal.disconnect_all();
  EXPECT_EQ(signal.slot_count(), 0u);
  EXPECT_FALSE(a->connected());
  EXPECT_FALSE(b->disconnect());
  signal();
  EXPECT_EQ(calls, 0);
}

TEST(Signal, HandleOutlivesTheSignal) {
  std::optional<Signal<void()>> signal(std::in_place);
  auto slot = signal->connect([] {});
  EXPECT_TRUE(slot->connected());
  signal.reset();
  EXPECT_FALSE(slot->connected());
  EXPECT_FALSE(slot->disconnect());
}

TEST(Signal, NonVoidSlotsAreReachedThroughTheSnapshot) {
  Signal<int(int)> signal;
  signal.connect([](int v) { return v + 1; });
  signal.connect([](int v) { return v * 10; });
  std::vector<int> results;
  const auto snapshot = signal.state()->snapshot();
  for (const auto& slot : snapshot.slots()) {
    results.push_back((*static_cast<Signal<int(int)>::State::Slot*>(slot.get()))(4));
  }
  EXPECT_EQ(results, (std::vector<int>{5, 40}));
}

TEST(Signal, ConnectingToAStateNotOwnedBySharedPtrThrows) {
  norvex::detail::SignalState<void()> state;
  EXPECT_THROW(state.connect([] {}), std::bad_weak_ptr);
}

TEST(Signal, TwoThreadsDisconnectingOneSlotGiveExactlyOneTrue) {
  for (int round = 0; round < 200; ++round) {
    Signal<void()> signal;
    auto slot = signal.connect([] {});
    std::atomic<int> winners{0};
    std::thread first([&] { winners += slot->disconnect() ? 1 : 0; });
    std::thread second([&] { winners += slot->disconnect() ? 1 : 0; });
    first.join();
    second.join();
    ASSERT_EQ(winners, 1);
    ASSERT_EQ(signal.slot_count(), 0u);
  }
}

TEST(Signal, SlotCountStaysExactWhenDisconnectsRaceDisconnectAll) {
  for (int round = 0; round < 200; ++round) {
    Signal<void()> signal;
    std::vector<Signal<void()>::Connection> slots;
    for (int i = 0; i < 8; ++i) {
      slots.push_back(signal.connect([] {}));
    }
    std::thread remover([&] {
      for (auto& slot : slots) {
        slot->disconnect();
      }
    });
    std::thread clearer([&] { signal.disconnect_all(); });
    std::thread connector([&] { signal.connect([] {}); });
    remover.join();
    clearer.join();
    connector.join();
    ASSERT_EQ(signal.slot_count(), signal.state()->snapshot().slots().size());
  }
}

TEST(Signal, EmissionsAndChangesOnManyThreads) {
  Signal<void(int)> signal;
  std::atomic<long> total{0};
  auto keep = signal.connect([&](int v) { total += v; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto temporary = signal.connect([](int) {});
        signal(1);
        temporary->disconnect();
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(total, 4 * 2000);
  EXPECT_EQ(signal.slot_count(), 1u);
}

}  // namespace
