// What lies under a cursor (a declaration, a resolved reference or nothing), where a reference's target
// is declared, and the name token of a declaration: small models built and linked by the pipeline.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <gsl/narrow>

#include "ide_fixture.hpp"
#include "sysml.ide/definition.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/membership.hpp"

namespace norvex::sysml::ide {
namespace {

using ::norvex::ide::DeclarationAtCursor;
using ::norvex::ide::ReferenceAtCursor;
using testing::position_of;

constexpr std::string_view model = R"(package P {
    part def <E> Engine;
    part def Wheel;
    part car : Engine {
        part w : Wheel;
    }
    part c2 : E;
    part bad : Missing::Thing;
    part : Wheel;
}
)";

// "-" for no symbol, "declaration <metaclass> <name> <field>" or "reference <target> <written name>".
std::string describe(const BasicDocument& document, const ::norvex::ide::SymbolAtCursor& symbol) {
  if (!symbol) return "-";
  if (const auto* declaration = std::get_if<DeclarationAtCursor>(&*symbol)) {
    const auto& element = static_cast<const Element&>(*declaration->element);
    const std::optional<std::string_view> field =
        declaration->field ? document.cst()->language().field_name_for_id(*declaration->field) : std::nullopt;
    return fmt::format("declaration {} {} {}", type_name(element.type_id()),
                       element.name() ? element.name()->view() : "?", field.value_or("no field"));
  }
  // A segment resolves to the membership that makes its element visible.
  const auto& reference = std::get<ReferenceAtCursor>(*symbol);
  const auto& target = static_cast<const Element&>(*reference.target);
  const Element* member =
      target.is(Types::Membership) ? static_cast<const Membership&>(target).member_element() : nullptr;
  return fmt::format("reference {} {} {}", type_name(target.type_id()),
                     member != nullptr && member->name() ? member->name()->view() : "?",
                     reference.name.view());
}

class PositionLookup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    built_ = new testing::BuiltDocuments(testing::build_text(std::string(model)));
  }
  static void TearDownTestSuite() {
    delete built_;
    built_ = nullptr;
  }
  static const BasicDocument& document() { return *built_->documents.front(); }

  static testing::BuiltDocuments* built_;
};

testing::BuiltDocuments* PositionLookup::built_ = nullptr;

TEST_F(PositionLookup, SymbolUnderTheCursor) {
  struct Case {
    std::string_view needle;
    int occurrence;
    std::uint64_t shift;
    std::string_view expected;
  };
  const Case cases[]{
      {"package", 0, 2, "-"},
      {"{", 0, 0, "-"},
      {"Engine", 0, 0, "declaration PartDefinition Engine declaredName"},
      {"Engine", 0, 5, "declaration PartDefinition Engine declaredName"},
      {"<E>", 0, 1, "declaration PartDefinition Engine declaredShortName"},
      {"Engine", 1, 3, "reference OwningMembership Engine Engine"},
      {"Wheel", 1, 0, "reference OwningMembership Wheel Wheel"},
      {"E;", 0, 0, "reference OwningMembership Engine E"},
      {"Missing", 0, 0, "-"},
      {"Thing", 0, 0, "-"},
      {"car", 0, 1, "declaration PartUsage car declaredName"},
  };
  for (const Case& c : cases) {
    tree_sitter::TreeCursor cursor =
        testing::cursor_at(document(), position_of(model, c.needle, c.occurrence, c.shift));
    EXPECT_EQ(describe(document(), ::norvex::ide::symbol_at_cursor(document(), cursor)), c.expected)
        << c.needle << " #" << c.occurrence;
  }
}

// "-" or "<line>:<from>-<to> <text>" of the location's range.
std::string definition(const BasicDocument& document, PositionUtf8 position) {
  tree_sitter::TreeCursor cursor = testing::cursor_at(document, position);
  const auto found = ::norvex::ide::definition_at_cursor(
      document, cursor, [](tree_sitter::TreeCursor& c, const BasicAstNode& target, const StringID& name) {
        return declaration_name_node(c, target, &name);
      });
  if (!found) return "-";
  EXPECT_EQ(found->range.start.line, found->range.end.line);
  const std::string_view line = [&] {
    std::string_view text = found->document->text_document()->unsafe_get().text();
    for (std::uint64_t i = 0; i < found->range.start.line; ++i) text.remove_prefix(text.find('\n') + 1);
    return text.substr(0, text.find('\n'));
  }();
  return fmt::format(
      "{}:{}-{} {}", found->range.start.line, found->range.start.character, found->range.end.character,
      line.substr(found->range.start.character, found->range.end.character - found->range.start.character));
}

TEST_F(PositionLookup, DefinitionOfTheNameUnderTheCursor) {
  struct Case {
    std::string_view needle;
    int occurrence;
    std::string_view expected;
  };
  const Case cases[]{
      // The declared name, or the short name when the reference used that.
      {"Engine", 1, "1:17-23 Engine"},
      {"E;", 0, "1:14-15 E"},
      {"Wheel", 1, "2:13-18 Wheel"},
      // A declaration, an unresolved reference and a keyword lead nowhere.
      {"Engine", 0, "-"},
      {"Missing", 0, "-"},
      {"part", 0, "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(definition(document(), position_of(model, c.needle, c.occurrence)), c.expected) << c.needle;
}

TEST_F(PositionLookup, NameNodeOfADeclaration) {
  const Element& car = testing::declared_at(document(), position_of(model, "car"));
  tree_sitter::TreeCursor cursor(document().cst()->root_node());
  const auto name = ::norvex::ide::find_name_node(cursor, car);
  ASSERT_TRUE(name);
  EXPECT_EQ(testing::node_text(document(), name->node), "car");
  EXPECT_EQ(name->document.get(), &document());

  // The unnamed part: both lookups give the element's whole node.
  const Element* unnamed = nullptr;
  for (const auto& [type, element] :
       static_cast<const SysMLDocument&>(document()).elements_with_subtypes(Types::PartUsage))
    if (!element->name() && element->cst_node()) unnamed = element;
  ASSERT_NE(unnamed, nullptr);
  const auto whole = ::norvex::ide::find_name_node(cursor, *unnamed);
  ASSERT_TRUE(whole);
  EXPECT_EQ(testing::node_text(document(), whole->node), "part : Wheel;");
  const auto declared = declaration_name_node(cursor, *unnamed, nullptr);
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->node, whole->node);

  // The owning membership of a declaration leads to its member's name.
  const auto through_membership = declaration_name_node(cursor, *car.parent(), nullptr);
  ASSERT_TRUE(through_membership);
  EXPECT_EQ(testing::node_text(document(), through_membership->node), "car");
}

TEST(PositionLookupAcrossDocuments, DefinitionInAnotherDocument) {
  std::vector<Ref<SysMLDocument>> documents;
  documents.push_back(sysml::testing::model_document("/test/lib.sysml", "package Lib { part def Motor; }\n",
                                                     DocumentTier::Project));
  const std::string user = "package User { private import Lib::*; part m : Motor; }\n";
  documents.push_back(sysml::testing::model_document("/test/user.sysml", user, DocumentTier::Project));
  const auto built = testing::build_documents(std::move(documents));
  const BasicDocument& document = *built.documents[1];
  tree_sitter::TreeCursor cursor = testing::cursor_at(document, position_of(user, "Motor"));
  const auto found = ::norvex::ide::definition_at_cursor(
      document, cursor, [](tree_sitter::TreeCursor& c, const BasicAstNode& target, const StringID& name) {
        return declaration_name_node(c, target, &name);
      });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->document.get(), built.documents[0].get());
  EXPECT_EQ(found->range, (RangeUtf8{{0, 23}, {0, 28}}));
}

TEST(PositionLookupCursor, PositionsBeyond32BitsAreRefused) {
  const auto built = testing::build_text("package P;\n");
  tree_sitter::TreeCursor cursor(built.documents.front()->cst()->root_node());
  EXPECT_THROW(::norvex::ide::cursor_at_position(cursor, {std::uint64_t{1} << 32, 0}), gsl::narrowing_error);
  EXPECT_THROW(::norvex::ide::cursor_at_position(cursor, {0, std::uint64_t{1} << 32}), gsl::narrowing_error);
}

}  // namespace
}  // namespace norvex::sysml::ide
