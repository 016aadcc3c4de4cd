#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/path_fixture.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {
namespace {

using testing::chain;
using testing::relate;

using testing::add_member;
using testing::named;
using testing::new_document;

class FeaturePropertiesTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://features.sysml");
};

TEST_F(FeaturePropertiesTest, StoredFlags) {
  auto& f = doc->create<Feature>();
  EXPECT_TRUE(f.is_unique());
  EXPECT_FALSE(f.is_ordered());
  EXPECT_FALSE(f.is_derived());
  f.set_is_unique(false);
  f.set_is_ordered(true);
  f.set_is_derived(true);
  EXPECT_TRUE(f.is_nonunique());
  EXPECT_TRUE(f.is_ordered());
  EXPECT_TRUE(f.is_derived());
  f.set_is_nonunique(false);
  EXPECT_TRUE(f.is_unique());
  // The flags live in separate bits.
  EXPECT_TRUE(f.is_ordered());
  EXPECT_FALSE(f.direction());
}

TEST_F(FeaturePropertiesTest, Composite) {
  auto& d = named<PartDefinition>(*doc, "D");
  auto& part = named<PartUsage>(*doc, "p");
  add_member(d, part, Types::FeatureMembership);
  auto& reference = named<ReferenceUsage>(*doc, "r");
  add_member(d, reference, Types::FeatureMembership);
  auto& loose = named<PartUsage>(*doc, "loose");
  auto& kerml = doc->create<Feature>();
  for (Feature* f : std::vector<Feature*>{&part, &reference, &loose, &kerml}) f->set_is_composite(true);

  EXPECT_TRUE(part.is_composite());
  EXPECT_FALSE(reference.is_composite());
  EXPECT_TRUE(reference.is_composite_explicitly());
  EXPECT_FALSE(loose.is_composite());
  EXPECT_TRUE(kerml.is_composite());
  part.set_direction(FeatureDirectionKind::in);
  EXPECT_FALSE(part.is_composite());
  part.set_direction(std::nullopt);
  part.set_is_end(true);
  EXPECT_FALSE(part.is_composite());

  auto& port_owner = named<PartDefinition>(*doc, "PD");
  auto& port = named<PortUsage>(*doc, "port");
  add_member(port_owner, port, Types::FeatureMembership);
  port.set_is_composite(true);
  EXPECT_FALSE(port.is_composite());
  auto& port_definition = named<PortDefinition>(*doc, "Port");
  auto& nested_port = named<PortUsage>(*doc, "nested");
  add_member(port_definition, nested_port, Types::FeatureMembership);
  nested_port.set_is_composite(true);
  EXPECT_TRUE(nested_port.is_composite());
}

TEST_F(FeaturePropertiesTest, ConstantAndVariable) {
  auto& usage = named<AttributeUsage>(*doc, "u");
  EXPECT_FALSE(usage.try_set_is_variable(true));
  EXPECT_FALSE(usage.is_variable_explicitly());
  auto& kerml = doc->create<Feature>();
  EXPECT_TRUE(kerml.try_set_is_variable(true));
  EXPECT_TRUE(kerml.is_variable());
  EXPECT_FALSE(kerml.is_constant());

  auto& constant = doc->create<Feature>();
  constant.set_is_constant(true);
  EXPECT_TRUE(constant.is_constant());
  EXPECT_TRUE(constant.is_variable());

  // An end usage declared variable is constant; a plain one is not.
  auto& end = named<PartUsage>(*doc, "end");
  end.set_flag_bits(5, 0x40, 0x40);
  EXPECT_FALSE(end.is_constant());
  end.set_is_end(true);
  EXPECT_TRUE(end.is_constant());
  EXPECT_TRUE(end.is_variable());
}

TEST_F(FeaturePropertiesTest, OwnerDependentFlags) {
  auto& t = named<Type>(*doc, "T");
  auto& member = named<Feature>(*doc, "m");
  add_member(t, member, Types::FeatureMembership);
  EXPECT_EQ(member.owning_type(), &t);
  EXPECT_EQ(member.owning_feature_membership(), member.owning_relationship().get());
  EXPECT_EQ(member.end_owning_type(), nullptr);
  EXPECT_FALSE(member.is_end());

  auto& end = named<Feature>(*doc, "e");
  add_member(t, end, Types::EndFeatureMembership);
  EXPECT_TRUE(end.is_end());
  EXPECT_FALSE(end.is_end_explicitly());
  EXPECT_EQ(end.end_owning_type(), &t);
  EXPECT_EQ(end.owning_type(), &t);

  auto& plain = named<Feature>(*doc, "plain");
  add_member(t, plain);
  EXPECT_EQ(plain.owning_type(), nullptr);
  EXPECT_EQ(plain.owning_feature_membership(), nullptr);

  // A flow end stays an end under any membership.
  auto& flow_end = doc->create<FlowEnd>();
  add_member(t, flow_end, Types::FeatureMembership);
  EXPECT_TRUE(flow_end.is_end());
}

TEST_F(FeaturePropertiesTest, ChainsAndReferences) {
  auto &a = named<Feature>(*doc, "a"), &b = named<Feature>(*doc, "b"), &c = named<Feature>(*doc, "c");
  auto& chained = doc->create<Feature>();
  chain(chained, {&a, &b, &c});
  EXPECT_EQ(chained.first_chaining_feature(), &a);
  EXPECT_EQ(chained.last_chaining_feature(), &c);
  EXPECT_EQ(chained.feature_target(), &c);
  EXPECT_EQ(a.feature_target(), &a);

  auto& f = named<Feature>(*doc, "f");
  EXPECT_EQ(f.referenced_feature(), nullptr);
  EXPECT_EQ(f.referenced_feature_target(), nullptr);
  relate(f, chained, Types::ReferenceSubsetting);
  EXPECT_EQ(f.referenced_feature(), &chained);
  EXPECT_EQ(f.referenced_feature_target(), &c);
  EXPECT_EQ(f.owned_reference_subsetting()->type_id(), Types::ReferenceSubsetting);
  EXPECT_EQ(f.owned_cross_subsetting(), nullptr);
  EXPECT_EQ(f.cross_feature(), nullptr);

  auto& crossing = named<Feature>(*doc, "x");
  relate(crossing, chained, Types::CrossSubsetting);
  EXPECT_EQ(crossing.cross_feature(), &b);
  auto& short_chain = doc->create<Feature>();
  chain(short_chain, {&a});
  auto& other = named<Feature>(*doc, "y");
  relate(other, short_chain, Types::CrossSubsetting);
  EXPECT_EQ(other.cross_feature(), nullptr);
}

TEST_F(FeaturePropertiesTest, TypesOfAFeature) {
  auto &u = named<Classifier>(*doc, "U"), &t = named<Classifier>(*doc, "T"),
       &base = named<Classifier>(*doc, "B");
  auto &f = named<Feature>(*doc, "f"), &g = named<Feature>(*doc, "g"), &h = named<Feature>(*doc, "h");
  relate(f, g, Types::Subsetting);
  relate(f, u, Types::FeatureTyping);
  relate(g, t, Types::FeatureTyping);
  relate(h, u, Types::FeatureTyping);
  relate(f, h, Types::Redefinition);
  relate(u, base, Types::Subclassification);
  std::vector<const Type*> seen;
  HeritageStream walk(f, {});
  while (auto type = walk.next_type()) seen.push_back(type->type);
  EXPECT_EQ(seen, (std::vector<const Type*>{&t, &u}));

  auto& crossing = named<Feature>(*doc, "x");
  relate(crossing, g, Types::CrossSubsetting);
  seen.clear();
  HeritageStream cross_walk(crossing, {});
  while (auto type = cross_walk.next_type()) seen.push_back(type->type);
  EXPECT_EQ(seen, (std::vector<const Type*>{&t}));
}

TEST_F(FeaturePropertiesTest, ParameterMembershipsGiveTheDirection) {
  struct Case {
    const char* name;
    Types membership;
    std::optional<FeatureDirectionKind> declared;
    std::optional<FeatureDirectionKind> direction;
    // Subject, actor and stakeholder memberships own usages only.
    Types feature = Types::Feature;
  };
  const Case cases[]{
      {"plain parameter declared out", Types::ParameterMembership, FeatureDirectionKind::out,
       FeatureDirectionKind::in},
      {"plain parameter undeclared", Types::ParameterMembership, std::nullopt, FeatureDirectionKind::in},
      {"return parameter", Types::ReturnParameterMembership, FeatureDirectionKind::in,
       FeatureDirectionKind::out},
      {"subject", Types::SubjectMembership, FeatureDirectionKind::out, FeatureDirectionKind::in,
       Types::ReferenceUsage},
      {"actor", Types::ActorMembership, std::nullopt, FeatureDirectionKind::in, Types::PartUsage},
      {"stakeholder", Types::StakeholderMembership, FeatureDirectionKind::inout, FeatureDirectionKind::in,
       Types::PartUsage},
      {"feature membership", Types::FeatureMembership, FeatureDirectionKind::out, FeatureDirectionKind::out},
      {"feature membership undeclared", Types::FeatureMembership, std::nullopt, std::nullopt},
  };
  auto& function = add_member(*doc->root(), doc->create<Function>()).member_element()->cast<Function>();
  for (const Case& c : cases) {
    auto& parameter = doc->construct(c.feature).cast<Feature>();
    parameter.set_direction(c.declared);
    auto& membership = add_member(function, parameter, c.membership);
    EXPECT_EQ(parameter.direction(), c.direction) << c.name;
    EXPECT_EQ(parameter.explicit_direction(), c.declared) << c.name;
    // Leaving the membership gives the declared direction back.
    RelatedElementsAdapter<Namespace::ChildrenContainer>{function, function.children()}.erase_relationship(
        membership, true);
    EXPECT_EQ(parameter.direction(), c.declared) << c.name;
  }
}

}  // namespace
}  // namespace norvex::sysml
