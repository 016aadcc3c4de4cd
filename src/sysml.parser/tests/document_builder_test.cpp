// Documents from text outside the pipeline: create_document and build_model, their language choice,
// their checks before anything is changed, and builds that repeat.
#include <gtest/gtest.h>

#include <stdexcept>

#include "sysml.model/placeholders.hpp"
#include "sysml.parser/tests/model_text.hpp"

namespace norvex::sysml::testing {
namespace {

Ref<SysMLDocument> document_with(std::string_view text, StringID language, bool with_text = true) {
  DocumentOptions options;
  options.language = language;
  auto document = make_document_st(std::move(options));
  if (with_text)
    document->set_text_document(make_text_document_st(
        TextDocumentData{boost::urls::url(), language, std::pmr::string(text), 0, nullptr}));
  return document;
}

std::string build_messages(const Ref<SysMLDocument>& document, std::optional<bool> kerml) {
  try {
    build_model(Ref<BasicDocument>(document), kerml, BuildOptions{});
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(CreateDocument, EmptyTextGivesTheRootAlone) {
  for (const bool multi_threaded : {false, true}) {
    DiagnosticList diagnostics;
    auto handle = create_document("", false, multi_threaded, BuildOptions{diagnostics.reporter(), false});
    auto& document = static_cast<SysMLDocument&>(*handle.unsafe_get());
    EXPECT_EQ(sexp(*document.root()), "(Namespace)");
    EXPECT_TRUE(diagnostics.diagnostics().empty());
    EXPECT_EQ(document.build_state(), BuildState::Parsed);
    EXPECT_EQ(document.language(), sysml_language_id());
    EXPECT_EQ(document.reference_tracking(), ReferenceTracking::Untracked);
    EXPECT_EQ(document.document_tier(), DocumentTier::Project);
    EXPECT_EQ(handle.mutex().mutex_type() == typeid(noop_mutex), !multi_threaded);
  }
}

TEST(CreateDocument, SysMLTextAsKerMLIsASyntaxError) {
  const Built built = build_text("part def A;", true);
  ASSERT_FALSE(built.diagnostics.empty());
  for (const Diagnostic& d : built.diagnostics) EXPECT_EQ(code_text(*d.code), "parsing-error") << d.message;
  EXPECT_EQ(built.document().language(), kerml_language_id());
}

TEST(BuildModel, LanguageChoice) {
  // With no language given, the document's own decides; a given language is used as it is.
  auto kerml = document_with("classifier A;", kerml_language_id());
  EXPECT_EQ(build_messages(kerml, std::nullopt), "");
  EXPECT_EQ(sexp(*kerml->root()), "(Namespace\n  (OwningMembership\n    (Classifier A)))");
  auto sysml = document_with("part def A;", sysml_language_id());
  EXPECT_EQ(build_messages(sysml, std::nullopt), "");
  EXPECT_EQ(sexp(*sysml->root()), "(Namespace\n  (OwningMembership\n    (PartDefinition A)))");
  auto plain = document_with("part def A;", StringID("plaintext"));
  EXPECT_EQ(build_messages(plain, false), "");
  EXPECT_EQ(sexp(*plain->root()), "(Namespace\n  (OwningMembership\n    (PartDefinition A)))");
}

TEST(BuildModel, RejectsBeforeTheDocumentIsReset) {
  auto plain = document_with("part def A;", StringID("plaintext"));
  ASSERT_EQ(build_messages(plain, false), "");
  const std::string model = sexp(*plain->root());
  EXPECT_EQ(build_messages(plain, std::nullopt), "Unknown language 'plaintext'");
  EXPECT_EQ(sexp(*plain->root()), model) << "a rejected document keeps its model";
  auto textless = document_with("", sysml_language_id(), false);
  EXPECT_EQ(build_messages(textless, std::nullopt), "Cannot build model without a source text document!");
}

TEST(BuildModel, RebuildingGivesTheSameModel) {
  const Built built = build_text("package P { part def A; part a : A { attribute x = 1; } }");
  const std::string first = sexp(built.root());
  const std::size_t references = built.document().reference_count();
  build_model(Ref<BasicDocument>(built.document()), false, BuildOptions{});
  EXPECT_EQ(sexp(built.root()), first);
  EXPECT_EQ(built.document().reference_count(), references);
  std::size_t parts = 0;
  for (Element* element : built.document().elements_of_type(Types::PartUsage)) parts += element != nullptr;
  EXPECT_EQ(parts, 1u) << "the old model was released";
}

// Unresolved references point at the process-wide placeholder elements. Once its last outside holder
// lets go (and the placeholder document's messages are processed), a built document must be freed and
// give back the reference it held on the placeholder document; anything else grows a long-running
// process by one model per build.
TEST(CreateDocument, ReleasedDocumentIsFreed) {
  struct Case {
    std::string_view text;
    bool kerml;
  };
  const Case cases[]{
      {"part def A :> B; part a : A { attribute x = a.y; }", false},
      {"package P { import Q::*; part p : Missing; }", false},
      {"classifier C specializes D; feature f : C;", true},
  };
  auto* placeholders = placeholder_document();
  for (const Case& c : cases) {
    const auto baseline = placeholders->use_count();
    Ref<BasicDocument> kept;
    {
      auto handle = create_document(c.text, c.kerml, false, BuildOptions{});
      kept = handle.unsafe_get();
      build_model(kept, c.kerml, BuildOptions{});
    }
    while (placeholders->messages().drain() != 0) {
    }
    EXPECT_EQ(kept->use_count(), 1u) << "nothing but the test holds the document of " << c.text;
    kept = nullptr;
    EXPECT_EQ(placeholders->use_count(), baseline) << c.text;
  }
}

}  // namespace
}  // namespace norvex::sysml::testing
