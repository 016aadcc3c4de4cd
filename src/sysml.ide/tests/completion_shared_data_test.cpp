// Completion on a real model with the standard library: the first parts tree with one attribute rewritten
// to end in `ISQBase::`, built and linked with the whole library in one store.

#include <gtest/gtest.h>

#include "completion_fixture.hpp"
#include "highlight_fixture.hpp"
#include "sysml.ide/completion.hpp"
#include "sysml.ide/hover.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;

class CompletionSharedData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path shared = NORVEX_SHARED_DATA;
    const std::filesystem::path file = shared / "models/sysml-validation/01-Parts Tree/1a-Parts Tree.sysml";
    std::string text = sysml::testing::read_text(file);
    const std::string_view original = "attribute mass :> ISQ::mass;";
    const std::size_t at = text.find(original);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, original.size(), "attribute m :> ISQBase::$$;");
    input_ = new testing::MarkedText(testing::split_cursor(text));

    auto documents = sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
    documents.insert(documents.begin(),
                     sysml::testing::model_document(file, input_->text, DocumentTier::Project));
    built_ = new testing::BuiltDocuments(testing::build_documents(std::move(documents)));
    store_ = new std::shared_ptr<GenericDocuments>(testing::store_of(built_->documents));
  }
  static void TearDownTestSuite() {
    delete store_;
    delete built_;
    delete input_;
  }
  static std::optional<lsp::CompletionList> complete_at(PositionUtf8 position) {
    SysMLCompletion engine(*store_, false, 100000);
    return engine.complete(*built_->documents.front(), {position}, nullptr, {});
  }
  static const lsp::CompletionItem* find(const lsp::CompletionList& list, std::string_view label,
                                         bool keyword) {
    for (const auto& item : list.items)
      if (item.label == label && (item.kind == lsp::CompletionItemKind::Keyword) == keyword) return &item;
    return nullptr;
  }

  static testing::MarkedText* input_;
  static testing::BuiltDocuments* built_;
  static std::shared_ptr<GenericDocuments>* store_;
};

testing::MarkedText* CompletionSharedData::input_ = nullptr;
testing::BuiltDocuments* CompletionSharedData::built_ = nullptr;
std::shared_ptr<GenericDocuments>* CompletionSharedData::store_ = nullptr;

TEST_F(CompletionSharedData, QualifiedByIsqBaseOffersItsMembersAndResolvesThem) {
  const auto list = complete_at(input_->position);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->isIncomplete);
  const lsp::CompletionItem* mass = find(*list, "mass", false);
  const lsp::CompletionItem* mass_value = find(*list, "MassValue", false);
  ASSERT_NE(mass, nullptr);
  ASSERT_NE(mass_value, nullptr);
  // Only the package's members: nothing from the scopes around the cursor or other documents.
  EXPECT_EQ(find(*list, "Vehicle", false), nullptr);
  EXPECT_EQ(find(*list, "ISQ", false), nullptr);
  for (const auto* item : {mass, mass_value}) {
    const auto* edit = std::get_if<protocol::TextEdit>(&item->textEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->range, (RangeUtf8{input_->position, input_->position}));
    EXPECT_EQ(edit->new_text, item->label);
  }

  ASSERT_TRUE(mass->data);
  SysMLCompletion engine(*store_, false, 100000);
  ::norvex::ide::CompletionResolution resolution;
  engine.resolve(resolution, *mass->data, {});
  const auto* markup = std::get_if<lsp::MarkupContent>(&resolution.documentation);
  ASSERT_NE(markup, nullptr);
  EXPECT_EQ(markup->kind, lsp::MarkupKind::Markdown);
  // The hover text of the library's `ISQBase::mass`.
  const auto& url = mass->data->at("url").as_string();
  EXPECT_TRUE(std::string_view(url).ends_with("/ISQBase.sysml")) << url;
  const auto document = (*store_)->find(boost::urls::url(std::string_view(url)));
  ASSERT_TRUE(document);
  const auto& model = static_cast<const SysMLDocument&>(*document->unsafe_get());
  const auto key = mass->data->at("index").to_number<std::uint64_t>();
  const Element* element = model.element_at_key_const(
      {static_cast<Types>(mass->data->at("type").to_number<std::uint8_t>()),
       BlockPosition{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)}});
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->name()->view(), "mass");
  EXPECT_EQ(std::string_view(markup->value), std::string_view(*hover_markdown(*element, {})));
  EXPECT_NE(std::string_view(markup->value).find("mass"), std::string_view::npos);
}

TEST_F(CompletionSharedData, APackageBodyStartOffersPartAndPackage) {
  const std::string_view body = "package Definitions {";
  const std::size_t at = input_->text.find(body);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = at + body.size();
  const std::size_t line_start = input_->text.rfind('\n', at) + 1;
  const PositionUtf8 position{
      static_cast<std::uint64_t>(std::count(input_->text.begin(), input_->text.begin() + at, '\n')),
      end - line_start};
  const auto list = complete_at(position);
  ASSERT_TRUE(list);
  for (std::string_view keyword : {"part", "package", "attribute", "import"}) {
    const lsp::CompletionItem* item = find(*list, keyword, true);
    ASSERT_NE(item, nullptr) << keyword;
    EXPECT_EQ(item->sortText, std::optional<std::pmr::string>("1"));
    const auto* edit = std::get_if<protocol::TextEdit>(&item->textEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->range, (RangeUtf8{position, position}));
  }
}

}  // namespace
}  // namespace norvex::sysml::ide
