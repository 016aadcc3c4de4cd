#include "sysml.validation/check_routines.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sysml.validation/adapters.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::DocumentTest;
using testing::relate;
using testing::test_info;
using testing::ValidationCall;

// Runs `check` with a context over `document` whose running rule is a plain test rule.
class Checks : public DocumentTest {
 protected:
  struct Noop {
    using node_type = void;
    using excluded_types = void;
    void operator()(ValidationContext<SysMLTraits>) const {}
  };

  template <class Check>
  std::vector<testing::Reported> run(Check&& check) {
    ValidationCall call(*doc, *rule_);
    check(ValidationContext<SysMLTraits>(call.context));
    return std::move(call.reports.all());
  }

  ModelValidationRegistry<SysMLTraits> registry_{&rule_documentation_url};
  std::shared_ptr<ValidationRule> rule_ = registry_.add_rule<Noop>(test_info("test-rule"));
};

const Element* node_of(const testing::Reported& reported) {
  return static_cast<const Element*>(std::get<NodeSegmentSource>(reported.args.segment).node);
}

static constexpr Message<0> too_many{"Too many"};

TEST_F(Checks, AtMostOneReportsEveryLaterRow) {
  auto& type = make<Class>();
  auto& a = make<Class>();
  auto& b = make<Class>();
  auto& first = relate(type, a, Types::Conjugation);
  relate(type, b, Types::Subclassification);
  auto& second = relate(type, b, Types::Conjugation);
  auto& third = relate(type, a, Types::Conjugation);
  const auto reports = run([&](ValidationContext<SysMLTraits> context) {
    const auto found = detail::check_at_most_one(
        type.heritage_container(), subtype_mask_of(Types::Conjugation), {context, too_many, "conjugator"});
    EXPECT_EQ(found.get(), &first);
  });
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(node_of(reports[0]), &second);
  EXPECT_EQ(node_of(reports[1]), &third);
  for (const auto& reported : reports) {
    EXPECT_EQ(reported.message, "Too many");
    EXPECT_EQ(reported.code(), "test-rule");
    ASSERT_EQ(reported.args.related_information.size(), 1u);
    const auto& note = reported.args.related_information[0];
    EXPECT_EQ(note.message, "First conjugator declared here");
    EXPECT_EQ(note.uri, doc->url());
    EXPECT_EQ(note.segment, DocumentSegment::from_node(first));
    EXPECT_EQ(note.depth, 0);
  }

  // A first found before makes every kept row a report.
  const auto given = run([&](ValidationContext<SysMLTraits> context) {
    detail::check_at_most_one(type.heritage_container(), subtype_mask_of(Types::Conjugation),
                              {context, too_many, "conjugator"}, &a);
  });
  EXPECT_EQ(given.size(), 3u);
  EXPECT_TRUE(run([&](ValidationContext<SysMLTraits> context) {
                detail::check_at_most_one(type.heritage_container(), subtype_mask_of(Types::Redefinition),
                                          {context, too_many, "redefinition"});
              }).empty());
}

TEST_F(Checks, AtMostOneHeritageCountsTheExactMetaclass) {
  auto& feature = make<Feature>();
  auto& a = make<Feature>();
  auto& first = relate(feature, a, Types::Subsetting);
  relate(feature, a, Types::ReferenceSubsetting);  // a subtype does not count
  auto& second = relate(feature, a, Types::Subsetting);
  const StringID code("test-related-code");
  const auto reports = run([&](ValidationContext<SysMLTraits> context) {
    detail::check_at_most_one_heritage(feature, context, Types::Subsetting, "subsetting", code);
    detail::check_at_most_one_heritage(feature, context, Types::ReferenceSubsetting, "reference subsetting");
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &second);
  EXPECT_EQ(reports[0].message, "At most one subsetting is allowed");
  EXPECT_EQ(std::get<StringID>(*reports[0].args.code), code);
  ASSERT_EQ(reports[0].args.related_information.size(), 1u);
  EXPECT_EQ(reports[0].args.related_information[0].message, "Previous subsetting here");
  EXPECT_EQ(reports[0].args.related_information[0].segment, DocumentSegment::from_node(first));
}

TEST_F(Checks, NotOneReportsASingleRelationship) {
  auto& a = make<Class>();
  auto& b = make<Class>();
  detail::NotOneRelationship none;
  detail::NotOneRelationship one;
  one(a);
  detail::NotOneRelationship two;
  two(a);
  two(b);
  const auto reports = run([&](ValidationContext<SysMLTraits> context) {
    for (const auto* state : {&none, &one, &two}) detail::report_not_one(*state, context, too_many);
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &a);
}

// The most specific types keep their order; a type that another entry specializes goes, whichever side of
// it that entry stands.
TEST_F(Checks, MostSpecificTypesDropEveryTypeAnotherEntrySpecializes) {
  auto& base = make<Class>();
  auto& middle = make<Class>();
  auto& leaf = make<Class>();
  auto& other = make<Class>();
  relate(middle, base, Types::Subclassification);
  relate(leaf, middle, Types::Subclassification);
  struct Case {
    std::vector<const Type*> in;
    std::vector<const Type*> out;
  };
  const std::vector<Case> cases{
      {{}, {}},
      {{&base}, {&base}},
      {{&base, &leaf, &other}, {&leaf, &other}},
      {{&leaf, &middle, &base}, {&leaf}},
      {{&other, &middle, &leaf, &base}, {&other, &leaf}},
  };
  for (const Case& c : cases) {
    std::vector<const Type*> list = c.in;
    const auto kept = detail::most_specific_types(list);
    EXPECT_EQ(std::vector<const Type*>(kept.begin(), kept.end()), c.out);
  }
}

// A usage whose reference names a feature of the wrong metaclass is reported at the reference with a note
// at the referenced feature; an allowed metaclass and a usage without a reference are not.
TEST_F(Checks, UsageReferenceTestsTheReferencedMetaclass) {
  static constexpr Message<0> wrong{"Wrong reference"};
  auto& usage = make<PartUsage>();
  auto& attribute = make<AttributeUsage>();
  auto& part = make<PartUsage>();
  auto& unreferenced = make<PartUsage>();
  const auto check = [&](const Feature& checked) {
    return run([&](ValidationContext<SysMLTraits> context) {
      detail::check_usage_reference(checked, context, subtype_mask_of(Types::PartUsage), wrong);
    });
  };
  auto& reference = relate(usage, attribute, Types::ReferenceSubsetting);
  const auto reports = check(usage);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Wrong reference");
  const auto& segment = std::get<NodeFieldSegmentSource>(reports[0].args.segment);
  EXPECT_EQ(segment.node, &reference);
  EXPECT_EQ(segment.field, "target");
  ASSERT_EQ(reports[0].args.related_information.size(), 1u);
  EXPECT_EQ(reports[0].args.related_information[0].message, "Referenced AttributeUsage declared here");

  auto& allowed = make<PartUsage>();
  relate(allowed, part, Types::ReferenceSubsetting);
  EXPECT_TRUE(check(allowed).empty());
  EXPECT_TRUE(check(unreferenced).empty());
}

TEST_F(Checks, OwningTypeReportsAnOwnerOutsideTheMask) {
  static constexpr Message<0> misplaced{"Misplaced"};
  auto& definition = make<PartDefinition>();
  auto& package = make<Package>();
  // The owner of a membership is the namespace that holds it.
  auto& in_definition = add_member(definition, doc->create<PartUsage>());
  auto& in_package = add_member(package, doc->create<PartUsage>());
  const auto reports = run([&](ValidationContext<SysMLTraits> context) {
    for (const Element* element :
         {static_cast<const Element*>(&in_definition), static_cast<const Element*>(&in_package),
          static_cast<const Element*>(doc->root())})
      detail::check_owning_type(*element, context, subtype_mask_of(Types::Definition), misplaced);
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(node_of(reports[0]), &in_package);
  EXPECT_EQ(reports[0].message, "Misplaced");
}

class LibraryTests : public DocumentTest {
 protected:
  // A root package `Base` holding `things`, and `Base::Inner::things` one level deeper.
  LibraryTests() {
    auto& base = make<Package>();
    base.set_declared_name(StringID("Base"));
    things.set_declared_name(StringID("things"));
    add_member(base, things);
    auto& inner = add_new_member<Package>(base);
    inner.set_declared_name(StringID("Inner"));
    deep.set_declared_name(StringID("things"));
    add_member(inner, deep);
  }

  Feature& things = doc->create<Feature>();
  Feature& deep = doc->create<Feature>();
  static constexpr std::array<std::string_view, 2> path{"Base", "things"};
};

TEST_F(LibraryTests, ByNameWithoutTheLibrary) {
  EXPECT_TRUE(detail::is_library_element(things, nullptr, path));
  EXPECT_FALSE(detail::is_library_element(deep, nullptr, path));
  // With the library element given, only identity counts.
  EXPECT_TRUE(detail::is_library_element(deep, &deep, path));
  EXPECT_FALSE(detail::is_library_element(things, &deep, path));

  auto& user = make<Feature>();
  relate(user, things, Types::Subsetting);
  std::optional<bool> memo;
  EXPECT_TRUE(detail::specializes_library_type(memo, user, nullptr, path));
  EXPECT_EQ(memo, true);
  // Answered from the memo, whatever is asked next.
  EXPECT_TRUE(detail::specializes_library_type(memo, user, &deep, path));
  std::optional<bool> by_identity;
  EXPECT_FALSE(detail::specializes_library_type(by_identity, user, &deep, path));
  std::optional<bool> unrelated;
  EXPECT_FALSE(detail::specializes_library_type(unrelated, deep, nullptr, path));
}

TEST(FormatJoinedView, SeparatesNamesOnly) {
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> one{"payload"};
  const std::vector<std::string_view> two{"sequence", "body action"};
  EXPECT_EQ(fmt::format("missing: {}", detail::format_joined_view(none, ", ")), "missing: ");
  EXPECT_EQ(fmt::format("missing: {}", detail::format_joined_view(one, ", ")), "missing: payload");
  EXPECT_EQ(fmt::format("missing: {}", detail::format_joined_view(two, ", ")),
            "missing: sequence, body action");
  EXPECT_EQ(fmt::format("{:>4}", detail::format_joined_view(std::vector<std::string_view>{"a", "b"}, "|")),
            "   a|   b");
}

// Names need syntax: the definition's syntax node is parsed from text and given to the element.
class NameSegments : public DocumentTest {
 protected:
  NameSegments() {
    parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml()));
    tree = parser.parse_string("part def <s> A;\npart def <t>;\n");
  }

  CstNode definition(std::uint32_t index) {
    std::vector<CstNode> found;
    collect(tree->root_node(), found);
    return found.at(index);
  }
  static void collect(const CstNode& node, std::vector<CstNode>& found) {
    if (node.type() == "PartDefinition") found.push_back(node);
    for (std::uint32_t i = 0; i < node.child_count(); ++i) collect(*node.child(i), found);
  }

  tree_sitter::Parser parser;
  std::optional<tree_sitter::Tree> tree;
};

TEST_F(NameSegments, NameOrShortName) {
  ASSERT_TRUE(tree.has_value());
  auto& named = make<PartDefinition>();
  named.set_declared_name(StringID("A"));
  named.set_declared_short_name(StringID("s"));
  named.set_cst_node(definition(0));
  const auto name = DocumentSegment::from_node_field(named, "declaredName", 0);
  const auto short_name = DocumentSegment::from_node_field(named, "declaredShortName", 0);
  ASSERT_NE(name, short_name);
  EXPECT_EQ(detail::name_segment(named), name);
  EXPECT_EQ(detail::name_segment(named, "A"), name);
  EXPECT_EQ(detail::name_segment(named, "s"), short_name);
  EXPECT_EQ(detail::name_segment(named, "other"), name);
  // An owning membership stands for its member.
  EXPECT_EQ(detail::name_segment(*named.owning_membership()), name);

  auto& short_only = make<PartDefinition>();
  short_only.set_declared_short_name(StringID("t"));
  short_only.set_cst_node(definition(1));
  const auto only_short = DocumentSegment::from_node_field(short_only, "declaredShortName", 0);
  EXPECT_EQ(detail::name_segment(short_only), only_short);
  EXPECT_EQ(detail::name_segment(short_only, "t"), only_short);
  // Another name than its short name: the name field, which it lacks, so the whole definition.
  EXPECT_EQ(detail::name_segment(short_only, "u"), DocumentSegment::from_node(short_only));
}

}  // namespace
}  // namespace norvex::sysml
