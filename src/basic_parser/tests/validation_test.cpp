#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <memory_resource>
#include <stop_token>
#include <string>
#include <vector>

#include "basic_parser/tests/walk_helpers.hpp"
#include "basic_parser/validation/validation_context.hpp"
#include "basic_parser/validation/validation_rule.hpp"
#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

using norvex::testing::ContractCapture;
using norvex::testing::expect_contract_failure;

using testing::PlainNode;
using testing::WalkDocument;

Ref<WalkDocument> document_at(std::string_view url) {
  DocumentOptions options;
  options.url = boost::urls::url(url);
  options.language = StringID("sysml");
  return make_ref<WalkDocument>(std::move(options));
}

class FakeRule final : public ValidationRule {
 public:
  using ValidationRule::ValidationRule;
  const void* target(const std::type_info&) const noexcept override { return nullptr; }

 private:
  void vvalidate(const BasicValidationContext&) const override {}
};

const std::array<ValidationRuleCode, 3> three_related{{
    {StringID("rule-second"), std::nullopt, "second docs"},
    {StringID("rule-third"), StringID("https://example.org/third"), "third docs"},
    {StringID("rule-fourth"), StringID(""), "fourth docs"},
}};

ValidationRuleInfo info_of(std::string_view code, std::span<const ValidationRuleCode> related = {},
                           ValidationTiming timing = ValidationTiming::OnType) {
  return ValidationRuleInfo{StringID(code), StringID("norvex"), DiagnosticSeverity::error,
                            timing,         std::nullopt,       related,
                            "main docs"};
}

DocumentationUrlFn url_function() {
  return [](const StringID& code) -> std::optional<StringID> {
    if (code.view() == "rule-unlisted") return std::nullopt;
    return StringID("https://docs/" + std::string(code.view()));
  };
}

std::shared_ptr<FakeRule> make_rule(std::string_view code, const DocumentationUrlFn& urls,
                                    std::span<const ValidationRuleCode> related = {},
                                    ValidationTiming timing = ValidationTiming::OnType) {
  return std::make_shared<FakeRule>(info_of(code, related, timing), ValidationRule::NodeFilter{}, &urls);
}

TEST(ValidationRule, OneDocumentationUrlPerCode) {
  const DocumentationUrlFn urls = url_function();
  auto single = make_rule("rule-main", urls);
  ASSERT_EQ(single->documentation_urls().size(), 1u);
  EXPECT_EQ(single->documentation_urls()[0], StringID("https://docs/rule-main"));

  auto rule = make_rule("rule-main", urls, three_related);
  ASSERT_EQ(rule->documentation_urls().size(), 4u);
  // Computed, own, and computed again because the own one is empty.
  EXPECT_EQ(rule->documentation_urls()[1], StringID("https://docs/rule-second"));
  EXPECT_EQ(rule->documentation_urls()[2], StringID("https://example.org/third"));
  EXPECT_EQ(rule->documentation_urls()[3], StringID("https://docs/rule-fourth"));

  const DocumentationUrlFn empty;
  auto without = make_rule("rule-main", empty, three_related);
  EXPECT_EQ(without->documentation_urls()[0], StringID());
  EXPECT_EQ(without->documentation_urls()[2], StringID("https://example.org/third"));
  auto unlisted = make_rule("rule-unlisted", urls);
  EXPECT_EQ(unlisted->documentation_urls()[0], StringID());
  EXPECT_FALSE(unlisted->code_info(StringID("rule-unlisted")).href.has_value());
}

TEST(ValidationRule, CodeLookup) {
  const DocumentationUrlFn urls = url_function();
  auto rule = make_rule("rule-main", urls, three_related);
  const StringID second("rule-second");
  const auto by_id = rule->code_info(second);
  EXPECT_EQ(by_id.code, second);
  EXPECT_EQ(by_id.href, StringID("https://docs/rule-second"));
  EXPECT_EQ(by_id.docs, "second docs");
  const auto by_text = rule->code_info(std::string_view("rule-third"));
  EXPECT_EQ(by_text.code, StringID("rule-third"));
  EXPECT_EQ(by_text.href, StringID("https://example.org/third"));
  // The main code, and any code that is not the rule's, answer with the main code and slot 0.
  for (const auto& answer :
       {rule->code_info(StringID("rule-main")), rule->code_info(std::string_view("no-such")),
        rule->code_info(StringID("no-such"))}) {
    EXPECT_EQ(answer.code, StringID("rule-main"));
    EXPECT_EQ(answer.href, StringID("https://docs/rule-main"));
    EXPECT_EQ(answer.docs, "main docs");
  }
}

class Collect final : public ValidationExecutor {
 public:
  using ValidationExecutor::ValidationExecutor;
  void visit(std::shared_ptr<ValidationRule> rule) override { rules.push_back(std::move(rule)); }
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const auto& rule : rules) out.emplace_back(rule->info().code.view());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::shared_ptr<ValidationRule>> rules;
};

TEST(ValidationRegistry, FirstRuleUnderACodeWins) {
  ValidationRegistry registry(typeid(WalkDocument), url_function());
  EXPECT_EQ(registry.model_type(), std::type_index(typeid(WalkDocument)));
  auto first = make_rule("rule-main", registry.documentation_url_fn(), three_related);
  EXPECT_EQ(registry.add(first), first);
  EXPECT_EQ(registry.version(), 1u);
  EXPECT_EQ(registry.code_count(), 4u);
  EXPECT_EQ(registry.rule_count(), 1u);
  for (const char* code : {"rule-main", "rule-second", "rule-third", "rule-fourth"}) {
    EXPECT_EQ(registry.find(StringID(code)), first) << code;
  }
  EXPECT_EQ(registry.find(StringID("no-such")), nullptr);

  std::weak_ptr<FakeRule> second_alive;
  {
    auto second = make_rule("rule-main", registry.documentation_url_fn());
    second_alive = second;
    EXPECT_EQ(registry.add(std::move(second)), first);
  }
  EXPECT_TRUE(second_alive.expired());
  EXPECT_EQ(registry.version(), 2u);
  EXPECT_EQ(registry.code_count(), 4u);

  // A rule whose related code is taken keeps that code's first owner.
  auto other = make_rule("rule-other", registry.documentation_url_fn(), std::span(three_related).first(1));
  registry.add(other);
  EXPECT_EQ(registry.find(StringID("rule-second")), first);
  EXPECT_EQ(registry.find(StringID("rule-other")), other);
}

TEST(ValidationRegistry, EraseTakesMainCodesOnly) {
  ValidationRegistry registry(typeid(WalkDocument), url_function());
  auto rule = make_rule("rule-main", registry.documentation_url_fn(), three_related);
  registry.add(rule);
  registry.add(make_rule("rule-other", registry.documentation_url_fn()));
  EXPECT_FALSE(registry.erase(StringID("rule-second")));
  EXPECT_FALSE(registry.erase(StringID("no-such")));
  EXPECT_EQ(registry.version(), 2u);
  EXPECT_TRUE(registry.erase(StringID("rule-main")));
  EXPECT_EQ(registry.version(), 3u);
  EXPECT_EQ(registry.find(StringID("rule-main")), nullptr);
  EXPECT_EQ(registry.find(StringID("rule-second")), rule);
  Collect walk(ValidationTiming::Manual);
  registry.visit(walk);
  EXPECT_EQ(walk.codes(), std::vector<std::string>{"rule-other"});
}

TEST(ValidationRegistry, WalkAdmitsRulesByTiming) {
  ValidationRegistry registry(typeid(WalkDocument), url_function());
  const auto& urls = registry.documentation_url_fn();
  registry.add(make_rule("rule-type", urls, three_related, ValidationTiming::OnType));
  registry.add(make_rule("rule-save", urls, {}, ValidationTiming::OnSave));
  registry.add(make_rule("rule-manual", urls, {}, ValidationTiming::Manual));
  registry.add(make_rule("rule-never", urls, {}, ValidationTiming::Never));
  const std::vector<std::pair<ValidationTiming, std::vector<std::string>>> cases{
      {ValidationTiming::OnType, {"rule-type"}},
      {ValidationTiming::OnSave, {"rule-save", "rule-type"}},
      {ValidationTiming::Manual, {"rule-manual", "rule-save", "rule-type"}},
      {ValidationTiming::Never, {}},
  };
  for (const auto& [timing, expected] : cases) {
    Collect walk(timing);
    registry.visit(walk);
    EXPECT_EQ(walk.codes(), expected) << static_cast<int>(timing);
  }
}

TEST(ValidationRegistry, CollectedRulesOutliveTheRegistry) {
  Collect walk(ValidationTiming::OnType);
  {
    ValidationRegistry registry(typeid(WalkDocument), url_function());
    registry.add(make_rule("rule-main", registry.documentation_url_fn(), three_related));
    registry.visit(walk);
  }
  ASSERT_EQ(walk.rules.size(), 1u);
  EXPECT_EQ(walk.rules[0].use_count(), 1);
  EXPECT_EQ(walk.rules[0]->documentation_urls()[1], StringID("https://docs/rule-second"));
}

struct Reported {
  Ref<BasicDocument> document;
  DiagnosticArgs args;
  std::string message;
};

void record(void* context, Ref<BasicDocument> document, DiagnosticArgs& args, fmt::string_view format,
            fmt::format_args arguments) {
  static_cast<std::vector<Reported>*>(context)->push_back(
      {std::move(document), std::move(args), fmt::vformat(format, arguments)});
}

class ValidationContextTest : public ContractCapture {
 protected:
  ValidationContextTest()
      : rule_(make_rule("rule-main", urls_, three_related)),
        root_(&document_->make(1, nullptr)),
        foreign_root_(&foreign_->make(1, nullptr)) {}

  BasicValidationContext context(std::stop_token stop = {},
                                 std::pmr::memory_resource* resource = std::pmr::get_default_resource()) {
    BasicValidationContext c(document_, ValidationTiming::OnSave, ValidationReporter{&reported_, &record},
                             std::move(stop), ValidationDataRef(data_), resource);
    c.set_rule(*rule_);
    return c;
  }
  void report(BasicValidationContext& c, DiagnosticArgs args, std::string_view text = "text {}") {
    c.vreport(std::move(args), text, fmt::make_format_args(42));
  }
  DiagnosticArgs at_root() {
    DiagnosticArgs args;
    args.segment = NodeSegmentSource{root_};
    return args;
  }

  DocumentationUrlFn urls_ = url_function();
  std::shared_ptr<FakeRule> rule_;
  Ref<WalkDocument> document_ = document_at("file:///a.sysml");
  Ref<WalkDocument> foreign_ = document_at("file:///b.sysml");
  PlainNode* root_;
  PlainNode* foreign_root_;
  std::vector<Reported> reported_;
  int data_ = 7;
};

TEST_F(ValidationContextTest, CompletesCodeUrlAndSource) {
  auto c = context();
  EXPECT_EQ(c.document(), document_.get());
  EXPECT_EQ(c.timing(), ValidationTiming::OnSave);
  EXPECT_EQ(&c.rule_info(), &rule_->info());

  report(c, at_root());  // no code
  DiagnosticArgs empty_text = at_root();
  empty_text.code = std::string_view();
  report(c, std::move(empty_text));
  DiagnosticArgs related = at_root();
  related.code = StringID("rule-second");
  report(c, std::move(related));
  DiagnosticArgs related_text = at_root();
  related_text.code = std::string_view("rule-third");
  report(c, std::move(related_text));
  DiagnosticArgs foreign_code = at_root();
  foreign_code.code = std::string_view("not-a-code");
  report(c, std::move(foreign_code));

  ASSERT_EQ(reported_.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"rule-main", "https://docs/rule-main"},     {"rule-main", "https://docs/rule-main"},
      {"rule-second", "https://docs/rule-second"}, {"rule-third", "https://example.org/third"},
      {"not-a-code", "https://docs/rule-main"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DiagnosticArgs& args = reported_[i].args;
    ASSERT_TRUE(args.code.has_value());
    EXPECT_EQ(code_text(*args.code), expected[i].first) << i;
    EXPECT_EQ(args.code_description, StringID(expected[i].second)) << i;
    EXPECT_EQ(args.source, StringID("norvex")) << i;
    EXPECT_EQ(reported_[i].message, "text 42");
    EXPECT_EQ(reported_[i].document.get(), document_.get());
  }
  // The empty text became the interned main code itself.
  EXPECT_EQ(std::get<StringID>(*reported_[1].args.code), rule_->info().code);
  EXPECT_EQ(document_->use_count(), 1u + 1u + reported_.size());
}

TEST_F(ValidationContextTest, KeepsWhatTheDiagnosticSets) {
  auto c = context();
  DiagnosticArgs args = at_root();
  args.code_description = StringID("https://own");
  args.source = StringID("mine");
  report(c, std::move(args));
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].args.code_description, StringID("https://own"));
  EXPECT_EQ(reported_[0].args.source, StringID("mine"));
}

TEST_F(ValidationContextTest, SegmentNodeMustBelongToTheDocument) {
  auto c = context();
  DiagnosticArgs explicit_segment;  // an explicit segment is not checked
  report(c, std::move(explicit_segment));
  EXPECT_EQ(reported_.size(), 1u);
  for (SegmentSource segment : {SegmentSource{NodeSegmentSource{foreign_root_}},
                                SegmentSource{NodeFieldSegmentSource{foreign_root_, "declaredName", 0}},
                                SegmentSource{NodeSymbolSegmentSource{foreign_root_, "name", 0}}}) {
    DiagnosticArgs args;
    args.segment = segment;
    const auto failure = expect_contract_failure([&] { report(c, std::move(args)); });
    EXPECT_EQ(failure.condition, "Postcondition failed: assert_diagnostic_args(args, this->document_ref())");
    EXPECT_EQ(failure.message, "Invalid diagnostic - segment node is from another document");
  }
  EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(ValidationContextTest, StopAndData) {
  EXPECT_FALSE(context().stop_requested());
  EXPECT_FALSE(context().stop_possible());
  std::stop_source source;
  auto c = context(source.get_token());
  EXPECT_TRUE(c.stop_possible());
  EXPECT_FALSE(c.stop_requested());
  source.request_stop();
  EXPECT_TRUE(c.stop_requested());

  EXPECT_TRUE(c.data().holds<int>());
  EXPECT_EQ(&c.data().get<int>(), &data_);
  const auto failure = expect_contract_failure([&] { static_cast<void>(c.data().get<long>()); });
  EXPECT_EQ(failure.condition, "Precondition failed: holds<T>()");
  EXPECT_EQ(failure.message, "Invalid cast attempted from int to long");
}

TEST(ValidationContextDeath, ReportWithoutRuleOrResource) {
  auto document = document_at("file:///a.sysml");
  BasicValidationContext c(document, ValidationTiming::OnType, {}, {}, {}, nullptr);
  EXPECT_DEATH(static_cast<void>(c.memory_resource()), "");
  EXPECT_DEATH(c.vreport(DiagnosticArgs{}, "x", {}), "No validation rule is running");
}

}  // namespace
}  // namespace norvex
