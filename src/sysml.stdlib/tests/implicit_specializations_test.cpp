#include "sysml.stdlib/implicit_specializations.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/contract_capture.hpp"

namespace norvex::sysml::stdlib {
namespace {

using Kind = ImplicitSpecializationKind;
using norvex::testing::expect_contract_failure;

std::string joined(NameSegments name) { return fmt::format("{}", fmt::join(name, "::")); }

std::string supertype_name(Types type, Kind kind) {
  auto name = implicit_supertype_qualified_name_for(type, kind);
  return name ? joined(*name) : std::string{"none"};
}

ImplicitSupertype supertype_named(std::string_view name) {
  auto names = implicit_supertype_qualified_names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (joined(names[i]) == name) return ImplicitSupertype(i);
  ADD_FAILURE() << "no implicit supertype " << name;
  return ImplicitSupertype{255};
}

TEST(ImplicitSpecializationKindTest, NamesAndNumbering) {
  EXPECT_EQ(std::to_underlying(Kind::base), 6);
  EXPECT_EQ(std::to_underlying(Kind::when), 73);
  EXPECT_EQ(implicit_specialization_kind_count, 74u);
  EXPECT_EQ(kind_name(Kind::accessed_feature), "accessed_feature");
  EXPECT_EQ(kind_name(Kind::do_), "do");
  EXPECT_EQ(kind_name(Kind::sub_analysis_case), "sub_analysis_case");
  EXPECT_EQ(fmt::format("{}", Kind::subaction), "subaction");
  EXPECT_EQ(fmt::format("{}", Kind{74}), "unknown");
  EXPECT_EQ(fmt::format("{}", Kind{255}), "unknown");
}

struct Cell {
  Types type;
  Kind kind;
  const char* supertype;  // "none" for an empty cell
};

// The edge cases the tables are known for: inheritance along the metaclass tree, replaced entries,
// entries that come from further up, and the cells that only some metaclasses have.
TEST(ImplicitSupertypeTableTest, Cells) {
  const Cell cells[] = {
      {Types::Type, Kind::base, "Base::Anything"},
      {Types::Classifier, Kind::base, "Base::Anything"},
      {Types::Feature, Kind::base, "Base::things"},
      {Types::Element, Kind::base, "none"},
      {Types::Namespace, Kind::base, "none"},
      {Types::Membership, Kind::base, "none"},
      {Types::Feature, Kind::subaction, "none"},
      {Types::PartUsage, Kind::base, "Parts::parts"},
      {Types::PartUsage, Kind::subitem, "Items::Item::subparts"},
      {Types::ItemUsage, Kind::subitem, "Items::Item::subitems"},
      {Types::MetadataUsage, Kind::subitem, "Items::Item::subitems"},
      {Types::PartUsage, Kind::data_value, "Base::dataValues"},
      {Types::EnumerationUsage, Kind::base, "Base::dataValues"},
      {Types::EnumerationDefinition, Kind::base, "Base::DataValue"},
      {Types::LiteralInfinity, Kind::base, "Performances::literalIntegerEvaluations"},
      {Types::LiteralInteger, Kind::base, "Performances::literalIntegerEvaluations"},
      {Types::SelectExpression, Kind::base, "Performances::evaluations"},
      {Types::AllocationUsage, Kind::base, "Allocations::allocations"},
      {Types::AllocationUsage, Kind::binary, "Allocations::allocations"},
      {Types::AllocationUsage, Kind::subpart, "Items::Item::subparts"},
      {Types::BindingConnectorAsUsage, Kind::base, "Links::selfLinks"},
      {Types::BindingConnectorAsUsage, Kind::binary, "Links::selfLinks"},
      {Types::ConnectionUsage, Kind::binary, "Connections::binaryConnections"},
      {Types::ConnectorAsUsage, Kind::binary, "none"},
      {Types::StateUsage, Kind::owned_action, "Parts::Part::ownedStates"},
      {Types::ActionUsage, Kind::owned_action, "Parts::Part::ownedActions"},
      {Types::ExhibitStateUsage, Kind::owned_action, "Parts::Part::ownedStates"},
      {Types::TriggerInvocationExpression, Kind::when, "Triggers::TriggerWhen"},
      {Types::TriggerInvocationExpression, Kind::at, "Triggers::TriggerAt"},
      {Types::TriggerInvocationExpression, Kind::after, "Triggers::TriggerAfter"},
      {Types::InvocationExpression, Kind::when, "none"},
      {Types::EventOccurrenceUsage, Kind::suboccurrence, "Occurrences::Occurrence::timeEnclosedOccurrences"},
      {Types::OccurrenceUsage, Kind::suboccurrence, "Occurrences::Occurrence::suboccurrences"},
      {Types::Feature, Kind::suboccurrence, "Occurrences::Occurrence::suboccurrences"},
      {Types::Connector, Kind::object, "Objects::linkObjects"},
      {Types::FlowUsage, Kind::object, "Objects::objects"},
      {Types::MultiplicityRange, Kind::classifier, "Base::naturals"},
      {Types::Multiplicity, Kind::classifier, "Base::zeroOrOne"},
      {Types::Multiplicity, Kind::feature, "Base::exactlyOne"},
      {Types::FeatureChainExpression, Kind::target, "ControlFunctions::.::source::target"},
      {Types::IncludeUseCaseUsage, Kind::sub_use_case, "UseCases::UseCase::includedUseCases"},
      {Types::IncludeUseCaseUsage, Kind::performed_action, "Parts::Part::performedActions"},
      {Types::SuccessionFlowUsage, Kind::message, "Flows::successionFlows"},
      {Types::IndexExpression, Kind::base, "Performances::evaluations"},
      {Types::CrossSubsetting, Kind::base, "none"},
  };
  for (const auto& c : cells)
    EXPECT_EQ(supertype_name(c.type, c.kind), c.supertype) << fmt::format("{}.{}", c.type, c.kind);
}

TEST(ImplicitSupertypeTableTest, FilledCellsAndRows) {
  std::size_t cells = 0;
  std::size_t rows = 0;
  for (std::size_t t = 0; t < metaclass_count; ++t) {
    bool any = false;
    for (std::size_t k = 0; k < implicit_specialization_kind_count; ++k) {
      auto supertype = implicit_supertype_for(Types(t), Kind(k));
      if (!supertype) continue;
      ++cells;
      any = true;
      EXPECT_LT(std::to_underlying(*supertype), implicit_supertype_count);
    }
    rows += any;
    if (any) EXPECT_TRUE(is_subtype_of(Types(t), Types::Type)) << type_name(Types(t));
  }
  EXPECT_EQ(cells, 1520u);
  EXPECT_EQ(rows, 121u);
}

class ImplicitSupertypeContractTest : public norvex::testing::ContractCapture {};

TEST_F(ImplicitSupertypeContractTest, OutOfRangeArgumentsAreContractFailures) {
  auto kind = expect_contract_failure([] { (void)implicit_supertype_for(Types::PartUsage, Kind{74}); });
  EXPECT_EQ(kind.condition, "Precondition failed: to_underlying(kind) < supertypes.size()");
  auto type = expect_contract_failure([] { (void)implicit_supertype_for(Types{175}, Kind::base); });
  EXPECT_EQ(type.condition, "Precondition failed: to_underlying(type) < table.size()");
  expect_contract_failure([] { (void)implicit_supertype_qualified_name_for(Types{255}, Kind::base); });
}

TEST(ImplicitSupertypeNamesTest, OrderAndSegments) {
  auto names = implicit_supertype_qualified_names();
  ASSERT_EQ(names.size(), 183u);
  EXPECT_EQ(joined(names[0]), "Links::Link");
  EXPECT_EQ(joined(names[8]), "Base::Anything");
  EXPECT_EQ(joined(names[17]), "Base::things");
  EXPECT_EQ(joined(names[130]), "Parts::Part");
  EXPECT_EQ(joined(names[182]), "Flows::Message::payload");
  auto chain = names[27];
  EXPECT_EQ(std::vector<std::string_view>(chain.begin(), chain.end()),
            (std::vector<std::string_view>{"ControlFunctions", ".", "source", "target"}));
  EXPECT_EQ(joined(implicit_supertype_qualified_name(ImplicitSupertype{130})), "Parts::Part");
  EXPECT_TRUE(implicit_supertype_qualified_name(ImplicitSupertype{183}).empty());
  EXPECT_TRUE(implicit_supertype_qualified_name(ImplicitSupertype{255}).empty());
  EXPECT_EQ(joined(that_qualified_name()), "Base::things::that");
}

TEST(ImplicitSupertypeGeneralizationTest, Pairs) {
  struct Pair {
    const char* specific;
    const char* general;
    bool specializes;
  };
  const Pair pairs[] = {
      {"Parts::Part", "Base::Anything", true},
      {"Base::Anything", "Parts::Part", false},
      {"Parts::Part", "Parts::Part", false},
      {"Parts::parts", "Items::items", true},
      {"Parts::parts", "Base::things", true},
      {"Parts::parts", "Occurrences::Occurrence", true},  // through Objects::objects and Objects::Object
      {"Items::Item::subparts", "Objects::Object::subobjects", true},
      {"Actions::Action::acceptSubactions", "Performances::Performance::subperformances", true},
      {"Base::dataValues", "Occurrences::occurrences", false},
      {"Links::selfLinks", "Links::Link", true},
      {"Flows::Message::payload", "Transfers::Transfer::payload", true},
      {"Transfers::Transfer::payload", "Flows::Message::payload", false},
  };
  for (const auto& p : pairs)
    EXPECT_EQ(implicit_supertype_specializes(supertype_named(p.specific), supertype_named(p.general)),
              p.specializes)
        << p.specific << " < " << p.general;
  EXPECT_FALSE(implicit_supertype_specializes(ImplicitSupertype{183}, ImplicitSupertype{8}));
  EXPECT_FALSE(implicit_supertype_specializes(ImplicitSupertype{0}, ImplicitSupertype{255}));
}

// The relation is a strict order with Base::Anything above everything else.
TEST(ImplicitSupertypeGeneralizationTest, StrictOrderUnderAnything) {
  const auto anything = supertype_named("Base::Anything");
  for (std::size_t a = 0; a < implicit_supertype_count; ++a) {
    auto sa = ImplicitSupertype(a);
    EXPECT_FALSE(implicit_supertype_specializes(sa, sa));
    if (sa != anything) EXPECT_TRUE(implicit_supertype_specializes(sa, anything)) << a;
    for (std::size_t b = 0; b < implicit_supertype_count; ++b) {
      auto sb = ImplicitSupertype(b);
      if (!implicit_supertype_specializes(sa, sb)) continue;
      EXPECT_FALSE(implicit_supertype_specializes(sb, sa)) << a << " " << b;
      for (std::size_t c = 0; c < implicit_supertype_count; ++c)
        if (implicit_supertype_specializes(sb, ImplicitSupertype(c)))
          EXPECT_TRUE(implicit_supertype_specializes(sa, ImplicitSupertype(c))) << a << " " << b << " " << c;
    }
  }
}

}  // namespace
}  // namespace norvex::sysml::stdlib
