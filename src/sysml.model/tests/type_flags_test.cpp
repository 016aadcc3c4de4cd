#include "sysml.model/type_flags.hpp"

#include <gtest/gtest.h>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/import.hpp"
#include "sysml.model/types/usage_accessors.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::children;

class TypeFlagsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Package& pkg = add_new_member<Package>(*doc->root());
};

TEST_F(TypeFlagsTest, AbstractReadsTheVariationBitToo) {
  auto& definition = doc->create<PartDefinition>();
  EXPECT_FALSE(is_abstract(definition));
  ASSERT_TRUE(try_set_is_variation(definition, true));
  EXPECT_TRUE(is_abstract(definition));
  EXPECT_FALSE(is_abstract_explicitly(definition));
  set_is_abstract(definition, true);
  EXPECT_TRUE(is_abstract_explicitly(definition));
  ASSERT_TRUE(try_set_is_variation(definition, false));
  EXPECT_TRUE(is_abstract(definition));
  set_is_abstract(definition, false);
  EXPECT_FALSE(is_abstract(definition));
}

TEST_F(TypeFlagsTest, ConnectionDefinitionsAreAlwaysSufficient) {
  struct Case {
    Types kind;
    bool sufficient_without_bit;
  };
  const Case cases[]{
      {Types::ConnectionDefinition, true}, {Types::AllocationDefinition, true},
      {Types::InterfaceDefinition, true},  {Types::PartDefinition, false},
      {Types::Classifier, false},          {Types::Feature, false},
  };
  for (const Case& c : cases) {
    Element& type = doc->construct(c.kind);
    EXPECT_EQ(is_sufficient(type), c.sufficient_without_bit) << type_name(c.kind);
    EXPECT_FALSE(is_sufficient_explicitly(type)) << type_name(c.kind);
    set_is_sufficient(type, true);
    EXPECT_TRUE(is_sufficient(type)) << type_name(c.kind);
    EXPECT_TRUE(is_sufficient_explicitly(type)) << type_name(c.kind);
    // The two flags are distinct bits.
    EXPECT_FALSE(is_abstract_explicitly(type)) << type_name(c.kind);
    set_is_sufficient(type, false);
    EXPECT_EQ(is_sufficient(type), c.sufficient_without_bit) << type_name(c.kind);
  }
}

TEST_F(TypeFlagsTest, ImportedNamespaceIsANamespaceTargetOnly) {
  auto& target = add_new_member<Package>(pkg);
  auto& to_namespace = *children(pkg).push_back(target, Types::NamespaceImport).relationship;
  EXPECT_EQ(imported_namespace(to_namespace), &target);
  auto& feature = add_new_member<Feature>(pkg, Types::FeatureMembership);
  auto& alias = add_member(pkg, feature, Types::Membership);
  auto& to_membership = *children(pkg).push_back(alias, Types::MembershipImport).relationship;
  EXPECT_EQ(imported_namespace(to_membership), nullptr);
  auto& empty = doc->create<NamespaceImport>();
  EXPECT_EQ(imported_namespace(empty), nullptr);
}

TEST_F(TypeFlagsTest, ExposesStartProtectedAndImportingAll) {
  for (Types kind : {Types::NamespaceExpose, Types::MembershipExpose}) {
    auto& expose = static_cast<Import&>(doc->construct(kind));
    EXPECT_TRUE(expose.is_import_all()) << type_name(kind);
    EXPECT_TRUE(expose.has_visibility()) << type_name(kind);
    EXPECT_EQ(expose.visibility(), VisibilityKind::Protected) << type_name(kind);
    EXPECT_FALSE(imported_namespace(expose)) << type_name(kind);
  }
  auto& import = static_cast<Import&>(doc->construct(Types::NamespaceImport));
  EXPECT_FALSE(import.is_import_all());
  EXPECT_EQ(import.visibility(), VisibilityKind::Private);
}

}  // namespace
}  // namespace norvex::sysml
