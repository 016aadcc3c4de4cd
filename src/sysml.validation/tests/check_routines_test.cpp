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
