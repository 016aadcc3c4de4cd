#include "sysml.stdlib/cached.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sysml.stdlib/detail/tables.hpp"
#include "sysml.stdlib/tests/library_fixture.hpp"

namespace norvex::sysml::stdlib {
namespace {

using norvex::testing::expect_contract_failure;
using testing::Library;

std::vector<std::string_view> segments(std::initializer_list<std::string_view> names) { return names; }

bool named(OptionalNodeRef<Element> element, std::initializer_list<std::string_view> name) {
  return element && element->matches_qualified_name(NameSegments{segments(name)});
}

constexpr std::size_t metamodel = 1;

// Every entry the cache looks for, the metaclasses and the enumerations (which live in the same
// KerML and SysML packages) in a document of their own. `skip` leaves one name out.
void add_everything(Library& library, std::string_view skip = {}) {
  auto wanted = [&](NameSegments name) {
    std::string joined;
    for (auto s : name) joined += (joined.empty() ? "" : "::") + std::string{s};
    return joined != skip;
  };
  for (std::size_t i = 0; i < detail::named_entry_count; ++i) {
    auto name = detail::named_entry_names[i];
    bool feature = detail::named_entry_accepts[i].admits(Types::Feature);
    if (wanted(name)) library.add(name, feature ? Types::Feature : Types::Classifier);
  }
  for (auto path : Cached::metaclass_paths())
    if (wanted(path)) library.add(path, Types::Metaclass, metamodel);
  // Before the implicit supertypes: `ControlFunctions::.` is a function with a feature chain inside.
  for (auto name : detail::operator_function_names)
    if (wanted(name)) library.add(name, Types::Function);
  for (auto name : implicit_supertype_qualified_names())
    if (wanted(name)) library.add(name, Types::Classifier);
  for (const auto& enumeration : detail::enumerations) {
    bool kerml = enumeration.name.front() == "KerML";
    if (!wanted(enumeration.name)) continue;
    library.add(enumeration.name, kerml ? Types::DataType : Types::EnumerationDefinition, metamodel);
    for (std::size_t i = 0; i < enumeration.literal_count; ++i) {
      std::vector<std::string_view> literal(enumeration.name.begin(), enumeration.name.end());
      literal.push_back(detail::enumeration_literal_names[enumeration.first_literal + i]);
      if (wanted(literal))
        library.add(NameSegments{literal}, kerml ? Types::Feature : Types::EnumerationUsage, metamodel);
    }
  }
}

class CachedTest : public sysml::testing::ModelTest {
 protected:
  Library library{{"memory://library.sysml", "memory://metamodel.kerml"}};
};

TEST_F(CachedTest, EmptyCacheAndEmptyLibrary) {
  Cached empty;
  EXPECT_FALSE(empty.all_complete());
  EXPECT_FALSE(empty.anything());
  EXPECT_FALSE(empty.metaclass(Types::PartUsage));
  EXPECT_FALSE(empty.operator_function_for(Operator::Plus));
  EXPECT_FALSE(empty.implicit_supertype_for(Types::PartUsage, ImplicitSpecializationKind::base));
  EXPECT_EQ(empty.visibility_kinds().size(), 3u);
  EXPECT_EQ(empty.portion_kinds().size(), 2u);

  Cached nothing{library};
  EXPECT_FALSE(nothing.all_complete());
  for (auto slot : nothing.metaclasses()) EXPECT_FALSE(slot);
  for (auto slot : nothing.implicit_supertypes()) EXPECT_FALSE(slot);
  for (auto slot : nothing.operator_functions()) EXPECT_FALSE(slot);
  for (auto slot : nothing.trigger_kinds()) EXPECT_FALSE(slot);
}

TEST_F(CachedTest, ResolvesEverySlotByName) {
  add_everything(library);
  Cached cache{library};
  ASSERT_TRUE(cache.all_complete());

  EXPECT_TRUE(named(cache.anything(), {"Base", "Anything"}));
  EXPECT_TRUE(named(cache.self_reference(), {"Base", "Anything", "self"}));
  EXPECT_TRUE(named(cache.collection_elements(), {"Collections", "Collection", "elements"}));
  EXPECT_TRUE(named(cache.tensor_quantity_value(), {"Quantities", "TensorQuantityValue"}));
  EXPECT_TRUE(named(cache.semantic_metadata_base_type(), {"Metaobjects", "SemanticMetadata", "baseType"}));
  EXPECT_TRUE(named(cache.metaclass(Types::Element), {"KerML", "Root", "Element"}));
  EXPECT_TRUE(named(cache.metaclass(Types::Type), {"KerML", "Core", "Type"}));
  EXPECT_TRUE(named(cache.metaclass(Types::Function), {"KerML", "Kernel", "Function"}));
  EXPECT_TRUE(named(cache.metaclass(Types::PartUsage), {"SysML", "Systems", "PartUsage"}));
  EXPECT_TRUE(named(cache.metaclass(Types::IndexExpression), {"KerML", "Kernel", "IndexExpression"}));
  EXPECT_TRUE(named(cache.metaclass(Types::CrossSubsetting), {"KerML", "Core", "CrossSubsetting"}));
  EXPECT_TRUE(named(cache.implicit_supertypes()[8], {"Base", "Anything"}));
  EXPECT_TRUE(named(cache.implicit_supertypes()[17], {"Base", "things"}));
  EXPECT_TRUE(named(cache.implicit_supertypes()[130], {"Parts", "Part"}));
  EXPECT_TRUE(named(cache.implicit_supertype_for(Types::PartUsage, ImplicitSpecializationKind::subitem),
                    {"Items", "Item", "subparts"}));
  EXPECT_FALSE(cache.implicit_supertype_for(Types::Feature, ImplicitSpecializationKind::subaction));
  EXPECT_TRUE(named(cache.operator_function_for(Operator::If), {"ControlFunctions", "if"}));
  EXPECT_TRUE(named(cache.operator_function_for(Operator::Quantity), {"BaseFunctions", "["}));
  EXPECT_TRUE(named(cache.operator_function_for(Operator::Comma), {"BaseFunctions", ","}));
  EXPECT_TRUE(named(cache.operator_function_for(Operator::Index), {"BaseFunctions", "#"}));
  EXPECT_TRUE(named(cache.operator_function_for(Operator::Range), {"DataFunctions", ".."}));
  EXPECT_TRUE(named(cache.operator_function_for(Operator::Select), {"ControlFunctions", "select"}));
  EXPECT_TRUE(named(cache.visibility_kind(VisibilityKind::Protected),
                    {"KerML", "Root", "VisibilityKind", "protected"}));
  EXPECT_TRUE(named(cache.feature_direction_kind(FeatureDirectionKind::out),
                    {"KerML", "Core", "FeatureDirectionKind", "out"}));
  EXPECT_TRUE(named(cache.state_subaction_kind(StateSubactionKind::do_action),
                    {"SysML", "Systems", "StateSubactionKind", "do"}));
  EXPECT_TRUE(named(cache.trigger_kind(TriggerKind::after), {"SysML", "Systems", "TriggerKind", "after"}));
  EXPECT_FALSE(cache.visibility_kind(VisibilityKind{3}));
  EXPECT_FALSE(cache.portion_kind(PortionKind{2}));

  for (std::size_t i = 0; i < metaclass_count; ++i)
    EXPECT_TRUE(cache.metaclasses()[i]->matches_qualified_name(Cached::metaclass_paths()[i])) << i;
  for (std::size_t i = 0; i < implicit_supertype_count; ++i)
    EXPECT_TRUE(
        cache.implicit_supertypes()[i]->matches_qualified_name(implicit_supertype_qualified_names()[i]))
        << i;
  for (std::size_t i = 0; i < detail::operator_function_count; ++i)
    EXPECT_TRUE(cache.operator_functions()[i]->matches_qualified_name(detail::operator_function_names[i]))
        << i;
}

TEST_F(CachedTest, StaticNamesNeedNoCache) {
  EXPECT_EQ(segments({"Base", "Anything"}),
            std::vector<std::string_view>(Cached::anything_qualified_name().begin(),
                                          Cached::anything_qualified_name().end()));
  auto integer = Cached::integer_qualified_name();
  EXPECT_EQ(std::vector<std::string_view>(integer.begin(), integer.end()),
            segments({"ScalarValues", "Integer"}));
  auto trigger = Cached::trigger_kind_qualified_name();
  EXPECT_EQ(std::vector<std::string_view>(trigger.begin(), trigger.end()),
            segments({"SysML", "Systems", "TriggerKind"}));
  ASSERT_EQ(Cached::metaclass_paths().size(), 175u);
  auto part_usage = Cached::metaclass_paths()[std::to_underlying(Types::PartUsage)];
  EXPECT_EQ(std::vector<std::string_view>(part_usage.begin(), part_usage.end()),
            segments({"SysML", "Systems", "PartUsage"}));
}

// Every filled slot holds its document; the metamodel document provides the 175 metaclasses and the
// 19 enumeration literals.
TEST_F(CachedTest, FilledSlotsHoldTheirDocuments) {
  add_everything(library);
  auto library_count = library.document(0).use_count();
  auto metamodel_count = library.document(metamodel).use_count();
  {
    Cached cache{library};
    ASSERT_TRUE(cache.all_complete());
    EXPECT_EQ(library.document(metamodel).use_count(), metamodel_count + 175 + 19);
    EXPECT_EQ(library.document(0).use_count(), library_count + 445 - 175 - 19);
  }
  EXPECT_EQ(library.document(0).use_count(), library_count);
  EXPECT_EQ(library.document(metamodel).use_count(), metamodel_count);
}

// Forgetting a document empties exactly its slots and gives back their counts; a later resolve fills them
// again and the cache is complete once more.
TEST_F(CachedTest, ForgettingADocumentEmptiesItsSlots) {
  add_everything(library);
  auto metamodel_count = library.document(metamodel).use_count();
  Cached cache{library};
  ASSERT_TRUE(cache.all_complete());
  auto* anything = cache.anything().get();
  EXPECT_TRUE(cache.forget(library.document(metamodel)));
  EXPECT_FALSE(cache.all_complete());
  EXPECT_EQ(library.document(metamodel).use_count(), metamodel_count);
  EXPECT_FALSE(cache.metaclass(Types::Element));
  EXPECT_EQ(cache.anything().get(), anything);
  EXPECT_FALSE(cache.forget(library.document(metamodel)));
  EXPECT_TRUE(cache.resolve(library));
  EXPECT_TRUE(cache.metaclass(Types::Element));
  EXPECT_EQ(library.document(metamodel).use_count(), metamodel_count + 175 + 19);
}

TEST_F(CachedTest, MissingEntryLeavesItsSlotAndALaterResolveFillsIt) {
  add_everything(library, "Quantities::TensorQuantityValue");
  Cached cache{library};
  EXPECT_FALSE(cache.all_complete());
  EXPECT_FALSE(cache.tensor_quantity_value());
  EXPECT_TRUE(cache.anything() && cache.tensor_measurement_reference() && cache.metaclass(Types::Element));
  for (auto slot : cache.implicit_supertypes()) EXPECT_TRUE(slot);
  auto* anything = cache.anything().get();

  library.add({"Quantities", "TensorQuantityValue"}, Types::Classifier);
  EXPECT_TRUE(cache.resolve(library));
  EXPECT_TRUE(cache.all_complete());
  EXPECT_TRUE(named(cache.tensor_quantity_value(), {"Quantities", "TensorQuantityValue"}));
  EXPECT_EQ(cache.anything().get(), anything);

  // Complete: no further lookup, whatever the lookup would now answer.
  library.lookups = 0;
  EXPECT_TRUE(cache.resolve(library));
  EXPECT_EQ(library.lookups, 0u);
}

TEST_F(CachedTest, ElementsOfTheWrongMetaclassAreNotTaken) {
  add_everything(library, "ScalarValues::Boolean");
  library.add({"ScalarValues", "Boolean"}, Types::Package);
  Cached cache{library};
  EXPECT_FALSE(cache.boolean());
  EXPECT_FALSE(cache.all_complete());

  Library other{{"memory://other.sysml"}};
  other.add({"BaseFunctions", "=="}, Types::Classifier);       // not a function
  other.add({"KerML", "Root", "Element"}, Types::Classifier);  // not a metaclass
  other.add({"SysML", "Systems", "PartUsage"}, Types::MetadataDefinition);
  Cached partial{other};
  EXPECT_FALSE(partial.operator_function_for(Operator::Equals));
  EXPECT_FALSE(partial.metaclass(Types::Element));
  EXPECT_TRUE(partial.metaclass(Types::PartUsage));
}

TEST_F(CachedTest, EnumerationLiterals) {
  // A literal that the enumeration lacks leaves its slot empty and the cache complete.
  add_everything(library, "SysML::Systems::TriggerKind::at");
  Cached without_literal{library};
  EXPECT_TRUE(without_literal.all_complete());
  EXPECT_FALSE(without_literal.trigger_kind(TriggerKind::at));
  EXPECT_TRUE(without_literal.trigger_kind(TriggerKind::when));
  EXPECT_TRUE(without_literal.trigger_kinds()[2]);

  // A SysML literal that is no EnumerationUsage is refused and the cache stays incomplete.
  Library wrong{{"memory://wrong.sysml", "memory://metamodel.kerml"}};
  add_everything(wrong, "SysML::Systems::PortionKind::snapshot");
  wrong.add({"SysML", "Systems", "PortionKind", "snapshot"}, Types::AttributeUsage);
  Cached wrong_literal{wrong};
  EXPECT_FALSE(wrong_literal.all_complete());
  EXPECT_FALSE(wrong_literal.portion_kind(PortionKind::snapshot));
  EXPECT_TRUE(wrong_literal.portion_kind(PortionKind::timeslice));

  // A missing enumeration type leaves its literals empty and the cache incomplete.
  Library no_type{{"memory://no-type.sysml", "memory://metamodel.kerml"}};
  add_everything(no_type, "SysML::Systems::TriggerKind");
  Cached without_type{no_type};
  EXPECT_FALSE(without_type.all_complete());
  for (auto slot : without_type.trigger_kinds()) EXPECT_FALSE(slot);
}

TEST_F(CachedTest, FollowQualifiedName) {
  auto& comment = library.add({"Note"}, Types::Comment);
  library.add({"Top", "Empty"}, Types::Classifier);
  auto& inner = library.add({"Top", "Inner", "leaf"}, Types::Feature);
  auto* top = library.document(0).root()->find_member(StringID("Top")).get();
  auto* note = library.document(0).root()->find_member(StringID("Note")).get();
  AcceptedKinds features{subtype_mask_of(Types::Feature)};
  AcceptedKinds anything{subtype_mask_of(Types::Element)};

  EXPECT_EQ(follow_qualified_name(*top, segments({"Top", "Inner", "leaf"}), features).get(), &inner);
  EXPECT_FALSE(follow_qualified_name(*top, segments({"Top", "Inner", "leaf"}),
                                     AcceptedKinds{subtype_mask_of(Types::Classifier)}));
  EXPECT_FALSE(follow_qualified_name(*top, segments({"Top", "Inner", "other"}), anything));
  EXPECT_FALSE(follow_qualified_name(*top, segments({"Top", "Empty", "leaf"}), anything));  // no member table
  EXPECT_FALSE(follow_qualified_name(*note, segments({"Note", "x"}), anything));            // no namespace
  EXPECT_EQ(follow_qualified_name(*note, segments({"Note"}), anything).get(), &comment);

  // The index holds memberships only.
  auto failure =
      expect_contract_failure([&] { (void)follow_qualified_name(inner, segments({"leaf"}), anything); });
  EXPECT_EQ(failure.message, "Cannot cast Feature to Membership");
}

TEST_F(CachedTest, OutOfRangeIdentifiersAreContractFailures) {
  Cached cache;
  auto metaclass = expect_contract_failure([&] { (void)cache.metaclass(Types{175}); });
  EXPECT_EQ(metaclass.condition, "Precondition failed: to_underlying(type) < metaclasses_.size()");
  auto op = expect_contract_failure([&] { (void)cache.operator_function_for(Operator{39}); });
  EXPECT_EQ(op.condition, "Precondition failed: to_underlying(op) < operator_functions_.size()");
  auto kind = expect_contract_failure(
      [&] { (void)cache.implicit_supertype_for(Types::PartUsage, ImplicitSpecializationKind{74}); });
  EXPECT_EQ(kind.condition, "Precondition failed: to_underlying(kind) < supertypes.size()");
}

}  // namespace
}  // namespace norvex::sysml::stdlib
