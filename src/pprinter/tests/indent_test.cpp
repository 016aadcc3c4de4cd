#include "pprinter/indent.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <memory_resource>
#include <string>
#include <vector>

#include "pprinter/doc.hpp"
#include "pprinter/print.hpp"

namespace norvex::pprinter {
namespace {

PrinterConfig spaces_config() { return PrinterConfig{}; }

PrinterConfig tabs_config() {
  PrinterConfig config;
  config.use_spaces = false;
  return config;
}

std::string text_of(const Indent& indent) {
  std::string text;
  for (const Command* piece : indent->pieces) {
    text += command_text(*piece);
  }
  return text;
}

class IndentPoolTest : public ::testing::Test {
 protected:
  Indent level_in(const Indent& current, const PrinterConfig& config) {
    return pool.generate_indent(current, pool.make_step(Indent::Level{0}), config);
  }
  Indent step_out(const Indent& current, const PrinterConfig& config) {
    return pool.generate_indent(current, pool.make_step(Indent::Level{1}), config);
  }

  std::pmr::unsynchronized_pool_resource resource;
  IndentPool pool{&resource};
};

// Deriving indentations ---------------------------------------------------------------------------

TEST_F(IndentPoolTest, LevelsWithSpacesAndWithTabs) {
  const auto config = spaces_config();
  const Indent root = pool.root_indent(0, config);
  const Indent one = level_in(root, config);
  const Indent two = level_in(one, config);
  EXPECT_EQ(text_of(one), "    ");
  EXPECT_EQ(one->width, 4);
  EXPECT_EQ(text_of(two), "        ");
  EXPECT_EQ(two->width, 8);

  const auto tabs = tabs_config();
  const Indent one_tab = level_in(root, tabs);
  const Indent two_tabs = level_in(one_tab, tabs);
  EXPECT_EQ(text_of(one_tab), "\t");
  EXPECT_EQ(one_tab->width, 4);
  EXPECT_EQ(text_of(two_tabs), "\t\t");
  EXPECT_EQ(two_tabs->width, 8);
  EXPECT_EQ(two_tabs->steps.size(), 2u);
}

TEST_F(IndentPoolTest, AlignmentWithTabsReachesTheSameColumns) {
  const auto config = tabs_config();
  const Indent root = pool.root_indent(0, config);
  const Indent two = pool.align(root, Spaces{2}, config);
  EXPECT_EQ(text_of(two), "  ");
  const Indent level = level_in(two, config);
  EXPECT_EQ(text_of(level), "  \t");
  EXPECT_EQ(level->width, 4);
  const Indent ten = pool.align(level, Spaces{6}, config);
  EXPECT_EQ(text_of(ten), "  \t\t  ");
  EXPECT_EQ(ten->width, 10);
}

TEST_F(IndentPoolTest, AlignmentWithTabsThatReachesNoTabStopWritesItsOwnColumns) {
  // From column 2, one more column must not be written as the three spaces that separate the
  // tab stop from column 3.
  const auto config = tabs_config();
  const Indent two = pool.align(pool.root_indent(0, config), Spaces{2}, config);
  const Indent three = pool.align(two, Spaces{1}, config);
  EXPECT_EQ(text_of(three), "   ");
  EXPECT_EQ(three->width, 3);
}

TEST_F(IndentPoolTest, TextPrefixAddsItselfOnce) {
  Doc doc;
  const auto prefix = doc.static_text("-> ");
  const auto config = spaces_config();
  const Indent one = level_in(pool.root_indent(0, config), config);
  const Indent prefixed = pool.align(one, Indent::Text{&prefix.get()}, config);
  ASSERT_EQ(prefixed->pieces.size(), 5u);
  EXPECT_EQ(prefixed->pieces.back(), &prefix.get());
  EXPECT_EQ(prefixed->width, 7);
  const Indent owned = pool.align(one, Indent::Text{&doc.text("\xe4\xbd\xa0").get()}, config);
  EXPECT_EQ(owned->width, 6) << "owned prefixes count display columns";
}

TEST_F(IndentPoolTest, StepOutRemovesExactlyTheLastStep) {
  const auto config = tabs_config();
  const Indent root = pool.root_indent(0, config);
  const Indent one = level_in(root, config);
  const Indent aligned = pool.align(one, Spaces{6}, config);
  EXPECT_EQ(text_of(aligned), "\t\t  ");
  const Indent back = step_out(aligned, config);
  EXPECT_EQ(text_of(back), "\t");
  EXPECT_EQ(back->width, 4);
  EXPECT_EQ(back->last_width, 4) << "the step now last describes the level";
  const Indent two = level_in(one, config);
  const Indent none = step_out(step_out(two, config), config);
  EXPECT_EQ(text_of(none), "");
  EXPECT_EQ(none->width, 0);
  EXPECT_TRUE(none->steps.empty());
}

TEST_F(IndentPoolTest, StepOutWithoutStepsLeavesTheIndentationAsItWas) {
  const auto config = spaces_config();
  const Indent start = pool.root_indent(2, config);
  EXPECT_EQ(text_of(start), "        ");
  const Indent same = step_out(start, config);
  EXPECT_EQ(same.data, start.data);
  EXPECT_EQ(same->width, 8);
  EXPECT_EQ(text_of(same), "        ");
}

TEST_F(IndentPoolTest, AlignZeroAndBackToTheRoot) {
  const auto config = spaces_config();
  const Indent root = pool.root_indent(0, config);
  const Indent one = level_in(root, config);
  EXPECT_EQ(pool.align(one, Spaces{0}, config).data, one.data);
  EXPECT_EQ(pool.align(one, Tabs{0}, config).data, one.data);
  const Indent none = pool.align(one, Spaces{INT32_MIN}, config);
  EXPECT_EQ(none->width, 0);
  EXPECT_TRUE(none->pieces.empty());
  const Indent marked = pool.mark_as_root(one);
  const Indent deeper = level_in(level_in(marked, config), config);
  EXPECT_EQ(pool.align(deeper, Tabs{INT32_MIN}, config).data, one.data);
  EXPECT_EQ(pool.align(deeper, Spaces{-3}, config)->width, 8) << "any other negative amount is one step out";
  EXPECT_EQ(pool.align(one, Tabs{2}, config)->width, 12);
}

TEST_F(IndentPoolTest, RootIndentationOfAPrint) {
  const Indent spaces = pool.root_indent(2, spaces_config());
  EXPECT_EQ(spaces->width, 8);
  EXPECT_EQ(spaces->pieces.size(), 8u);
  EXPECT_TRUE(spaces->steps.empty());
  const Indent tabs = pool.root_indent(2, tabs_config());
  EXPECT_EQ(tabs->width, 8);
  EXPECT_EQ(text_of(tabs), "\t\t");
  EXPECT_TRUE(std::holds_alternative<Tabs>(tabs->step));
  const Indent empty = pool.root_indent(0, tabs_config());
  EXPECT_EQ(empty->width, 0);
  EXPECT_TRUE(std::holds_alternative<Spaces>(empty->step));
}

TEST_F(IndentPoolTest, DerivedIndentationsShareTheirSteps) {
  const auto config = spaces_config();
  const Indent one = level_in(pool.root_indent(0, config), config);
  const Indent two = level_in(one, config);
  EXPECT_EQ(two->steps.front().data, one->steps.front().data);
  EXPECT_EQ(one->steps.front()->ref_count, 2u);
}

// Releasing records -----------------------------------------------------------------------------

TEST_F(IndentPoolTest, ReleaseOfAReferenceAboveOneOnlyLowersTheCount) {
  Indent a = pool.acquire();
  Indent copy = a;
  EXPECT_EQ(a->ref_count, 2u);
  copy = Indent();
  EXPECT_EQ(a->ref_count, 1u);
  EXPECT_TRUE(pool.free_list().empty());
}

TEST_F(IndentPoolTest, LastReleaseFreesTheStepsItAloneHeld) {
  const auto config = spaces_config();
  std::optional<Indent> r0 = pool.root_indent(0, config);
  std::optional<Indent> r1 = level_in(*r0, config);
  std::optional<Indent> r2 = pool.align(*r1, Spaces{2}, config);
  std::optional<Indent> r3 = pool.align(*r2, Tabs{1}, config);
  const std::vector<Indent::Data*> steps = {(*r3)->steps[0].data, (*r3)->steps[1].data, (*r3)->steps[2].data};
  Indent::Data* released = r3->data;
  r0.reset();
  r1.reset();
  r2.reset();
  const std::size_t before = pool.free_list().size();
  r3.reset();
  const auto free_list = pool.free_list();
  ASSERT_EQ(free_list.size(), before + 4);
  EXPECT_EQ(free_list[before], released);
  EXPECT_EQ(std::vector<Indent::Data*>(free_list.begin() + before + 1, free_list.end()), steps);
  for (Indent::Data* record : free_list) {
    EXPECT_EQ(record->ref_count, 0u);
    EXPECT_TRUE(record->pieces.empty());
    EXPECT_TRUE(record->steps.empty());
    EXPECT_FALSE(record->root.has_value());
    EXPECT_EQ(record->width, 0);
  }
}

TEST_F(IndentPoolTest, SharedStepJoinsTheFreeListOnceAndRootsAreReleased) {
  const auto config = spaces_config();
  std::optional<Indent> one = level_in(pool.root_indent(0, config), config);
  Indent::Data* step = (*one)->steps[0].data;
  Indent::Data* marked_root = one->data;
  std::optional<Indent> marked = pool.mark_as_root(*one);
  Indent::Data* released = marked->data;
  one.reset();
  EXPECT_EQ(step->ref_count, 2u);
  const std::size_t before = pool.free_list().size();
  marked.reset();
  const auto free_list = pool.free_list();
  ASSERT_EQ(free_list.size(), before + 3);
  EXPECT_EQ(free_list[before], released);
  EXPECT_EQ(free_list[before + 1], marked_root);
  EXPECT_EQ(free_list[before + 2], step) << "after the second record that held it";
}

TEST_F(IndentPoolTest, MovedFromAndAssignedHandles) {
  Indent a = pool.acquire();
  Indent b = pool.acquire();
  Indent::Data* b_record = b.data;
  {
    Indent moved = std::move(a);
    EXPECT_EQ(moved->ref_count, 1u);
  }  // the moved-from `a` refers to nothing; `moved` freed the record
  EXPECT_EQ(pool.free_list().size(), 1u);
  Indent c = pool.acquire();
  Indent d = b;
  d = c;  // over a copy of b: b's count goes back, c's goes up
  EXPECT_EQ(c->ref_count, 2u);
  EXPECT_EQ(b->ref_count, 1u);
  b = c;  // over the last reference of b's record: it is freed
  EXPECT_EQ(pool.free_list().back(), b_record);
  EXPECT_EQ(c->ref_count, 3u);
  b = b;
  EXPECT_EQ(c->ref_count, 3u);
}

// Counts the allocations that reach it.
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

TEST(IndentPool, LongChainsReleaseWithoutRecursionOrAllocation) {
  CountingResource resource;
  IndentPool pool(&resource);
  const PrinterConfig config;
  // Each record holds the one before it as its root: one release frees the whole chain.
  std::optional<Indent> current = pool.root_indent(0, config);
  for (int i = 0; i < 100000; ++i) {
    current = pool.mark_as_root(*current);
  }
  const std::size_t records = pool.record_count();
  EXPECT_EQ(records, 100001u);
  EXPECT_TRUE(pool.free_list().empty());
  const std::size_t allocations = resource.allocations;
  current.reset();
  EXPECT_EQ(resource.allocations, allocations);
  EXPECT_EQ(pool.free_list().size(), records);
}

TEST_F(IndentPoolTest, ReusedRecordsComeFromTheEndOfTheFreeList) {
  Indent a = pool.acquire();
  Indent b = pool.acquire();
  Indent::Data* a_record = a.data;
  Indent::Data* b_record = b.data;
  a = Indent();
  b = Indent();
  EXPECT_EQ(pool.acquire().data, b_record);
  EXPECT_NE(a_record, b_record);
}

TEST(IndentPoolDeathTest, NegativeCountsAreContractFailures) {
  std::pmr::unsynchronized_pool_resource resource;
  IndentPool pool(&resource);
  const PrinterConfig config;
  const Indent root = pool.root_indent(0, config);
  EXPECT_DEATH(pool.generate_indent(root, pool.make_step(Tabs{-1}), config),
               "Postcondition failed: tabs->n >= 0");
  EXPECT_DEATH(pool.generate_indent(root, pool.make_step(Spaces{-1}), config),
               "Postcondition failed: spaces->n >= 0");
}

}  // namespace
}  // namespace norvex::pprinter
