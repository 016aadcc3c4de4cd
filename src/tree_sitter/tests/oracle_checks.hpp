#pragma once

// Compares what a generated grammar declares (its node-types.json, grammar.json and the language
// record) with the node types, fields, keywords, aliases and counts transcribed in its oracle data
// file. Every difference is reported. Each grammar's test calls these checks with its own subject.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>
#include <set>
#include <span>

#include "parse_helpers.hpp"
#include "testing/build_paths.hpp"

namespace tree_sitter::testing::oracle {

namespace fs = std::filesystem;
namespace json = boost::json;

inline json::value load(const fs::path& path) { return json::parse(read_file(path)); }

// Differences that the generator imposes. A field placed on a hidden rule inherits the number of
// that rule's visible children, so a field that holds the expression nodes, whose parenthesised
// form is a hidden rule of "(", the expression and ")", is marked repeated although the oracle
// marks it single. Each entry must occur exactly as listed.
struct GeneratorDifference {
  std::string_view node;
  std::string_view field;
};

// One grammar under test: its oracle data, its generated files and its language record.
class Subject {
 public:
  Subject(std::string_view oracle_file, const fs::path& grammar_dir, const TSLanguage* language,
          std::span<const GeneratorDifference> generator_differences)
      : oracle_(load(fs::path(NORVEX_SOURCE_DIR) / "src/tree_sitter/tests/data" / oracle_file)),
        node_types_(load(grammar_dir / "node-types.json")),
        grammar_json_(load(grammar_dir / "grammar.json")),
        language_(language),
        generator_differences_(generator_differences) {}

  const json::value& oracle() const { return oracle_; }
  const json::value& node_types() const { return node_types_; }
  const json::value& grammar_json() const { return grammar_json_; }
  const TSLanguage* language() const { return language_; }
  std::span<const GeneratorDifference> generator_differences() const { return generator_differences_; }

 private:
  json::value oracle_;
  json::value node_types_;
  json::value grammar_json_;
  const TSLanguage* language_;
  std::span<const GeneratorDifference> generator_differences_;
};

inline std::set<std::string> strings(const json::value& array) {
  std::set<std::string> out;
  for (const auto& item : array.as_array()) out.insert(std::string(item.as_string()));
  return out;
}

// A type written as its name, anonymous tokens in quotes.
inline std::string type_key(const json::value& type) {
  const std::string name(type.at("type").as_string());
  return type.at("named").as_bool() ? name : "\"" + name + "\"";
}

struct FieldShape {
  bool required = false;
  bool multiple = false;
  std::set<std::string> types;
  bool operator==(const FieldShape&) const = default;
};

inline std::map<std::string, FieldShape> fields_of(const json::value& node) {
  std::map<std::string, FieldShape> out;
  const auto* fields = node.as_object().if_contains("fields");
  if (fields == nullptr) return out;
  for (const auto& [name, field] : fields->as_object()) {
    FieldShape shape{field.at("required").as_bool(), field.at("multiple").as_bool(), {}};
    for (const auto& type : field.at("types").as_array()) shape.types.insert(type_key(type));
    out.emplace(std::string(name), std::move(shape));
  }
  return out;
}

inline std::string describe(const FieldShape& shape) {
  std::string out =
      std::string(shape.required ? "required" : "optional") + (shape.multiple ? " repeated" : "") + " {";
  for (const auto& type : shape.types) out += " " + type;
  return out + " }";
}

inline std::string difference(const std::set<std::string>& expected, const std::set<std::string>& actual) {
  std::string out;
  for (const auto& item : expected)
    if (!actual.contains(item)) out += " -" + item;
  for (const auto& item : actual)
    if (!expected.contains(item)) out += " +" + item;
  return out;
}

inline std::map<std::string, const json::value*> generated_nodes(const Subject& subject) {
  std::map<std::string, const json::value*> out;
  for (const auto& node : subject.node_types().as_array())
    if (node.at("named").as_bool()) out.emplace(std::string(node.at("type").as_string()), &node);
  return out;
}

inline std::set<std::string> visible_rule_names(const Subject& subject) {
  std::set<std::string> out;
  for (const auto& [name, rule] : subject.grammar_json().at("rules").as_object())
    if (!name.starts_with("_")) out.insert(std::string(name));
  return out;
}

inline bool is_generator_difference(const Subject& subject, std::string_view node, std::string_view field,
                                    const FieldShape& expected, const FieldShape& actual) {
  for (const auto& entry : subject.generator_differences())
    if (entry.node == node && entry.field == field)
      return !expected.multiple && actual.multiple && expected.required == actual.required &&
             expected.types == actual.types && expected.types.contains("\"(\"");
  return false;
}

inline void check_node_types_have_the_fields_and_child_types_given(const Subject& subject) {
  const auto generated = generated_nodes(subject);
  std::vector<std::string> differences;
  std::size_t generator_differences = 0;
  for (const auto& [name, expected_node] : subject.oracle().at("nodes").as_object()) {
    const auto found = generated.find(std::string(name));
    if (found == generated.end()) {
      differences.push_back(std::string(name) + ": missing");
      continue;
    }
    const auto expected = fields_of(expected_node);
    const auto actual = fields_of(*found->second);
    for (const auto& [field, shape] : expected) {
      const auto it = actual.find(field);
      if (it == actual.end())
        differences.push_back(std::string(name) + "." + field + ": missing");
      else if (is_generator_difference(subject, name, field, shape, it->second))
        ++generator_differences;
      else if (!(it->second == shape))
        differences.push_back(std::string(name) + "." + field + ": expected " + describe(shape) +
                              ", generated " + describe(it->second) + " (" +
                              difference(shape.types, it->second.types) + " )");
    }
    for (const auto& [field, shape] : actual)
      if (!expected.contains(field))
        differences.push_back(std::string(name) + "." + field + ": not expected");
  }
  std::string report;
  for (const auto& line : differences) report += "\n  " + line;
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences:" << report;
  EXPECT_EQ(generator_differences, subject.generator_differences().size());
}

inline void check_named_node_types_of_rules_are_exactly_the_given_ones(const Subject& subject) {
  const auto& counts = subject.oracle().at("counts");
  const std::set<std::string> tokens = strings(subject.oracle().at("namedTokens"));
  const std::set<std::string> rules = visible_rule_names(subject);
  std::set<std::string> generated;
  for (const auto& [name, node] : generated_nodes(subject))
    if (!tokens.contains(name) && rules.contains(name)) generated.insert(name);
  std::set<std::string> expected;
  for (const auto& [name, node] : subject.oracle().at("nodes").as_object())
    expected.insert(std::string(name));
  EXPECT_EQ(generated, expected) << difference(expected, generated);
  EXPECT_EQ(generated.size(), static_cast<std::size_t>(counts.at("namedNodeTypes").as_int64()));
}

inline void check_aliases_are_the_given_ones(const Subject& subject) {
  const std::set<std::string> tokens = strings(subject.oracle().at("namedTokens"));
  const std::set<std::string> rules = visible_rule_names(subject);
  std::set<std::string> aliases;
  for (const auto& [name, node] : generated_nodes(subject))
    if (!tokens.contains(name) && !rules.contains(name)) aliases.insert(name);
  const std::set<std::string> expected = strings(subject.oracle().at("aliases"));
  EXPECT_EQ(aliases, expected) << difference(expected, aliases);
  EXPECT_EQ(aliases.size(), static_cast<std::size_t>(subject.oracle().at("counts").at("aliases").as_int64()));

  // The reference aliases have the shape of the rule they rename.
  const auto generated = generated_nodes(subject);
  const auto& reference = subject.oracle().at("referenceAliases");
  const auto shape = fields_of(*generated.at(std::string(reference.at("of").as_string())));
  for (const auto& name : strings(reference.at("names"))) {
    if (generated.contains(name)) {
      EXPECT_EQ(fields_of(*generated.at(name)), shape) << name;
    }
  }
}

inline void check_language_record_has_the_given_identity(const Subject& subject) {
  const LanguageRef language(subject.language());
  const auto& expected = subject.oracle().at("language");
  EXPECT_EQ(language.name(), std::optional<std::string_view>(expected.at("name").as_string()));
  EXPECT_EQ(language.abi_version(), static_cast<std::uint32_t>(expected.at("abiVersion").as_int64()));
  const auto metadata = language.metadata();
  ASSERT_TRUE(metadata.has_value());
  const auto& version = expected.at("metadata").as_array();
  EXPECT_EQ(metadata->major, version.at(0).as_int64());
  EXPECT_EQ(metadata->minor, version.at(1).as_int64());
  EXPECT_EQ(metadata->patch, version.at(2).as_int64());
  EXPECT_EQ(language.supertypes().size(), 0u);

  EXPECT_EQ(subject.grammar_json().at("word").as_string(), expected.at("word").as_string());
  std::set<std::string> extras;
  for (const auto& extra : subject.grammar_json().at("extras").as_array())
    extras.insert(std::string(extra.at("name").as_string()));
  EXPECT_EQ(extras, strings(subject.oracle().at("extras")));
  EXPECT_TRUE(subject.grammar_json().at("externals").as_array().empty());

  // Trees keep the record itself, not a copy, and an empty text is a root without children.
  const auto tree = parse_with(subject.language(), "");
  EXPECT_EQ(tree.language().get(), subject.language());
  EXPECT_EQ(tree.root_node().type(), "Namespace");
  EXPECT_EQ(tree.root_node().child_count(), 0u);
}

inline void check_fields_are_the_given_ones(const Subject& subject) {
  const LanguageRef language(subject.language());
  std::set<std::string> fields;
  for (std::uint32_t id = 1; id <= language.field_count(); ++id)
    fields.insert(std::string(language.field_name_for_id(FieldId{static_cast<std::uint16_t>(id)}).value()));
  const std::set<std::string> expected = strings(subject.oracle().at("fields"));
  EXPECT_EQ(fields, expected) << difference(expected, fields);
  EXPECT_EQ(language.field_count(),
            static_cast<std::uint32_t>(subject.oracle().at("counts").at("fields").as_int64()));
}

inline void check_keywords_and_punctuation_are_the_given_tokens(const Subject& subject) {
  const LanguageRef language(subject.language());
  std::set<std::string> keywords;
  std::set<std::string> punctuation;
  for (std::uint32_t id = 1; id < language.symbol_count(); ++id) {
    const Symbol symbol{static_cast<std::uint16_t>(id)};
    if (language.symbol_type(symbol) != TSSymbolTypeAnonymous) continue;
    const std::string name(language.symbol_name(symbol).value());
    const bool word = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    (word ? keywords : punctuation).insert(name);
  }
  const auto& counts = subject.oracle().at("counts");
  const std::set<std::string> expected_keywords = strings(subject.oracle().at("keywords"));
  const std::set<std::string> expected_punctuation = strings(subject.oracle().at("punctuation"));
  EXPECT_EQ(keywords, expected_keywords) << difference(expected_keywords, keywords);
  EXPECT_EQ(punctuation, expected_punctuation) << difference(expected_punctuation, punctuation);
  EXPECT_EQ(keywords.size(), static_cast<std::size_t>(counts.at("keywords").as_int64()));
  EXPECT_EQ(punctuation.size(), static_cast<std::size_t>(counts.at("punctuation").as_int64()));

  // Every keyword is reserved, in one global set.
  const auto& reserved = subject.grammar_json().at("reserved").as_object();
  ASSERT_EQ(reserved.size(), 1u);
  std::set<std::string> reserved_words;
  for (const auto& word : reserved.begin()->value().as_array())
    reserved_words.insert(std::string(word.at("value").as_string()));
  EXPECT_EQ(reserved_words, expected_keywords) << difference(expected_keywords, reserved_words);
}

inline void check_names_other_code_looks_up_exist(const Subject& subject) {
  const LanguageRef language(subject.language());
  const auto& required = subject.oracle().at("requiredNames");
  for (const auto& name : strings(required.at("named")))
    EXPECT_TRUE(language.symbol_for_name(name, true).has_value()) << name;
  for (const auto& name : strings(required.at("anonymous"))) {
    const auto symbol = language.symbol_for_name(name, false);
    ASSERT_TRUE(symbol.has_value()) << name;
    EXPECT_EQ(language.symbol_type(*symbol), TSSymbolTypeAnonymous) << name;
  }
  for (const auto& name : strings(required.at("fields")))
    EXPECT_TRUE(language.field_id_for_name(name).has_value()) << name;
  for (const auto& [name, node] : subject.oracle().at("nodes").as_object())
    EXPECT_TRUE(language.symbol_for_name(name, true).has_value()) << name;
}

}  // namespace tree_sitter::testing::oracle
