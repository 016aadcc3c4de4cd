#include "sysml.model/types/usage_views.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

// The elements a view yields, in order.
template <class V>
std::vector<Element*> elements_of(const V& view) {
  std::vector<Element*> out;
  view.visit([&](const auto& row) { out.push_back(row.element); });
  return out;
}

class UsageViewsTest : public testing::DocumentTest {
 protected:
  template <class T>
  T& nested(Namespace& owner, Types kind = Types::FeatureMembership) {
    T& element = doc->create<T>();
    add_member(owner, element, kind);
    return element;
  }
};

TEST_F(UsageViewsTest, NestedUsagesByKind) {
  auto& usage = make<PartUsage>();
  auto& part = nested<PartUsage>(usage);
  auto& port = nested<PortUsage>(usage);
  auto& attribute = nested<AttributeUsage>(usage);
  auto& interface = nested<InterfaceUsage>(usage);
  auto& variant = nested<PartUsage>(usage, Types::VariantMembership);
  auto& metadata = nested<MetadataUsage>(usage);
  using Elements = std::vector<Element*>;

  // An interface usage is a connection usage, and connection usages are parts.
  EXPECT_EQ(elements_of(nested_parts(usage)), (Elements{&part, &interface}));
  EXPECT_EQ(elements_of(nested_items(usage)), (Elements{&part, &metadata}));  // parts and metadata are items
  EXPECT_EQ(elements_of(nested_ports(usage)), (Elements{&port}));
  EXPECT_EQ(elements_of(nested_attributes(usage)), (Elements{&attribute}));
  EXPECT_EQ(elements_of(nested_connections(usage)), (Elements{&interface}));  // an interface is a connection
  EXPECT_EQ(elements_of(nested_interfaces(usage)), (Elements{&interface}));
  EXPECT_TRUE(nested_actions(usage).empty());
  EXPECT_TRUE(nested_views(usage).empty());
  // Every usage owned as a feature, in member order; variants are not features of the usage.
  EXPECT_EQ(elements_of(nested_usages(usage)), (Elements{&part, &port, &attribute, &interface, &metadata}));
  EXPECT_EQ(elements_of(variants(usage)), (Elements{&variant}));
  EXPECT_EQ(elements_of(nested_metadata(usage)), (Elements{&metadata}));
  // Flow usages are actions; connection usages are parts; a definition lists its own the same way.
  auto& flow = nested<FlowUsage>(usage);
  EXPECT_EQ(elements_of(nested_actions(usage)), (Elements{&flow}));
  auto& definition = make<PartDefinition>();
  auto& owned_part = nested<PartUsage>(definition);
  auto& connection = nested<ConnectionUsage>(definition);
  auto& action = nested<ActionUsage>(definition);
  auto& owned_flow = nested<FlowUsage>(definition);
  EXPECT_EQ(elements_of(owned_parts(definition)), (Elements{&owned_part, &connection}));
  EXPECT_EQ(elements_of(owned_actions(definition)), (Elements{&action, &owned_flow}));
  EXPECT_EQ(elements_of(owned_connections(definition)), (Elements{&connection, &owned_flow}));
  EXPECT_EQ(elements_of(owned_usages(definition)),
            (Elements{&owned_part, &connection, &action, &owned_flow}));
  EXPECT_EQ(elements_of(owned_flows(definition)), (Elements{&owned_flow}));
}

TEST_F(UsageViewsTest, UsagesAreOwnedThenInheritedAndDirectedOnesHaveADirection) {
  auto& definition = make<PartDefinition>();
  auto& inherited = nested<AttributeUsage>(definition);
  inherited.set_direction(FeatureDirectionKind::out);
  auto& usage = make<PartUsage>();
  relate(usage, definition, Types::FeatureTyping);
  auto& own = nested<PartUsage>(usage);
  auto& input = nested<ReferenceUsage>(usage);
  input.set_direction(FeatureDirectionKind::in);
  using Elements = std::vector<Element*>;
  EXPECT_EQ(elements_of(usages(usage)), (Elements{&own, &input, &inherited}));
  EXPECT_EQ(elements_of(directed_usages(usage)), (Elements{&input, &inherited}));
  EXPECT_EQ(elements_of(nested_usages(usage)), (Elements{&own, &input}));
  EXPECT_EQ(usage_definitions(usage).element, &usage);
}

TEST_F(UsageViewsTest, StatesViewsAndRenderingsIncludeInheritedOnes) {
  using Elements = std::vector<Element*>;
  auto& general = make<StateDefinition>();
  auto& inherited = nested<StateUsage>(general);
  auto& state = make<StateDefinition>();
  relate(state, general, Types::Subclassification);
  auto& own = nested<StateUsage>(state);
  nested<ActionUsage>(state);
  EXPECT_EQ(elements_of(states(state)), (Elements{&own, &inherited}));

  auto& view_definition = make<ViewDefinition>();
  auto& view = nested<ViewUsage>(view_definition);
  nested<PartUsage>(view_definition);
  EXPECT_EQ(elements_of(views(view_definition)), (Elements{&view}));

  auto& rendering_definition = make<RenderingDefinition>();
  auto& rendering = nested<RenderingUsage>(rendering_definition);
  EXPECT_EQ(elements_of(renderings(rendering_definition)), (Elements{&rendering}));
}

TEST_F(UsageViewsTest, IncludedUseCasesAreWhatTheIncludeUsagesInclude) {
  auto& use_case = make<UseCaseDefinition>();
  auto& plain = nested<IncludeUseCaseUsage>(use_case);  // includes itself
  auto& referencing = nested<IncludeUseCaseUsage>(use_case);
  auto& target = make<UseCaseUsage>();
  relate(referencing, target, Types::ReferenceSubsetting);
  nested<UseCaseUsage>(use_case);  // not an inclusion
  std::vector<UseCaseUsage*> included;
  included_use_case_view(use_case).visit([&](UseCaseUsage* u) { included.push_back(u); });
  EXPECT_EQ(included, (std::vector<UseCaseUsage*>{&plain, &target}));
}

TEST_F(UsageViewsTest, VerifiedRequirementsComeFromTheObjective) {
  using Elements = std::vector<Element*>;
  auto& verification = make<VerificationCaseDefinition>();
  EXPECT_TRUE(verified_requirements(verification).empty());
  auto& objective = nested<RequirementUsage>(verification, Types::ObjectiveMembership);
  EXPECT_TRUE(verified_requirements(verification).empty());
  auto& verified = nested<RequirementUsage>(objective, Types::RequirementVerificationMembership);
  nested<RequirementUsage>(objective, Types::RequirementConstraintMembership);
  EXPECT_EQ(elements_of(verified_requirements(verification)), (Elements{&verified}));
  // A verification case usage reads the same way; a requirement verified outside the objective is not.
  auto& usage = make<VerificationCaseUsage>();
  nested<RequirementUsage>(usage, Types::RequirementVerificationMembership);
  EXPECT_TRUE(verified_requirements(usage).empty());
}

TEST_F(UsageViewsTest, PayloadTypeWalksThePayloadFeature) {
  auto& flow = make<FlowUsage>();
  EXPECT_EQ(payload_type(flow).element, nullptr);
  auto& payload = doc->create<PayloadFeature>();
  auto& membership = doc->create<FeatureMembership>();
  Element::take_ownership(flow, membership);
  membership.set_related_element(payload, RelatedElementOptions::owning());
  flow.set_payload_feature_member(&membership);
  EXPECT_EQ(payload_type(flow).element, &payload);
  // A payload slot holding another kind of feature (a broken model) walks nothing.
  auto& other = make<Flow>();
  auto& wrong = doc->create<FeatureMembership>();
  Element::take_ownership(other, wrong);
  wrong.set_related_element(doc->create<Feature>(), RelatedElementOptions::owning());
  other.set_payload_feature_member(&wrong);
  EXPECT_EQ(payload_type(other).element, nullptr);
  EXPECT_EQ(payload_type(make<PartUsage>()).element, nullptr);
}

}  // namespace
}  // namespace norvex::sysml
