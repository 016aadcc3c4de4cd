#include "sysml.model/element_paths.hpp"

#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "sysml.model/element_ids.hpp"
#include "sysml.model/tests/path_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::ElementPathTest;
using testing::named;
using testing::new_document;

std::optional<std::string> qualified_text(const Element& e) {
  auto name = qualified_name(e);
  if (!name) return std::nullopt;
  return to_string(*name);
}

std::string path_text(const Element& e) { return to_string(element_path_of(e)); }

TEST_F(ElementPathTest, QualifiedNames) {
  struct Case {
    const Element* element;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases{
      {root, ""},
      {P, "P"},
      {A, "P::A"},
      {b, "P::A::b"},
      {spaced, "P::A::'my part'"},
      {anonymous, std::nullopt},
      {c, std::nullopt},
      {bm, std::nullopt},
  };
  for (const auto& [element, text] : cases)
    EXPECT_EQ(qualified_text(*element), text) << element_path(*element);
}

TEST_F(ElementPathTest, Paths) {
  struct Case {
    const Element* element;
    std::string_view text;
  };
  const std::vector<Case> cases{
      {root, ""},
      {P, "P"},
      {pm, "P/owningMembership"},
      {b, "P::A::b"},
      {bm, "P::A::b/owningMembership"},
      {spaced, "P::A::'my part'"},
      {anon_m, "P::A/3"},
      {anonymous, "P::A/3/1"},
      {c, "P::A/3/1/1/1"},
      {c->owning_relationship().get(), "P::A/3/1/1"},
      {typing, "P::x/1"},
  };
  for (const auto& [element, text] : cases) EXPECT_EQ(path_text(*element), text) << element_path(*element);

  Path named_path = element_path_of(*bm);
  EXPECT_TRUE(named_path.to_owning_membership);
  ASSERT_EQ(named_path.segments.size(), 3u);
  EXPECT_EQ(std::get<StringID>(named_path.segments[2]), StringID("b"));
  Path indexed = element_path_of(*anonymous);
  EXPECT_FALSE(indexed.to_owning_membership);
  ASSERT_EQ(indexed.segments.size(), 4u);
  EXPECT_EQ(std::get<std::int32_t>(indexed.segments[2]), 3);
  EXPECT_EQ(std::get<std::int32_t>(indexed.segments[3]), 1);
}

TEST_F(ElementPathTest, PositionsCountOnlyAddressableRelationships) {
  EXPECT_EQ(position_index(*root), 1);
  EXPECT_EQ(position_index(*bm), 1);
  EXPECT_EQ(position_index(*anon_m), 3);
  EXPECT_EQ(position_index(*anonymous), 1);
  EXPECT_EQ(position_index(*typing), 1);
}

TEST_F(ElementPathTest, ShadowedNamesFallBackToPositions) {
  auto& twin = named<PartUsage>(*doc, "b");
  add_member(*A, twin);
  // The first member named b keeps the name in the namespace's name table, so its qualified name still
  // resolves to it; the later one is reached by position.
  EXPECT_EQ(qualified_text(*b), "P::A::b");
  EXPECT_EQ(path_text(*b), "P::A::b");
  EXPECT_FALSE(qualified_name(twin));
  EXPECT_EQ(path_text(twin), "P::A/4/1");
  EXPECT_EQ(path_text(*twin.owning_relationship()), "P::A/4");
}

TEST_F(ElementPathTest, ShortNamesStandInForNames) {
  auto& s = named<PartUsage>(*doc, "", "s");
  add_member(*A, s);
  EXPECT_EQ(qualified_text(s), "P::A::s");
  EXPECT_EQ(path_text(s), "P::A::s");
  EXPECT_EQ(element_path(s), "P::A::s");
  auto& both = named<PartUsage>(*doc, "n", "m");
  add_member(*A, both);
  EXPECT_EQ(element_path(both), "P::A::n");
}

TEST_F(ElementPathTest, MessageForms) {
  struct Case {
    const Element* element;
    std::string_view text;
  };
  const std::vector<Case> cases{
      {root, "(root Namespace)"},
      {P, "P"},
      {b, "P::A::b"},
      {spaced, "P::A::'my part'"},
      {anonymous, "P::A::(anonymous PartUsage)"},
      {c, "P::A::(anonymous PartUsage)::c"},
      {bm, "P::A::b/owningMembership"},
      {anon_m, "P::A::(anonymous PartUsage)/owningMembership"},
      {pm, "P/owningMembership"},
  };
  for (const auto& [element, text] : cases) {
    EXPECT_EQ(element_path(*element), text);
    EXPECT_EQ(fmt::format("{}", *element), text);
    std::pmr::monotonic_buffer_resource resource;
    EXPECT_EQ(element_path(*element, &resource), text);
  }
  fmt::memory_buffer out;
  out.append(std::string_view("at "));
  write_element_path(out, *b);
  EXPECT_EQ(fmt::to_string(out), "at P::A::b");
}

TEST_F(ElementPathTest, DetachedSubtrees) {
  auto& top = named<Package>(*doc, "x");
  auto& y = named<PartUsage>(*doc, "y");
  add_member(top, y);
  auto& lone = doc->create<PartUsage>();
  auto& loose_membership = doc->create<OwningMembership>();
  EXPECT_EQ(element_path(y), "(orphan x)::y");
  EXPECT_EQ(element_path(top), "(orphan x)");
  EXPECT_EQ(element_path(lone), "(orphan PartUsage)");
  EXPECT_EQ(element_path(loose_membership), "(orphan OwningMembership)");
  EXPECT_EQ(qualified_text(y), "x::y");
  EXPECT_EQ(path_text(y), "x::y");
}

// Asks Python's uuid module for uuid5(namespace, name); empty when no interpreter runs.
std::string python_uuid5(std::string_view namespace_text, std::string_view name) {
  std::string command =
      "python3 -c 'import sys,uuid; print(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2]))' '";
  command.append(namespace_text);
  command.append("' '");
  for (char ch : name) {
    if (ch == '\'')
      command.append("'\\''");
    else
      command.push_back(ch);
  }
  command.append("' 2>/dev/null");
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[128];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out.append(buffer);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

constexpr std::string_view url_namespace = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";

TEST(ElementIds, VersionFiveMatchesPython) {
  if (python_uuid5(url_namespace, "abc").empty()) GTEST_SKIP() << "python3 is not available";
  for (std::string_view name : {"abc", "", "https://www.omg.org/spec/KerML/P", "it's a name"})
    EXPECT_EQ(fmt::format("{}", url_uuid(name)), python_uuid5(url_namespace, name)) << name;
  const UUID custom = boost::uuids::string_generator()("0f3e5c1a-8a4b-4c2d-9e7f-1a2b3c4d5e6f");
  EXPECT_EQ(fmt::format("{}", uuid_v5(custom, "P::A/3/1")),
            python_uuid5("0f3e5c1a-8a4b-4c2d-9e7f-1a2b3c4d5e6f", "P::A/3/1"));
}

class StandardLibraryIds : public ElementPathTest {
 protected:
  StandardLibraryIds() : ElementPathTest("memory://lib.kerml") {}
  void SetUp() override {
    doc->change_document_tier(DocumentTier::StandardLibrary);
    doc->set_language(StringID("kerml"));
    ElementPathTest::SetUp();
  }
};

TEST_F(StandardLibraryIds, PackageAndMembersDeriveFromTheLanguageNamespaceUrl) {
  EXPECT_EQ(namespace_url(*doc), kerml_namespace_url);
  EXPECT_EQ(top_level_namespace(*doc), P);
  const UUID package_id = url_uuid(std::string(kerml_namespace_url) + "P");
  EXPECT_EQ(derive_element_id(*P), package_id);
  EXPECT_EQ(P->element_id(), package_id);
  EXPECT_EQ(P->stored_element_id(), package_id);
  EXPECT_EQ(P->element_id(), package_id);

  BaseUUID base = base_uuid(*b);
  EXPECT_FALSE(base.is_own);
  EXPECT_EQ(base.uuid, package_id);
  EXPECT_EQ(derive_element_id(*b), uuid_v5(package_id, "P::A::b"));
  EXPECT_EQ(derive_element_id(*anonymous), uuid_v5(package_id, "P::A/3/1"));
  EXPECT_EQ(standard_library_element_id(*b), derive_element_id(*b));

  const std::string expected = python_uuid5(url_namespace, std::string(kerml_namespace_url) + "P");
  if (!expected.empty()) {
    EXPECT_EQ(fmt::format("{}", package_id), expected);
  }
}

TEST_F(StandardLibraryIds, SysmlLibrariesUseTheirOwnUrl) {
  doc->set_language(StringID("sysml"));
  EXPECT_EQ(namespace_url(*doc), sysml_namespace_url);
  EXPECT_EQ(derive_element_id(*P), url_uuid(std::string(sysml_namespace_url) + "P"));
}

TEST_F(ElementPathTest, ProjectDocumentsUseTheModelUrl) {
  EXPECT_EQ(namespace_url(*doc), model_namespace_url);
  doc->set_language(StringID("kerml"));
  EXPECT_EQ(namespace_url(*doc), model_namespace_url);
  EXPECT_EQ(derive_element_id(*P), url_uuid(std::string(model_namespace_url) + "P"));
  auto refused = standard_library_element_id(*P);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Element is not a standard library element!");
}

TEST_F(ElementPathTest, StoredIdentifiersStay) {
  const UUID fixed = boost::uuids::string_generator()("11111111-2222-3333-4444-555555555555");
  P->set_element_id(fixed);
  EXPECT_EQ(P->element_id(), fixed);
  EXPECT_EQ(base_uuid(*b).uuid, fixed);
  EXPECT_EQ(b->element_id(), uuid_v5(fixed, "P::A::b"));
}

TEST(ElementIds, DocumentsWithoutPackagesUseTheirUrl) {
  for (std::string_view url : {"memory://one.sysml", "memory://two.sysml"}) {
    auto doc = new_document(url);
    // A comment is no namespace, so the document has no top-level namespace.
    auto& feature = doc->create<Comment>();
    add_member(*doc->root(), feature);
    EXPECT_EQ(top_level_namespace(*doc), nullptr);
    EXPECT_EQ(base_uuid(feature).uuid, url_uuid(url));
    EXPECT_EQ(document_uuid(*doc), url_uuid(url));
    EXPECT_EQ(derive_element_id(feature), uuid_v5(url_uuid(url), "1/1"));
    EXPECT_EQ(derive_element_id(*doc->root()), uuid_v5(url_uuid(url), ""));
  }
}

TEST(ElementIds, TopLevelPackageNames) {
  struct Case {
    std::string_view name, short_name;
    bool own;
  };
  for (const Case& c : {Case{"", "s", true}, Case{"", "", false}, Case{"n", "s", true}}) {
    auto doc = new_document("memory://names.sysml");
    auto& package = named<Package>(*doc, c.name, c.short_name);
    add_member(*doc->root(), package);
    BaseUUID base = base_uuid(package);
    EXPECT_EQ(base.is_own, c.own);
    const std::string_view label = c.name.empty() ? c.short_name : c.name;
    EXPECT_EQ(base.uuid, c.own ? url_uuid(std::string(model_namespace_url) + std::string(label))
                               : url_uuid("memory://names.sysml"));
  }
}

}  // namespace
}  // namespace norvex::sysml
