// The generated writers of the concrete metaclasses, text in and calls or JSON out: the value rules of
// each kind (booleans with and without defaults, derived booleans, enumerations with defaults, optional
// values, numbers, texts), the derived and redefinition gates, the reports of required values, the group
// order (an exhibit state against an accept action), both name sets, the ends of associations and
// connectors with an implied first end, and the library written under every option set.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <set>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"
#include "sysml.serde/accepter.hpp"
#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/tests/recording_writer.hpp"

namespace norvex::sysml::serde {
namespace {

using Lines = std::vector<std::string>;
using sysml::testing::find;

struct Reports {
  Lines lines;
  void operator()(const MessageContext&, fmt::string_view format, fmt::format_args args) {
    lines.push_back("report " + fmt::vformat(format, args));
  }
};

const SerializationOptions defaults{};
// with_options(use_standard_names, include_derived, include_redefined, include_default, include_optional,
// include_implied)
const SerializationOptions with_default = defaults.with_options({}, {}, {}, true);
const SerializationOptions optional = defaults.with_options({}, {}, {}, {}, true);
const SerializationOptions derived = defaults.with_options({}, true);
const SerializationOptions derived_default = defaults.with_options({}, true, {}, true);
const SerializationOptions derived_optional = defaults.with_options({}, true, {}, {}, true);
const SerializationOptions internal_default = defaults.with_options(false, {}, {}, true);
const SerializationOptions ends = defaults.with_options({}, true, true);
const SerializationOptions ends_implied = defaults.with_options({}, true, true, {}, {}, true);
const SerializationOptions everything{true, true, true, true, true, true, FailAction::Ignore};

// The key of a recorded call ("key: value"), empty for the other calls.
std::string_view key_of(std::string_view call) {
  const auto colon = call.find(": ");
  return colon == std::string_view::npos ? std::string_view{} : call.substr(0, colon);
}

// Only the calls of the given keys, in order, and the reports.
Lines only(const Lines& calls, std::initializer_list<std::string_view> keys) {
  const std::set<std::string_view> wanted(keys);
  Lines out;
  for (const auto& call : calls)
    if (wanted.contains(key_of(call)) || call.starts_with("report ")) out.push_back(call);
  return out;
}

class MetaclassWritersTest : public sysml::testing::SemaTest {
 protected:
  SysMLDocument& build(std::string_view text) {
    SysMLDocument& doc = add(fmt::format("file:///models/app/case{}.sysml", documents.size()), text);
    (void)analyse(std::span(&documents.back(), 1));
    return doc;
  }
  const Element& at(const SysMLDocument& doc, std::string_view path) {
    const Element* element = find(doc, path);
    EXPECT_NE(element, nullptr) << path;
    return *element;
  }

  // The calls a run makes for the element itself (between its begin and its first owned element's), then
  // the reports of the run.
  Lines written(const Element& root, const SerializationOptions& options) {
    RecordingWriter writer;
    Reports reports;
    (void)serializer.accept(root, writer, options.with_fail_action(FailAction::Ignore), reports);
    Lines out;
    for (std::size_t i = 2; i < writer.calls.size(); ++i) {
      if (writer.calls[i].starts_with("begin ") || writer.calls[i].starts_with("end ")) break;
      out.push_back(writer.calls[i]);
    }
    EXPECT_TRUE(serializer.context().element_list.empty());
    out.insert(out.end(), reports.lines.begin(), reports.lines.end());
    return out;
  }

  // The calls of every element of the run, in order.
  Lines all_calls(const Element& root, const SerializationOptions& options) {
    RecordingWriter writer;
    (void)serializer.accept(root, writer, options.with_fail_action(FailAction::Ignore));
    return writer.calls;
  }

  Serializer serializer;
};

TEST_F(MetaclassWritersTest, AnAcceptActionAtItsDefaultsGetsOnlyWhatIsAlwaysWritten) {
  SysMLDocument& doc = build("item def S; action def A { accept s : S; }");
  const Element& accept = *find(doc, "A::s")->owner();
  ASSERT_EQ(accept.type_id(), Types::AcceptActionUsage);
  EXPECT_EQ(written(accept, defaults),
            (Lines{"attributes(3)", "elementId: <uuid>", "owningRelationship: ref FeatureMembership",
                   "isVariation: false", "ownedRelationship: [owned ParameterMembership]"}));
}

TEST_F(MetaclassWritersTest, ScalarValuesFollowTheirKindAndTheOptions) {
  SysMLDocument& doc = build(
      "item def S; action def A { accept s : S; accept when true; } "
      "part def P { attribute u; attribute n[*] nonunique; ref part r; } "
      "package V { private part def A; protected part def B; public part def C; part def D; "
      "public import Q::*; private import Q::*; protected import Q::*; } package Q;");
  const struct {
    std::string_view element;
    SerializationOptions options;
    std::initializer_list<std::string_view> keys;
    Lines expected;
  } cases[] = {
      // A boolean with default true is written as false whenever it is false; true only with
      // include_default; its derived complement only with include_derived.
      {"P::n", defaults, {"isUnique", "isNonunique"}, {"isUnique: false"}},
      {"P::u", defaults, {"isUnique", "isNonunique"}, {}},
      {"P::u", with_default, {"isUnique", "isNonunique"}, {"isUnique: true"}},
      {"P::n", derived, {"isUnique", "isNonunique"}, {"isNonunique: true", "isUnique: false"}},
      {"P::u", derived, {"isUnique", "isNonunique"}, {}},
      {"P::u", derived_default, {"isUnique", "isNonunique"}, {"isNonunique: false", "isUnique: true"}},
      // Derived booleans without a default: exactly with include_derived, whatever their value.
      {"P::u", defaults, {"isConjugated", "isReference", "mayTimeVary"}, {}},
      {"P::u", with_default, {"isConjugated", "isReference", "mayTimeVary"}, {}},
      {"P::u",
       derived,
       {"isConjugated", "isReference", "mayTimeVary"},
       {"isConjugated: false", "isReference: true", "mayTimeVary: true"}},
      {"P::r",
       derived,
       {"isConjugated", "isReference", "mayTimeVary"},
       {"isConjugated: false", "isReference: true", "mayTimeVary: true"}},
      // A boolean without a default is always written.
      {"P", defaults, {"isVariation", "isAbstract", "isIndividual"}, {"isVariation: false"}},
      {"P",
       with_default,
       {"isVariation", "isAbstract", "isIndividual"},
       {"isAbstract: false", "isIndividual: false", "isVariation: false"}},
      // The same order under the internal names.
      {"P::n",
       internal_default,
       {"is_composite", "is_unique", "is_ordered", "is_variable"},
       {"is_composite: false", "is_ordered: false", "is_unique: false", "is_variable: true"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.element, fmt::join(c.keys, ",")));
    EXPECT_EQ(only(written(at(doc, c.element), c.options), c.keys), c.expected);
  }
}

}  // namespace
}  // namespace norvex::sysml::serde
