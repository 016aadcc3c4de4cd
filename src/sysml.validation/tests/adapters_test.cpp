#include "sysml.validation/adapters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "sysml.validation/generated/node_walks.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::DocumentTest;
using testing::test_info;
using testing::ValidationCall;

// What the test rules saw, in order; set by each test.
struct Visits {
  std::vector<const Element*> elements;
  std::stop_source* stop = nullptr;
  std::size_t stop_after = 0;

  void see(const Element& element) {
    elements.push_back(&element);
    if (stop != nullptr && elements.size() == stop_after) stop->request_stop();
  }
};
Visits* visits = nullptr;

template <class Node, class Excluded = void>
struct Recording {
  using node_type = Node;
  using excluded_types = Excluded;
  void operator()(Node element, ValidationContext<SysMLTraits> context) const {
    context.assert_document_type();
    visits->see(*element.get());
  }
};

struct Once {
  using node_type = void;
  using excluded_types = void;
  void operator()(ValidationContext<SysMLTraits>) const { ++calls; }
  static inline int calls = 0;
};

struct Configured {
  using node_type = NodeRef<const Import>;
  using excluded_types = void;
  void operator()(node_type, ValidationContext<SysMLTraits>) const {}
  bool flag = false;
};

struct Reporting {
  using node_type = NodeRef<const LibraryPackage>;
  using excluded_types = void;
  static constexpr Message<2> message{"{} has {} members"};
  void operator()(node_type element, ValidationContext<SysMLTraits> context) const {
    DiagnosticArgs args;
    args.segment = NodeSegmentSource{element.get()};
    context.report(std::move(args), message, "package", 0);
  }
};

class RuleAdapters : public DocumentTest {
 protected:
  RuleAdapters() { visits = &seen; }
  ~RuleAdapters() override { visits = nullptr; }

  template <class Rule, class... Option>
  std::shared_ptr<ValidationRule> registered(Option&&... option) {
    return registry.add_rule<Rule>(test_info(typeid(Rule).name()), std::forward<Option>(option)...);
  }
  std::vector<const Element*> run(const ValidationRule& rule, std::stop_token stop = {}) {
    seen.elements.clear();
    ValidationCall call(*doc, rule, std::move(stop));
    rule.validate(call.context);
    return seen.elements;
  }

  Visits seen;
  ModelValidationRegistry<SysMLTraits> registry{&rule_documentation_url};
};

TEST_F(RuleAdapters, ElementRuleWalksPoolsInIdentifierOrder) {
  auto& package_a = doc->create<Package>();
  auto& comment = doc->create<Comment>();
  auto& package_b = doc->create<Package>();
  auto& name_space = doc->create<Namespace>();
  auto& import = doc->create<MembershipImport>();
  auto rule = registered<Recording<NodeRef<const Element>>>();
  const std::vector<const Element*> expected{doc->root(), &name_space, &comment,
                                             &import,     &package_a,  &package_b};
  EXPECT_EQ(run(*rule), expected);
  // The walk by node mask visits the same elements in the same order.
  ModelValidationRuleFn<NodeRef<const Element>, Recording<NodeRef<const Element>>> by_mask(
      test_info("by-mask"), NodeWalk<NodeRef<const Element>, void>::mask, nullptr);
  EXPECT_EQ(run(by_mask), expected);
  EXPECT_EQ(by_mask.node_filter().count(), metaclass_count);
}

TEST_F(RuleAdapters, ImportRuleWalksImportsAndExposes) {
  auto& namespace_expose = doc->create<NamespaceExpose>();
  auto& membership_expose = doc->create<MembershipExpose>();
  auto& membership_import = doc->create<MembershipImport>();
  auto& namespace_import = doc->create<NamespaceImport>();
  doc->create<Package>();
  auto rule = registered<Recording<NodeRef<const Import>>>();
  EXPECT_EQ(run(*rule), (std::vector<const Element*>{&namespace_import, &membership_import,
                                                     &membership_expose, &namespace_expose}));
  EXPECT_TRUE(rule->node_filter().test(static_cast<std::size_t>(Types::Import)));
  EXPECT_TRUE(rule->node_filter().test(static_cast<std::size_t>(Types::Expose)));
  EXPECT_EQ(rule->node_filter().count(), 6u);
}

TEST_F(RuleAdapters, DefinitionSubtypesComeInIdentifierOrder) {
  auto& port = doc->create<PortDefinition>();
  auto& part = doc->create<PartDefinition>();
  auto& item = doc->create<ItemDefinition>();
  auto rule = registered<Recording<NodeRef<const Definition>>>();
  // A port definition comes with its conjugated port definition, a subtype walked after it.
  const auto walked = run(*rule);
  ASSERT_EQ(walked.size(), 4u);
  EXPECT_EQ(std::vector<const Element*>(walked.begin(), walked.begin() + 3),
            (std::vector<const Element*>{&item, &part, &port}));
  EXPECT_EQ(walked[3]->type_id(), Types::ConjugatedPortDefinition);
}

TEST_F(RuleAdapters, ExcludedMetaclassesAndTheirSubtypesAreNotChecked) {
  using Rule =
      Recording<NodeRef<const Namespace>, NodeTypes<InvocationExpression, FeatureReferenceExpression,
                                                    LiteralExpression, NullExpression, BindingConnector>>;
  auto& package = doc->create<Package>();
  auto& constructor = doc->create<ConstructorExpression>();
  Element* excluded_operator = nullptr;
  for (Types excluded : {Types::InvocationExpression, Types::OperatorExpression, Types::SelectExpression,
                         Types::TriggerInvocationExpression, Types::LiteralInteger, Types::LiteralString,
                         Types::FeatureReferenceExpression, Types::NullExpression, Types::BindingConnector}) {
    Element& element = doc->construct(excluded);
    if (excluded == Types::OperatorExpression) excluded_operator = &element;
  }
  auto rule = registered<Rule>();
  EXPECT_EQ(run(*rule), (std::vector<const Element*>{doc->root(), &package, &constructor}));

  // A bound metaclass that is also excluded keeps itself and loses its subtypes.
  using Quantity = Recording<NodeRef<const OperatorExpression>, NodeTypes<OperatorExpression>>;
  seen.elements.clear();
  auto& operator_expression = doc->create<OperatorExpression>();
  doc->create<SelectExpression>();
  doc->create<IndexExpression>();
  auto quantity = registered<Quantity>();
  EXPECT_EQ(run(*quantity), (std::vector<const Element*>{excluded_operator, &operator_expression}));
  EXPECT_EQ(quantity->node_filter().count(), 1u);
}

TEST_F(RuleAdapters, ReleasedSlotsAreSkipped) {
  auto& first = doc->create<LibraryPackage>();
  auto& second = doc->create<LibraryPackage>();
  auto& third = doc->create<LibraryPackage>();
  doc->release_element(second);
  auto rule = registered<Recording<NodeRef<const LibraryPackage>>>();
  EXPECT_EQ(run(*rule), (std::vector<const Element*>{&first, &third}));
  auto& reused = doc->create<LibraryPackage>();
  EXPECT_EQ(&reused, &second);
  EXPECT_EQ(run(*rule), (std::vector<const Element*>{&first, &reused, &third}));
}

TEST_F(RuleAdapters, NothingToCheckCallsNothing) {
  doc->create<Package>();
  auto rule = registered<Recording<NodeRef<const LibraryPackage>>>();
  EXPECT_TRUE(run(*rule).empty());
}

TEST_F(RuleAdapters, AStopEndsTheWalkBetweenTwoElements) {
  for (int i = 0; i < 40; ++i) doc->create<LibraryPackage>();
  auto rule = registered<Recording<NodeRef<const LibraryPackage>>>();
  std::stop_source stop;
  seen.stop = &stop;
  seen.stop_after = 20;
  // Requested while the 20th element is checked, honoured at the next poll.
  EXPECT_EQ(run(*rule, stop.get_token()).size(), 2 * detail::stop_poll_interval);
  seen.stop = nullptr;
  // Requested before the walk: nothing is checked.
  EXPECT_TRUE(run(*rule, stop.get_token()).empty());
  std::stop_source idle;
  EXPECT_EQ(run(*rule, idle.get_token()).size(), 40u);
}

TEST_F(RuleAdapters, TargetAnswersForTheRuleTypeOnly) {
  using Rule = Recording<NodeRef<const LibraryPackage>>;
  auto rule = registered<Rule>();
  ASSERT_NE(rule->target(typeid(Rule)), nullptr);
  EXPECT_EQ(rule->target(typeid(ValidationRule)), nullptr);
  EXPECT_EQ(rule->target(typeid(StaticModelValidationRuleFn<NodeRef<const LibraryPackage>, void, Rule>)),
            nullptr);
  EXPECT_EQ(rule->target(typeid(Once)), nullptr);

  auto configured = registered<Configured>(true);
  const auto* object = static_cast<const Configured*>(configured->target(typeid(Configured)));
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->flag);
}

TEST_F(RuleAdapters, RegistrationKeepsTheFirstRuleOfACode) {
  using Rule = Recording<NodeRef<const LibraryPackage>>;
  auto first = registered<Rule>();
  EXPECT_EQ(registered<Rule>(), first);
  EXPECT_EQ(registry.rule_count(), 1u);
  EXPECT_EQ(first->documentation_urls()[0], *rule_documentation_url(first->info().code));
}

TEST_F(RuleAdapters, DocumentRuleRunsOncePerDocument) {
  auto rule = registered<Once>();
  EXPECT_TRUE(rule->node_filter().none());
  Once::calls = 0;
  run(*rule);
  EXPECT_EQ(Once::calls, 1);
  auto other = testing::new_document("memory://other.sysml");
  ValidationCall call(*other, *rule);
  rule->validate(call.context);
  EXPECT_EQ(Once::calls, 2);
}

TEST_F(RuleAdapters, ChecksReportThroughTheContext) {
  auto& package = doc->create<LibraryPackage>();
  auto rule = registered<Reporting>();
  ValidationCall call(*doc, *rule);
  rule->validate(call.context);
  ASSERT_EQ(call.reports.all().size(), 1u);
  const auto& reported = call.reports.all()[0];
  EXPECT_EQ(reported.message, "package has 0 members");
  EXPECT_EQ(reported.code(), rule->info().code.view());
  EXPECT_EQ(std::get<NodeSegmentSource>(reported.args.segment).node, &package);
}

TEST_F(RuleAdapters, SeveralBoundMetaclasses) {
  auto& feature = doc->create<MetadataFeature>();
  auto& usage = doc->create<MetadataUsage>();
  std::vector<std::string> seen_as;
  struct Metadata {
    using node_type = NodeRefs<const MetadataFeature, const MetadataUsage>;
    using excluded_types = void;
    void operator()(node_type element, ValidationContext<SysMLTraits>) const {
      const NodeRef<const Feature> common = element;
      EXPECT_EQ(common.get(), element.get());
      EXPECT_TRUE(element.as<Feature>().has_value());
      visits->see(*element.visit([](auto node) -> const Element* { return node.get(); }));
      names->push_back(element.visit([](auto node) {
        return std::string(
            type_name(metaclass_v<std::remove_const_t<typename decltype(node)::element_type>>));
      }));
    }
    std::vector<std::string>* names;
  };
  auto rule = registered<Metadata>(&seen_as);
  EXPECT_EQ(run(*rule), (std::vector<const Element*>{&feature, &usage}));
  EXPECT_EQ(seen_as, (std::vector<std::string>{"MetadataFeature", "MetadataUsage"}));
}

TEST(NodeMasks, ParsingRefusesMalformedMasks) {
  const auto filter = detail::parse_node_mask(NodeWalk<NodeRef<const Import>, void>::mask);
  EXPECT_TRUE(filter.test(static_cast<std::size_t>(Types::NamespaceImport)));
  EXPECT_FALSE(filter.test(static_cast<std::size_t>(Types::Package)));
  std::string text(metaclass_count, '0');
  text.back() = '1';
  EXPECT_EQ(detail::parse_node_mask(text), ValidationRule::NodeFilter{1});
  text[3] = 'x';
  try {
    detail::parse_node_mask(text);
    ADD_FAILURE() << "expected std::invalid_argument";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid bitset char");
  }
  EXPECT_THROW(detail::parse_node_mask("01"), std::invalid_argument);
}

class PlainDocument final : public BasicDocument {
 public:
  PlainDocument() : BasicDocument(testing::options("memory://plain.kerml")) {}
  const std::type_info& model_type() const noexcept override { return typeid(PlainDocument); }
  void clear() override {}
};

TEST(RuleAdapterDeath, DocumentsOfAnotherModelTypeAreRefused) {
  ModelValidationRegistry<SysMLTraits> registry(&rule_documentation_url);
  auto element_rule = registry.add_rule<Recording<NodeRef<const LibraryPackage>>>(test_info("element"));
  auto document_rule = registry.add_rule<Once>(test_info("document"));
  auto plain = make_ref<PlainDocument>();
  for (const auto& rule : {element_rule, document_rule}) {
    ValidationCall call(*plain, *rule);
    EXPECT_DEATH(rule->validate(call.context),
                 "Postcondition failed: typeid\\(M\\) == document.model_type\\(\\)");
  }
}

TEST(RuleAdapterDeath, DataOfAnotherTypeIsRefused) {
  auto doc = testing::new_document();
  ModelValidationRegistry<SysMLTraits> registry(&rule_documentation_url);
  auto rule = registry.add_rule<Once>(test_info("document"));
  const int data = 1;
  ValidationCall call(*doc, *rule, {}, ValidationDataRef(data));
  const ValidationContext<SysMLTraits> context(call.context);
  EXPECT_DEATH(static_cast<void>(context.data()),
               "Invalid cast attempted from int to norvex::sysml::ValidationData");
}

}  // namespace
}  // namespace norvex::sysml
