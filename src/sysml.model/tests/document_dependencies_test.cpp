#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;
using testing::children;
using testing::new_document;

class DocumentDependenciesTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> home = new_document("memory://home.sysml");
  Ref<SysMLDocument> away = new_document("memory://away.sysml");

  ~DocumentDependenciesTest() override { testing::untie({home.get(), away.get()}); }

  std::vector<const BasicDocument*> reported(std::size_t stop_at = 0) {
    std::vector<const BasicDocument*> out;
    home->visit_dependencies([&](BasicDocument& d) {
      out.push_back(&d);
      return stop_at == 0 || out.size() < stop_at;
    });
    return out;
  }
};

TEST_F(DocumentDependenciesTest, AnEmptyDocumentReportsNothing) { EXPECT_TRUE(reported().empty()); }

TEST_F(DocumentDependenciesTest, SpecializationsReportTheirGeneralTypesOnly) {
  auto& a = add_new_member<Classifier>(*home->root());
  auto& b = add_new_member<Classifier>(*home->root());
  auto& far = add_new_member<Classifier>(*away->root());
  relate(a, b, Types::Subclassification);
  relate(b, far, Types::Subclassification);
  EXPECT_EQ(reported(), (std::vector<const BasicDocument*>{home.get(), away.get()}));
}

TEST_F(DocumentDependenciesTest, ImportsReportImportedNamespacesTheyDoNotOwn) {
  auto& package = add_new_member<Package>(*away->root());
  auto& import =
      static_cast<Import&>(*children(*home->root()).push_back(package, Types::NamespaceImport).relationship);
  EXPECT_EQ(reported(), std::vector<const BasicDocument*>{away.get()});
  import.remove_target(false);
  testing::settle({home.get(), away.get()});
  auto& filter = home->create<Package>();
  import.set_related_element(filter, RelatedElementOptions::owning());
  EXPECT_TRUE(reported().empty());
}

TEST_F(DocumentDependenciesTest, AnnotationsOwnedByTheirAnnotatedElementReportNothing) {
  auto& part = add_new_member<PartUsage>(*home->root());
  auto& annotation = home->create<Annotation>();
  Element::take_ownership(part, annotation);
  annotation.set_related_element(home->create<Comment>(), RelatedElementOptions::owning());
  EXPECT_TRUE(reported().empty());

  auto& far = add_new_member<PartUsage>(*away->root());
  auto& comment = home->create<Comment>();
  RelatedElementsAdapter<AnnotatingElement::AnnotationsContainer>{comment, comment.annotations()}.push_back(
      far, Types::Annotation);
  EXPECT_EQ(reported(), std::vector<const BasicDocument*>{away.get()});
}

TEST_F(DocumentDependenciesTest, PlaceholdersCountOnlyForDependencies) {
  Element* placeholder = placeholder_element_reference().get();
  auto& dependency = home->create<Dependency>();
  dependency.suppliers().push_back(*placeholder);
  auto& alias = home->create<Membership>();
  Element::take_ownership(*home->root(), alias);
  alias.set_related_element(*placeholder_feature_reference(), RelatedElementOptions::referencing());
  EXPECT_EQ(reported(), std::vector<const BasicDocument*>{placeholder->document()});
}

TEST_F(DocumentDependenciesTest, OwnedEndsAreSkipped) {
  auto& feature = add_new_member<Feature>(*home->root());
  auto& far = add_new_member<Feature>(*away->root());
  // A redefinition owned by its redefining feature reports only the redefined feature.
  relate(feature, far, Types::Redefinition);
  EXPECT_EQ(reported(), std::vector<const BasicDocument*>{away.get()});
  // A subsetting that owns its subsetted feature reports nothing for that end.
  auto& subsetting = home->create<Subsetting>();
  Element::take_ownership(feature, subsetting);
  subsetting.set_related_element(home->create<Feature>(), RelatedElementOptions::owning());
  EXPECT_EQ(reported(), std::vector<const BasicDocument*>{away.get()});
}

TEST_F(DocumentDependenciesTest, ExpressionsReportInstantiatedThenResultType) {
  auto& function = add_new_member<Function>(*away->root());
  auto& result = add_new_member<DataType>(*away->root());
  auto& expression = add_new_member<OperatorExpression>(*home->root());
  expression.set_instantiated_type(&function);
  expression.set_cached_result_type({&result, false});
  auto& plain = add_new_member<Expression>(*home->root());
  plain.set_cached_result_type({&result, true});
  EXPECT_EQ(reported(), (std::vector<const BasicDocument*>{away.get(), away.get(), away.get()}));
  expression.set_instantiated_type(nullptr);
  expression.set_cached_result_type({});
  plain.set_cached_result_type({});
}

TEST_F(DocumentDependenciesTest, AFalseAnswerEndsTheModelWalk) {
  auto& a = add_new_member<Classifier>(*home->root());
  auto& far = add_new_member<Classifier>(*away->root());
  auto& other = add_new_member<Classifier>(*away->root());
  relate(a, far, Types::Subclassification);
  relate(a, other, Types::Subclassification);
  testing::settle({home.get(), away.get()});
  auto all = reported();
  ASSERT_GE(all.size(), 2u);
  auto stopped = reported(1);
  // The model walk stops at once; the reference-table walk runs on its own and stops at its first false.
  EXPECT_LT(stopped.size(), all.size());
  EXPECT_LE(stopped.size(), 2u);
}

}  // namespace
}  // namespace norvex::sysml
