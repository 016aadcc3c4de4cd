#include "sysml.model/types/connector_ends.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_new_member;
using testing::children;
using testing::new_document;

class ConnectorEndsTest : public testing::ModelTest {};

std::vector<Element*> features_of(const auto& ends) {
  auto span = ends.end_features();
  return {span.begin(), span.end()};
}

TEST_F(ConnectorEndsTest, DeclaredEndsInDeclarationOrder) {
  auto doc = new_document();
  auto& binding = add_new_member<BindingConnector>(*doc->root(), Types::FeatureMembership);
  auto& a = doc->create<Feature>();
  auto& b = doc->create<Feature>();
  auto ends = connector_ends(binding);
  ASSERT_TRUE(ends.push_back(a));
  ASSERT_TRUE(ends.push_back(b));
  EXPECT_EQ(related_feature_count_raw(binding), 2u);
  EXPECT_EQ(features_of(connector_ends(std::as_const(binding))), (std::vector<Element*>{&a, &b}));
  auto second = ends.at(1);
  EXPECT_EQ(second.relationship_type, Types::EndFeatureMembership);
  EXPECT_EQ(second.feature, &b);
  EXPECT_EQ(b.parent_element(), second.relationship);
  EXPECT_EQ(second.relationship->parent_element(), &binding);
  EXPECT_THROW((void)ends.at(2), std::out_of_range);
  EXPECT_TRUE(ends.can_change());
}

TEST_F(ConnectorEndsTest, NewEndFeatureKinds) {
  auto doc = new_document();
  struct Case {
    Types connector;
    Types end;
  };
  const Case cases[] = {{Types::Connector, Types::Feature},
                        {Types::Flow, Types::FlowEnd},
                        {Types::SuccessionFlow, Types::FlowEnd},
                        {Types::BindingConnector, Types::Feature},
                        {Types::InterfaceUsage, Types::PortUsage},
                        {Types::FlowUsage, Types::FlowEnd},
                        {Types::SuccessionFlowUsage, Types::FlowEnd},
                        {Types::ConnectionUsage, Types::ReferenceUsage},
                        {Types::AllocationUsage, Types::ReferenceUsage}};
  for (const Case& c : cases) {
    Element& element = doc->construct(c.connector);
    Element::take_ownership(*doc->root(), element);
    std::optional<ConnectorEnd> end;
    if (auto* connector = element.try_cast<Connector>())
      end = connector_ends(*connector).push_back_new();
    else
      end = connector_ends(element.cast<ConnectorAsUsage>()).push_back_new();
    ASSERT_TRUE(end) << type_name(c.connector);
    EXPECT_EQ(end->feature->type_id(), c.end) << type_name(c.connector);
    EXPECT_EQ(end->feature_type, c.end);
  }
}

TEST_F(ConnectorEndsTest, AUsageWhoseFirstRowIsNotADeclaredEndRefusesChanges) {
  auto doc = new_document();
  auto& usage = add_new_member<ConnectionUsage>(*doc->root(), Types::FeatureMembership);
  auto& parameter = doc->create<ParameterMembership>();
  auto& first = doc->create<ReferenceUsage>();
  auto ends = connector_ends(usage);
  ASSERT_TRUE(ends.emplace(parameter, first));
  EXPECT_EQ(usage.ends().size(), 1u);
  EXPECT_FALSE(ends.can_change());
  EXPECT_EQ(ends.size(), 0u);
  EXPECT_EQ(related_feature_count(usage), 0u);
  EXPECT_TRUE(ends.end_features().empty());
  auto& more = doc->create<ReferenceUsage>();
  EXPECT_FALSE(ends.push_back(more));
  EXPECT_FALSE(ends.push_back_new());
  EXPECT_FALSE(ends.remove_at(0));
  EXPECT_EQ(ends.extract_at(0), nullptr);
  EXPECT_EQ(usage.ends().size(), 1u);
  EXPECT_EQ(more.parent_element(), nullptr);
}

TEST_F(ConnectorEndsTest, EmplaceChecksTheRelationshipKind) {
  auto doc = new_document();
  auto& connector = add_new_member<Connector>(*doc->root(), Types::FeatureMembership);
  auto& usage = add_new_member<ConnectionUsage>(*doc->root(), Types::FeatureMembership);
  auto& feature = doc->create<Feature>();
  auto& parameter = doc->create<ParameterMembership>();
  EXPECT_THROW(connector_ends(connector).emplace(parameter, feature), std::invalid_argument);
  auto& plain = doc->create<FeatureMembership>();
  EXPECT_THROW(connector_ends(usage).emplace(plain, feature), std::invalid_argument);
  EXPECT_EQ(connector.ends().size(), 0u);
  EXPECT_EQ(feature.parent_element(), nullptr);
  auto& end = doc->create<EndFeatureMembership>();
  ASSERT_TRUE(connector_ends(connector).emplace(end, feature));
  EXPECT_EQ(feature.parent_element(), &end);
}

TEST_F(ConnectorEndsTest, InsertRemoveAndExtract) {
  auto doc = new_document();
  auto& connector = add_new_member<Connector>(*doc->root(), Types::FeatureMembership);
  auto ends = connector_ends(connector);
  auto& a = doc->create<Feature>();
  auto& b = doc->create<Feature>();
  auto& c = doc->create<Feature>();
  ends.push_back(a);
  ends.push_back(c);
  ASSERT_TRUE(ends.insert(1, b));
  EXPECT_EQ(features_of(ends), (std::vector<Element*>{&a, &b, &c}));
  ASSERT_TRUE(ends.push_back_new());
  auto& loose = doc->create<Feature>();
  EXPECT_THROW(ends.insert(5, loose), std::out_of_range);
  EXPECT_EQ(loose.parent_element(), nullptr);
  ASSERT_EQ(ends.size(), 4u);

  EXPECT_FALSE(ends.remove_at(4));
  EXPECT_EQ(ends.size(), 4u);
  EXPECT_TRUE(ends.remove_at(3));
  EXPECT_EQ(ends.extract_at(1), &b);
  EXPECT_TRUE(b.is_alive());
  EXPECT_EQ(b.parent_element(), nullptr);
  EXPECT_EQ(features_of(ends), (std::vector<Element*>{&a, &c}));
  EXPECT_EQ(ends.extract_at(2), nullptr);
  ends.clear();
  EXPECT_EQ(ends.size(), 0u);
}

// Adds an owned feature through the body; `end` marks it as declared end.
Feature& body_feature(Type& type, Types membership, bool end = false) {
  auto& feature = add_new_member<Feature>(type, membership);
  if (end) feature.set_flag_bits(6, 1, 1);
  return feature;
}

TEST_F(ConnectorEndsTest, BinaryDefinitionsCountEndsExactly) {
  auto doc = new_document();
  struct Case {
    std::vector<std::pair<Types, bool>> body;  // membership kind, declared end
    bool binary;
  };
  const Case cases[] = {
      {{{Types::EndFeatureMembership, false}, {Types::EndFeatureMembership, false}}, true},
      {{{Types::FeatureMembership, true}, {Types::FeatureMembership, true}}, true},
      {{{Types::EndFeatureMembership, false},
        {Types::FeatureMembership, true},
        {Types::FeatureMembership, true}},
       false},
      {{{Types::EndFeatureMembership, false}, {Types::FeatureMembership, false}}, false},
      {{{Types::EndFeatureMembership, false}, {Types::OwningMembership, true}}, false},
      {{}, false},
  };
  for (Types kind : {Types::Association, Types::ConnectionDefinition, Types::FlowDefinition}) {
    for (const Case& c : cases) {
      auto& type = static_cast<Type&>(doc->construct(kind));
      Element::take_ownership(*doc->root(), type);
      for (auto [membership, end] : c.body) body_feature(type, membership, end);
      EXPECT_EQ(is_binary(type), c.binary) << type_name(kind) << " with " << c.body.size();
    }
  }
}

TEST_F(ConnectorEndsTest, BinaryConnectorsCountDeclaredAndBodyEnds) {
  auto doc = new_document();
  struct Case {
    Types kind;
    std::size_t declared;
    std::size_t body_ends;
    bool binary;
  };
  const Case cases[] = {
      {Types::Connector, 2, 0, true},          {Types::Connector, 1, 1, true},
      {Types::Connector, 1, 0, false},         {Types::Connector, 3, 0, false},
      {Types::Succession, 0, 2, true},         {Types::Flow, 2, 1, false},
      {Types::ConnectionUsage, 2, 0, true},    {Types::FlowUsage, 1, 1, true},
      {Types::SuccessionAsUsage, 1, 0, false},
  };
  for (const Case& c : cases) {
    Element& element = doc->construct(c.kind);
    Element::take_ownership(*doc->root(), element);
    for (std::size_t i = 0; i < c.declared; ++i) {
      if (auto* connector = element.try_cast<Connector>())
        connector_ends(*connector).push_back_new();
      else
        connector_ends(element.cast<ConnectorAsUsage>()).push_back_new();
    }
    for (std::size_t i = 0; i < c.body_ends; ++i)
      body_feature(static_cast<Type&>(element), Types::EndFeatureMembership);
    EXPECT_EQ(is_binary(element), c.binary) << type_name(c.kind) << " " << c.declared << "+" << c.body_ends;
  }
  for (Types other : {Types::Feature, Types::PartDefinition, Types::Comment}) {
    EXPECT_FALSE(is_binary(doc->construct(other))) << type_name(other);
  }
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

using testing::relate;

class ContextTypeTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();

  // A connector whose declared ends refer to the given features.
  Connector& connect(std::initializer_list<Feature*> features) {
    auto& connector = testing::add_new_member<Connector>(*doc->root(), Types::FeatureMembership);
    for (Feature* f : features) {
      Feature& end = *connector_ends(connector).push_back_new()->feature;
      end.set_flag_bits(6, 1, 1);
      relate(end, *f, Types::ReferenceSubsetting);
    }
    return connector;
  }
};

TEST_F(ContextTypeTest, TheMostSpecificCommonFeaturingType) {
  auto& a = testing::add_new_member<Classifier>(*doc->root());
  auto& b = testing::add_new_member<Classifier>(*doc->root());
  auto& unrelated = testing::add_new_member<Classifier>(*doc->root());
  relate(b, a, Types::Subclassification);
  auto& in_a = testing::add_new_member<Feature>(a, Types::FeatureMembership);
  auto& in_b = testing::add_new_member<Feature>(b, Types::FeatureMembership);
  auto& elsewhere = testing::add_new_member<Feature>(unrelated, Types::FeatureMembership);

  EXPECT_EQ(context_type(connect({&in_a, &in_b})), &b);
  EXPECT_EQ(context_type(connect({&in_b, &in_a})), &b);
  EXPECT_EQ(context_type(connect({&in_a, &elsewhere})), nullptr);
  EXPECT_EQ(context_type(connect({})), nullptr);
  EXPECT_EQ(context_type(a), nullptr);
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

using testing::relate;

TEST_F(ContextTypeTest, SourcesAndFlowEnds) {
  auto& a = testing::add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
  auto& b = testing::add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
  Connector& connector = connect({&a, &b});
  EXPECT_EQ(connector_source_feature(connector), &a);
  EXPECT_EQ(association_source(connector), connector.ends().related_elements()[0]);
  EXPECT_EQ(end_features(connector).size(), 2u);

  auto& association = testing::add_new_member<Association>(*doc->root());
  EXPECT_EQ(association_source(association), nullptr);
  auto& first_end = testing::add_new_member<Feature>(association, Types::EndFeatureMembership);
  testing::add_new_member<Feature>(association, Types::FeatureMembership);
  EXPECT_EQ(association_source(association), &first_end);
  EXPECT_EQ(connector_source_feature(association), nullptr);

  auto& flow = testing::add_new_member<Flow>(*doc->root(), Types::FeatureMembership);
  Feature& source_end = *connector_ends(flow).push_back_new()->feature;
  auto& output = testing::add_new_member<Feature>(source_end, Types::FeatureMembership);
  EXPECT_EQ(flow_end_feature(flow, 0), &output);
  EXPECT_EQ(flow_end_feature(flow, 1), nullptr);

  // Ends given by the caller count when there are enough of them; otherwise the flow's own ends.
  auto& given_source = testing::add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
  auto& given_target = testing::add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
  auto& given_input = testing::add_new_member<Feature>(given_target, Types::FeatureMembership);
  std::vector<Feature*> both{&given_source, &given_target};
  std::vector<Feature*> one{&given_source};
  EXPECT_EQ(flow_end_feature(flow, 1, both), &given_input);
  EXPECT_EQ(flow_end_feature(flow, 0, both), nullptr);  // the given source end owns no feature
  EXPECT_EQ(flow_end_feature(flow, 1, one), nullptr);
  EXPECT_EQ(flow_end_feature(flow, 0, {}), &output);
}

// A flow's ends and their features may come from what it specializes.
TEST_F(ConnectorEndsTest, FlowEndFeaturesAreFoundAmongInheritedFeaturesToo) {
  auto doc = new_document();
  auto& general = testing::add_new_member<Flow>(*doc->root(), Types::FeatureMembership);
  auto& general_source = testing::add_new_member<Feature>(general, Types::EndFeatureMembership);
  auto& general_target = testing::add_new_member<Feature>(general, Types::EndFeatureMembership);
  auto& output = testing::add_new_member<Feature>(general_source, Types::FeatureMembership);
  auto& input = testing::add_new_member<Feature>(general_target, Types::FeatureMembership);

  // Inherited ends.
  auto& specific = testing::add_new_member<Flow>(*doc->root(), Types::FeatureMembership);
  testing::relate(specific, general, Types::Subsetting);
  EXPECT_EQ(flow_end_feature(specific, 0), &output);
  EXPECT_EQ(flow_end_feature(specific, 1), &input);

  // An own end without features of its own takes the features of the end it redefines.
  auto& redefining = testing::add_new_member<Flow>(*doc->root(), Types::FeatureMembership);
  auto& source = testing::add_new_member<Feature>(redefining, Types::EndFeatureMembership);
  testing::relate(source, general_source, Types::Redefinition);
  EXPECT_EQ(flow_end_feature(redefining, 0), &output);
  EXPECT_EQ(flow_end_feature(redefining, 1), nullptr);
}

}  // namespace
}  // namespace norvex::sysml
