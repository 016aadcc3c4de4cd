// The reader's key maps: the sizes and categories of the generated tables, agreement with every key the
// writer can emit, the classification of the keys whose forms differ, and the maps' own rules (first entry
// wins, exact comparison, FNV-1a hashing); the metaclass lookup by "@type" name; the enumeration formatters.

#include "sysml.serde/attribute_map.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>

#include "sysml.serde/enumeration_names.hpp"
#include "sysml.serde/generated/attribute_keys.hpp"

namespace norvex::sysml::serde {
namespace {

TEST(AttributeMaps, TablesHaveTheirSizesAndCategories) {
  const auto standard = standard_key_table();
  const auto internal = internal_key_table();
  ASSERT_EQ(standard.size(), 420u);
  ASSERT_EQ(internal.size(), 420u);
  std::array<int, 7> categories{};
  for (std::size_t i = 0; i < standard.size(); ++i) {
    EXPECT_EQ(standard[i].code, internal[i].code) << standard[i].key;
    categories.at(static_cast<std::size_t>(standard[i].code.category))++;
  }
  EXPECT_EQ(categories, (std::array<int, 7>{44, 14, 338, 2, 4, 17, 1}));
  EXPECT_EQ(standard_attribute_map().size(), 345u);
  EXPECT_EQ(internal_attribute_map().size(), 363u);
}

// A key with an ignored entry and one that does something keeps the one that does something.
TEST(AttributeMaps, AppliedEntriesComeBeforeIgnoredOnes) {
  for (auto table : {standard_key_table(), internal_key_table()}) {
    std::set<std::string_view> ignored;
    for (const auto& entry : table) {
      if (entry.code.category == AttributeCategory::ignored) {
        ignored.insert(entry.key);
      } else {
        EXPECT_FALSE(ignored.contains(entry.key)) << entry.key;
      }
    }
  }
}

TEST(AttributeMaps, EveryWriterKeyReadsBackUnderTheSameSpelling) {
  std::map<std::pair<std::string_view, std::string_view>, int> pairs;
  for (std::size_t i = 0; i < standard_key_table().size(); ++i) {
    pairs[{standard_key_table()[i].key, internal_key_table()[i].key}]++;
  }
  for (const AttributeKey& key : attribute_key_table) {
    EXPECT_TRUE(standard_attribute_map().find(key.standard_name)) << key.standard_name;
    EXPECT_TRUE(internal_attribute_map().find(key.internal_name)) << key.internal_name;
    EXPECT_TRUE(pairs.contains({key.standard_name, key.internal_name}))
        << key.standard_name << " / " << key.internal_name;
  }
}

struct KeyCase {
  std::string_view key;
  bool standard;  // which map
  std::optional<AttributeCode> code;
};

constexpr std::uint32_t node(NodeSlot slot) { return static_cast<std::uint32_t>(slot) | 0x100u; }
constexpr std::uint32_t data(DataAttribute a) { return static_cast<std::uint32_t>(a); }
constexpr std::uint32_t on(Types t) { return static_cast<std::uint32_t>(t) << 24; }

TEST(AttributeMaps, KeysAreClassified) {
  using C = AttributeCategory;
  const KeyCase cases[] = {
      {"ownedRelationship", true, AttributeCode{0, C::owned}},
      {"ownedRelationship", false, std::nullopt},
      {"owned_relationships", false, AttributeCode{0, C::owned}},
      {"owned_relationships", true, std::nullopt},
      {"ownedRelatedElement", true,
       AttributeCode{0x100u | static_cast<std::uint32_t>(Types::Relationship), C::owned}},
      {"body", true, AttributeCode{data(DataAttribute::body), C::data}},
      {"body", false, AttributeCode{data(DataAttribute::body), C::data}},
      {"kind", false, AttributeCode{data(DataAttribute::kind), C::data}},
      {"value", true, AttributeCode{0, C::literal}},
      {"value", false, AttributeCode{0, C::literal}},
      {"visibility", false, AttributeCode{data(DataAttribute::visibility), C::data}},
      {"name", true, AttributeCode{data(DataAttribute::name), C::data}},
      {"type", false, AttributeCode{node(NodeSlot::target) | on(Types::FeatureTyping), C::node_exact}},
      {"types", false, AttributeCode{0, C::ignored}},
      {"general", false, AttributeCode{node(NodeSlot::target) | on(Types::Specialization), C::node_exact}},
      {"client", true, AttributeCode{node(NodeSlot::client), C::node}},
      {"clients", false, AttributeCode{node(NodeSlot::client), C::node}},
      {"client", false, std::nullopt},
      {"annotatedElement", true,
       AttributeCode{node(NodeSlot::target) | on(Types::Annotation), C::node_exact}},
      {"annotated_element", false,
       AttributeCode{node(NodeSlot::target) | on(Types::Annotation), C::node_exact}},
      {"annotated_elements", false, AttributeCode{0, C::ignored}},
      {"importedMembership", true,
       AttributeCode{node(NodeSlot::target) | on(Types::MembershipImport), C::node_subtypes}},
      {"reqId", true, AttributeCode{data(DataAttribute::declared_short_name), C::data}},
      {"declaredShortName", true, AttributeCode{data(DataAttribute::declared_short_name), C::data}},
      {"isImportAll", true, AttributeCode{data(DataAttribute::imports_all), C::data}},
      {"operator", true, AttributeCode{data(DataAttribute::operator_), C::data}},
      {"operator_", false, AttributeCode{data(DataAttribute::operator_), C::data}},
      {"operator", false, std::nullopt},
      {"isReference", true, AttributeCode{0, C::ignored}},
      {"@id", true, AttributeCode{0, C::ignored}},
      {"@type", false, AttributeCode{0, C::ignored}},
      {"superclassifier", true, AttributeCode{node(NodeSlot::target), C::node}},
      {"DeclaredName", true, std::nullopt},
      {"declaredname", true, std::nullopt},
      {"", true, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto& map = c.standard ? standard_attribute_map() : internal_attribute_map();
    EXPECT_EQ(map.find(c.key), c.code) << (c.standard ? "standard " : "internal ") << c.key;
  }
}

TEST(AttributeMaps, TheFirstEntryOfAKeyWins) {
  const KeyTableEntry entries[] = {
      {"a", {1, AttributeCategory::data}},
      {"b", {2, AttributeCategory::node}},
      {"a", {3, AttributeCategory::ignored}},
  };
  AttributeMap map{entries};
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.find("a"), (AttributeCode{1, AttributeCategory::data}));
}

TEST(AttributeMaps, KeysHashWithFnv1a) {
  // Published FNV-1a 64 test vectors.
  EXPECT_EQ(Fnv1aHash{}(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv1aHash{}("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Fnv1aHash{}("foobar"), 0x85944171f73967e8ull);
}

TEST(AttributeMaps, MetaclassesAreFoundByTheirExactName) {
  EXPECT_EQ(metaclass_by_name("PartUsage"), Types::PartUsage);
  EXPECT_EQ(metaclass_by_name("Namespace"), Types::Namespace);
  EXPECT_EQ(metaclass_by_name("AcceptActionUsage"), Types::AcceptActionUsage);
  EXPECT_EQ(metaclass_by_name("partUsage"), std::nullopt);
  EXPECT_EQ(metaclass_by_name(""), std::nullopt);
  EXPECT_EQ(metaclass_by_name("PartUsageX"), std::nullopt);
  for (std::size_t i = 0; i < metaclass_count; ++i) {
    EXPECT_EQ(metaclass_by_name(type_name(static_cast<Types>(i))), static_cast<Types>(i));
  }
}

TEST(EnumerationFormatters, ValuesPrintAsTheirNamesAndUnknownPastTheEnd) {
  EXPECT_EQ(fmt::format("{}", VisibilityKind::Protected), "protected");
  EXPECT_EQ(fmt::format("{}", static_cast<VisibilityKind>(3)), "unknown");
  EXPECT_EQ(fmt::format("{}", FeatureDirectionKind::inout), "inout");
  EXPECT_EQ(fmt::format("{}", PortionKind::snapshot), "snapshot");
  EXPECT_EQ(fmt::format("{}", TriggerKind::after), "after");
  EXPECT_EQ(fmt::format("{}", RequirementConstraintKind::requirement), "requirement");
  EXPECT_EQ(fmt::format("{}", StateSubactionKind::do_action), "do");
  EXPECT_EQ(fmt::format("{}", TransitionFeatureKind::guard), "guard");
  EXPECT_EQ(fmt::format("{}", DataAttribute::visibility), "visibility");
  EXPECT_EQ(fmt::format("{}", static_cast<DataAttribute>(37)), "unknown");
  EXPECT_EQ(fmt::format("{}", NodeSlot::else_), "else");
  EXPECT_EQ(fmt::format("{}", static_cast<NodeSlot>(38)), "unknown");
  EXPECT_EQ(fmt::format("{}", Operator::Comma), ",");
  EXPECT_EQ(fmt::format("{}", Operator::Index), "#");
  EXPECT_EQ(fmt::format("{}", Operator::Select), ".?");
  EXPECT_EQ(fmt::format("{}", static_cast<Operator>(39)), "unknown");
  EXPECT_EQ(fmt::format("{}", ExplicitOperator::If), "if");
  EXPECT_EQ(fmt::format("{}", static_cast<ExplicitOperator>(35)), "unknown");
}

TEST(EnumerationFormatters, TakeTheStringSpecification) {
  EXPECT_EQ(fmt::format("[{:>9}]", VisibilityKind::Public), "[   public]");
  EXPECT_EQ(fmt::format("[{:*<8}]", TriggerKind::at), "[at******]");
  EXPECT_EQ(fmt::format("[{:.3}]", DataAttribute::declared_name), "[dec]");
  EXPECT_EQ(fmt::format("[{:{}.{}}]", Operator::Implies, 5, 2), "[im   ]");
}

TEST(EnumerationTexts, ParseExactlyTheirNames) {
  EXPECT_EQ(parse_enumeration<VisibilityKind>("private", visibility_kind_names), VisibilityKind::Private);
  EXPECT_EQ(parse_enumeration<VisibilityKind>("Private", visibility_kind_names), std::nullopt);
  EXPECT_EQ(parse_enumeration<StateSubactionKind>("do", state_subaction_kind_names),
            StateSubactionKind::do_action);
  EXPECT_EQ(parse_operator("collect"), Operator::Collect);
  EXPECT_EQ(parse_operator("**"), Operator::ExponentStar);
  EXPECT_EQ(parse_operator("select"), std::nullopt);
  EXPECT_EQ(parse_operator(""), std::nullopt);
}

}  // namespace
}  // namespace norvex::sysml::serde
