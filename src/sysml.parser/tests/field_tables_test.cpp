// The builder's tables against the grammars: the field lists are the grammars' field names without
// "isGlobal" and "parts", sorted by bytes, and the language data maps every field to its position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sysml.parser/model_builder.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex::sysml {
namespace {

std::vector<std::string_view> grammar_fields(const TSLanguage* grammar) {
  const tree_sitter::LanguageRef language(grammar);
  std::vector<std::string_view> names;
  for (std::uint32_t id = 1; id <= language.field_count(); ++id) {
    const auto name = language.field_name_for_id(static_cast<tree_sitter::FieldId>(id));
    if (name && *name != "isGlobal" && *name != "parts") names.push_back(*name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

template <std::size_t N>
void expect_fields(const std::array<std::string_view, N>& table, const TSLanguage* grammar,
                   const LanguageData& data) {
  const auto grammar_names = grammar_fields(grammar);
  EXPECT_EQ(std::vector<std::string_view>(table.begin(), table.end()), grammar_names);
  for (std::size_t code = 0; code < table.size(); ++code) {
    const auto field = data.language().field_id_for_name(table[code]);
    ASSERT_TRUE(field.has_value()) << table[code];
    EXPECT_EQ(data.field_code(*field), code) << table[code];
  }
  for (const std::string_view reference_field : {"isGlobal", "parts"})
    EXPECT_FALSE(data.field_code(*data.language().field_id_for_name(reference_field)).has_value());
}

TEST(FieldTables, EqualTheGrammarsFields) {
  expect_fields(detail::sysml_field_names, tree_sitter_sysml(), ModelBuilder::sysml_language());
  expect_fields(detail::kerml_field_names, tree_sitter_kerml(), ModelBuilder::kerml_language());
}

TEST(FieldTables, LabelsAreSnakeCaseButTheTrigger) {
  const auto trigger =
      std::find(detail::sysml_field_names.begin(), detail::sysml_field_names.end(), "trigger");
  ASSERT_NE(trigger, detail::sysml_field_names.end());
  EXPECT_EQ(detail::sysml_field_labels[trigger - detail::sysml_field_names.begin()], "accepter");
  EXPECT_EQ(detail::kerml_field_labels[0], "about");
  const auto declared =
      std::find(detail::kerml_field_names.begin(), detail::kerml_field_names.end(), "declaredName");
  EXPECT_EQ(detail::kerml_field_labels[declared - detail::kerml_field_names.begin()], "declared_name");
}

TEST(FieldTables, KerMLOnlyFieldsAreNotSysMLFields) {
  for (const std::string_view name : {"isPortion", "isSufficient", "isVariable"}) {
    EXPECT_NE(std::find(detail::kerml_field_names.begin(), detail::kerml_field_names.end(), name),
              detail::kerml_field_names.end());
    EXPECT_EQ(std::find(detail::sysml_field_names.begin(), detail::sysml_field_names.end(), name),
              detail::sysml_field_names.end());
  }
}

TEST(FieldTables, KindSetsAreSubtypeClosures) {
  // Feature holds every metaclass below it, and nothing above.
  for (std::size_t k = 0; k < metaclass_count; ++k) {
    const auto kind = static_cast<Types>(k);
    EXPECT_EQ(kind_sets::feature.contains(kind), is_subtype_of(kind, Types::Feature)) << type_name(kind);
    EXPECT_EQ(kind_sets::annotation_sources.contains(kind), is_subtype_of(kind, Types::AnnotatingElement) ||
                                                                is_subtype_of(kind, Types::MetadataFeature) ||
                                                                is_subtype_of(kind, Types::MetadataUsage))
        << type_name(kind);
    if (const KindSet* targets = detail::target_set_of(kind)) {
      EXPECT_FALSE(targets->expected.empty());
    }
  }
}

}  // namespace
}  // namespace norvex::sysml
