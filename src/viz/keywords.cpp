// The keyword lines of labels: prefix metadata, prefix keywords and the element keyword of nodes, and
// the keyword, visibility and import suffix of edges. The element words come from the metaclass keyword
// table that the printer reads too, the direction words from the model.

#include "sysml.model/generated/keywords.hpp"

#include <array>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/names.hpp"
#include "viz/labels.hpp"

namespace norvex::sysml::viz {

namespace {

constexpr std::array<std::string_view, 3> visibility_words = {"private", "protected", "public"};
constexpr std::array<std::string_view, 3> portion_words = {"timeslice", "snapshot", "unknown"};
constexpr std::uint8_t none = 3;

constexpr bool is_exact(std::uint8_t kind, Types type) noexcept {
  return kind == static_cast<std::uint8_t>(type);
}

bool is_occurrence_usage_kind(std::uint8_t kind) noexcept {
  return is_kind(kind, Types::OccurrenceUsage) || is_kind(kind, Types::ConnectionUsage) ||
         is_kind(kind, Types::FlowUsage);
}

bool is_individual_kind(std::uint8_t kind) noexcept {
  return is_occurrence_usage_kind(kind) || is_kind(kind, Types::OccurrenceDefinition);
}

bool has_names(const Prefixes* prefixes) noexcept { return prefixes != nullptr && !prefixes->names.empty(); }

}  // namespace

void write_metadata_prefixes(RenderOutput& output, std::span<const StringID> names) {
  bool first = true;
  for (const StringID& name : names) {
    if (!first) append(output, " ");
    first = false;
    append(output, "#");
    if (is_basic_name(name.view())) {
      append(output, name.view());
    } else {
      append(output, "'");
      write_escaped(output, name.view());
      append(output, "'");
    }
  }
}

int write_prefix_keywords(RenderOutput& output, const NodeAttributes& attributes, std::string_view separator,
                          bool leading) {
  int count = 0;
  const auto word = [&](std::string_view text) {
    if (count > 0 || leading) append(output, separator);
    append(output, text);
    ++count;
  };
  const bool feature = is_kind(attributes.kind, Types::Feature);
  if (feature) {
    if (attributes.role() == NodeAttributes::role_end) {
      word("end");
      return count;
    }
    if (attributes.direction() != none) {
      word(direction_keyword(static_cast<FeatureDirectionKind>(attributes.direction())));
    }
    if (attributes.derived()) word("derived");
  }
  if (attributes.variation()) {
    word("variation");
  } else if (attributes.abstract()) {
    word("abstract");
  }
  if (feature) {
    if (attributes.constant()) word("constant");
    if (attributes.reference() && !is_exact(attributes.kind, Types::ReferenceUsage)) word("ref");
  }
  if (is_individual_kind(attributes.kind) && attributes.individual()) word("individual");
  return count;
}

std::optional<std::string_view> node_keyword(const NodeAttributes& attributes) {
  const std::uint8_t kind = attributes.kind;
  if (is_exact(kind, Types::FlowUsage) && attributes.message()) return "message";
  if (is_occurrence_usage_kind(kind) && attributes.portion() != NodeAttributes::no_portion) {
    return portion_words[attributes.portion()];
  }
  const std::uint8_t owner = attributes.owner().kind();
  if (is_exact(owner, Types::StakeholderMembership)) return "stakeholder";
  if (is_exact(owner, Types::ActorMembership)) return "actor";
  if (is_exact(owner, Types::SubjectMembership)) return "subject";
  if (kind >= metaclass_count) return "unknown";
  if (is_exact(kind, Types::AssertConstraintUsage) && attributes.negated()) return "assert not constraint";
  if (is_exact(kind, Types::SatisfyRequirementUsage) && attributes.negated())
    return "not satisfy requirement";
  const std::string_view keyword = metaclass_keyword(static_cast<Types>(kind));
  if (keyword.empty()) return std::nullopt;
  return keyword;
}

bool write_keyword_line(RenderOutput& output, const NodeAttributes& attributes, const Prefixes* prefixes) {
  const std::optional<std::string_view> keyword = node_keyword(attributes);
  const bool metadata = has_names(prefixes);
  if (!keyword && !metadata) return false;
  append(output, "«");
  if (metadata) write_metadata_prefixes(output, prefixes->names);
  const int words = write_prefix_keywords(output, attributes, " ", metadata);
  if (keyword) {
    if (metadata || words > 0) append(output, " ");
    append(output, *keyword);
  }
  append(output, "»");
  return true;
}

std::optional<EdgeKeyword> edge_keyword(EdgeAttributes value) {
  const std::uint8_t s = value.subkind();
  switch (static_cast<Types>(value.kind())) {
    case Types::NamespaceImport:
    case Types::MembershipImport:
      return EdgeKeyword{"import"};
    case Types::InterfaceUsage:
      return EdgeKeyword{"interface"};
    case Types::FlowUsage:
      if (s == 0) return EdgeKeyword{"flow"};
      if (s == 1) return EdgeKeyword{"message"};
      return std::nullopt;
    case Types::SuccessionFlowUsage:
      return EdgeKeyword{"succession flow"};
    case Types::AllocationUsage:
      return EdgeKeyword{"allocate"};
    case Types::EventOccurrenceUsage:
      return EdgeKeyword{"event"};
    case Types::BindingConnectorAsUsage:
      return EdgeKeyword{"=", false};
    case Types::RequirementConstraintMembership:
      if (s == 0) return EdgeKeyword{"assume"};
      if (s == 1) return EdgeKeyword{"require"};
      return std::nullopt;
    case Types::AssertConstraintUsage:
      return EdgeKeyword{"assert"};
    case Types::RequirementVerificationMembership:
      return EdgeKeyword{"verify"};
    case Types::FramedConcernMembership:
      return EdgeKeyword{"frame"};
    case Types::SatisfyRequirementUsage:
      return EdgeKeyword{"satisfy"};
    case Types::IfActionUsage:
      if (s == 1) return EdgeKeyword{"else", false};
      return std::nullopt;
    case Types::ExhibitStateUsage:
      return EdgeKeyword{"exhibit"};
    case Types::PerformActionUsage:
      return EdgeKeyword{"perform"};
    case Types::MembershipExpose:
    case Types::NamespaceExpose:
      return EdgeKeyword{"expose"};
    case Types::IncludeUseCaseUsage:
      return EdgeKeyword{"include"};
    default:
      return std::nullopt;
  }
}

bool write_edge_keyword_line(RenderOutput& output, EdgeAttributes value, const Prefixes* prefixes,
                             std::string_view separator) {
  const std::optional<EdgeKeyword> keyword = edge_keyword(value);
  const std::uint8_t visibility = value.visibility();
  const bool visible = visibility != none;
  const bool metadata = has_names(prefixes);
  if (!keyword && !visible && !metadata) return false;
  append(output, separator);
  const auto write_prefix = [&] {
    if (metadata) write_metadata_prefixes(output, prefixes->names);
    if (metadata && visible) append(output, " ");
    if (visible) append(output, visibility_words[visibility]);
  };
  if (keyword && keyword->guillemets) {
    append(output, "«");
    if (metadata) {
      write_metadata_prefixes(output, prefixes->names);
      append(output, " ");
    }
    if (visible) {
      append(output, visibility_words[visibility]);
      append(output, " ");
    }
    append(output, keyword->text);
    append(output, "»");
  } else if (keyword) {
    if (metadata || visible) {
      append(output, "«");
      write_prefix();
      append(output, "» ");
    }
    append(output, keyword->text);
  } else {
    append(output, "«");
    write_prefix();
    append(output, "»");
  }
  if (is_kind(value.kind(), Types::Import)) {
    if (value.composite_or_recursive()) {
      append(output, "**");
    } else if (is_kind(value.kind(), Types::NamespaceImport)) {
      append(output, "*");
    }
  }
  return true;
}

}  // namespace norvex::sysml::viz
