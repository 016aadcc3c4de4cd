#include "sysml.model/metaclass.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "testing/contract_capture.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::ContractCapture;
using norvex::testing::expect_contract_failure;

Types id(int i) { return static_cast<Types>(i); }

std::size_t count_ones(const char* mask) { return std::count(mask, mask + metaclass_count, '1'); }

TEST(Metaclass, NamesFollowIdentifiers) {
  const std::tuple<int, std::string_view> cases[] = {
      {0, "Element"},  {1, "Relationship"},       {5, "Namespace"},
      {18, "Feature"}, {44, "LiteralExpression"}, {99, "ConjugatedPortDefinition"},
      {161, "Expose"}, {174, "CrossSubsetting"},  {175, "unknown"},
      {255, "unknown"}};
  for (auto [value, name] : cases) EXPECT_EQ(type_name(id(value)), name) << value;
  EXPECT_EQ(static_cast<int>(Types::Feature), 18);
}

TEST(Metaclass, SubtypeMaskSizes) {
  const std::tuple<Types, std::size_t> cases[] = {{Types::Element, 175},
                                                  {Types::Namespace, 124},
                                                  {Types::Type, 121},
                                                  {Types::Feature, 83},
                                                  {Types::Usage, 50},
                                                  {Types::Relationship, 46},
                                                  {Types::OccurrenceUsage, 38},
                                                  {Types::ActionUsage, 24},
                                                  {Types::Expression, 21},
                                                  {Types::Membership, 20},
                                                  {Types::OwningMembership, 19},
                                                  {Types::CrossSubsetting, 1},
                                                  {Types::MetadataUsage, 1}};
  for (auto [type, size] : cases) EXPECT_EQ(count_ones(subtype_mask_of(type)), size) << type_name(type);
}

TEST(Metaclass, MasksAreTextsOf175Characters) {
  for (int i = 0; i < 175; ++i) {
    const char* mask = subtype_mask_of(id(i));
    EXPECT_EQ(std::string_view(mask).size(), 175u) << i;
    EXPECT_TRUE(is_subtype_of(id(i), id(i))) << i;
    EXPECT_TRUE(is_subtype_of(id(i), Types::Element)) << i;
    for (int j = 0; j < i; ++j) EXPECT_STRNE(mask, subtype_mask_of(id(j))) << i << " " << j;
  }
  EXPECT_EQ(std::string_view(subtype_mask_of(Types::CrossSubsetting)), "1" + std::string(174, '0'));
  EXPECT_TRUE(std::string_view(subtype_mask_of(Types::Relationship)).ends_with("10"));
}

TEST(Metaclass, SubtypeTests) {
  const std::tuple<Types, Types, bool> cases[] = {
      {Types::Feature, Types::Classifier, false},
      {Types::Metaclass, Types::Class, true},
      {Types::ConnectionUsage, Types::PartUsage, false},
      {Types::FlowUsage, Types::ActionUsage, false},
      {Types::FlowUsage, Types::Flow, false},
      {Types::MetadataUsage, Types::MetadataFeature, false},
      {Types::ActionUsage, Types::Step, false},
      {Types::MetadataDefinition, Types::Metaclass, false},
      {Types::ConjugatedPortTyping, Types::FeatureTyping, true},
      {Types::PortConjugation, Types::Conjugation, true},
      {Types::NamespaceExpose, Types::NamespaceImport, true},
      {Types::Relationship, Types::Relationship, true},
      {Types::ControlNode, Types::ControlNode, true},
      {Types::Expose, Types::Expose, true},
      {id(175), Types::Element, false},
      {id(200), Types::Element, false},
  };
  for (auto [kind, super, expected] : cases)
    EXPECT_EQ(is_subtype_of(kind, super), expected) << type_name(kind) << " < " << type_name(super);
}

TEST(Metaclass, SupertypesOfLeaves) {
  auto supertypes_of = [](Types kind) {
    std::vector<Types> out;
    for (int i = 0; i < 175; ++i)
      if (is_subtype_of(kind, id(i))) out.push_back(id(i));
    return out;
  };
  EXPECT_EQ(supertypes_of(Types::MetadataUsage),
            (std::vector<Types>{Types::Element, Types::Namespace, Types::Type, Types::Feature, Types::Usage,
                                Types::OccurrenceUsage, Types::ItemUsage, Types::MetadataUsage}));
  EXPECT_EQ(supertypes_of(Types::ConjugatedPortTyping),
            (std::vector<Types>{Types::Element, Types::Relationship, Types::Specialization,
                                Types::FeatureTyping, Types::ConjugatedPortTyping}));
  EXPECT_EQ(
      supertypes_of(Types::PortConjugation),
      (std::vector<Types>{Types::Element, Types::Relationship, Types::Conjugation, Types::PortConjugation}));
}

TEST(Metaclass, IndexAbove174IsOutOfRange) {
  EXPECT_THROW((void)is_subtype_of(Types::Element, id(200)), std::out_of_range);
  EXPECT_THROW((void)subtype_mask_of(id(175)), std::out_of_range);
  EXPECT_THROW((void)valid_relationship_targets(id(175)), std::out_of_range);
  EXPECT_THROW((void)is_chaining_allowed(id(180)), std::out_of_range);
  try {
    (void)relationship_source_mask(id(175));
    ADD_FAILURE() << "expected std::out_of_range";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid array<T, N> subscript");
  }
  EXPECT_FALSE(is_valid_relationship_target(Types::Membership, id(175)));
}

TEST(Metaclass, RelationshipEnds) {
  const std::tuple<Types, Types, bool> targets[] = {
      {Types::FeatureTyping, Types::ConjugatedPortDefinition, true},
      {Types::ConjugatedPortTyping, Types::PortDefinition, false},
      {Types::ConjugatedPortTyping, Types::ConjugatedPortDefinition, true},
      {Types::FeatureMembership, Types::Comment, false},
      {Types::FeatureMembership, Types::PartUsage, true},
      {Types::TransitionFeatureMembership, Types::Expression, true},
      {Types::TransitionFeatureMembership, Types::ActionUsage, true},
      {Types::TransitionFeatureMembership, Types::Feature, false},
      {Types::MembershipImport, Types::OwningMembership, true},
  };
  for (auto [relationship, target, expected] : targets)
    EXPECT_EQ(is_valid_relationship_target(relationship, target), expected)
        << type_name(relationship) << " -> " << type_name(target);
  EXPECT_TRUE(is_valid_relationship_source(Types::Annotation, Types::MetadataUsage));
  EXPECT_FALSE(is_valid_relationship_source(Types::Annotation, Types::Namespace));
  for (int i = 0; i < 175; ++i) {
    EXPECT_FALSE(is_valid_relationship_target(Types::Import, id(i))) << i;
    EXPECT_FALSE(is_valid_relationship_source(Types::Namespace, id(i))) << i;
  }
  EXPECT_EQ(fmt::format("{}", TypesList{valid_relationship_targets(Types::Expose)}),
            "[Namespace, Membership]");
  EXPECT_EQ(fmt::format("{}", TypesList{valid_relationship_sources(Types::ActorMembership)}),
            "[RequirementUsage, RequirementDefinition, CaseDefinition, CaseUsage]");
  EXPECT_EQ(fmt::format("{}", TypesList{valid_relationship_sources(Types::SubjectMembership)}),
            "[RequirementDefinition, RequirementUsage, CaseDefinition, CaseUsage]");
}

TEST(Metaclass, ChainingAllowedForElevenRelationships) {
  std::vector<Types> chainable;
  for (int i = 0; i < 175; ++i)
    if (is_chaining_allowed(id(i))) chainable.push_back(id(i));
  EXPECT_EQ(chainable, (std::vector<Types>{Types::Specialization, Types::Subsetting, Types::Redefinition,
                                           Types::FeatureInverting, Types::ReferenceSubsetting,
                                           Types::Conjugation, Types::Intersecting, Types::Unioning,
                                           Types::Disjoining, Types::Differencing, Types::CrossSubsetting}));
}

TEST(Metaclass, RelationshipCount) {
  int relationships = 0, with_ends = 0;
  for (int i = 0; i < 175; ++i) {
    relationships += is_subtype_of(id(i), Types::Relationship);
    with_ends += !valid_relationship_targets(id(i)).empty();
  }
  EXPECT_EQ(relationships, 46);
  EXPECT_EQ(with_ends, 45);  // every relationship but Import
}

TEST(Metaclass, Formatting) {
  EXPECT_EQ(fmt::format("{}", Types::Feature), "Feature");
  EXPECT_EQ(fmt::format("{}", id(175)), "unknown");
  EXPECT_EQ(fmt::format("{:>9}", Types::Type), "     Type");
  EXPECT_EQ(fmt::format("{:.3}", Types::Feature), "Fea");
}

TEST(Metaclass, PoolLayout) {
  const std::tuple<Types, int, int> cases[] = {{Types::Dependency, 0, 4},
                                               {Types::Membership, 1, 8},
                                               {Types::OwningMembership, 2, 8},
                                               {Types::Namespace, 3, 4},
                                               {Types::Comment, 4, 8},
                                               {Types::Type, 12, 8},
                                               {Types::Feature, 14, 8},
                                               {Types::LiteralString, 40, 8},
                                               {Types::InvocationExpression, 44, 8},
                                               {Types::Usage, 74, 8},
                                               {Types::OccurrenceUsage, 75, 8},
                                               {Types::ActionUsage, 94, 8},
                                               {Types::JoinNode, 141, 8},
                                               {Types::MembershipExpose, 152, 8},
                                               {Types::CrossSubsetting, 164, 8}};
  for (auto [type, pool, items] : cases) {
    EXPECT_EQ(pool_index_of(type), pool) << type_name(type);
    EXPECT_EQ(items_per_block_of(type), items) << type_name(type);
  }
  int abstract = 0;
  for (int i = 0; i < 175; ++i) abstract += is_abstract_metaclass(id(i));
  EXPECT_EQ(abstract, 10);
  for (Types t : {Types::Element, Types::Relationship, Types::Import, Types::AnnotatingElement,
                  Types::LiteralExpression, Types::InstantiationExpression, Types::ConnectorAsUsage,
                  Types::ControlNode, Types::LoopActionUsage, Types::Expose}) {
    EXPECT_TRUE(is_abstract_metaclass(t)) << type_name(t);
    EXPECT_EQ(pool_index_of(t), detail::no_pool) << type_name(t);
  }
}

TEST(Metaclass, ConstructionFlags) {
  using Flags = std::array<std::uint8_t, 7>;
  const Flags element{0x00, 0x60, 0x04, 0x00, 0xD7, 0x03, 0x00};
  EXPECT_EQ(construction_flags_of(Types::Element), element);
  // Usages are born with the declared composite bit (byte 0, bit 2).
  Flags usage = element;
  usage[0] |= 0x04;
  EXPECT_EQ(construction_flags_of(Types::PartUsage), usage);
  EXPECT_EQ(construction_flags_of(Types::Feature), element);
  // Constructors that change a field give their metaclass, and its subtypes, other values.
  EXPECT_EQ(construction_flags_of(Types::CollectExpression)[4] & 0x3F, 37);
  EXPECT_EQ(construction_flags_of(Types::CollectExpression)[4] & 0xC0, 0xC0);
  // isModelLevelEvaluable: value bit 4, fixed mark bit 5; constraint and calculation usages start false and
  // fixed.
  EXPECT_EQ(construction_flags_of(Types::CalculationUsage)[6], 0x20);
  EXPECT_EQ(construction_flags_of(Types::UseCaseUsage)[6], 0x20);
  EXPECT_EQ(construction_flags_of(Types::RequirementUsage)[6], 0x20);
  EXPECT_EQ(construction_flags_of(Types::NamespaceExpose)[1], 0x30);  // isImportAll, visibility protected
  EXPECT_EQ(construction_flags_of(Types::NamespaceImport)[1], 0x60);
}

class MetaclassContracts : public ContractCapture {};

TEST_F(MetaclassContracts, InvalidEndTypesAreBrokenContracts) {
  auto failure =
      expect_contract_failure([] { assert_relationship_target_type(Types::FeatureTyping, Types::Package); });
  EXPECT_EQ(failure.condition, "Postcondition failed: is_valid_relationship_target(relationship, target)");
  EXPECT_EQ(failure.message,
            "Invalid target type Package for relationship FeatureTyping, expected one of [Type].");
  failure =
      expect_contract_failure([] { assert_relationship_source_type(Types::Annotation, Types::Package); });
  EXPECT_EQ(failure.condition, "Postcondition failed: is_valid_relationship_source(relationship, source)");
  EXPECT_EQ(failure.message,
            "Invalid source type Package for relationship Annotation, expected one of "
            "[AnnotatingElement, MetadataFeature, MetadataUsage].");
  assert_relationship_target_type(Types::FeatureTyping, Types::PartDefinition);
  assert_relationship_source_type(Types::Subclassification, Types::Metaclass);
}

}  // namespace
}  // namespace norvex::sysml
