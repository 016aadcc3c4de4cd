#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;
using testing::new_document;

class DependencyTest : public testing::ModelTest {};

std::vector<Element*> listed(DependencyEndsAccessor<false> ends) {
  return {ends.elements().begin(), ends.elements().end()};
}

TEST_F(DependencyTest, ANewDependencyHasNoEnds) {
  auto doc = new_document();
  const auto& dependency = doc->create<Dependency>();
  for (auto ends : {dependency.clients(), dependency.suppliers()}) {
    EXPECT_EQ(ends.size(), 0u);
    EXPECT_TRUE(ends.elements().empty());
    EXPECT_EQ(ends.begin(), nullptr);
    EXPECT_EQ(ends.end(), nullptr);
    EXPECT_EQ(ends.get(0), nullptr);
  }
  EXPECT_NE(dependency.clients(), dependency.suppliers());
  EXPECT_EQ(dependency.clients(), dependency.clients());
}

TEST_F(DependencyTest, EndListsKeepCallOrderAndGrowByPowersOfTwo) {
  auto doc = new_document();
  auto& dependency = doc->create<Dependency>();
  std::vector<Element*> features;
  for (int i = 0; i < 5; ++i) features.push_back(&add_new_member<Feature>(*doc->root()));

  struct Step {
    std::size_t count;
    std::size_t capacity;
  };
  const Step steps[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}};
  for (const auto& step : steps) {
    dependency.clients().push_back(*features[step.count - 1]);
    EXPECT_EQ(dependency.clients().size(), step.count);
    EXPECT_EQ(dependency.end_list(RelationshipEnd::Source).capacity(), step.capacity) << step.count;
  }
  EXPECT_EQ(listed(std::as_const(dependency).clients()), features);
  EXPECT_EQ(dependency.suppliers().size(), 0u);
  EXPECT_EQ(dependency.clients().at(4), features[4]);
  EXPECT_EQ(dependency.clients().get(5), nullptr);
  EXPECT_THROW((void)dependency.clients().at(5), std::out_of_range);
}

TEST_F(DependencyTest, EachListRegistersItsOwnEnd) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& a = add_new_member<Feature>(*target->root());
  auto& b = add_new_member<Feature>(*target->root());
  auto& dependency = referrer->create<Dependency>();
  dependency.clients().push_back(a);
  dependency.suppliers().push_back(b, NameID::Short);
  testing::settle({target.get(), referrer.get()});

  struct Case {
    RelationshipEnd end;
    Element* element;
    NameID name;
  };
  for (const Case& c : {Case{RelationshipEnd::Source, &a, NameID::Regular},
                        Case{RelationshipEnd::Target, &b, NameID::Short}}) {
    const auto& list = dependency.end_list(c.end);
    ASSERT_EQ(list.size(), 1u);
    ReferenceLink link = list.column<1>()[0];
    ASSERT_TRUE(link.is_record());
    auto metadata = record_payload(*c.element, link);
    EXPECT_EQ(end_of(metadata), c.end);
    EXPECT_EQ(name_of(metadata), c.name);
  }
  EXPECT_EQ(target->incoming_references(*referrer), 2u);

  dependency.clients().clear();
  dependency.suppliers().remove(b);
  testing::settle({target.get(), referrer.get()});
  EXPECT_FALSE(target->has_incoming_references(*referrer));
}

TEST_F(DependencyTest, ReplacingAnEndUnlinksTheOldElementAndKeepsTheOrder) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  std::vector<Element*> f;
  for (int i = 0; i < 4; ++i) f.push_back(&add_new_member<Feature>(*target->root()));
  auto& dependency = referrer->create<Dependency>();
  for (int i = 0; i < 3; ++i) dependency.suppliers().push_back(*f[i]);
  testing::settle({target.get(), referrer.get()});
  EXPECT_EQ(target->incoming_references(*referrer), 3u);

  EXPECT_EQ(dependency.suppliers().replace_at(1, *f[3]), f[1]);
  testing::settle({target.get(), referrer.get()});
  EXPECT_EQ(listed(std::as_const(dependency).suppliers()), (std::vector<Element*>{f[0], f[3], f[2]}));
  EXPECT_EQ(target->incoming_references(*referrer), 3u);
  EXPECT_THROW(dependency.suppliers().replace_at(3, *f[0]), std::out_of_range);
  EXPECT_EQ(dependency.suppliers().size(), 3u);
  testing::untie({target.get(), referrer.get()});
}

TEST_F(DependencyTest, RemovalPastTheEndChangesNothing) {
  auto doc = new_document();
  auto& dependency = doc->create<Dependency>();
  auto& a = add_new_member<Feature>(*doc->root());
  auto& b = add_new_member<Feature>(*doc->root());
  dependency.clients().push_back(a);
  dependency.clients().push_back(b);
  EXPECT_FALSE(dependency.clients().remove_at(2));
  EXPECT_FALSE(dependency.suppliers().remove(a));
  EXPECT_EQ(dependency.clients().size(), 2u);
  EXPECT_TRUE(dependency.clients().remove_at(0));
  EXPECT_EQ(listed(std::as_const(dependency).clients()), std::vector<Element*>{&b});
}

TEST_F(DependencyTest, AVanishedEndDropsEveryRowHoldingIt) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& a = add_new_member<Feature>(*target->root());
  auto& b = add_new_member<Feature>(*target->root());
  auto& dependency = referrer->create<Dependency>();
  dependency.clients().push_back(a);
  dependency.clients().push_back(b);
  dependency.clients().push_back(a);
  dependency.suppliers().push_back(a);
  testing::settle({target.get(), referrer.get()});

  target->release_element(*a.parent_element());
  testing::settle({target.get(), referrer.get()});
  EXPECT_EQ(listed(std::as_const(dependency).clients()), std::vector<Element*>{&b});
  EXPECT_EQ(dependency.suppliers().size(), 0u);
  EXPECT_EQ(target->incoming_references(*referrer), 1u);
  testing::untie({target.get(), referrer.get()});
}

TEST_F(DependencyTest, AReleasedDependencyRefusesNewEnds) {
  auto doc = new_document();
  auto& feature = add_new_member<Feature>(*doc->root());
  auto& dependency = doc->create<Dependency>();
  doc->release_element(dependency);
  EXPECT_THROW(dependency.clients().push_back(feature), std::logic_error);
  EXPECT_THROW(dependency.suppliers().push_back(feature), std::logic_error);
  EXPECT_EQ(dependency.clients().size(), 0u);
}

TEST_F(DependencyTest, ReleaseGivesBackEveryReference) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& a = add_new_member<Feature>(*target->root());
  auto& dependency = referrer->create<Dependency>();
  dependency.clients().push_back(a);
  dependency.suppliers().push_back(a);
  testing::settle({target.get(), referrer.get()});
  const auto count = target->use_count();
  referrer->release_element(dependency);
  testing::settle({target.get(), referrer.get()});
  EXPECT_EQ(dependency.clients().size(), 0u);
  EXPECT_EQ(dependency.suppliers().size(), 0u);
  EXPECT_FALSE(target->has_incoming_references(*referrer));
  EXPECT_LT(target->use_count(), count);
}

TEST_F(DependencyTest, EndsAreNeverVisitedAsChildren) {
  auto doc = new_document();
  auto& dependency = doc->create<Dependency>();
  auto& feature = add_new_member<Feature>(*doc->root());
  dependency.clients().push_back(feature);
  dependency.suppliers().push_back(feature);
  auto& prefix = doc->create<OwningMembership>();
  Element::take_ownership(dependency, prefix);
  dependency.body().push_back(prefix);
  testing::RecordingVisitor visitor;
  dependency.visit_all_owned(visitor);
  dependency.visit_owned_b(visitor);
  EXPECT_EQ(visitor.seen, (std::vector<const Element*>{&prefix, &prefix}));
}

}  // namespace
}  // namespace norvex::sysml
