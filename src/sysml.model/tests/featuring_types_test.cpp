#include "sysml.model/walks/featuring_types.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/path_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::named;
using testing::new_document;

class FeaturingTypesTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://featuring.sysml");

  Relationship& feature_by(Feature& feature, Type& featuring) {
    RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{feature,
                                                                  feature.type_relationships_container()};
    return static_cast<Relationship&>(*rows.push_back(featuring, Types::TypeFeaturing).relationship);
  }
  static std::vector<const Type*> walk(const Feature& f, FeaturingTypesOptions options = {}) {
    std::vector<const Type*> out;
    FeaturingTypesStream stream(f, options);
    while (auto t = stream.next()) out.push_back(t->type);
    return out;
  }
};

TEST_F(FeaturingTypesTest, ExplicitThenOwnerThenChainEachOnce) {
  auto &t = named<Type>(*doc, "T"), &u = named<Type>(*doc, "U"), &v = named<Type>(*doc, "V");
  auto& f = named<Feature>(*doc, "f");
  add_member(t, f, Types::FeatureMembership);
  feature_by(f, u);
  feature_by(f, t);
  auto& first = named<Feature>(*doc, "first");
  feature_by(first, v);
  feature_by(first, u);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer>{f, f.type_relationships_container()}.push_back(
      first, Types::FeatureChaining);
  EXPECT_EQ(walk(f), (std::vector<const Type*>{&u, &t, &v}));
  EXPECT_EQ(walk(first), (std::vector<const Type*>{&v, &u}));
}

TEST_F(FeaturingTypesTest, ImpliedAndTransitive) {
  auto& t = named<Type>(*doc, "T");
  auto& g = named<Feature>(*doc, "g");
  auto& f = named<Feature>(*doc, "f");
  feature_by(f, g).set_implied(true);
  feature_by(g, t);
  EXPECT_EQ(walk(f), (std::vector<const Type*>{&g}));
  EXPECT_TRUE(walk(f, {false, false}).empty());
  EXPECT_EQ(walk(f, {true, true}), (std::vector<const Type*>{&g, &t}));
  // A featuring cycle ends.
  feature_by(g, f);
  EXPECT_EQ(walk(f, {true, true}), (std::vector<const Type*>{&g, &t, &f}));
}

}  // namespace
}  // namespace norvex::sysml
