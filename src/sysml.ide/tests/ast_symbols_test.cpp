// The AST symbol tree over a SysML document, through a small service that names nodes by their element
// keys: children in visit order, ancestors up to the root, keys that resolve or not, the accepter's
// overloads and contract, and the model-type checks.

#include "basic_ide/features/ast_symbols.hpp"

#include <gtest/gtest.h>

#include "ide_fixture.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
using ::norvex::ide::AstNodeKey;
using ::norvex::ide::AstSymbol;
using ::norvex::ide::AstSymbolAccepter;
using ::norvex::ide::AstTooltip;
using testing::position_of;

class KeyedSymbols final : public ::norvex::ide::BasicAstSymbols {
 public:
  KeyedSymbols() : BasicAstSymbols(typeid(SysMLTraits)) {}

  const BasicAstNode* node_at(const BasicDocument& document, AstNodeKey key) const override {
    return static_cast<const GeneratedDocument&>(document).element_at_key_const(
        {static_cast<Types>(key.type), key.position});
  }
  AstNodeKey key_of(const BasicAstNode& node) const override {
    const auto& element = static_cast<const Element&>(node);
    const ElementKey key = GeneratedDocument::document_of(element)->element_key(element).value();
    return {static_cast<std::uint8_t>(key.type), key.position};
  }
  void accept_symbol(const BasicAstNode& node, AstSymbolAccepter accepter) const override {
    const auto& element = static_cast<const Element&>(node);
    if (element.name()) {
      accepter.accept(node, *element.name(), lsp::SymbolKind::Class, key_of(node).position);
    } else {
      accepter.accept(node, lsp::SymbolKind::Object, key_of(node).position);
    }
  }
  AstTooltip tooltip_of(const BasicAstNode& node, std::pmr::memory_resource* resource) const override {
    return {&node, lsp::MarkupContent{lsp::MarkupKind::Markdown, std::pmr::string("tip", resource)}};
  }
};

constexpr std::string_view model = "package P {\n  part a;\n  part b;\n  part c;\n}\n";

class AstSymbols : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    built_ = new testing::BuiltDocuments(testing::build_text(std::string(model)));
  }
  static void TearDownTestSuite() {
    delete built_;
    built_ = nullptr;
  }
  static const SysMLDocument& document() { return *built_->documents.front(); }
  static const Element& declared(std::string_view name) {
    return testing::declared_at(document(), position_of(model, name));
  }

  static testing::BuiltDocuments* built_;
  KeyedSymbols symbols;
  std::pmr::monotonic_buffer_resource resource;
};

testing::BuiltDocuments* AstSymbols::built_ = nullptr;

TEST_F(AstSymbols, ChildrenInVisitOrder) {
  const Element& package = declared("P");
  auto children = symbols.children(package, &resource);
  ASSERT_TRUE(children);
  std::vector<std::string> names;
  for (const BasicAstNode* child = children->current(); child != nullptr; child = children->next()) {
    const auto& membership = static_cast<const Element&>(*child);
    const auto symbol = children->symbol();
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->type, child->raw_type_id());
    names.push_back(std::string(type_name(membership.type_id())) + " " + std::string(symbol->name_view()));
  }
  // The memberships hold no names of their own.
  EXPECT_EQ(names, (std::vector<std::string>{"OwningMembership ", "OwningMembership ", "OwningMembership "}));
  EXPECT_EQ(children->next(), nullptr);

  // The tooltip's children are the same cursor over its node, from the tooltip text's resource.
  const auto root = symbols.root_children(document(), &resource);
  ASSERT_TRUE(root);
  const AstTooltip tooltip = root->tooltip();
  ASSERT_TRUE(tooltip.contents);
  EXPECT_EQ(tooltip.contents->value, "tip");
  const auto below = tooltip.children(symbols);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->current(), &package);
}

TEST_F(AstSymbols, SymbolsNameNodesAndKeepTheirText) {
  const Element& a = declared("a;");
  const auto symbol = symbols.symbol(a, &resource);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->name.index(), 0u);
  EXPECT_EQ(symbol->name_view(), "a");
  EXPECT_EQ(symbol->kind, lsp::SymbolKind::Class);
  EXPECT_EQ(symbol->segment.range, (RangeUtf8{{1, 2}, {1, 9}}));
  EXPECT_FALSE(symbol->detail || symbol->deprecated || symbol->selection_segment);

  std::optional<AstSymbol> owned;
  {
    std::string text = "temporary";
    AstSymbolAccepter(owned, &resource).accept(a, std::string_view(text), lsp::SymbolKind::Field, {});
    text.assign("overwritten");
  }
  ASSERT_TRUE(owned);
  EXPECT_EQ(owned->name.index(), 1u);
  EXPECT_EQ(owned->name_view(), "temporary");

  const auto unnamed = symbols.symbol(*a.parent(), &resource);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->name_view(), "");
}

TEST_F(AstSymbols, ALeafHasNoChildren) {
  const Element& a = declared("a;");
  // Built without the library, a part keeps only what its text gives it: nothing.
  EXPECT_FALSE(symbols.children(a, &resource));
}

TEST_F(AstSymbols, AncestorsStopBelowTheRoot) {
  const auto keys = [&](const BasicAstNode& node) {
    std::vector<AstNodeKey> out;
    auto walk = symbols.ancestors(node);
    while (const auto key = walk.next()) out.push_back(*key);
    return out;
  };
  const Element& package = declared("P");
  const BasicAstNode& membership = *package.parent();
  EXPECT_TRUE(keys(document().root_node()).empty());
  EXPECT_EQ(keys(membership), (std::vector<AstNodeKey>{symbols.key_of(membership)}));
  EXPECT_EQ(keys(package), (std::vector<AstNodeKey>{symbols.key_of(package), symbols.key_of(membership)}));

  // A resolved key stands on its node; the root yields its own key once.
  auto resolved = symbols.resolve(document(), symbols.key_of(package));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->next(), symbols.key_of(package));
  auto root = symbols.resolve(document(), symbols.key_of(document().root_node()));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->next(), symbols.key_of(document().root_node()));
  EXPECT_FALSE(root->next());
}

TEST_F(AstSymbols, KeysOutsideTheStorageResolveToNothing) {
  const AstNodeKey beyond{static_cast<std::uint8_t>(Types::PartUsage), {999, 0}};
  EXPECT_FALSE(symbols.resolve(document(), beyond));
  EXPECT_EQ(symbols.find(document(), beyond), nullptr);
  EXPECT_EQ(symbols.find(document(), symbols.key_of(declared("b"))), &declared("b"));
}

struct OtherTraits {};

class OtherDocument final : public BasicDocument {
 public:
  OtherDocument() : BasicDocument(DocumentOptions{}) {}
  const std::type_info& model_type() const noexcept override { return typeid(OtherTraits); }
  void clear() override {}
};

class AstSymbolsContract : public norvex::testing::ContractCapture {};

TEST_F(AstSymbolsContract, ContractsOfTheAccepterAndTheModelType) {
  const auto built = testing::build_text("part a;\n");
  const Element& a = testing::declared_at(*built.documents.front(), {0, 5});
  std::pmr::monotonic_buffer_resource resource;
  std::optional<AstSymbol> storage;
  const AstSymbolAccepter accepter(storage, &resource);
  accepter.accept(a, lsp::SymbolKind::Class, {});
  const auto twice = norvex::testing::expect_contract_failure(
      [&] { accepter.accept(a, StringID("x"), lsp::SymbolKind::Class, {}); });
  EXPECT_EQ(twice.condition, "Precondition failed: !storage_");
  EXPECT_EQ(twice.message, "Symbol has already been added");

  const Ref<OtherDocument> other = make_ref<OtherDocument>();
  KeyedSymbols symbols;
  const std::string expected =
      std::string("Incompatible model types: norvex::sysml::SysMLTraits != ") + typeid(OtherTraits).name();
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { symbols.find(*other, {}); },
           [&] { symbols.resolve(*other, {}); },
           [&] { symbols.root_children(*other, &resource); },
       }) {
    const auto failure = norvex::testing::expect_contract_failure(call);
    EXPECT_EQ(failure.condition, "Precondition failed: symbols.model_type() == doc.model_type()");
    EXPECT_EQ(failure.message, expected);
  }

  const auto document_check = norvex::testing::expect_contract_failure(
      [&] { ::norvex::ide::detail::assert_document_model_type(*other, typeid(SysMLTraits)); });
  EXPECT_EQ(document_check.condition, "Postcondition failed: document.model_type() == model_type");
  EXPECT_EQ(document_check.message,
            std::string(typeid(OtherTraits).name()) + " != norvex::sysml::SysMLTraits");
  ::norvex::ide::detail::assert_node_model_type(a, typeid(SysMLTraits));
}

}  // namespace
}  // namespace norvex::sysml::ide
