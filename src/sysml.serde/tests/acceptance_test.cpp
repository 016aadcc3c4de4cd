// Acceptance of read elements: JSON text in, the S-expression dump of the document or the messages out;
// linking of the references left pending; positioned errors of malformed JSON text.

#include "sysml.serde/acceptance.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <functional>
#include <string>
#include <vector>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/type_members.hpp"
#include "sysml.model/types/relationship_body.hpp"
#include "sysml.parser/tests/model_text.hpp"
#include "sysml.serde/id_map.hpp"
#include "sysml.serde/json_text_reader.hpp"

namespace norvex::sysml::serde {
namespace {

// "#nn" in a fixture stands for the identifier 00000000-0000-0000-0000-0000000000nn.
std::string id_text(int n) { return fmt::format("00000000-0000-0000-0000-{:012}", n); }
UUID id(int n) { return boost::uuids::string_generator()(id_text(n)); }

std::string expand(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 2 < text.size() && std::isdigit(text[i + 1]) && std::isdigit(text[i + 2])) {
      out += id_text((text[i + 1] - '0') * 10 + (text[i + 2] - '0'));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

class AcceptanceTest : public ::testing::Test {
 protected:
  std::expected<DeserializedModel, std::string> read(std::string_view text) {
    messages.clear();
    json = expand(text);
    return read_json_text(deserializer, json, sink());
  }
  DeserializationSink sink() { return DeserializationSink{collect}; }
  Element* element(int n) {
    auto entry = deserializer.accepter().find_element(id(n));
    return entry ? entry->element : nullptr;
  }
  std::string id_of(int n) { return fmt::format("{}", element(n)->element_id()); }
  // Replaces "@nn" by the element id of the object "#nn".
  std::vector<std::string> expand_ids(std::vector<std::string> texts) {
    for (std::string& text : texts) {
      for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
        text.replace(at, 3, id_of((text[at + 1] - '0') * 10 + (text[at + 2] - '0')));
      }
    }
    return texts;
  }

  Ref<SysMLDocument> document = testing::new_document("file:///models/a.sysml");
  Deserializer deserializer{document};
  std::string json;
  std::vector<std::string> messages;
  std::function<void(const DeserializationMessageContext&, fmt::string_view, fmt::format_args)> collect =
      [this](const DeserializationMessageContext& context, fmt::string_view format, fmt::format_args args) {
        messages.push_back(format_deserialization_message(context, format, args));
      };
};

// package P { attribute def T; attribute a : T [1] = 5; }
constexpr std::string_view typed_usage = R"([
  {"@type": "Namespace", "@id": "#01", "ownedRelationship": [{"@id": "#02"}]},
  {"@type": "OwningMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
  {"@type": "Package", "@id": "#03", "declaredName": "P", "ownedRelationship": [{"@id": "#04"}, {"@id": "#06"}]},
  {"@type": "OwningMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
  {"@type": "AttributeDefinition", "@id": "#05", "declaredName": "T"},
  {"@type": "OwningMembership", "@id": "#06", "ownedRelatedElement": [{"@id": "#07"}]},
  {"@type": "AttributeUsage", "@id": "#07", "declaredName": "a",
   "ownedRelationship": [{"@id": "#08"}, {"@id": "#09"}, {"@id": "#13"}]},
  {"@type": "FeatureTyping", "@id": "#08", "type": {"@id": "#05"}, "typedFeature": {"@id": "#07"}},
  {"@type": "OwningMembership", "@id": "#09", "ownedRelatedElement": [{"@id": "#10"}]},
  {"@type": "MultiplicityRange", "@id": "#10", "ownedRelationship": [{"@id": "#11"}]},
  {"@type": "OwningMembership", "@id": "#11", "ownedRelatedElement": [{"@id": "#12"}]},
  {"@type": "LiteralInteger", "@id": "#12", "value": 1},
  {"@type": "FeatureValue", "@id": "#13", "ownedRelatedElement": [{"@id": "#14"}]},
  {"@type": "LiteralInteger", "@id": "#14", "value": 5}
])";

TEST_F(AcceptanceTest, ATypedUsageWithMultiplicityAndValueDumpsAsItsText) {
  auto model = read(typed_usage);
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(messages, std::vector<std::string>{});
  auto built = testing::build_text("package P { attribute def T; attribute a : T [1] = 5; }");
  ASSERT_TRUE(built.diagnostics.empty());
  // The text is not linked, so references are compared by the roles test below.
  const SexpOptions options{.include_implicit = false};
  EXPECT_EQ(sexp(*document->root(), options), sexp(built.root(), options));
}

struct MessageCase {
  std::string_view name;
  std::string_view json;
  std::vector<std::string> messages;  // "@nn" stands for the element id of the object "#nn"
};

TEST_F(AcceptanceTest, AppliersReportAgainstTheElementAndSkipTheChild) {
  const std::vector<MessageCase> cases{
      {"a specialization in a package body",
       R"([{"@type": "Package", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}]},
           {"@type": "Specialization", "@id": "#02", "general": {"@id": "#05"}, "specific": {"@id": "#05"}},
           {"@type": "OwningMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
           {"@type": "Class", "@id": "#05"}])",
       {"Package (@01): deserialization error: Invalid namespace body owned relationship type: "
        "Specialization (@02)"}},
      {"a membership with extra targets, one of them unresolved",
       R"([{"@type": "Package", "@id": "#01", "ownedRelationship": [{"@id": "#05"}, {"@id": "#06"}, {"@id": "#02"}]},
           {"@type": "Membership", "@id": "#02",
            "memberElement": [{"@id": "#03"}, {"@id": "#04"}, {"@id": "#09", "@uri": "memory://b.sysml"}]},
           {"@type": "OwningMembership", "@id": "#05", "ownedRelatedElement": [{"@id": "#03"}]},
           {"@type": "OwningMembership", "@id": "#06", "ownedRelatedElement": [{"@id": "#04"}]},
           {"@type": "Class", "@id": "#03"}, {"@type": "Class", "@id": "#04"}])",
       {"Membership (@02): deserialization error: Invalid Membership - unexpected extra reference to Class "
        "(@04)",
        "Membership (@02): deserialization error: Invalid Membership - unexpected extra reference to "
        "unresolved "
        "reference (00000000-0000-0000-0000-000000000009)"}},
      {"a comment that references an element",
       R"([{"@type": "Comment", "@id": "#01", "body": "x", "annotatedElement": [{"@id": "#01"}]}])",
       {}},
      {"a feature membership owning a class",
       R"([{"@type": "PartDefinition", "@id": "#01", "ownedRelationship": [{"@id": "#02"}]},
           {"@type": "FeatureMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
           {"@type": "Class", "@id": "#03"}])",
       {"FeatureMembership (@02): deserialization error: Invalid namespace body related element type: Class "
        "(@03)"}},
      {"a flow usage whose message comes before an end",
       R"([{"@type": "FlowUsage", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}]},
           {"@type": "ParameterMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
           {"@type": "EventOccurrenceUsage", "@id": "#03"},
           {"@type": "EndFeatureMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
           {"@type": "ReferenceUsage", "@id": "#05"}])",
       {"FlowUsage (@01): deserialization error: Invalid ends feature EndFeatureMembership (@04) - already "
        "contains messages"}},
      {"a flow usage whose end comes before a message",
       R"([{"@type": "FlowUsage", "@id": "#01", "ownedRelationship": [{"@id": "#04"}, {"@id": "#02"}]},
           {"@type": "ParameterMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
           {"@type": "EventOccurrenceUsage", "@id": "#03"},
           {"@type": "EndFeatureMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
           {"@type": "ReferenceUsage", "@id": "#05"}])",
       {"FlowUsage (@01): deserialization error: Invalid messages feature ParameterMembership (@02) - "
        "already "
        "contains ends"}},
      {"an owning membership without member in a metadata access expression",
       R"([{"@type": "MetadataAccessExpression", "@id": "#01", "ownedRelationship": [{"@id": "#02"}]},
           {"@type": "OwningMembership", "@id": "#02"}])",
       {"OwningMembership (@02): deserialization error: Invalid namespace body relationship - missing owned "
        "related element"}},
      {"two transition parameters owning one usage",
       R"([{"@type": "TransitionUsage", "@id": "#01",
            "ownedRelationship": [{"@id": "#03"}, {"@id": "#05"}, {"@id": "#07"}, {"@id": "#10"}]},
           {"@type": "ParameterMembership", "@id": "#03", "ownedRelatedElement": [{"@id": "#04"}]},
           {"@type": "ReferenceUsage", "@id": "#04"},
           {"@type": "ParameterMembership", "@id": "#05", "ownedRelatedElement": [{"@id": "#04"}]},
           {"@type": "TransitionFeatureMembership", "@id": "#07", "ownedRelatedElement": [{"@id": "#08"}]},
           {"@type": "AcceptActionUsage", "@id": "#08"},
           {"@type": "OwningMembership", "@id": "#10", "ownedRelatedElement": [{"@id": "#11"}]},
           {"@type": "SuccessionAsUsage", "@id": "#11"}])",
       {"/3: deserialization error: ReferenceUsage (@04) is owned more than once",
        "ParameterMembership (@03): deserialization error: Invalid owned element ReferenceUsage (@04) - "
        "cannot steal ownership"}},
      {"an owning membership without member in a body",
       R"([{"@type": "Package", "@id": "#01", "ownedRelationship": [{"@id": "#02"}]},
           {"@type": "OwningMembership", "@id": "#02"}])",
       {"OwningMembership (@02): deserialization error: Invalid namespace body relationship - missing owned "
        "related element"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = read(c.json);
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(messages, expand_ids(c.messages));
  }
}

TEST_F(AcceptanceTest, AcceptedChildrenAreAttachedInTheirRoles) {
  auto model = read(typed_usage);
  ASSERT_TRUE(model) << model.error();
  auto& usage = element(7)->cast<AttributeUsage>();
  ASSERT_EQ(usage.heritage_container().size(), 1u);
  EXPECT_EQ(usage.heritage_container().related_elements()[0], element(5));
  EXPECT_EQ(declared_multiplicity(usage), element(10));
  EXPECT_EQ(feature_value_accessor(usage).member_element().get(), element(14));
  EXPECT_EQ(bounds_expression_member(element(10)->cast<MultiplicityRange>()).member_element().get(),
            element(12));
  EXPECT_EQ(element(3)->parent_element(), element(2));
}

TEST_F(AcceptanceTest, EmptyMetadataIsAPrefixAndAnnotationsOfMetadataAreItsAboutList) {
  auto model = read(R"([
    {"@type": "Package", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}]},
    {"@type": "OwningMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
    {"@type": "MetadataUsage", "@id": "#03"},
    {"@type": "OwningMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
    {"@type": "MetadataUsage", "@id": "#05", "ownedRelationship": [{"@id": "#06"}]},
    {"@type": "Annotation", "@id": "#06", "annotatedElement": {"@id": "#01"}}])");
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(messages, std::vector<std::string>{});
  auto& package = element(1)->cast<Package>();
  ASSERT_EQ(package.prefixes().size(), 1u);
  EXPECT_EQ(package.prefixes().related_elements()[0], element(3));
  // Metadata that is about something is not a prefix: it is a member of the body.
  ASSERT_EQ(package.children().size(), 1u);
  EXPECT_EQ(package.children().related_elements()[0], element(5));
  const auto& about = element(5)->cast<MetadataUsage>().annotations();
  ASSERT_EQ(about.size(), 1u);
  EXPECT_EQ(about.relationships()[0], element(6));
  EXPECT_EQ(about.related_elements()[0], element(1));
}

TEST_F(AcceptanceTest, ActionParametersFillTheirSlotsInOrderAndTheRestGoesToTheBody) {
  auto model = read(R"([
    {"@type": "AcceptActionUsage", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}, {"@id": "#06"}]},
    {"@type": "ParameterMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
    {"@type": "ReferenceUsage", "@id": "#03"},
    {"@type": "ParameterMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
    {"@type": "ReferenceUsage", "@id": "#05"},
    {"@type": "ParameterMembership", "@id": "#06", "ownedRelatedElement": [{"@id": "#07"}]},
    {"@type": "ReferenceUsage", "@id": "#07"}])");
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(messages, std::vector<std::string>{});
  auto& action = element(1)->cast<AcceptActionUsage>();
  EXPECT_EQ(payload_member(action).member_element().get(), element(3));
  EXPECT_EQ(receiver_member(action).member_element().get(), element(5));
  ASSERT_EQ(action.children().size(), 1u);
  EXPECT_EQ(action.children().relationships()[0], element(6));
}

TEST_F(AcceptanceTest, AnElementOwnedTwiceIsRefusedTheSecondTime) {
  auto model =
      read(R"([{"@type": "Package", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#03"}]},
    {"@type": "OwningMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#04"}]},
    {"@type": "OwningMembership", "@id": "#03", "ownedRelatedElement": [{"@id": "#04"}]},
    {"@type": "Class", "@id": "#04"}])");
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(element(4)->parent_element(), element(2));
  EXPECT_FALSE(messages.empty());
}

TEST_F(AcceptanceTest, ATextualRepresentationAttachesItsOwnedAnnotations) {
  auto model = read(R"([{"@type": "TextualRepresentation", "@id": "#01", "body": "x", "language": "l",
      "ownedRelationship": [{"@id": "#02"}]},
    {"@type": "Annotation", "@id": "#02", "annotatedElement": {"@id": "#01"}}])");
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(element(2)->parent_element(), element(1));
}

TEST_F(AcceptanceTest, TransitionParametersWaitForTheTrigger) {
  constexpr std::string_view transition = R"([
    {"@type": "TransitionUsage", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#03"}, {"@id": "#05"},
                                                                     {"@id": "#07"}%s]},
    {"@type": "Membership", "@id": "#02", "memberElement": {"@id": "#09", "@uri": "memory://b.sysml"}},
    {"@type": "ParameterMembership", "@id": "#03", "ownedRelatedElement": [{"@id": "#04"}]},
    {"@type": "ReferenceUsage", "@id": "#04"},
    {"@type": "ParameterMembership", "@id": "#05", "ownedRelatedElement": [{"@id": "#06"}]},
    {"@type": "ReferenceUsage", "@id": "#06"},
    {"@type": "TransitionFeatureMembership", "@id": "#07", "ownedRelatedElement": [{"@id": "#08"}]},
    {"@type": "AcceptActionUsage", "@id": "#08"},
    {"@type": "OwningMembership", "@id": "#10", "ownedRelatedElement": [{"@id": "#11"}]},
    {"@type": "SuccessionAsUsage", "@id": "#11"}])";
  auto with_tail = [&](std::string_view tail) {
    std::string text(transition);
    return text.replace(text.find("%s"), 2, tail);
  };
  // Nothing after the trigger: the payload is set, the first parameter's role stays open and is reported.
  auto model = read(with_tail(""));
  ASSERT_TRUE(model) << model.error();
  auto& usage = element(1)->cast<TransitionUsage>();
  EXPECT_EQ(payload_member(usage).member_element().get(), element(6));
  EXPECT_EQ(trigger_action_member(usage).member_element().get(), element(8));
  EXPECT_FALSE(transition_link_source_member(usage).has_value());
  EXPECT_TRUE(source_member(usage).has_value());
  EXPECT_EQ(model->pending.at(0).slot, NodeSlot::transition_source);
  // The succession's objects are not reached in this read and are reported as such beside the dropped
  // parameter.
  const std::string dropped =
      "TransitionUsage (" + id_of(1) +
      "): deserialization error: Invalid TransitionUsage parameter ParameterMembership (" + id_of(3) +
      ") - no later member decides whether it is the payload";
  EXPECT_NE(std::ranges::find(messages, dropped), messages.end())
      << fmt::format("{}", fmt::join(messages, "\n"));

  // A succession after the trigger decides: the first parameter is the transition link source.
  model = read(with_tail(R"(, {"@id": "#10"})"));
  ASSERT_TRUE(model) << model.error();
  auto& linked = element(1)->cast<TransitionUsage>();
  EXPECT_EQ(transition_link_source_member(linked).member_element().get(), element(4));
  EXPECT_EQ(payload_member(linked).member_element().get(), element(6));
  EXPECT_EQ(succession_member(linked).member_element().get(), element(11));
  EXPECT_EQ(messages, std::vector<std::string>{});
}

// The slots a body step filled, one word per slot, members named by their fixture object ("#nn"), "ph" for
// a placeholder, "-" for none and "other" for an element the fixture does not hold.
std::string body_slots(Element& element, const DeserializedModel& model,
                       const std::function<std::string(const Element*)>& fixture_name) {
  std::vector<std::string> words;
  auto add = [&](std::string_view slot, const Element* member) {
    words.push_back(fmt::format("{}={}", slot, fixture_name(member)));
  };
  if (auto* access = element.try_cast<MetadataAccessExpression>()) {
    add("reference", referenced_element_member(*access).member_element().get());
  } else if (auto* port = element.try_cast<PortDefinition>()) {
    ConjugatedPortDefinition* conjugate = port->conjugated_port_definition();
    add("conjugate", conjugate);
    const Element* conjugated = nullptr;
    if (conjugate != nullptr && conjugate->heritage_container().size() == 1 &&
        conjugate->heritage_container().relationship_types()[0] == Types::PortConjugation) {
      conjugated = conjugate->heritage_container().related_elements()[0];
    }
    add("conjugates", conjugated);
  } else if (auto* assignment = element.try_cast<AssignmentActionUsage>()) {
    add("target", target_member(*assignment).member_element().get());
    add("referent", referent_member(*assignment).member_element().get());
    add("value", value_member(*assignment).member_element().get());
  } else if (auto* satisfy = element.try_cast<SatisfyRequirementUsage>()) {
    add("subject", satisfaction_subject_member(*satisfy).member_element().get());
    add("result", result_expression_member(static_cast<ConstraintUsage&>(*satisfy)).member_element().get());
  } else if (auto* constraint = element.try_cast<ConstraintUsage>()) {
    add("result", result_expression_member(*constraint).member_element().get());
  }
  std::vector<std::string> children;
  const auto& body = element.cast<Namespace>().children();
  for (std::size_t i = 0; i < body.size(); ++i) children.push_back(fixture_name(body.related_elements()[i]));
  words.push_back(fmt::format("children=[{}]", fmt::join(children, ",")));
  std::vector<std::string> slots;
  for (const auto& pending : model.pending) slots.push_back(fmt::format("{}", pending.slot));
  if (!slots.empty()) words.push_back(fmt::format("pending=[{}]", fmt::join(slots, ",")));
  return fmt::format("{}", fmt::join(words, " "));
}

struct BodyCase {
  std::string_view name;
  std::string_view json;  // the element under test is "#01"
  std::string_view slots;
  std::vector<std::string> messages;  // "@nn" stands for the element id of the object "#nn"
};

TEST_F(AcceptanceTest, BodyStepsFillTheSlotsOfTheirMetaclassInOrder) {
  // A reference usage "#nn" whose value is an expression of the given kind.
  auto valued = [](int n, std::string_view kind) {
    return fmt::format(
        R"({{"@type": "ReferenceUsage", "@id": "#{0:02}", "ownedRelationship": [{{"@id": "#{1:02}"}}]}},
           {{"@type": "FeatureValue", "@id": "#{1:02}", "ownedRelatedElement": [{{"@id": "#{2:02}"}}]}},
           {{"@type": "{3}", "@id": "#{2:02}"}})",
        n, n + 1, n + 2, kind);
  };
  const std::string subject = valued(3, "FeatureReferenceExpression");
  const std::string operator_subject = valued(3, "OperatorExpression");
  const std::string satisfy_tail =
      R"({"@type": "ResultExpressionMembership", "@id": "#06", "ownedRelatedElement": [{"@id": "#07"}]},
         {"@type": "OperatorExpression", "@id": "#07"}])";
  const std::string satisfy = R"([{"@type": "SatisfyRequirementUsage", "@id": "#01",
        "ownedRelationship": [{"@id": "#02"}, {"@id": "#06"}]},
      {"@type": "%s", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},)";
  auto satisfy_case = [&](std::string_view membership, const std::string& usage) {
    std::string text = satisfy;
    text.replace(text.find("%s"), 2, membership);
    return text + usage + "," + satisfy_tail;
  };
  const std::string satisfied = satisfy_case("SubjectMembership", subject);
  const std::string operator_satisfied = satisfy_case("SubjectMembership", operator_subject);
  const std::string parameter_satisfied = satisfy_case("ParameterMembership", subject);
  const std::string unvalued_satisfied =
      satisfy_case("SubjectMembership", R"({"@type": "ReferenceUsage", "@id": "#03"})");

  auto fixture_name = [&](const Element* member) -> std::string {
    if (member == nullptr) return "-";
    if (is_placeholder(*member)) return "ph";
    for (int n = 1; n < 100; ++n) {
      if (element(n) == member) return fmt::format("#{:02}", n);
    }
    return "other";
  };
  const std::vector<BodyCase> cases{
      // A metadata access expression references the element whose metadata it reads.
      {"a referenced member",
       R"([{"@type": "MetadataAccessExpression", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}]},
          {"@type": "Membership", "@id": "#02", "memberElement": {"@id": "#01"}}])",
       "reference=#01 children=[]",
       {}},
      {"an unresolved member waits on the placeholder; a second member is a body member",
       R"([{"@type": "MetadataAccessExpression", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#03"}]},
          {"@type": "Membership", "@id": "#02", "memberElement": {"@id": "#90", "@uri": "memory://b.sysml"}},
          {"@type": "Membership", "@id": "#03", "memberElement": {"@id": "#91", "@uri": "memory://b.sysml"}}])",
       "reference=ph children=[ph] pending=[reference,children]",
       {}},
      {"an owned member",
       R"([{"@type": "MetadataAccessExpression", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}]},
          {"@type": "OwningMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "Class", "@id": "#03"}])",
       "reference=#03 children=[]",
       {}},
      {"an owning membership without member would own the placeholder",
       R"([{"@type": "MetadataAccessExpression", "@id": "#01", "ownedRelationship": [{"@id": "#02"}]},
          {"@type": "OwningMembership", "@id": "#02"}])",
       "reference=- children=[]",
       {"OwningMembership (@02): deserialization error: Invalid namespace body relationship - missing owned "
        "related element"}},

      // A port definition takes the conjugate it owns; what follows is body, even empty metadata.
      {"an owned conjugated port definition",
       R"([{"@type": "PortDefinition", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}]},
          {"@type": "OwningMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "ConjugatedPortDefinition", "@id": "#03"},
          {"@type": "OwningMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
          {"@type": "MetadataUsage", "@id": "#05"}])",
       "conjugate=#03 conjugates=#01 children=[#05]",
       {}},
      {"a referenced conjugated port definition is a body member",
       R"([{"@type": "PortDefinition", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}]},
          {"@type": "Membership", "@id": "#02", "memberElement": {"@id": "#05"}},
          {"@type": "OwningMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
          {"@type": "ConjugatedPortDefinition", "@id": "#05"}])",
       "conjugate=other conjugates=#01 children=[#05,#05]",
       {}},

      // An assignment: target parameter, referent (referenced or an owned plain feature), value parameter.
      {"a target, an unresolved referent and a value",
       R"([{"@type": "AssignmentActionUsage", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}, {"@id": "#05"}]},
          {"@type": "ParameterMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "ReferenceUsage", "@id": "#03"},
          {"@type": "Membership", "@id": "#04", "memberElement": {"@id": "#90", "@uri": "memory://b.sysml"}},
          {"@type": "ParameterMembership", "@id": "#05", "ownedRelatedElement": [{"@id": "#06"}]},
          {"@type": "ReferenceUsage", "@id": "#06"}])",
       "target=#03 referent=ph value=#06 children=[] pending=[target_member]",
       {}},
      {"an owned feature as referent",
       R"([{"@type": "AssignmentActionUsage", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}, {"@id": "#05"}]},
          {"@type": "ParameterMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "ReferenceUsage", "@id": "#03"},
          {"@type": "OwningMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#07"}]},
          {"@type": "Feature", "@id": "#07"},
          {"@type": "ParameterMembership", "@id": "#05", "ownedRelatedElement": [{"@id": "#06"}]},
          {"@type": "ReferenceUsage", "@id": "#06"}])",
       "target=#03 referent=#07 value=#06 children=[]",
       {}},
      {"no referent: the second parameter is the value",
       R"([{"@type": "AssignmentActionUsage", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}, {"@id": "#05"}]},
          {"@type": "ParameterMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "ReferenceUsage", "@id": "#03"},
          {"@type": "ParameterMembership", "@id": "#05", "ownedRelatedElement": [{"@id": "#06"}]},
          {"@type": "ReferenceUsage", "@id": "#06"}])",
       "target=#03 referent=- value=#06 children=[]",
       {}},
      {"an owned usage or a feature membership is no referent",
       R"([{"@type": "AssignmentActionUsage", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}, {"@id": "#08"}, {"@id": "#05"}]},
          {"@type": "ParameterMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "ReferenceUsage", "@id": "#03"},
          {"@type": "OwningMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#07"}]},
          {"@type": "ReferenceUsage", "@id": "#07"},
          {"@type": "FeatureMembership", "@id": "#08", "ownedRelatedElement": [{"@id": "#09"}]},
          {"@type": "Feature", "@id": "#09"},
          {"@type": "ParameterMembership", "@id": "#05", "ownedRelatedElement": [{"@id": "#06"}]},
          {"@type": "ReferenceUsage", "@id": "#06"}])",
       "target=#03 referent=- value=- children=[#07,#09,#06]",
       {}},

      // A satisfy requirement usage: a subject whose value references the satisfying feature, then the
      // result.
      {"a subject and a result", satisfied, "subject=#03 result=#07 children=[]", {}},
      {"a subject valued by an operator expression is a body member",
       operator_satisfied,
       "subject=- result=#07 children=[#03]",
       {}},
      {"a subject without value is a body member",
       unvalued_satisfied,
       "subject=- result=#07 children=[#03]",
       {}},
      {"a parameter that is no subject membership is a body member",
       parameter_satisfied,
       "subject=- result=#07 children=[#03]",
       {}},
      // The calculations and constraints own a result expression as the expressions do.
      {"the result of a constraint usage",
       R"([{"@type": "ConstraintUsage", "@id": "#01",
            "ownedRelationship": [{"@id": "#02"}, {"@id": "#04"}]},
          {"@type": "ResultExpressionMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "OperatorExpression", "@id": "#03"},
          {"@type": "ResultExpressionMembership", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
          {"@type": "OperatorExpression", "@id": "#05"}])",
       "result=#03 children=[#05]",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = read(c.json);
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(body_slots(*element(1), *model, fixture_name), c.slots);
    EXPECT_EQ(messages, expand_ids(c.messages));
  }
}

// The ends and owned elements a relationship applier produced, named as by `body_slots`.
struct EndCase {
  std::string_view name;
  std::string_view json;  // the relationship under test is "#01"
  std::string_view ends;
  std::vector<std::string> messages;
};

TEST_F(AcceptanceTest, RelationshipAppliersSetTheEndsAndOwnedElements) {
  auto fixture_name = [&](const Element* member) -> std::string {
    if (member == nullptr) return "-";
    if (is_placeholder(*member)) return fmt::format("ph:{}", member->type_id());
    for (int n = 1; n < 100; ++n) {
      if (element(n) == member) return fmt::format("#{:02}", n);
    }
    return "other";
  };
  auto describe = [&](Relationship& relationship, const DeserializedModel& model) {
    std::vector<std::string> words;
    auto names = [&](auto&& elements) {
      std::vector<std::string> out;
      for (const Element* e : elements) out.push_back(fixture_name(e));
      return fmt::format("[{}]", fmt::join(out, ","));
    };
    if (auto* dependency = relationship.try_cast<Dependency>()) {
      std::vector<const Element*> prefixes(dependency->prefixes().related_elements().begin(),
                                           dependency->prefixes().related_elements().end());
      std::vector<const Element*> clients;
      std::vector<const Element*> suppliers;
      for (std::size_t i = 0; i < dependency->clients().size(); ++i)
        clients.push_back(dependency->clients().at(i));
      for (std::size_t i = 0; i < dependency->suppliers().size(); ++i)
        suppliers.push_back(dependency->suppliers().at(i));
      words.push_back("prefixes=" + names(prefixes));
      words.push_back("clients=" + names(clients));
      words.push_back("suppliers=" + names(suppliers));
    } else {
      words.push_back("source=" + fixture_name(relationship.source_element()));
      const Element* target = relationship.target_element();
      words.push_back("target=" + fixture_name(target) +
                      (target != nullptr && target->parent_element() == &relationship ? "(owned)" : ""));
    }
    std::vector<const Element*> owned;
    if (auto body = body_of(relationship)) {
      for (std::size_t i = 0; i < body->size(); ++i) owned.push_back((*body)[i].element);
    }
    words.push_back("owned=" + names(owned));
    std::vector<std::string> slots;
    for (const auto& pending : model.pending) slots.push_back(fmt::format("{}", pending.slot));
    if (!slots.empty()) words.push_back(fmt::format("pending=[{}]", fmt::join(slots, ",")));
    return fmt::format("{}", fmt::join(words, " "));
  };

  const std::vector<EndCase> cases{
      {"a dependency with prefix metadata, a client and an unresolved supplier",
       R"([{"@type": "Dependency", "@id": "#01", "ownedRelationship": [{"@id": "#02"}],
            "client": [{"@id": "#01"}], "supplier": [{"@id": "#90", "@uri": "memory://b.sysml"}]},
          {"@type": "Annotation", "@id": "#02", "ownedRelatedElement": [{"@id": "#03"}]},
          {"@type": "MetadataUsage", "@id": "#03"}])",
       "prefixes=[#03] clients=[#01] suppliers=[ph:Namespace] owned=[] pending=[supplier]",
       {}},
      {"owned elements of a dependency that are no prefix",
       R"([{"@type": "Dependency", "@id": "#01", "ownedRelatedElement": [{"@id": "#02"}, {"@id": "#03"}],
            "ownedRelationship": [{"@id": "#04"}]},
          {"@type": "Class", "@id": "#02"}, {"@type": "Package", "@id": "#03"},
          {"@type": "Annotation", "@id": "#04", "ownedRelatedElement": [{"@id": "#05"}]},
          {"@type": "MetadataUsage", "@id": "#05"}])",
       "prefixes=[] clients=[] suppliers=[] owned=[#02,#03,#04]",
       {}},

      // Outermost, a type relationship applies both ends; an owned end is applied as a chain.
      {"an outermost subsetting with unresolved ends",
       R"([{"@type": "Subsetting", "@id": "#01", "subsettingFeature": {"@id": "#90", "@uri": "memory://b.sysml"},
            "subsettedFeature": {"@id": "#91", "@uri": "memory://b.sysml"}}])",
       "source=ph:Feature target=ph:Feature owned=[] pending=[source,target]",
       {}},
      // Owned by its specific type, a type relationship reads only its general end (its source reference is
      // passed over silently); the type is its source.
      {"a subsetting owned by its subsetting feature",
       R"([{"@type": "Package", "@id": "#10", "ownedRelationship": [{"@id": "#11"}, {"@id": "#14"}]},
          {"@type": "OwningMembership", "@id": "#11", "ownedRelatedElement": [{"@id": "#12"}]},
          {"@type": "Feature", "@id": "#12", "ownedRelationship": [{"@id": "#01"}]},
          {"@type": "Subsetting", "@id": "#01", "subsettingFeature": {"@id": "#12"}, "subsettedFeature": {"@id": "#13"}},
          {"@type": "OwningMembership", "@id": "#14", "ownedRelatedElement": [{"@id": "#13"}]},
          {"@type": "Feature", "@id": "#13"}])",
       "source=#12 target=#13 owned=[]",
       {}},
      {"an unresolved general of a subclassification",
       R"([{"@type": "Subclassification", "@id": "#01", "superclassifier": {"@id": "#90", "@uri": "memory://b.sysml"}}])",
       "source=- target=ph:Classifier owned=[] pending=[target]",
       {}},
      {"an owned feature as subsetted end is chained",
       R"([{"@type": "Subsetting", "@id": "#01", "subsettedFeature": {"@id": "#02"},
            "ownedRelatedElement": [{"@id": "#02"}]},
          {"@type": "Feature", "@id": "#02", "ownedRelationship": [{"@id": "#03"}]},
          {"@type": "FeatureChaining", "@id": "#03", "chainingFeature": {"@id": "#02"}}])",
       "source=- target=#02(owned) owned=[]",
       {}},
      {"an owned usage cannot be chained",
       R"([{"@type": "Subsetting", "@id": "#01", "subsettedFeature": {"@id": "#02"},
            "ownedRelatedElement": [{"@id": "#02"}]},
          {"@type": "Usage", "@id": "#02"}])",
       "source=- target=- owned=[]",
       {"Subsetting (@01): deserialization error: Invalid target chaining type Usage (@02), expected "
        "Feature"}},
      {"a second subsetted feature is an extra reference",
       R"([{"@type": "Subsetting", "@id": "#01",
            "subsettedFeature": [{"@id": "#90", "@uri": "memory://b.sysml"}, {"@id": "#01"}]}])",
       "source=- target=ph:Feature owned=[] pending=[target]",
       {"Subsetting (@01): deserialization error: Invalid Subsetting - unexpected extra reference to "
        "Subsetting (@01)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = read(c.json);
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(describe(element(1)->cast<Relationship>(), *model), c.ends);
    EXPECT_EQ(messages, expand_ids(c.messages));
  }
}

constexpr std::string_view pending_members = R"([
  {"@type": "Package", "@id": "#01", "ownedRelationship": [{"@id": "#02"}, {"@id": "#03"}]},
  {"@type": "Membership", "@id": "#02", "memberElement": {"@id": "#08", "@uri": "memory://b.sysml"}},
  {"@type": "Membership", "@id": "#03", "memberElement": {"@id": "#09", "@uri": "memory://b.sysml"}}])";

TEST_F(AcceptanceTest, LinkResolvesPendingReferencesAndReportsTheOthers) {
  auto model = read(pending_members);
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(model->pending.size(), 2u);
  EXPECT_TRUE(is_placeholder(*element(2)->cast<Membership>().member_element()));
  EXPECT_EQ(model->pending[1].position, 1u);
  EXPECT_EQ(model->pending[1].slot, NodeSlot::children);

  auto other = testing::new_document("memory://b.sysml");
  auto& first = other->create<Class>();
  auto& second = other->create<Class>();
  std::vector<std::string> linker;
  auto linker_sink = [&](const DeserializationMessageContext& context, fmt::string_view format,
                         fmt::format_args args) {
    linker.push_back(format_deserialization_message(context, format, args));
  };
  auto partial = [&](std::string_view, const UUID& target) -> Element* {
    return target == id(8) ? &first : nullptr;
  };
  EXPECT_FALSE(model->link(partial, linker_sink));
  EXPECT_EQ(linker, (std::vector<std::string>{"linker: deserialization error: Failed to resolve reference to "
                                              "memory://b.sysml#" +
                                              id_text(9)}));
  EXPECT_EQ(element(2)->cast<Membership>().member_element(), &first);
  ASSERT_EQ(model->pending.size(), 1u);

  first.set_element_id(id(8));
  second.set_element_id(id(9));
  IdMap ids;
  ASSERT_TRUE(ids.insert_or_assign(*other).inserted);
  EXPECT_TRUE(model->link(ids, linker_sink));
  EXPECT_TRUE(model->pending.empty());
  EXPECT_EQ(element(3)->cast<Membership>().member_element(), &second);
}

TEST_F(AcceptanceTest, LinkIntoANonRelationshipIsAMessage) {
  DeserializedModel model{document, nullptr, {}};
  auto& owner = document->create<Class>();
  model.pending.push_back(PendingReference{StringID{}, id(1), &owner, std::nullopt, NodeSlot::target});
  std::vector<std::string> linker;
  auto linker_sink = [&](const DeserializationMessageContext& context, fmt::string_view format,
                         fmt::format_args args) {
    linker.push_back(format_deserialization_message(context, format, args));
  };
  auto& target = document->create<Class>();
  auto resolver = [&](std::string_view, const UUID&) -> Element* { return &target; };
  EXPECT_FALSE(model.link(resolver, linker_sink));
  ASSERT_EQ(linker.size(), 1u);
  EXPECT_NE(linker[0].find("not a relationship"), std::string::npos) << linker[0];
  EXPECT_EQ(model.pending.size(), 1u);
}

TEST_F(AcceptanceTest, MalformedTextGivesPositionAndReason) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"[{\"@type\": \"Package\",\n \"@id\": ", "2:9: Invalid JSON"},
      {"[1, 2] x", "1:8: Invalid JSON"},
      {deep, "1:65: Invalid JSON"},
      {"{}", "expected an array"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    messages.clear();
    auto model = read_json_text(deserializer, text, sink());
    ASSERT_FALSE(model);
    EXPECT_NE(model.error().find(expected), std::string::npos) << model.error();
  }
  // Wrong kinds, cycles and duplicate ids read through to messages, never a crash.
  for (std::string_view text :
       {R"([{"@type": 5, "@id": "#01"}])",
        R"([{"@type": "Package", "@id": "#01", "ownedRelationship": [{"@id": "#02"}]},
                                    {"@type": "OwningMembership", "@id": "#02", "ownedRelatedElement": [{"@id": "#01"}]}])",
        R"([{"@type": "Package", "@id": "#01"}, {"@type": "Class", "@id": "#01"}])"}) {
    auto model = read(text);
    EXPECT_TRUE(!model || !messages.empty()) << text;
  }
}

}  // namespace
}  // namespace norvex::sysml::serde
