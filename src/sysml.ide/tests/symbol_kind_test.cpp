// The symbol kind of KerML/SysML elements: the table over metaclasses, the variation override and the
// feature and callable rules, on elements built from text.

#include "sysml.ide/symbol_kind.hpp"

#include <gtest/gtest.h>

#include <string>

#include "highlight_fixture.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/element.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::ide {
namespace {

using ::norvex::ide::SymbolKind;

// The element declared with the name (the first found), or null.
const Element* declared(const BasicDocument& document, std::string_view name) {
  for (const auto& [node, link] : document.parse_result()->cst_map) {
    const auto* element = static_cast<const Element*>(link.as_node());
    if (element == nullptr) continue;
    const auto declared_name = element->declared_name();
    if (declared_name && declared_name->view() == name) return element;
  }
  return nullptr;
}

TEST(SymbolKindOf, ElementsBuiltFromText) {
  const auto built = testing::build_text(
      "package Pkg {\n"
      "  enum def E { enum a; }\n"
      "  variation part def VP { variant part vp1; }\n"
      "  part def PD {\n"
      "    constant attribute c = 1;\n"
      "    attribute p;\n"
      "    calc m { }\n"
      "    variation part vu { variant part vu1; }\n"
      "  }\n"
      "  action def AD { in attribute i; }\n"
      "  attribute g;\n"
      "  calc f { }\n"
      "  calc def CD;\n"
      "  interface def ID;\n"
      "  metadata def MD;\n"
      "  attribute def AtD;\n"
      "  state def SD;\n"
      "  comment C /* note */\n"
      "}\n");
  const BasicDocument& document = *built.documents.front();
  const std::pair<std::string_view, SymbolKind> cases[] = {
      {"Pkg", SymbolKind::Namespace}, {"E", SymbolKind::Enum},         {"a", SymbolKind::EnumMember},
      {"VP", SymbolKind::Enum},       {"vp1", SymbolKind::EnumMember}, {"PD", SymbolKind::Struct},
      {"c", SymbolKind::Constant},    {"p", SymbolKind::Property},     {"m", SymbolKind::Method},
      {"vu", SymbolKind::Enum},       {"vu1", SymbolKind::EnumMember}, {"i", SymbolKind::Variable},
      {"g", SymbolKind::Variable},    {"f", SymbolKind::Function},     {"CD", SymbolKind::Function},
      {"ID", SymbolKind::Interface},  {"MD", SymbolKind::Struct},      {"AtD", SymbolKind::Type},
      {"SD", SymbolKind::Class},      {"C", SymbolKind::Decorator},
  };
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(std::string(name));
    const Element* element = declared(document, name);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(symbol_kind_of(element->type_id(), element), kind);
  }
}

class SymbolKindWithoutElement : public norvex::testing::ContractCapture {};

TEST_F(SymbolKindWithoutElement, FollowsTheMetaclassOrBreaksTheContractForCallables) {
  const std::pair<Types, SymbolKind> cases[] = {
      {Types::PartUsage, SymbolKind::Variable},          {Types::PartDefinition, SymbolKind::Struct},
      {Types::OwningMembership, SymbolKind::Type},       {Types::FeatureTyping, SymbolKind::Type},
      {Types::MetadataUsage, SymbolKind::Decorator},     {Types::Comment, SymbolKind::Decorator},
      {Types::EnumerationUsage, SymbolKind::EnumMember}, {Types::Namespace, SymbolKind::Namespace},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(symbol_kind_of(type, nullptr), kind) << type_name(type);
  const auto failure =
      norvex::testing::expect_contract_failure([] { (void)symbol_kind_of(Types::Expression, nullptr); });
  EXPECT_TRUE(failure.condition.starts_with("Postcondition failed: ")) << failure.condition;
}

}  // namespace
}  // namespace norvex::sysml::ide
