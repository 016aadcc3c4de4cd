#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;
using testing::children;
using testing::new_document;

class ImportAccessorsTest : public testing::ModelTest {};

Import& add_import(Namespace& owner, Element& target, Types kind) {
  return static_cast<Import&>(*children(owner).push_back(target, kind).relationship);
}

TEST_F(ImportAccessorsTest, ImportAllCannotBeClearedOnExposes) {
  auto doc = new_document();
  struct Case {
    Types kind;
    bool initial;
    bool settable;
  };
  const Case cases[] = {{Types::NamespaceImport, false, true},
                        {Types::MembershipImport, false, true},
                        {Types::NamespaceExpose, true, false},
                        {Types::MembershipExpose, true, false}};
  for (const Case& c : cases) {
    auto& import = static_cast<Import&>(doc->construct(c.kind));
    EXPECT_EQ(import.is_import_all(), c.initial) << type_name(c.kind);
    EXPECT_EQ(import.try_set_is_import_all(!c.initial), c.settable) << type_name(c.kind);
    EXPECT_EQ(import.is_import_all(), c.settable ? !c.initial : c.initial) << type_name(c.kind);
    EXPECT_FALSE(import.is_recursive());
    import.set_is_recursive(true);
    EXPECT_TRUE(import.is_recursive());
    EXPECT_EQ(import.is_import_all(), c.settable ? !c.initial : c.initial) << "recursive bit leaked";
  }
}

TEST_F(ImportAccessorsTest, ImportedElementLooksThroughMemberships) {
  auto doc = new_document();
  auto& package = add_new_member<Package>(*doc->root());
  auto& feature = add_new_member<Feature>(package);
  auto* membership = feature.parent_element();
  auto& by_membership = add_import(*doc->root(), *membership, Types::MembershipImport);
  // The import's own kind is not checked against its target.
  auto& by_namespace = doc->create<MembershipImport>();
  by_namespace.set_related_element(package, RelatedElementOptions::referencing());
  auto& empty = doc->create<NamespaceImport>();
  EXPECT_EQ(by_membership.import_target(), membership);
  EXPECT_EQ(by_membership.imported_element(), &feature);
  EXPECT_EQ(by_namespace.imported_element(), &package);
  EXPECT_EQ(empty.imported_element(), nullptr);
  EXPECT_EQ(by_membership.import_owning_namespace(), doc->root());
  EXPECT_EQ(empty.import_owning_namespace(), nullptr);
}

TEST_F(ImportAccessorsTest, OnlyANamespaceImportOwnsAPlainPackage) {
  auto doc = new_document();
  struct Case {
    Types import;
    Types package;
    bool owns;
  };
  const Case cases[] = {{Types::NamespaceImport, Types::Package, true},
                        {Types::NamespaceExpose, Types::Package, true},
                        {Types::MembershipImport, Types::Package, false},
                        {Types::NamespaceImport, Types::LibraryPackage, false}};
  for (const Case& c : cases) {
    auto& import = static_cast<Import&>(doc->construct(c.import));
    Element::take_ownership(*doc->root(), import);
    auto& package = doc->construct(c.package);
    if (!c.owns) testing::add_member(*doc->root(), package);
    import.set_related_element(package, RelatedElementOptions::owning());
    EXPECT_EQ(import.import_target(), &package);
    EXPECT_EQ(import.imported_end().owned(), c.owns) << type_name(c.import) << " " << type_name(c.package);
    EXPECT_EQ(package.parent_element() == &import, c.owns);
  }
}

TEST_F(ImportAccessorsTest, ATargetThatIsNeitherNamespaceNorMembershipIsRefused) {
  auto doc = new_document();
  auto& import = doc->create<NamespaceImport>();
  auto& comment = doc->create<Comment>();
  try {
    import.set_related_element(comment, RelatedElementOptions::referencing());
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot cast Comment to any of Namespace, Membership");
  }
  EXPECT_EQ(import.import_target(), nullptr);
}

TEST_F(ImportAccessorsTest, AnOwnedFilterPackageIsVisitedBeforeTheBody) {
  auto doc = new_document();
  auto& import = doc->create<NamespaceImport>();
  Element::take_ownership(*doc->root(), import);
  auto& package = doc->create<Package>();
  import.set_related_element(package, RelatedElementOptions::owning());
  auto& body = doc->create<OwningMembership>();
  Element::take_ownership(import, body);
  import.owned_relationships_list().push_back(body);
  testing::RecordingVisitor all;
  import.visit_all_owned(all);
  EXPECT_EQ(all.seen, (std::vector<const Element*>{&package, &body}));

  auto& referencing = add_import(*doc->root(), *doc->root(), Types::NamespaceImport);
  testing::RecordingVisitor none;
  referencing.visit_all_owned(none);
  EXPECT_TRUE(none.seen.empty());
}

TEST_F(ImportAccessorsTest, AVanishedTargetBecomesThePlaceholder) {
  struct Case {
    Types kind;
    bool owned_by_namespace;
    Element* row;
  };
  const Case cases[] = {{Types::NamespaceImport, true, placeholder_namespace_reference().get()},
                        {Types::MembershipImport, true, placeholder_membership_reference().get()},
                        {Types::NamespaceExpose, false, nullptr}};
  for (const Case& c : cases) {
    auto target = new_document("memory://target.sysml");
    auto referrer = new_document("memory://referrer.sysml");
    auto& package = add_new_member<Package>(*target->root());
    Element& imported = c.kind == Types::MembershipImport ? *package.parent_element() : package;
    Import* import = nullptr;
    if (c.owned_by_namespace) {
      import = &add_import(*referrer->root(), imported, c.kind);
    } else {
      import = &static_cast<Import&>(referrer->construct(c.kind));
      import->set_related_element(imported, RelatedElementOptions::referencing(NameID::Short));
    }
    testing::settle({target.get(), referrer.get()});
    target->release_element(*package.parent_element());
    testing::settle({target.get(), referrer.get(), placeholder_document()});
    EXPECT_EQ(import->import_target(), placeholder_namespace_reference().get()) << type_name(c.kind);
    EXPECT_TRUE(import->imported_end().referenced());
    if (c.owned_by_namespace) {
      EXPECT_EQ(referrer->root()->children().related_elements()[0], c.row) << type_name(c.kind);
    }
    EXPECT_FALSE(target->has_incoming_references(*referrer));
  }
}

}  // namespace
}  // namespace norvex::sysml
