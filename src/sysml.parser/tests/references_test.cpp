// References written in the text: one record per reference node, with the kind it must resolve to,
// its name segments in order, the global flag, the end it fills and the element it is scoped to.
#include <gtest/gtest.h>

#include "sysml.model/placeholders.hpp"
#include "sysml.parser/tests/model_text.hpp"

namespace norvex::sysml::testing {
namespace {

struct ReferenceText {
  Types kind;
  std::string segments;
  bool global;
  RelationshipEnd end;
  Types scope;
};

std::vector<ReferenceText> references_of(const SysMLDocument& document) {
  std::vector<ReferenceText> out;
  const ParseResult& result = *document.parse_result();
  for (const Reference& r : result.references) {
    std::string segments;
    for (std::uint32_t s = r.first_segment; s < r.end_segment; ++s) {
      if (!segments.empty()) segments += "::";
      segments += result.segments[s].name.view();
    }
    out.push_back({static_cast<Types>(r.kind), segments, r.metadata.extra != 0, end_of(r.metadata),
                   static_cast<const Element*>(r.scope)->type_id()});
  }
  return out;
}

struct Case {
  std::string_view text;
  bool kerml;
  std::vector<ReferenceText> references;
};

TEST(References, RecordsKindsSegmentsEndsAndScopes) {
  const auto T = RelationshipEnd::Target;
  const auto S = RelationshipEnd::Source;
  const Case cases[] = {
      {"part p : A::B;", false, {{Types::Type, "A::B", false, T, Types::FeatureTyping}}},
      {"part p :> $::a::b;", false, {{Types::Feature, "a::b", true, T, Types::Subsetting}}},
      {"part def D :> C;", false, {{Types::Classifier, "C", false, T, Types::Subclassification}}},
      {"import A::*;", false, {{Types::Namespace, "A", false, T, Types::NamespaceImport}}},
      {"import A::b;", false, {{Types::Membership, "A::b", false, T, Types::MembershipImport}}},
      {"alias X for 'a b';", false, {{Types::Element, "a b", false, T, Types::Membership}}},
      {"dependency c to s1, s2;",
       false,
       {{Types::Element, "c", false, S, Types::Dependency},
        {Types::Element, "s1", false, T, Types::Dependency},
        {Types::Element, "s2", false, T, Types::Dependency}}},
      {"subset a :> b;",
       true,
       {{Types::Feature, "a", false, S, Types::Subsetting},
        {Types::Feature, "b", false, T, Types::Subsetting}}},
      {"featuring f by T;",
       true,
       {{Types::Feature, "f", false, S, Types::TypeFeaturing},
        {Types::Type, "T", false, T, Types::TypeFeaturing}}},
      {"metadata def M; part p { attribute x = p @@ M; }",
       false,
       {{Types::Element, "p", false, T, Types::Membership},
        {Types::Type, "M", false, T, Types::FeatureTyping}}},
      {"port def P; port q : ~P;",
       false,
       {{Types::ConjugatedPortDefinition, "P", false, T, Types::ConjugatedPortTyping}}},
  };
  for (const auto& c : cases) {
    const Built built = build_text(c.text, c.kerml);
    EXPECT_TRUE(built.diagnostics.empty()) << c.text << "\n" << diagnostics_text(built.diagnostics);
    const auto got = references_of(built.document());
    ASSERT_EQ(got.size(), c.references.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.references[i].kind) << c.text << " #" << i;
      EXPECT_EQ(got[i].segments, c.references[i].segments) << c.text << " #" << i;
      EXPECT_EQ(got[i].global, c.references[i].global) << c.text << " #" << i;
      EXPECT_EQ(got[i].end, c.references[i].end) << c.text << " #" << i;
      EXPECT_EQ(got[i].scope, c.references[i].scope) << c.text << " #" << i;
    }
  }
}

TEST(References, PlaceholdersStandInTheEnds) {
  const Built built = build_text("subset a :> b;", true);
  const auto elements = preorder(built.root());
  ASSERT_EQ(elements[2]->type_id(), Types::Subsetting);
  const auto& subsetting = elements[2]->cast<Relationship>();
  ASSERT_NE(subsetting.source_element(), nullptr);
  ASSERT_NE(subsetting.target_element(), nullptr);
  EXPECT_TRUE(is_placeholder(*subsetting.source_element()));
  EXPECT_TRUE(is_placeholder(*subsetting.target_element()));
  EXPECT_EQ(subsetting.target_element()->type_id(), Types::Feature);
}

}  // namespace
}  // namespace norvex::sysml::testing
