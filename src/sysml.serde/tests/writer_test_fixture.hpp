#pragma once
// The fixture of the generated-writer tests: builds text into a document, runs the serializer over an
// element on a recording writer, and keeps the calls made for the element itself and the reports.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"
#include "sysml.serde/accepter.hpp"
#include "sysml.serde/tests/recording_writer.hpp"

namespace norvex::sysml::serde::testing {

using Lines = std::vector<std::string>;

struct Reports {
  Lines lines;
  void operator()(const MessageContext&, fmt::string_view format, fmt::format_args args) {
    lines.push_back("report " + fmt::vformat(format, args));
  }
};

// The option sets the writer tests run under. with_options(use_standard_names, include_derived,
// include_redefined, include_default, include_optional, include_implied)
namespace option_sets {
inline const SerializationOptions defaults{};
inline const SerializationOptions with_default = defaults.with_options({}, {}, {}, true);
inline const SerializationOptions optional = defaults.with_options({}, {}, {}, {}, true);
inline const SerializationOptions derived = defaults.with_options({}, true);
inline const SerializationOptions derived_default = defaults.with_options({}, true, {}, true);
inline const SerializationOptions derived_optional = defaults.with_options({}, true, {}, {}, true);
inline const SerializationOptions internal = defaults.with_options(false);
inline const SerializationOptions internal_default = defaults.with_options(false, {}, {}, true);
inline const SerializationOptions implied = defaults.with_options({}, {}, {}, {}, {}, true);
inline const SerializationOptions ends = defaults.with_options({}, true, true);
inline const SerializationOptions ends_implied = defaults.with_options({}, true, true, {}, {}, true);
inline const SerializationOptions everything{true, true, true, true, true, true, FailAction::Ignore};
// Every option off, use_standard_names too.
inline const SerializationOptions nothing{false, false, false, false, false, false, FailAction::Ignore};
}  // namespace option_sets

// The first element of the metaclass in the owned subtree, depth first.
inline const Element* first_of(const Element& root, Types type) {
  if (root.type_id() == type) return &root;
  const Element* found = nullptr;
  for_each_child(root, [&](Types, Element* child) {
    if (child != nullptr && found == nullptr) found = first_of(*child, type);
    return found != nullptr ? VisitAction::Stop : VisitAction::Continue;
  });
  return found;
}

// The options with errors reported and the run going on.
inline SerializationOptions ignoring(SerializationOptions options) {
  options.fail_action = FailAction::Ignore;
  return options;
}

// The key of a recorded call ("key: value"), empty for the other calls.
inline std::string_view key_of(std::string_view call) {
  const auto colon = call.find(": ");
  return colon == std::string_view::npos ? std::string_view{} : call.substr(0, colon);
}

// Only the calls of the given keys, in order, and the reports.
inline Lines only(const Lines& calls, const std::set<std::string_view>& wanted) {
  Lines out;
  for (const auto& call : calls)
    if (wanted.contains(key_of(call)) || call.starts_with("report ")) out.push_back(call);
  return out;
}

class WriterTest : public sysml::testing::SemaTest {
 protected:
  SysMLDocument& build(std::string_view text) {
    SysMLDocument& doc = add(fmt::format("file:///models/app/case{}.sysml", documents.size()), text);
    (void)analyse(std::span(&documents.back(), 1));
    return doc;
  }
  const Element& at(const SysMLDocument& doc, std::string_view path) {
    const Element* element = sysml::testing::find(doc, path);
    EXPECT_NE(element, nullptr) << path;
    return *element;
  }

  // The calls a run makes for the element itself (between its begin and its first owned element's), then
  // the reports of the run.
  Lines written(const Element& root, const SerializationOptions& options) {
    RecordingWriter writer;
    Reports reports;
    (void)serializer.accept(root, writer, ignoring(options), reports);
    Lines out;
    for (std::size_t i = 2; i < writer.calls.size(); ++i) {
      if (writer.calls[i].starts_with("begin ") || writer.calls[i].starts_with("end ")) break;
      out.push_back(writer.calls[i]);
    }
    EXPECT_TRUE(serializer.context().element_list.empty());
    out.insert(out.end(), reports.lines.begin(), reports.lines.end());
    return out;
  }

  // One row of a table: the element, the options and the calls expected of the compared keys.
  struct KeyedCase {
    const Element* element;
    SerializationOptions options;
    Lines expected;
  };

  // Each row's calls of the keys (and the run's reports) against the expected ones.
  void expect_keyed(std::span<const KeyedCase> cases, const std::set<std::string_view>& keys) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} derived {} redefined {} default {} optional {} implied {}",
                               describe(*c.element), c.options.include_derived, c.options.include_redefined,
                               c.options.include_default, c.options.include_optional,
                               c.options.include_implied));
      EXPECT_EQ(only(written(*c.element, c.options), keys), c.expected);
    }
  }

  Serializer serializer;
};

}  // namespace norvex::sysml::serde::testing
