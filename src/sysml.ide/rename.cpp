// The KerML and SysML rename hooks.

#include "sysml.ide/rename.hpp"

#include <fmt/format.h>

#include <array>
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <utility>

#include "basic_parser/linker.hpp"
#include "core/text.hpp"
#include "sysml.ide/definition.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/names.hpp"
#include "sysml.parser/util/strings.hpp"
#include "sysml.sema/implied.hpp"

namespace norvex::sysml::ide {
namespace {

using Node = NodeRef<const BasicAstNode>;

const Element& as_element(const BasicAstNode& node) { return static_cast<const Element&>(node); }

bool is_anonymous(const Element& element) {
  return !element.declared_name() && !element.declared_short_name();
}

const Feature* naming_feature_of(const Feature& feature) {
  const std::optional<Feature*> found = sema::naming_feature(feature);
  return found ? *found : nullptr;
}

// Whether the link of a segment names its element by its declared name; empty when it carries nothing.
std::optional<bool> segment_name_kind(const ReferenceSegment& segment) {
  std::optional<ReferenceMetadata> metadata = segment.link.payload();
  if (!metadata && segment.link.record_address() && segment.target != nullptr)
    metadata = record_payload(*segment.target, segment.link);
  // A lookup always sets the marker: without it the link carries no lookup's answer.
  if (!metadata || LookupAnnotation::from(*metadata).marker == 0) return std::nullopt;
  return LookupAnnotation::from(*metadata).declared_name != 0;
}

// The element a segment's target makes visible.
const Element* segment_element(const ReferenceSegment& segment) {
  if (segment.target == nullptr) return nullptr;
  const Element& target = as_element(*segment.target);
  if (target.is(Types::OwningMembership)) return static_cast<const Membership&>(target).member_element();
  return &target;
}

// The Specialization that holds the reference, directly or through the chaining of its owned feature.
const Element* holding_specialization(const Reference& reference) {
  if (reference.scope == nullptr) return nullptr;
  const Element& scope = as_element(*reference.scope);
  if (scope.is(Types::Specialization)) return &scope;
  if (scope.type_id() != Types::FeatureChaining) return nullptr;
  const Element* chaining = scope.parent_element();
  const Element* owner = chaining != nullptr ? chaining->parent_element() : nullptr;
  return owner != nullptr && owner->is(Types::Specialization) ? owner : nullptr;
}

std::size_t odd_backslashes_before(std::string_view text, std::size_t end) {
  std::size_t run = 0;
  while (run < end && text[end - 1 - run] == '\\') ++run;
  return run % 2;
}

}  // namespace

const Element& resolve_named_element(const Element& node) {
  const Element* element = &node;
  if (element->is(Types::OwningMembership)) {
    if (const Element* member = static_cast<const Membership*>(element)->member_element()) element = member;
  }
  // A cycle of anonymous features naming each other ends where it closes.
  boost::container::small_vector<const Element*, 8> seen{element};
  while (element->is(Types::Feature) && is_anonymous(*element)) {
    const Feature* next = naming_feature_of(static_cast<const Feature&>(*element));
    if (next == nullptr || next == element || std::ranges::find(seen, next) != seen.end()) break;
    element = next;
    seen.push_back(element);
  }
  return *element;
}

void report_related_nodes(const Element& node, ReportNodes report) {
  if (const auto owning = node.owning_relationship(); owning && owning->is(Types::OwningMembership)) {
    const std::array<Node, 2> nodes{Node(node), Node(*owning)};
    report(nodes);
    return;
  }
  if (node.is(Types::OwningMembership)) {
    if (const Element* member = static_cast<const Membership&>(node).member_element()) {
      const std::array<Node, 2> nodes{Node(node), Node(*member)};
      report(nodes);
      return;
    }
  }
  const std::array<Node, 1> nodes{Node(node)};
  report(nodes);
}

std::expected<void, std::string> check_name_clash(const Element& node, const StringID& new_name,
                                                  ReportNodes report) {
  const auto owner = node.owner();
  if (owner && owner->is(Types::Namespace)) {
    const auto& space = static_cast<const Namespace&>(*owner);
    if (const auto found = space.find_member(new_name)) {
      const auto* membership = found.get();
      const Element* member = membership->is(Types::Membership)
                                  ? static_cast<const Membership*>(membership)->member_element()
                                  : nullptr;
      const auto owning = node.owning_relationship();
      if (membership != &node && member != &node && !(owning && owning.get() == membership)) {
        const Element* holder = membership->parent_element();
        return std::unexpected(fmt::format("Name '{}' already exists in {}", new_name.view(),
                                           holder != nullptr ? element_path(*holder) : std::string("none")));
      }
    }
  }
  report_related_nodes(node, report);
  return {};
}

std::pmr::string unquote_name(const StringID&, std::string_view text, std::pmr::memory_resource* resource) {
  if (text.starts_with('\'')) text.remove_prefix(1);
  if (text.ends_with('\'')) text.remove_suffix(1);
  return std::pmr::string(text, resource);
}

std::expected<NewName, std::string> check_new_name(tree_sitter::LanguageRef language, std::string new_name) {
  const bool quoted_by_user = new_name.starts_with('\'');
  const bool keyword = language.symbol_for_name(new_name, false).has_value();
  bool inserted = false;
  if (!is_basic_name(new_name) || keyword) {
    if (!quoted_by_user) {
      new_name.insert(new_name.begin(), '\'');
      inserted = true;
    }
    if (new_name != "'" &&
        (!new_name.ends_with('\'') || odd_backslashes_before(new_name, new_name.size() - 1) != 0))
      new_name.push_back('\'');
  }
  struct FirstError {
    std::optional<std::string> message;
    std::size_t shift;
  } first{std::nullopt, inserted ? std::size_t{1} : 0};
  const auto report = [](void* context, std::size_t offset, std::string_view rest) {
    auto& error = *static_cast<FirstError*>(context);
    if (error.message) return;
    const std::size_t length = rest.empty() ? 0 : read_utf8_sequence(rest, 0).length;
    error.message = fmt::format("Invalid escape sequence '\\{}' at offset {}", rest.substr(0, length),
                                offset - error.shift);
  };
  const StringID identifier = parse_as_identifier(new_name, InvalidEscapeCb{&first, report});
  // A lone backslash at the end of a quoted name escapes its closing quote: the name never closes.
  if (new_name.size() >= 2 && new_name.starts_with('\'') &&
      odd_backslashes_before(new_name, new_name.size() - 1) != 0)
    report(&first, new_name.size() - 2, {});
  if (first.message) return std::unexpected(std::move(*first.message));
  if (identifier.view().empty()) return std::unexpected(std::string("The new name is empty"));
  return NewName{identifier, std::move(new_name)};
}

bool origin_name_kind(const BasicDocument& document, const tree_sitter::Node&,
                      const ::norvex::ide::SymbolAtCursor& symbol) {
  if (!symbol) return true;
  if (const auto* declaration = std::get_if<::norvex::ide::DeclarationAtCursor>(&*symbol)) {
    if (!declaration->field) return true;
    return document.cst()->language().field_name_for_id(*declaration->field) != "declaredShortName";
  }
  const auto& reference = std::get<::norvex::ide::ReferenceAtCursor>(*symbol);
  const ParseResult* parse = document.parse_result();
  const ReferenceSegment& segment = parse->segments.at(reference.segment);
  return segment_name_kind(segment).value_or(true);
}

std::expected<bool, std::string> rename_filter(const BasicDocument& document,
                                               const BasicRenameContext& context, bool name_kind) {
  ::norvex::ide::detail::assert_document_model_type(document, typeid(SysMLTraits));
  const ReferenceSegment& segment = *context.segment;
  const ParseResult* parse = document.parse_result();
  if (parse == nullptr || segment.reference.raw >= parse->references.size())
    throw std::out_of_range("rename: the occurrence's reference is not in its document");
  const Reference& reference = parse->references[segment.reference.raw];
  const bool last = context.index + 1 == reference.end_segment - reference.first_segment;
  const Element* target = segment_element(segment);
  if (last && target != nullptr && target->is(Types::Feature)) {
    const Element* specialization = holding_specialization(reference);
    const Element* owner = specialization != nullptr ? specialization->parent_element() : nullptr;
    if (owner != nullptr && owner->is(Types::Feature) && is_anonymous(*owner) &&
        naming_feature_of(static_cast<const Feature&>(*owner)) == target) {
      if (auto checked = check_name_clash(*owner, context.new_name, context.report); !checked)
        return std::unexpected(std::move(checked.error()));
    }
  }
  const std::optional<bool> kind = segment_name_kind(segment);
  return !kind || *kind == name_kind;
}

RenameFacade::filter_t make_filter(const BasicDocument& document, const tree_sitter::Node& name,
                                   const ::norvex::ide::SymbolAtCursor& symbol) {
  ::norvex::ide::detail::assert_document_model_type(document, typeid(SysMLTraits));
  const bool kind = origin_name_kind(document, name, symbol);
  return [kind](const BasicDocument& found, const BasicRenameContext& context) {
    return rename_filter(found, context, kind);
  };
}

std::expected<void, std::string> related_nodes(const BasicAstNode& node, const StringID* new_name,
                                               ReportNodes report) {
  const Element& element = resolve_named_element(as_element(node));
  if (new_name != nullptr) return check_name_clash(element, *new_name, report);
  report_related_nodes(element, report);
  return {};
}

std::optional<::norvex::ide::NameNode> declaration_node(tree_sitter::TreeCursor& cursor,
                                                        const BasicAstNode& node, const StringID* name) {
  return declaration_name_node(cursor, resolve_named_element(as_element(node)), name);
}

RenameFacade rename_facade(DocumentTier min_tier) {
  RenameFacade facade;
  facade.min_tier = min_tier;
  facade.unquote_name = &unquote_name;
  facade.check_new_name = &check_new_name;
  facade.make_filter = &make_filter;
  facade.related_nodes = &related_nodes;
  facade.declaration_node = &declaration_node;
  return facade;
}

}  // namespace norvex::sysml::ide
