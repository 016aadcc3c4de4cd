// Hover texts as whole golden strings: head line, location, alias line, own and inherited documentation;
// the short locations of document URLs relative to workspace folders and the standard library.

#include "sysml.ide/hover.hpp"

#include <gtest/gtest.h>

#include "ide_fixture.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/visitable.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
using testing::position_of;

constexpr std::string_view model = R"(package Docs {
    part def Base {
        doc /* first */
        doc /* second */
    }
    part def Other {
        doc /* other */
    }
    part def Mid :> Base;
    part def Top :> Mid;
    part def Both :> Base, Other;
    part def Named {
        doc Title /* named body */
    }
    part def Short {
        doc <S> /* short body
                   on two lines */
    }
    part def Plain;
    alias A for Named;
    part def Holder {
        part inner : Named;
    }
}
)";

std::vector<lsp::WorkspaceFolder> folders_of(std::initializer_list<std::string_view> urls) {
  std::vector<lsp::WorkspaceFolder> folders;
  for (std::string_view url : urls) folders.push_back({boost::urls::url(url), std::pmr::string("folder")});
  return folders;
}

class Hover : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    built_ = new testing::BuiltDocuments(testing::build_text(std::string(model)));
  }
  static void TearDownTestSuite() {
    delete built_;
    built_ = nullptr;
  }
  static SysMLDocument& document() { return *built_->documents.front(); }
  static const Element& declared(std::string_view name, int occurrence = 0) {
    return testing::declared_at(document(), position_of(model, name, occurrence));
  }
  static std::string text_of(const Element& element, std::span<const lsp::WorkspaceFolder> folders = {}) {
    const auto text = hover_markdown(element, folders);
    EXPECT_TRUE(text);
    return text ? std::string(*text) : std::string();
  }

  static testing::BuiltDocuments* built_;
};

testing::BuiltDocuments* Hover::built_ = nullptr;

TEST_F(Hover, TextOfDeclarations) {
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  const Case cases[]{
      {"Base", "**PartDefinition** `Docs::Base`  \n  in `/test/model.sysml`\n\nfirst\n\nsecond\n"},
      // No documentation of its own: the first documented supertype's, found through an undocumented one.
      {"Top", "**PartDefinition** `Docs::Top`  \n  in `/test/model.sysml`\n\nfirst\n\nsecond\n"},
      // Only the first documented supertype counts.
      {"Both", "**PartDefinition** `Docs::Both`  \n  in `/test/model.sysml`\n\nfirst\n\nsecond\n"},
      {"Named", "**PartDefinition** `Docs::Named`  \n  in `/test/model.sysml`\n\n## Title\n\nnamed body\n"},
      {"Short",
       "**PartDefinition** `Docs::Short`  \n  in `/test/model.sysml`\n\n### S\n\nshort body\non two lines\n"},
      {"Plain", "**PartDefinition** `Docs::Plain`  \n  in `/test/model.sysml`\n"},
      // A feature inherits the documentation of its type.
      {"inner",
       "**PartUsage** `Docs::Holder::inner`  \n  in `/test/model.sysml`\n\n## Title\n\nnamed body\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(declared(c.name)), c.expected) << c.name;
}

TEST_F(Hover, MembershipsShowTheirMember) {
  // An owning membership shows its owned feature.
  const Element& inner = declared("inner");
  ASSERT_EQ(inner.parent()->raw_type_id(), static_cast<std::uint8_t>(Types::FeatureMembership));
  EXPECT_EQ(text_of(static_cast<const Element&>(*inner.parent())), text_of(inner));

  // An alias shows itself, then what it stands for and that element's documentation.
  const Element* alias = nullptr;
  for (const auto& [type, element] : document().elements_with_subtypes(Types::Membership))
    if (element->type_id() == Types::Membership && element->name() && element->name()->view() == "A")
      alias = element;
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(text_of(*alias),
            "**Membership** `Docs::A`  \n  in `/test/model.sysml`  \nAlias for PartDefinition `Docs::Named`"
            "\n\n## Title\n\nnamed body\n");
}

// A body that ends with a line break gets no second one.
TEST_F(Hover, NoSecondFinalLineBreak) {
  const Element& named = declared("Named");
  Comment* documentation = nullptr;
  Visitable<Relationship, Documentation>(named.documentation()).visit([&](const auto& row) {
    documentation = const_cast<Documentation*>(row.element);
  });
  ASSERT_NE(documentation, nullptr);
  documentation->set_body("ends here\n");
  const std::string text = text_of(named);
  documentation->set_body("named body");
  EXPECT_EQ(text, "**PartDefinition** `Docs::Named`  \n  in `/test/model.sysml`\n\n## Title\n\nends here\n");
}

TEST_F(Hover, HoverWrapsTheTextWithoutRange) {
  const auto result = hover(declared("Plain"), {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->contents.kind, lsp::MarkupKind::Markdown);
  EXPECT_EQ(result->contents.value, "**PartDefinition** `Docs::Plain`  \n  in `/test/model.sysml`\n");
  EXPECT_FALSE(result->range);
}

// The location line for a document at each URL, among the folders.
TEST(HoverLocation, LocationLineOfEachUrl) {
  auto built = testing::build_text("part def Plain;\n");
  SysMLDocument& document = *built.documents.front();
  const Element& plain = testing::declared_at(document, {0, 9});
  struct Case {
    std::string_view url;
    std::vector<lsp::WorkspaceFolder> folders;
    std::string_view location;  // "-" for no location line
  };
  const Case cases[]{
      {"file:///ws/sub/my%20model.sysml", folders_of({"file:///other", "file:///ws"}), "sub/my model.sysml"},
      {"file:///ws/a.sysml", folders_of({"file:///ws/"}), "a.sysml"},
      {"file:///ws/a.sysml#frag", folders_of({"file:///ws#x"}), "a.sysml"},
      // Hex digits of escapes compare without case; other letters with it.
      {"file:///w%3as/a.sysml", folders_of({"file:///w%3As"}), "a.sysml"},
      {"file:///ws/a.sysml", folders_of({"file:///WS"}), "/ws/a.sysml"},
      // A folder contains only what lies below it.
      {"file:///ws2/x.sysml", folders_of({"file:///ws"}), "/ws2/x.sysml"},
      {"file:///opt/sysml.library/Kernel%20Libraries/Base.kerml", {}, "Kernel Libraries/Base.kerml"},
      {"file:///opt/sysml.library", {}, ""},
      {"memory://host/a%20b.sysml", {}, "memory://host/a b.sysml"},
      {"file:///test/plain.sysml", {}, "/test/plain.sysml"},
  };
  for (const Case& c : cases) {
    document.set_url(boost::urls::url(c.url));
    const std::string expected = fmt::format("**PartDefinition** `Plain`  \n  in `{}`\n", c.location);
    EXPECT_EQ(std::string(*hover_markdown(plain, c.folders)), expected) << c.url;
  }
  document.set_url(boost::urls::url());
  EXPECT_EQ(std::string(*hover_markdown(plain, {})), "**PartDefinition** `Plain`\n");
}

TEST(HoverLocation, ShortLocations) {
  struct Case {
    std::string_view url;
    std::vector<lsp::WorkspaceFolder> folders;
    std::optional<std::string_view> expected;
  };
  const Case cases[]{
      {"file:///ws/a/b.sysml", folders_of({"file:///ws"}), "a/b.sysml"},
      {"file:///ws", folders_of({"file:///ws"}), ""},
      {"file:///ws2/b.sysml", folders_of({"file:///ws"}), std::nullopt},
      {"file:///ws2/b.sysml", folders_of({"file:///ws", "file:///ws2"}), "b.sysml"},
      {"file:///w%2Fs/b", folders_of({"file:///w%2f"}), std::nullopt},
      {"file:///w", folders_of({"file:///ws"}), std::nullopt},
      {"file:///x/sysml.library/a.sysml", {}, "a.sysml"},
      {"file:///x/sysml.library", {}, ""},
      {"file:///x/sysml.libraryX", {}, ""},
      {"file:///x/other/a.sysml", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hover_location(c.url, c.folders), c.expected) << c.url;
}

}  // namespace
}  // namespace norvex::sysml::ide
