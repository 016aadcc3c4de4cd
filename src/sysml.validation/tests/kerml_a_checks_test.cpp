// The KerML element, type, feature, association and connector checks on models that the textual notation
// cannot produce (they are built through the model API), and on shapes that only a model file or the
// Python API can make. What text can reach is in the rule corpus.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.validation/adapters.hpp"
#include "sysml.validation/detail/kerml_a_routines.hpp"
#include "sysml.validation/generated/node_walks.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"
#include "sysml.validation/validate_ignored.hpp"
#include "testing/small_stack.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::chain;
using testing::ModelTest;
using testing::relate;
using testing::ValidationCall;

const Element* node_of(const testing::Reported& reported) {
  const auto* source = std::get_if<NodeSegmentSource>(&reported.args.segment);
  return source != nullptr ? static_cast<const Element*>(source->node) : nullptr;
}

std::vector<std::string> notes_of(const testing::Reported& reported) {
  std::vector<std::string> out;
  for (const auto& note : reported.args.related_information) out.push_back(note.message);
  return out;
}

// A KerML document whose root receives the elements made; each rule runs through its registered adapter
// over the whole document, as the validation stage runs it.
class KermlAChecks : public ModelTest {
 protected:
  template <class T>
  T& make(Namespace* owner = nullptr, Types membership = Types::OwningMembership) {
    T& element = doc->create<T>();
    add_member(owner != nullptr ? *owner : *doc->root(), element, membership);
    return element;
  }
  template <class T>
  T& named(std::string_view name, Namespace* owner = nullptr, Types membership = Types::OwningMembership) {
    T& element = make<T>(owner, membership);
    element.set_declared_name(StringID(name));
    return element;
  }

  template <class Rule>
  std::vector<testing::Reported> run(const ValidationData& data = ValidationCall::empty_data()) {
    ModelValidationRegistry<SysMLTraits> registry(&rule_documentation_url);
    const auto rule = registry.add_rule<Rule>(Rule::info());
    ValidationCall call(*doc, *rule, {}, ValidationDataRef(data));
    rule->validate(call.context);
    return std::move(call.reports.all());
  }

  static DocumentOptions kerml_options() {
    DocumentOptions o = testing::options("memory://checks.kerml");
    o.language = StringID("kerml");
    return o;
  }

  Ref<SysMLDocument> doc = make_document_st(kerml_options());
};

TEST_F(KermlAChecks, ImpliedRelationshipsNeedTheirElementResolved) {
  auto& general = make<Class>();
  auto& specific = make<Class>();
  relate(specific, general, Types::Subclassification).set_implied(true);
  relate(specific, general, Types::Subclassification).set_implied(true);
  auto& clean = make<Class>();
  relate(clean, general, Types::Subclassification);

  auto reports = run<ElementIsImpliedIncluded>();
  ASSERT_EQ(reports.size(), 1u);  // once, however many implied relationships
  EXPECT_EQ(node_of(reports[0]), &specific);
  EXPECT_EQ(reports[0].message, "Element cannot have implied relationships included");
  EXPECT_EQ(reports[0].code(), "element-is-implied-included");

  specific.set_sema_state(SemaState::resolved);
  EXPECT_TRUE(run<ElementIsImpliedIncluded>().empty());
}

TEST_F(KermlAChecks, EveryConjugationAfterTheFirst) {
  auto& original = make<Class>();
  auto& type = make<Class>();
  auto& first = relate(type, original, Types::Conjugation);
  relate(type, original, Types::Subclassification);
  auto& second = relate(type, original, Types::Conjugation);
  auto& third = relate(type, original, Types::Conjugation);
  const auto reports = run<TypeAtMostOneConjugator>();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(node_of(reports[0]), &second);
  EXPECT_EQ(node_of(reports[1]), &third);
  for (const auto& reported : reports) {
    EXPECT_EQ(reported.message, "Type cannot have more than one conjugator");
    EXPECT_EQ(notes_of(reported), std::vector<std::string>{"First conjugator declared here"});
    EXPECT_EQ(reported.args.related_information[0].segment, DocumentSegment::from_node(first));
  }
}

TEST_F(KermlAChecks, TheSetOperatorsOfAType) {
  auto& a = make<Class>();
  auto& type = make<Class>();
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{type, type.type_relationships_container()};
  auto& self = *rows.push_back(type, Types::Differencing).relationship;
  rows.push_back(a, Types::Intersecting);
  auto& twice_a = *rows.push_back(type, Types::Unioning).relationship;
  auto& twice_b = *rows.push_back(type, Types::Unioning).relationship;

  auto differencing = run<TypeDifferencingTypesNotSelf>();
  ASSERT_EQ(differencing.size(), 1u);
  EXPECT_EQ(node_of(differencing[0]), &self);
  ASSERT_EQ(run<TypeOwnedDifferencingNotOne>().size(), 1u);
  EXPECT_EQ(run<TypeOwnedIntersectingNotOne>().size(), 1u);
  EXPECT_TRUE(run<TypeIntersectingTypesNotSelf>().empty());
  EXPECT_TRUE(run<TypeOwnedUnioningNotOne>().empty());
  auto unioning = run<TypeUnioningTypesNotSelf>();
  ASSERT_EQ(unioning.size(), 2u);
  EXPECT_EQ(node_of(unioning[0]), &twice_a);
  EXPECT_EQ(node_of(unioning[1]), &twice_b);
}

TEST_F(KermlAChecks, AClassifiersMultiplicityHasNoFeaturingType) {
  auto& featuring = make<Class>();
  auto& classifier = make<Class>();
  auto& multiplicity = make<MultiplicityRange>(&classifier);
  EXPECT_TRUE(run<ClassifierMultiplicityDomain>().empty());

  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{multiplicity,
                                                                multiplicity.type_relationships_container()};
  rows.push_back(featuring, Types::TypeFeaturing);
  rows.push_back(classifier, Types::TypeFeaturing);
  const auto reports = run<ClassifierMultiplicityDomain>();
  ASSERT_EQ(reports.size(), 1u);  // one, however many featuring types
  EXPECT_EQ(node_of(reports[0]), &multiplicity);
  EXPECT_EQ(reports[0].message, "Multiplicity owned by a classifier must not have a featuring type");
}

TEST_F(KermlAChecks, AFeaturesMultiplicityHasItsFeaturingTypes) {
  auto& owner = make<Class>();
  auto& feature = make<Feature>(&owner, Types::FeatureMembership);
  auto& multiplicity = make<MultiplicityRange>(&feature);
  auto reports = run<FeatureMultiplicityDomain>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &multiplicity);
  EXPECT_EQ(reports[0].message, "Multiplicity must have same featuring types as its owning feature");

  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{multiplicity,
                                                                multiplicity.type_relationships_container()};
  auto& featuring = *rows.push_back(owner, Types::TypeFeaturing).relationship;
  EXPECT_TRUE(run<FeatureMultiplicityDomain>().empty());

  // Once resolved, a multiplicity is only compared when its first featuring was written.
  auto& other = make<Class>();
  rows.push_back(other, Types::TypeFeaturing);
  multiplicity.set_sema_state(SemaState::resolved);
  EXPECT_EQ(run<FeatureMultiplicityDomain>().size(), 1u);
  static_cast<Relationship&>(featuring).set_implied(true);
  EXPECT_TRUE(run<FeatureMultiplicityDomain>().empty());
}

TEST_F(KermlAChecks, AFeatureChainingItselfTwice) {
  auto& feature = make<Feature>();
  chain(feature, {&feature, &feature});
  const auto reports = run<FeatureChainingFeaturesNotSelf>();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(node_of(reports[0]), node_of(reports[1]));
  EXPECT_EQ(reports[0].message, "Feature cannot chain itself");
  EXPECT_TRUE(run<FeatureChainingFeatureNotOne>().empty());
}

TEST_F(KermlAChecks, AnAssociationEndWithoutExactlyOneType) {
  auto& a = named<Class>("A");
  auto& b = named<Class>("B");
  auto& association = named<Association>("R");
  auto& untyped = make<Feature>(&association, Types::EndFeatureMembership);
  auto& two = make<Feature>(&association, Types::EndFeatureMembership);
  relate(two, a, Types::FeatureTyping);
  relate(two, b, Types::FeatureTyping);
  auto& nested = make<Feature>(&association, Types::FeatureMembership);  // not an end: not looked at
  static_cast<void>(nested);

  auto reports = run<AssociationEndTypes>();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(node_of(reports[0]), &untyped);
  EXPECT_TRUE(reports[0].args.related_information.empty());
  EXPECT_EQ(node_of(reports[1]), &two);
  EXPECT_EQ(notes_of(reports[1]), (std::vector<std::string>{"Is typed by A", "Is typed by B"}));

  relate(untyped, a, Types::FeatureTyping);
  relate(b, a, Types::Subclassification);  // B is the most specific of A and B
  EXPECT_TRUE(run<AssociationEndTypes>().empty());
}

// Without the library's cache, `Links::BinaryLink` is recognised by its qualified name.
TEST_F(KermlAChecks, BinaryLinkByNameWithoutTheLibrary) {
  // With the library, the element comes from the cache's implicit supertypes.
  constexpr std::array<std::string_view, 2> binary_link_path{"Links", "BinaryLink"};
  constexpr std::array<std::string_view, 2> unknown_path{"Links", "TernaryLink"};
  EXPECT_LT(detail::implicit_supertype_index(binary_link_path), 183u);
  EXPECT_EQ(detail::implicit_supertype_index(unknown_path), 183u);

  auto& links = named<Package>("Links");
  auto& binary = named<Association>("BinaryLink", &links);
  auto& association = make<Association>();
  std::vector<Feature*> ends;
  for (int i = 0; i < 4; ++i) ends.push_back(&make<Feature>(&association, Types::EndFeatureMembership));
  EXPECT_TRUE(run<AssociationBinarySpecialization>().empty());

  relate(association, binary, Types::Subclassification);
  const auto reports = run<AssociationBinarySpecialization>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &association);
  EXPECT_EQ(reports[0].message, "Binary association cannot have more than two ends");
  ASSERT_EQ(reports[0].args.related_information.size(), 2u);
  EXPECT_EQ(reports[0].args.related_information[0].segment, DocumentSegment::from_node(*ends[2]));
  EXPECT_EQ(reports[0].args.related_information[1].segment, DocumentSegment::from_node(*ends[3]));

  // Fewer ends are allowed there.
  auto& single = make<Association>();
  make<Feature>(&single, Types::EndFeatureMembership);
  relate(single, binary, Types::Subclassification);
  EXPECT_EQ(run<AssociationBinarySpecialization>().size(), 1u);
}

TEST_F(KermlAChecks, ABindingConnectorWithOneEnd) {
  auto& binding = make<BindingConnector>();
  make<Feature>(&binding, Types::EndFeatureMembership);
  const auto reports = run<BindingConnectorIsBinary>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Binding connector must be binary");
  EXPECT_TRUE(reports[0].args.related_information.empty());
}

TEST_F(KermlAChecks, RelatedElementsOfConnectorsAndAssociations) {
  auto& connector = make<Connector>();
  EXPECT_FALSE(detail::has_two_related_elements(connector));
  make<Feature>(&connector, Types::EndFeatureMembership);
  EXPECT_FALSE(detail::has_two_related_elements(connector));
  make<Feature>(&connector, Types::EndFeatureMembership);
  EXPECT_TRUE(detail::has_two_related_elements(connector));

  // A concrete association without ends is reported unless a general type is concrete or has two ends.
  auto& lonely = make<Association>();
  auto reports = run<AssociationRelatedTypes>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &lonely);
  auto& general = make<Association>();
  set_is_abstract(general, true);
  relate(lonely, general, Types::Subclassification);
  EXPECT_EQ(run<AssociationRelatedTypes>().size(), 1u);
  make<Feature>(&general, Types::EndFeatureMembership);
  make<Feature>(&general, Types::EndFeatureMembership);
  EXPECT_TRUE(run<AssociationRelatedTypes>().empty());
}

TEST_F(KermlAChecks, RedefinedFeaturesBreadthFirstAndOnce) {
  auto& a = make<Feature>();
  auto& b = make<Feature>();
  auto& c = make<Feature>();
  EXPECT_TRUE(detail::collect_redefined_features(a).empty());
  relate(a, b, Types::Redefinition);
  relate(a, b, Types::Redefinition);
  relate(b, c, Types::Redefinition);
  EXPECT_EQ(detail::collect_redefined_features(a), (detail::RedefinedFeatures{&b, &c}));
  relate(c, a, Types::Redefinition);  // a cycle ends, with the feature itself collected
  EXPECT_EQ(detail::collect_redefined_features(a), (detail::RedefinedFeatures{&b, &c, &a}));
}

// An implied subsetting that semantic analysis marked as ignored is checked only with the switch on.
TEST_F(KermlAChecks, IgnoredImpliedSubsettingsFollowTheSwitch) {
  auto& a = named<Class>("A");
  auto& b = named<Class>("B");
  auto& subsetted = named<Feature>("c", &a, Types::FeatureMembership);
  auto& subsetting = named<Feature>("s", &b, Types::FeatureMembership);
  auto& subsetting_relationship = static_cast<Subsetting&>(relate(subsetting, subsetted, Types::Subsetting));
  const bool before = validate_ignored();

  auto reports = run<SubsettingFeaturingTypes>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].args.severity, DiagnosticSeverity::warning);
  EXPECT_EQ(notes_of(reports[0]),
            (std::vector<std::string>{"Subsetted feature declared here", "Subsetted feature is featured by A",
                                      "Because featuring types of subsetted feature do not conform to the "
                                      "featuring types of the subsetting feature",
                                      "Subsetting feature is featured by B"}));

  subsetting_relationship.set_implied(true);
  subsetting_relationship.set_is_ignored(true);
  set_validate_ignored(false);
  EXPECT_TRUE(run<SubsettingFeaturingTypes>().empty());
  set_validate_ignored(true);
  EXPECT_EQ(run<SubsettingFeaturingTypes>().size(), 1u);
  set_validate_ignored(before);

  // Accessible once the subsetting feature's featuring type specializes the subsetted one's.
  subsetting_relationship.set_is_ignored(false);
  relate(b, a, Types::Subclassification);
  EXPECT_TRUE(run<SubsettingFeaturingTypes>().empty());
}

TEST_F(KermlAChecks, AnEndRedefinedImplicitlyAndAVariableSubsettingAnEnd) {
  auto& owner = make<Class>();
  auto& end = named<Feature>("e", &owner, Types::EndFeatureMembership);
  auto& redefining = make<Feature>(&make<Class>(), Types::FeatureMembership);
  relate(redefining, end, Types::Redefinition);
  const auto reports = run<RedefinitionConformance>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code(), "redefinition-end-conformance");
  EXPECT_EQ(notes_of(reports[0]), std::vector<std::string>{"Redefined feature is implicitly `end` feature"});
}

// The library's own choice of supertype is not the user's fault: an implied first forbidden specialization
// silences the rule, even when an explicit one follows.
TEST_F(KermlAChecks, ForbiddenSpecializationsAfterAnImpliedOne) {
  auto& structure = named<Structure>("S");
  auto& data = make<DataType>();
  auto& explicit_one = relate(data, structure, Types::Subclassification);
  auto reports = run<DataTypeSpecialization>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &data);
  EXPECT_EQ(notes_of(reports[0]), std::vector<std::string>{"Structure specialized here"});
  EXPECT_EQ(reports[0].args.related_information[0].segment, DocumentSegment::from_node(explicit_one));

  auto& implied_first = make<DataType>();
  relate(implied_first, structure, Types::Subclassification).set_implied(true);
  relate(implied_first, structure, Types::Subclassification);
  reports = run<DataTypeSpecialization>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &data);
}

// A top-level name that another document exports too: one warning per local name that carries it.
TEST_F(KermlAChecks, TopLevelNamesOfOtherDocuments) {
  auto& local = make<Package>();
  local.set_declared_name(StringID("Shared"));
  local.set_declared_short_name(StringID("Shared"));
  auto other_document = make_document_st(testing::options("memory://other.kerml"));
  auto& other = other_document->create<Package>();
  other.set_declared_name(StringID("Shared"));
  auto& exported = add_member(*other_document->root(), other);
  auto& own_export = static_cast<Membership&>(*local.parent_element());

  StaticIndex index;
  index.insert(StringID("Shared"), exported);
  index.insert(StringID("Shared"), own_export);  // the document's own entries are left out
  ValidationData data;
  data.static_index = &index;
  const auto reports = run<GlobalNamespaceDistinguishability>(data);
  ASSERT_EQ(reports.size(), 2u);  // once for the name, once for the short name
  for (const auto& reported : reports) {
    EXPECT_EQ(reported.message, "'Shared' shadows previously declared element in the global scope");
    EXPECT_EQ(reported.args.severity, DiagnosticSeverity::warning);
    ASSERT_EQ(reported.args.related_information.size(), 1u);
    EXPECT_EQ(reported.args.related_information[0].message, "Shared previously declared here");
    EXPECT_EQ(reported.args.related_information[0].document, other_document.get());
  }
  EXPECT_TRUE(run<GlobalNamespaceDistinguishability>().empty());  // no index, nothing to compare with
  index.clear();
  testing::untie({doc.get(), other_document.get()});
}

// A specialization chain deeper than a small stack allows, each definition repeating its general's name:
// each is reported once, against its direct general only, and the inherited-name pass does not recurse
// on the machine stack.
TEST_F(KermlAChecks, InheritedNamesOfADeepChain) {
  constexpr std::size_t depth = 5'000;
  Class* previous = nullptr;
  for (std::size_t i = 0; i < depth; ++i) {
    auto& type = named<Class>("C" + std::to_string(i));
    named<Feature>("value", &type, Types::FeatureMembership);
    if (previous != nullptr) relate(type, *previous, Types::Subclassification);
    previous = &type;
  }
  std::vector<testing::Reported> reports;
  norvex::testing::run_with_stack(norvex::testing::small_stack_bytes,
                                  [&] { reports = run<NamespaceDistinguishability>(); });
  ASSERT_EQ(reports.size(), depth - 1);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].message, fmt::format("Member name 'value' shadows C{}::value", i));
    EXPECT_EQ(
        notes_of(reports[i]),
        (std::vector<std::string>{"Inherited from here",
                                  fmt::format("Because C{} is specialized through Subclassification", i)}));
  }
}

}  // namespace
}  // namespace norvex::sysml
