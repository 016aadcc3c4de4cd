#include "viz/registry.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph_checks.hpp"
#include "testing/contract_capture.hpp"
#include "viz/components.hpp"
#include "viz/entity.hpp"

namespace norvex::viz {
namespace {

template <GraphEntity E>
std::vector<E> in_order(auto&& range) {
  return std::vector<E>(range.begin(), range.end());
}

Node node_at(std::uint32_t index, std::uint32_t version) {
  return EntityTraits::combine<Node>(index, version);
}

// Ids ---------------------------------------------------------------------------------------------

TEST(EntityIds, TextFormShowsTheWholeIdWithItsVersion) {
  struct Case {
    std::uint32_t index;
    std::uint32_t version;
    const char* node_text;
    const char* edge_text;
  };
  const Case cases[] = {
      {5, 0, "Node(5)", "Edge(5)"},
      {5, 1, "Node(1048581)", "Edge(1048581)"},
      {0, 1, "Node(1048576)", "Edge(1048576)"},
      {0xFFFFE, 0xFFE, "Node(4293918718)", "Edge(4293918718)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt::format("{}", node_at(c.index, c.version)), c.node_text);
    EXPECT_EQ(fmt::format("{}", EntityTraits::combine<Edge>(c.index, c.version)), c.edge_text);
  }
}

TEST(EntityIds, NextVersionSkipsTheNullVersion) {
  struct Case {
    std::uint32_t version;
    std::uint32_t next;
  };
  for (const Case c : {Case{0, 1}, Case{7, 8}, Case{0xFFD, 0xFFE}, Case{0xFFE, 0}}) {
    const Node next = EntityTraits::next_version(node_at(42, c.version));
    EXPECT_EQ(EntityTraits::index(next), 42u);
    EXPECT_EQ(EntityTraits::version(next), c.next) << c.version;
  }
  EXPECT_TRUE(is_null(null_node));
  EXPECT_FALSE(is_null(node_at(0, 0)));
}

// Entity storage ----------------------------------------------------------------------------------

TEST(EntityStorage, ReleasedIdsComeBackLastFirstWithTheNextVersion) {
  Registry<Node> nodes;
  std::vector<Node> made;
  for (int i = 0; i < 6; ++i) {
    made.push_back(nodes.create());
  }
  EXPECT_EQ(fmt::format("{}", made[5]), "Node(5)");
  nodes.destroy(made[5]);
  EXPECT_FALSE(nodes.valid(made[5]));
  const Node again = nodes.create();
  EXPECT_EQ(fmt::format("{}", again), "Node(1048581)");
  EXPECT_TRUE(nodes.valid(again));
  EXPECT_FALSE(nodes.valid(made[5]));  // the stale id never names the new node

  nodes.destroy(made[1]);
  nodes.destroy(made[3]);
  EXPECT_EQ(nodes.create(), node_at(3, 1));
  EXPECT_EQ(nodes.create(), node_at(1, 1));
  EXPECT_EQ(nodes.create(), node_at(6, 0));  // a fresh index once none is left to reuse
  EXPECT_EQ(nodes.entities().alive(), 7u);
}

TEST(EntityStorage, IterationRunsFromTheLastLivePositionToTheFirst) {
  Registry<Edge> edges;
  std::vector<Edge> made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(edges.create());
  }
  EXPECT_EQ(in_order<Edge>(edges.entities().each()), (std::vector<Edge>{made[3], made[2], made[1], made[0]}));
  // Releasing swaps the last live id into the freed position.
  edges.destroy(made[1]);
  EXPECT_EQ(in_order<Edge>(edges.entities().each()), (std::vector<Edge>{made[2], made[3], made[0]}));
}

TEST(EntityStorage, RunningOutOfIndicesThrows) {
  Registry<Node> nodes;
  for (std::uint32_t i = 0; i < EntityTraits::index_mask; ++i) {
    (void)nodes.create();
  }
  EXPECT_THROW((void)nodes.create(), std::length_error);
  // A released index can still be reused.
  nodes.destroy(node_at(17, 0));
  EXPECT_EQ(nodes.create(), node_at(17, 1));
}

// Component storage -------------------------------------------------------------------------------

struct Value {
  int number;
};

TEST(Storage, RemovalMovesTheLastComponentIntoTheGap) {
  Registry<Node> nodes;
  std::vector<Node> n;
  for (int i = 0; i < 4; ++i) {
    n.push_back(nodes.create());
    nodes.emplace<Value>(n.back(), i * 10);
  }
  const auto& values = nodes.storage<Value>();
  EXPECT_EQ(nodes.remove<Value>(n[1]), 1u);
  EXPECT_EQ(nodes.remove<Value>(n[1]), 0u);
  EXPECT_EQ(in_order<Node>(values.each()), (std::vector<Node>{n[2], n[3], n[0]}));
  EXPECT_EQ(nodes.get<Value>(n[3]).number, 30);
  EXPECT_EQ(nodes.get<Value>(n[0]).number, 0);
  EXPECT_EQ(nodes.try_get<Value>(n[1]), nullptr);
  EXPECT_FALSE(nodes.all_of<Value>(n[1]));
  EXPECT_TRUE((nodes.all_of<Value>(n[2])));
  // Removing the last one moves nothing.
  nodes.remove<Value>(n[2]);
  EXPECT_EQ(in_order<Node>(values.each()), (std::vector<Node>{n[3], n[0]}));
}

TEST(Storage, ComponentsStayInPlaceWhileOthersAreAttached) {
  Registry<Node> nodes;
  const Node first = nodes.create();
  Value& kept = nodes.emplace<Value>(first, 7);
  std::vector<Node> more;
  for (int i = 0; i < 3000; ++i) {  // several payload pages
    more.push_back(nodes.create());
    nodes.emplace<Value>(more.back(), i);
  }
  EXPECT_EQ(&kept, &nodes.get<Value>(first));
  EXPECT_EQ(kept.number, 7);
  // Removal across pages keeps every value with its entity.
  nodes.remove<Value>(first);
  for (int i = 0; i < 3000; i += 2) {
    nodes.remove<Value>(more[i]);
  }
  for (int i = 1; i < 3000; i += 2) {
    ASSERT_EQ(nodes.get<Value>(more[i]).number, i);
  }
}

TEST(Storage, AMissingStorageReadsAsAbsent) {
  const Registry<Node> nodes;
  const Node unknown = node_at(3, 0);
  EXPECT_EQ(nodes.storage<Value>(), nullptr);
  EXPECT_EQ(nodes.try_get<Value>(unknown), nullptr);
  EXPECT_FALSE(nodes.all_of<Value>(unknown));
}

// Signals: construction after the component is in place, destruction while it still is.
struct SignalLog {
  std::vector<std::string> events;

  static void constructed(void* self, Registry<Node>& registry, Node node) {
    static_cast<SignalLog*>(self)->events.push_back(
        fmt::format("+{} {}", node, registry.get<Value>(node).number));
  }
  static void destroyed(void* self, Registry<Node>& registry, Node node) {
    static_cast<SignalLog*>(self)->events.push_back(
        fmt::format("-{} {}", node, registry.get<Value>(node).number));
  }
};

TEST(Storage, SignalsSeeTheComponentOnBothSides) {
  Registry<Node> nodes;
  SignalLog log;
  auto& values = nodes.storage<Value>();
  values.on_construct().connect(&SignalLog::constructed, &log);
  values.on_destroy().connect(&SignalLog::destroyed, &log);
  const Node a = nodes.create();
  const Node b = nodes.create();
  const Node c = nodes.create();
  nodes.emplace<Value>(a, 1);
  nodes.emplace<Value>(b, 2);
  nodes.emplace<Value>(c, 3);
  nodes.remove<Value>(a);
  nodes.destroy(b);
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"+Node(0) 1", "+Node(1) 2", "+Node(2) 3", "-Node(0) 1", "-Node(1) 2"}));
  log.events.clear();
  values.on_construct().disconnect(&log);
  nodes.emplace<Value>(a, 4);
  nodes.clear();
  // Clearing reports every component in iteration order.
  EXPECT_EQ(log.events, (std::vector<std::string>{"-Node(0) 4", "-Node(2) 3"}));
}

TEST(Registry, ClearEmptiesEverythingAndReusesIdsInStorageOrder) {
  Registry<Node> nodes;
  std::vector<Node> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(nodes.create());
    nodes.emplace<Value>(made.back(), i);
  }
  nodes.destroy(made[0]);  // storage order is now 2, 1 | released 0
  nodes.clear();
  EXPECT_EQ(nodes.entities().alive(), 0u);
  EXPECT_TRUE(nodes.storage<Value>().empty());
  for (const Node n : made) {
    EXPECT_FALSE(nodes.valid(n));
  }
  std::vector<std::string> reused;
  for (int i = 0; i < 4; ++i) {
    reused.push_back(fmt::format("{}", nodes.create()));
  }
  EXPECT_EQ(reused, (std::vector<std::string>{"Node(1048578)", "Node(1048577)", "Node(1048576)", "Node(3)"}));
  EXPECT_EQ(nodes.try_get<Value>(node_at(2, 1)), nullptr);
}

// The list of a Children component allocates from the default resource current when it was made,
// also after the storage moved it.
class CountingResource : public std::pmr::memory_resource {
 public:
  std::size_t allocations = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    ++allocations;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

TEST(Storage, ChildrenKeepTheResourceOfTheirCreation) {
  CountingResource first;  // outlive the registry, whose lists they hold
  CountingResource second;
  Registry<Node> nodes;
  const Node a = nodes.create();
  const Node b = nodes.create();
  std::pmr::memory_resource* previous = std::pmr::set_default_resource(&first);
  nodes.emplace<Children>(a);
  std::pmr::set_default_resource(&second);
  nodes.emplace<Children>(b);
  std::pmr::set_default_resource(previous);

  nodes.get<Children>(b).nodes.push_back(a);
  EXPECT_EQ(second.allocations, 1u);
  // b's component moves into a's place; it must still allocate from its own resource.
  nodes.remove<Children>(a);
  nodes.get<Children>(b).nodes.resize(100);
  EXPECT_EQ(first.allocations, 0u);
  EXPECT_EQ(second.allocations, 2u);
}

using RegistryContracts = norvex::testing::ContractCapture;

TEST_F(RegistryContracts, MisuseIsAContractFailure) {
  Registry<Node> nodes;
  const Node a = nodes.create();
  nodes.emplace<Value>(a, 1);
  EXPECT_EQ(norvex::testing::expect_contract_failure([&] { nodes.emplace<Value>(a, 2); }).condition,
            "Precondition failed: !this->index_.contains(e)");
  nodes.destroy(a);
  EXPECT_EQ(norvex::testing::expect_contract_failure([&] { nodes.destroy(a); }).condition,
            "Precondition failed: entities_.valid(e)");
  EXPECT_EQ(norvex::testing::expect_contract_failure([&] { nodes.emplace<Value>(a, 3); }).condition,
            "Precondition failed: valid(e)");
}

}  // namespace
}  // namespace norvex::viz
