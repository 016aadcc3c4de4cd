// Errors, small builders and the model predicates that every printing step shares.

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_map.hpp>
#include <mutex>
#include <stdexcept>

#include "core/contract.hpp"
#include "sysml.model/searches.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/dependency.hpp"
#include "sysml.model/types/import.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/relationship_body.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

void throw_print_error(const Element* at, std::string message) {
  if (at != nullptr) {
    if (const std::optional<CstNode> node = at->cst_node()) {
      const TSPoint point = node->start_point();
      message += fmt::format(", on line: {}, character: {}", point.row + 1, point.column + 1);
    }
  }
  throw std::runtime_error(message);
}

void throw_chain_error(std::string_view chain, std::uint64_t link, const Element* at) {
  throw_print_error(at, "Descendant {} chain interrupted at {} link", chain, link);
}

void throw_mode_error(const Element& element, PrintMode required) {
  throw std::runtime_error(fmt::format("{} can only be printed in {} mode", element.type_id(),
                                       required == PrintMode::KerML ? "KerML" : "SysML"));
}

void require_mode(const Element& element, Ctx& ctx, PrintMode required) {
  if (ctx.mode() != required) throw_mode_error(element, required);
}

void print_not_directly_printable(Types kind) {
  throw std::runtime_error(fmt::format("{} cannot be printed directly", kind));
}

Cmd concat(Ctx& ctx, std::initializer_list<Cmd> items) {
  return ctx.doc().concat(std::span<const Cmd>(items.begin(), items.size()));
}

Cmd concat(Ctx& ctx, std::span<const Cmd> items) {
  if (items.size() == 1) return items.front();
  return ctx.doc().concat(items);
}

Cmd concat(Ctx& ctx, std::span<const CommandHandle> items) {
  if (items.size() == 1) return items.front().resolve(ctx.doc());
  return ctx.doc().concat(items);
}

Cmd group(Ctx& ctx, const Cmd& child, std::optional<StringID> id) {
  pprinter::GroupOptions options;
  options.id = std::move(id);
  return ctx.doc().group(child, std::move(options));
}

Cmd indent(Ctx& ctx, const Cmd& child) { return ctx.doc().indent(child); }

Cmd static_text(Ctx& ctx, std::string_view text) { return ctx.doc().static_text(text); }

Cmd text(Ctx& ctx, std::string_view text) { return ctx.doc().text(text); }

const StringID& group_id(std::string_view name) {
  // The few group names live for the whole process; the map is filled under a lock on first use of
  // each name.
  static std::mutex mutex;
  static boost::unordered_flat_map<std::string, StringID> ids;
  std::lock_guard lock(mutex);
  auto found = ids.find(std::string(name));
  if (found == ids.end()) found = ids.emplace(std::string(name), StringID(name)).first;
  return found->second;
}

bool is_implied(const Element& relationship) {
  return relationship.is(Types::Relationship) && static_cast<const Relationship&>(relationship).is_implied();
}

bool is_not_implied(const Element& relationship) { return !is_implied(relationship); }

std::optional<std::size_t> first_explicit_heritage(const Type& type) {
  const auto relationships = type.heritage_container().relationships();
  for (std::size_t i = 0; i < relationships.size(); ++i) {
    if (is_not_implied(*relationships[i])) return i;
  }
  return std::nullopt;
}

bool has_explicit_heritage(const Type& type) { return first_explicit_heritage(type).has_value(); }

Relationship* first_heritage_of(const Type& type, Types kind, bool explicit_only) {
  const auto& heritage = type.heritage_container();
  const auto kinds = heritage.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != kind) continue;
    auto* relationship = static_cast<Relationship*>(heritage.relationships()[i]);
    if (explicit_only && relationship->is_implied()) continue;
    return relationship;
  }
  return nullptr;
}

Relationship* typing_relationship(const Type& type) {
  const auto row = first_feature_typing(type.heritage_container());
  return row ? &row->relationship->cast<Relationship>() : nullptr;
}

bool has_declaration(const Element& element) {
  if (element.declared_name() || element.declared_short_name()) return true;
  const auto* type = element.try_cast<Type>();
  if (type == nullptr) return false;
  if (type->declared_multiplicity_member() != nullptr) return true;
  if (const auto* feature = element.try_cast<Feature>()) {
    if (feature->is_ordered() || feature->is_nonunique()) return true;
  }
  if (has_explicit_heritage(*type)) return true;
  for (Element* relationship : type->type_relationships_container().relationships()) {
    if (is_not_implied(*relationship)) return true;
  }
  return false;
}

Relationship* result_expression_membership_of(const Element& element) {
  switch (element.type_id()) {
    case Types::Expression:
    case Types::LiteralString:
    case Types::LiteralRational:
    case Types::FeatureReferenceExpression:
    case Types::LiteralInteger:
    case Types::InvocationExpression:
    case Types::ConstructorExpression:
    case Types::OperatorExpression:
    case Types::SelectExpression:
    case Types::CollectExpression:
    case Types::LiteralBoolean:
    case Types::NullExpression:
    case Types::LiteralInfinity:
    case Types::FeatureChainExpression:
    case Types::MetadataAccessExpression:
    case Types::BooleanExpression:
    case Types::Invariant:
    case Types::TriggerInvocationExpression:
    case Types::IndexExpression:
      if (const auto* expression = element.try_cast<Expression>())
        return expression->result_expression_member();
      return nullptr;
    case Types::CalculationUsage:
    case Types::CaseUsage:
    case Types::AnalysisCaseUsage:
    case Types::VerificationCaseUsage:
    case Types::UseCaseUsage:
    case Types::IncludeUseCaseUsage:
      return static_cast<const CalculationUsage&>(element).result_expression_member();
    case Types::ConstraintUsage:
    case Types::RequirementUsage:
    case Types::ConcernUsage:
    case Types::ViewpointUsage:
    case Types::AssertConstraintUsage:
    case Types::SatisfyRequirementUsage:
      return static_cast<const ConstraintUsage&>(element).result_expression_member();
    case Types::Function:
    case Types::Predicate:
      return static_cast<const Function&>(element).result_expression_member();
    case Types::CalculationDefinition:
    case Types::CaseDefinition:
    case Types::AnalysisCaseDefinition:
    case Types::VerificationCaseDefinition:
    case Types::UseCaseDefinition:
      return static_cast<const CalculationDefinition&>(element).result_expression_member();
    case Types::ConstraintDefinition:
    case Types::RequirementDefinition:
    case Types::ConcernDefinition:
    case Types::ViewpointDefinition:
      return static_cast<const ConstraintDefinition&>(element).result_expression_member();
    default:
      return nullptr;
  }
}

std::span<Element* const> body_members_of(const Element& element) {
  if (const auto* ns = element.try_cast<Namespace>()) return ns->children().relationships();
  if (const auto* membership = element.try_cast<Membership>()) {
    return membership->owned_relationships_list().elements();
  }
  if (const auto* import = element.try_cast<Import>()) return import->owned_relationships_list().elements();
  if (element.type_id() == Types::Dependency)
    return static_cast<const Dependency&>(element).body().elements();
  if (element.is(Types::Relationship)) {
    if (auto body = body_of(const_cast<Relationship&>(static_cast<const Relationship&>(element)))) {
      return body->elements().elements();
    }
  }
  return {};
}

bool has_body_elements(const Element& element) {
  const Element* subject = &element;
  if (const auto* membership = element.try_cast<OwningMembership>()) {
    if (Element* owned = membership->owned_member_element()) subject = owned;
  }
  switch (subject->type_id()) {
    case Types::Comment:
    case Types::Documentation:
    case Types::Annotation:
    case Types::TextualRepresentation:
    case Types::FeatureChaining:
    case Types::Intersecting:
    case Types::Unioning:
    case Types::Differencing:
      return false;
    default:
      return !body_members(*subject).empty();
  }
}

const Feature* as_feature(const Element* element) {
  return element != nullptr ? element->try_cast<Feature>() : nullptr;
}

const Element* owning_element(const Element& element) {
  const Element* parent = element.parent_element();
  if (parent != nullptr && parent->is(Types::Relationship)) return parent->parent_element();
  return parent;
}

std::string_view direction_text(std::optional<FeatureDirectionKind> direction) {
  return direction ? direction_keyword(*direction) : "unknown";
}

std::string_view visibility_text(VisibilityKind visibility) {
  switch (visibility) {
    case VisibilityKind::Private:
      return "private";
    case VisibilityKind::Protected:
      return "protected";
    case VisibilityKind::Public:
      return "public";
  }
  return "unknown";
}

std::optional<CstNode> syntax_node(const Element& element) { return element.cst_node(); }

std::optional<CstNode> find_cst_field(const Element& element, Ctx& ctx, std::string_view field) {
  const std::optional<CstNode> node = element.cst_node();
  if (!node) return std::nullopt;
  tree_sitter::TreeCursor& cursor = ctx.printer().cursor_at(*node);
  if (!cursor.goto_first_child()) return std::nullopt;
  do {
    const std::optional<std::string_view> name = cursor.current_field_name();
    if (name && *name == field) return cursor.current_node();
  } while (cursor.goto_next_sibling());
  return std::nullopt;
}

}  // namespace norvex::sysml::detail
