#include <gtest/gtest.h>

#include "sysml.model/member_name_table.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::children;

class MemberNamesTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Package& pkg = testing::add_new_member<Package>(*doc->root());

  Membership& named_member(const char* name) {
    auto& feature = doc->create<Feature>();
    feature.set_declared_name(StringID(name));
    return add_member(pkg, feature, Types::FeatureMembership);
  }
};

TEST_F(MemberNamesTest, TheFirstMembershipWithANameKeepsIt) {
  Membership& first = named_member("x");
  named_member("x");
  EXPECT_EQ(pkg.find_member(StringID("x")).get(), &first);
  // A rename onto a taken name does not take it over.
  Membership& third = named_member("y");
  third.member_element()->set_declared_name(StringID("x"));
  EXPECT_EQ(pkg.find_member(StringID("x")).get(), &first);
  EXPECT_FALSE(pkg.find_member(StringID("y")).has_value());
}

TEST_F(MemberNamesTest, RemovingOneOfTwoNamesakesKeepsTheOther) {
  struct Case {
    const char* name;
    bool remove_first;
  };
  for (const Case c : {Case{"first removed", true}, Case{"second removed", false}}) {
    Membership& first = named_member("twin");
    Membership& second = named_member("twin");
    Membership& removed = c.remove_first ? first : second;
    Membership& kept = c.remove_first ? second : first;
    children(pkg).erase_relationship(removed);
    EXPECT_EQ(pkg.find_member(StringID("twin")).get(), &kept) << c.name;
    children(pkg).erase_relationship(kept);
    EXPECT_FALSE(pkg.find_member(StringID("twin")).has_value()) << c.name;
  }
}

TEST_F(MemberNamesTest, LookupsMissOnAbsentNames) {
  EXPECT_FALSE(pkg.find_member(StringID("absent")).has_value());
  named_member("present");
  ASSERT_NE(pkg.member_names(), nullptr);
  EXPECT_EQ(norvex::detail::find_by_name(*pkg.member_names(), StringID("absent")), nullptr);
  // A freshly interned handle to the same text finds the entry.
  std::string text = "pres";
  text += "ent";
  EXPECT_NE(norvex::detail::find_by_name(*pkg.member_names(), StringID(text)), nullptr);
}

}  // namespace
}  // namespace norvex::sysml
