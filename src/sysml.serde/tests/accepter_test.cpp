// The walk of a run and what every element carries: the order of begin and end calls, implied
// relationships, the head attributes under each option, references, the null-or-empty rule, error reports
// under each fail action, the identifiers of a run, and the message texts.

#include "sysml.serde/accepter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sysml.model/element_children.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"
#include "sysml.serde/generated/attribute_keys.hpp"
#include "sysml.serde/tests/recording_writer.hpp"

namespace norvex::sysml::serde {
namespace {

using Lines = std::vector<std::string>;
using sysml::testing::build_document;
using sysml::testing::find;

constexpr std::string_view main_url = "file:///models/app/main.sysml";

// The formatted messages a run reports.
struct Reports {
  Lines lines;
  void operator()(const MessageContext& context, fmt::string_view format, fmt::format_args args) {
    EXPECT_EQ(context.severity, 1);
    lines.push_back(fmt::vformat(format, args));
  }
};

// Runs the walk with a step that writes the element's attributes before they are handed over.
template <class Step>
std::expected<void, std::string> run(Serializer& serializer, const Element& root, Writer& writer,
                                     const SerializationOptions& options, Reports& reports, Step step) {
  Accepter accepter(serializer.context(), writer, options, reports);
  return accepter.serialize(root,
                            Accepter::AttributeStep{[](void* user, Accepter& a, const Element& element) {
                                                      (*static_cast<Step*>(user))(a, element);
                                                      a.flush_attributes();
                                                    },
                                                    &step});
}

class AccepterTest : public norvex::testing::ContractCapture {
 protected:
  SysMLDocument& build(std::string_view text, std::string_view url = main_url) {
    documents.push_back(build_document(url, text));
    return *documents.back();
  }

  // The calls of a run whose attribute step hands the head over and writes nothing else (the element
  // writers' own attributes are the element writers' tests).
  Lines calls(const Element& root, const SerializationOptions& options = {}) {
    RecordingWriter writer;
    Reports reports;
    EXPECT_TRUE(run(serializer, root, writer, options, reports, [](Accepter&, const Element&) {}));
    EXPECT_EQ(reports.lines, Lines{});
    return writer.calls;
  }

  // The attribute batch of the root.
  Lines head(const Element& root, const SerializationOptions& options = {}) {
    const Lines all = calls(root, options);
    return Lines(all.begin() + 2, all.end() - 2);
  }

  std::vector<Ref<SysMLDocument>> documents;
  Serializer serializer;
};

TEST_F(AccepterTest, ElementsOpenBeforeAndCloseAfterWhatTheyOwn) {
  SysMLDocument& doc = build("package P { part def A; part def B; }");
  const Element& p = *find(doc, "P");
  EXPECT_EQ(calls(p),
            (Lines{"begin_document",       "begin - Package P",    "attributes(2)",
                   "elementId: <uuid>",    "declaredName: \"P\"",  "begin ownedRelationship OwningMembership",
                   "attributes(1)",        "elementId: <uuid>",    "begin ownedElement PartDefinition A",
                   "attributes(2)",        "elementId: <uuid>",    "declaredName: \"A\"",
                   "end PartDefinition A", "end OwningMembership", "begin ownedRelationship OwningMembership",
                   "attributes(1)",        "elementId: <uuid>",    "begin ownedElement PartDefinition B",
                   "attributes(2)",        "elementId: <uuid>",    "declaredName: \"B\"",
                   "end PartDefinition B", "end OwningMembership", "end Package P",
                   "end_document"}));
  // Owner keys follow the naming option; a leaf root is begun and ended alone.
  RecordingWriter writer;
  ASSERT_TRUE(serializer.accept(p, writer, SerializationOptions{}.with_options(false)));
  EXPECT_EQ(writer.nesting()[1], "begin owned_relationships OwningMembership");
  EXPECT_EQ(writer.nesting()[2], "begin owned_elements PartDefinition A");
  EXPECT_EQ(calls(*find(doc, "P::A")),
            (Lines{"begin_document", "begin - PartDefinition A", "attributes(2)", "elementId: <uuid>",
                   "declaredName: \"A\"", "end PartDefinition A", "end_document"}));
}

struct HeadCase {
  std::string_view element;
  SerializationOptions options;
  Lines head;
};

TEST_F(AccepterTest, HeadAttributesFollowTheOptions) {
  SysMLDocument& doc = build("package P { part def A; part def <s> S; part def D; part def D; part : A; }");
  auto* unnamed = find(doc, "P")->cast<Namespace>().children().related_elements()[4];
  ASSERT_TRUE(unnamed != nullptr && !unnamed->name());
  const SerializationOptions none{};
  const HeadCase cases[] = {
      {"P::A", none, {"attributes(2)", "elementId: <uuid>", "declaredName: \"A\""}},
      {"P::A",
       none.with_options({}, true),
       {"attributes(4)", "elementId: <uuid>", "qualifiedName: \"P::A\"", "declaredName: \"A\"",
        "name: \"A\""}},
      {"P::A",
       none.with_options({}, {}, {}, {}, true),
       {"attributes(3)", "elementId: <uuid>", "declaredName: \"A\"", "declaredShortName: null"}},
      {"P::A",
       none.with_options({}, true, {}, {}, true),
       {"attributes(6)", "elementId: <uuid>", "qualifiedName: \"P::A\"", "declaredName: \"A\"", "name: \"A\"",
        "declaredShortName: null", "shortName: null"}},
      {"P::A",
       none.with_options({}, {}, {}, true),
       {"attributes(3)", "elementId: <uuid>", "isImpliedIncluded: false", "declaredName: \"A\""}},
      {"P::A",
       none.with_options(false, true),
       {"attributes(4)", "element_id: <uuid>", "qualified_name: \"P::A\"", "declared_name: \"A\"",
        "name: \"A\""}},
      {"P::S",
       none,
       {"attributes(3)", "elementId: <uuid>", "declaredName: \"S\"", "declaredShortName: \"s\""}},
      {"P::S",
       none.with_options({}, true),
       {"attributes(6)", "elementId: <uuid>", "qualifiedName: \"P::S\"", "declaredName: \"S\"", "name: \"S\"",
        "declaredShortName: \"s\"", "shortName: \"s\""}},
  };
  for (const auto& c : cases) {
    const Element* element = find(doc, c.element);
    ASSERT_NE(element, nullptr) << c.element;
    EXPECT_EQ(head(*element, c.options), c.head) << c.element;
  }
  // Without a name at the end of its path an element has no qualified name, written as null even
  // without include_optional; so has a duplicated name, which paths skip.
  const auto qualified = [&](const Element& element) {
    return head(element, none.with_options({}, true))[2];
  };
  EXPECT_EQ(qualified(*unnamed), "qualifiedName: null");
  EXPECT_EQ(qualified(*unnamed->parent_element()), "qualifiedName: null");
  EXPECT_EQ(qualified(*find(doc, "P")->cast<Namespace>().children().related_elements()[3]),
            "qualifiedName: null");
  EXPECT_EQ(qualified(*doc.root()), "qualifiedName: null");
  EXPECT_EQ(qualified(*find(doc, "P")), "qualifiedName: \"P\"");
}

TEST_F(AccepterTest, DerivedNamesAreWrittenWhereTheyDifferFromTheDeclaredOnes) {
  SysMLDocument& doc = build("package P { part def A; }");
  Element& a = *find(doc, "P::A");
  a.set_declared_name(std::nullopt);
  a.set_name(StringID("N"));
  EXPECT_EQ(head(a), (Lines{"attributes(2)", "elementId: <uuid>", "name: \"N\""}));
  EXPECT_EQ(head(a, SerializationOptions{}.with_options({}, {}, {}, {}, true)),
            (Lines{"attributes(4)", "elementId: <uuid>", "declaredName: null", "name: \"N\"",
                   "declaredShortName: null"}));
}

TEST_F(AccepterTest, ImpliedInclusionNeedsIncludeImplied) {
  SysMLDocument& doc = build("package P { part def A; }");
  Element& a = *find(doc, "P::A");
  a.set_sema_state(SemaState::resolved);
  const SerializationOptions none{};
  EXPECT_EQ(head(a, none.with_options({}, {}, {}, {}, {}, true))[2], "isImpliedIncluded: true");
  EXPECT_EQ(head(a, none.with_options({}, {}, {}, true))[2], "isImpliedIncluded: false");
  EXPECT_EQ(head(a, none.with_options({}, {}, {}, true, {}, true))[2], "isImpliedIncluded: true");
  EXPECT_EQ(head(a)[2], "declaredName: \"A\"");
}

class ImpliedTest : public sysml::testing::SemaTest {};

TEST_F(ImpliedTest, ImpliedRelationshipsAndWhatTheyOwnNeedIncludeImplied) {
  SysMLDocument& doc = add("file:///models/app/main.sysml", "package P { part def A; part a : A; }");
  ASSERT_EQ(analyse(), Lines{});
  const Element& a = *find(doc, "P::a");
  Serializer serializer;
  const auto nesting = [&](const Element& root, bool implied) {
    RecordingWriter writer;
    EXPECT_TRUE(
        serializer.accept(root, writer, SerializationOptions{}.with_options({}, {}, {}, {}, {}, implied)));
    return writer.nesting();
  };
  // The written typing stays; the implied subsetting of the library's parts goes, with what it owns.
  EXPECT_EQ(nesting(a, false), (Lines{"begin - PartUsage a", "begin ownedRelationship FeatureTyping",
                                      "end FeatureTyping", "end PartUsage a"}));
  const Lines all = nesting(a, true);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[3], "begin ownedRelationship Subsetting");
  // An implied relationship given as the root is written.
  const Element* implied = nullptr;
  for_each_child(a, [&](Types, Element* child) {
    if (child->flag(flags::implied)) implied = child;
    return VisitAction::Continue;
  });
  ASSERT_NE(implied, nullptr);
  EXPECT_EQ(nesting(*implied, false), (Lines{"begin - Subsetting", "end Subsetting"}));
}

TEST_F(AccepterTest, ReferencesAreOwnedThroughTheWrittenElementOrByTheirKey) {
  SysMLDocument& doc = build("package P { part def A; }");
  const Element& p = *find(doc, "P");
  const Element& a = *find(doc, "P::A");
  const Element& membership = *a.parent_element();
  RecordingWriter writer;
  Reports reports;
  ASSERT_TRUE(run(serializer, p, writer, {}, reports, [&](Accepter& accepter, const Element& element) {
    if (&element == &membership) accepter.write_reference(element, keys::Membership::member_element, a);
    if (&element == &p) {
      accepter.write_reference(element, keys::Membership::member_element, a);
      accepter.write_reference(element, keys::Element::owned_relationship, membership);
    }
  }));
  EXPECT_EQ(writer.calls[5], "memberElement: ref PartDefinition A");
  EXPECT_EQ(writer.calls[6], "ownedRelationship: owned OwningMembership");
  EXPECT_EQ(writer.calls[10], "memberElement: owned PartDefinition A");
}

struct AbsentCase {
  const AttributeKey& key;
  bool list;
  bool include_optional;
  Lines reports;
  Lines written;
};

TEST_F(AccepterTest, AbsentValuesAreReportedWhenRequiredAndWrittenWithIncludeOptional) {
  SysMLDocument& doc = build("package P;");
  const Element& p = *find(doc, "P");
  const Lines none{};
  const Lines report{"Attribute 'Package::memberElement' cannot be null or empty"};
  const Lines list_report{"Attribute 'Package::client' cannot be null or empty"};
  const AbsentCase cases[] = {
      {keys::Membership::member_element, false, false, report, none},
      {keys::Membership::member_element, false, true, report, {"memberElement: null"}},
      {keys::Membership::member_name, false, false, none, none},
      {keys::Membership::member_name, false, true, none, {"memberName: null"}},
      {keys::Dependency::client, true, false, list_report, none},
      {keys::Dependency::client, true, true, list_report, {"client: []"}},
      {keys::Element::alias_ids, true, false, none, none},
      {keys::Element::alias_ids, true, true, none, {"aliasIds: []"}},
  };
  for (const auto& c : cases) {
    RecordingWriter writer;
    Reports reports;
    SerializationOptions options{};
    options.include_optional = c.include_optional;
    options.fail_action = FailAction::Ignore;
    (void)run(serializer, p, writer, options, reports, [&](Accepter& accepter, const Element& element) {
      if (c.list) {
        accepter.write_name_list(element, c.key, {});
      } else {
        accepter.write_null_attribute(element, c.key);
      }
    });
    Lines written;
    for (const std::string& call : writer.calls)
      if (call.starts_with(c.key.standard_name)) written.push_back(call);
    EXPECT_EQ(reports.lines, c.reports) << c.key.standard_name << " " << c.include_optional;
    EXPECT_EQ(written, c.written) << c.key.standard_name << " " << c.include_optional;
  }
  // A present value is written whatever the key, and asks nothing of the options.
  RecordingWriter writer;
  Reports reports;
  const StringID names[] = {StringID("x")};
  const std::optional<StringID> member_name{StringID("m")};
  ASSERT_TRUE(run(serializer, p, writer, {}, reports, [&](Accepter& accepter, const Element& element) {
    EXPECT_TRUE(accepter.check_presence(element, keys::Dependency::client, false));
    accepter.write_name_list(element, keys::Dependency::client, names);
    accepter.write_optional_string(element, keys::Membership::member_name, member_name);
  }));
  EXPECT_EQ(writer.calls[2], "client: [x]");
  EXPECT_EQ(writer.calls.back(), "end_document");
  EXPECT_NE(std::find(writer.calls.begin(), writer.calls.end(), "memberName: \"m\""), writer.calls.end());
}

TEST_F(AccepterTest, RealsThatJsonCannotHoldAreReportedAndWrittenAsNull) {
  SysMLDocument& doc = build("package P;");
  const Element& p = *find(doc, "P");
  RecordingWriter writer;
  Reports reports;
  const auto result = run(
      serializer, p, writer, {.fail_action = FailAction::Ignore}, reports,
      [&](Accepter& accepter, const Element& element) {
        accepter.queue_real(element, keys::LiteralRational::value, 2.5);
        accepter.queue_real(element, keys::LiteralRational::value, std::numeric_limits<double>::quiet_NaN());
        accepter.queue_real(element, keys::LiteralRational::value, -std::numeric_limits<double>::infinity());
        accepter.queue_integer(keys::LiteralInteger::value, 7);
      });
  EXPECT_EQ(result, std::unexpected(std::string(serialization_errors_text)));
  EXPECT_EQ(reports.lines, (Lines{"Attribute 'Package::value' is not a finite number",
                                  "Attribute 'Package::value' is not a finite number"}));
  EXPECT_EQ(Lines(writer.calls.begin() + 5, writer.calls.begin() + 9),
            (Lines{"value: 2.5", "value: null", "value: null", "value: 7"}));
}

// A run over two memberships, each reported for a missing member element.
class FailActionTest : public AccepterTest {
 protected:
  std::expected<void, std::string> run_with(FailAction action, RecordingWriter& writer, Reports& reports,
                                            bool report = true) {
    SerializationOptions options{};
    options.fail_action = action;
    return run(serializer, *find(doc, "P"), writer, options, reports,
               [&](Accepter& accepter, const Element& e) {
                 if (report && e.type_id() == Types::OwningMembership)
                   accepter.write_null_attribute(e, keys::Membership::member_element);
               });
  }

  SysMLDocument& doc = build("package P {\n  part def A;\n  part def B;\n}\n");
  const Lines reported{"Attribute 'OwningMembership::memberElement' cannot be null or empty",
                       "Attribute 'OwningMembership::memberElement' cannot be null or empty"};
  // What the writer sees up to the first report.
  const Lines before_first_report{"begin_document",      "begin - Package P",
                                  "attributes(2)",       "elementId: <uuid>",
                                  "declaredName: \"P\"", "begin ownedRelationship OwningMembership"};
};

TEST_F(FailActionTest, IgnoreWritesEverythingAndReportsEveryError) {
  RecordingWriter writer;
  Reports reports;
  EXPECT_EQ(run_with(FailAction::Ignore, writer, reports),
            std::unexpected(std::string(serialization_errors_text)));
  EXPECT_EQ(reports.lines, reported);
  EXPECT_EQ(writer.nesting().size(), 10u);
  EXPECT_EQ(writer.calls.back(), "end_document");
}

TEST_F(FailActionTest, DiagnoseStopsWritingAtTheFirstErrorAndReportsEveryError) {
  RecordingWriter writer;
  Reports reports;
  EXPECT_EQ(run_with(FailAction::Diagnose, writer, reports),
            std::unexpected(std::string(serialization_errors_text)));
  EXPECT_EQ(reports.lines, reported);
  EXPECT_EQ(writer.calls, before_first_report);
}

TEST_F(FailActionTest, FailStopsAtTheFirstErrorWithItsMessage) {
  RecordingWriter writer;
  Reports reports;
  const auto result = run_with(FailAction::Fail, writer, reports);
  ASSERT_FALSE(result);
  EXPECT_EQ(reports.lines, Lines{reported[0]});
  EXPECT_EQ(writer.calls, before_first_report);
  const Element& membership = *find(doc, "P::A")->parent_element();
  EXPECT_EQ(result.error(),
            fmt::format("/models/app/main.sysml:2:3: serialization error for OwningMembership:{}: {}",
                        membership.element_id(), reported[0]));
  // The serializer is left ready: the next run writes its own root's subtree only.
  EXPECT_TRUE(serializer.context().element_ids.empty());
  EXPECT_TRUE(serializer.context().work_stack.empty());
  RecordingWriter next;
  ASSERT_TRUE(run_with(FailAction::Fail, next, reports, false));
  EXPECT_EQ(next.calls.front(), "begin_document");
  EXPECT_EQ(next.nesting().size(), 10u);
}

TEST_F(FailActionTest, ARunWithoutErrorsSucceedsUnderEveryAction) {
  for (const FailAction action : {FailAction::Fail, FailAction::Diagnose, FailAction::Ignore}) {
    RecordingWriter writer;
    Reports reports;
    EXPECT_TRUE(run_with(action, writer, reports, false)) << static_cast<int>(action);
    EXPECT_EQ(writer.calls.back(), "end_document");
  }
}

TEST_F(AccepterTest, IdentifiersArePrecomputedWithoutBeingStored) {
  SysMLDocument& doc = build("package P { part def A { part x; } part : A; }");
  const Element& p = *find(doc, "P");
  std::vector<std::pair<const Element*, CachedId>> seen;
  RecordingWriter writer;
  Reports reports;
  ASSERT_TRUE(run(serializer, p, writer, {}, reports, [&](Accepter& accepter, const Element& element) {
    seen.emplace_back(&element, accepter.context().element_id(element));
  }));
  ASSERT_EQ(seen.size(), 8u);
  for (const auto& [element, id] : seen) {
    EXPECT_TRUE(id.precomputed);
    EXPECT_TRUE(element->stored_element_id().is_nil()) << describe(*element);
  }
  // The same identifiers as the elements derive for themselves.
  for (const auto& [element, id] : seen) EXPECT_EQ(id.id, element->element_id()) << describe(*element);
  // An element outside the subtree is looked up once and keeps the identifier it was given.
  const Element& outside = *doc.root();
  ASSERT_TRUE(outside.stored_element_id().is_nil());
  const CachedId looked_up = serializer.context().element_id(outside);
  EXPECT_FALSE(looked_up.precomputed);
  EXPECT_EQ(outside.stored_element_id(), looked_up.id);
  serializer.context().element_ids.clear();
}

TEST_F(ImpliedTest, PrecomputedIdentifiersEqualThoseOfTheElementsInTheLibrary) {
  std::size_t compared = 0;
  for (const auto& document : sysml::testing::library().documents) {
    std::vector<std::pair<const Element*, UUID>> ids;
    Serializer serializer;
    RecordingWriter writer;
    Reports reports;
    const SerializationOptions all{true, true, true, true, true, true, FailAction::Ignore};
    ASSERT_TRUE(
        run(serializer, *document->root(), writer, all, reports, [&](Accepter& accepter, const Element& e) {
          ids.emplace_back(&e, accepter.context().element_id(e).id);
        }));
    for (const auto& [element, id] : ids) {
      ASSERT_EQ(id, element->element_id()) << document->url().buffer() << ": " << element_path(*element);
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000u);
}

TEST_F(AccepterTest, MessagesNameTheDocumentPositionAndElement) {
  SysMLDocument& doc = build("package P {\n  part def A;\n}\n", "file:///models/my%20app/main.sysml");
  const Element& a = *find(doc, "P::A");
  const auto message = [](const MessageContext& context) {
    return serialization_message(context, "{} {}", fmt::make_format_args("one", 2));
  };
  EXPECT_EQ(message({&a, 1}),
            fmt::format("/models/my app/main.sysml:2:3: serialization error for PartDefinition:{}: one 2",
                        a.element_id()));
  EXPECT_TRUE(message({&a, 4}).starts_with("/models/my app/main.sysml:2:3: serialization hint for"));
  EXPECT_TRUE(message({&a, 7}).starts_with("/models/my app/main.sysml:2:3: serialization unknown for"));
  // No path, and no source anywhere up the owners.
  Ref<SysMLDocument> untitled = sysml::testing::new_document("");
  Package& floating = untitled->create<Package>();
  EXPECT_EQ(message({&floating, 2}),
            fmt::format("<source>:1:1: serialization warning for Package:{}: one 2", floating.element_id()));
}

TEST_F(AccepterTest, DeserializationMessagesTakeTheFormOfTheirContext) {
  SysMLDocument& doc = build("package P;");
  const Element& p = *find(doc, "P");
  const auto message = [](DeserializationMessageContext context) {
    fmt::memory_buffer out;
    return fmt::to_string(write_deserialization_message(out, context, "m{}", fmt::make_format_args(1)));
  };
  DocumentSegment segment;
  segment.range.start = {0, 4};
  EXPECT_EQ(message({segment, 1}), "1:5: deserialization error: m1");
  EXPECT_EQ(message({std::string_view("document"), 2}), "document: deserialization warning: m1");
  const int index = 3;
  EXPECT_EQ(message({FormattedText{"/{}", fmt::make_format_args(index)}, 3}),
            "/3: deserialization information: m1");
  EXPECT_EQ(message({&p, 7}), fmt::format("Package ({}): deserialization unknown: m1", p.element_id()));
}

TEST(SerializationOptionsTest, PresetsAndCopies) {
  const SerializationOptions defaults{};
  EXPECT_EQ(SerializationOptions::minimal(), defaults);
  EXPECT_TRUE(defaults.use_standard_names);
  EXPECT_EQ(defaults.fail_action, FailAction::Diagnose);
  EXPECT_EQ(defaults.with_options(), defaults);
  SerializationOptions ignore = defaults;
  ignore.fail_action = FailAction::Ignore;
  const SerializationOptions changed = ignore.with_options(false, true, true, true, true, true);
  EXPECT_EQ(changed, (SerializationOptions{false, true, true, true, true, true, FailAction::Ignore}));
  EXPECT_EQ(changed.with_options({}, false),
            (SerializationOptions{false, false, true, true, true, true, FailAction::Ignore}));
}

}  // namespace
}  // namespace norvex::sysml::serde
