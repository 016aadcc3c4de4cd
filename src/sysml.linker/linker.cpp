#include "sysml.linker/linker.hpp"

#include <algorithm>
#include <typeinfo>

#include "basic_parser/static_index.hpp"
#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/reference_errors.hpp"
#include "sysml.model/reference_scope.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml {

namespace {

const Reference& reference_of(const LinkContext& context) {
  NORVEX_PRECONDITION(context.document != nullptr && context.segment != nullptr);
  auto reference = context.document->reference(context.segment->reference);
  NORVEX_PRECONDITION(reference.has_value(), "Index {} is out of bounds for size {}",
                      context.segment->reference.raw, context.document->reference_count());
  return **reference;
}

bool is_last_segment(const Reference& reference, const SegmentView& segment) noexcept {
  return segment.segment.raw + 1 == reference.end_segment;
}

Element& element_of(TypedNode node) {
  NORVEX_PRECONDITION(node.node != nullptr, "A link step got a null element");
  return static_cast<Element&>(*node.node);
}

const Namespace* as_namespace(const Element* element) noexcept {
  return element != nullptr && element->is(Types::Namespace) ? static_cast<const Namespace*>(element)
                                                             : nullptr;
}

// The feature whose owning type's general types are searched first for a redefined feature: the owner
// of a Redefinition, or of the Redefinition that owns the chained feature of a FeatureChaining.
const Type* redefining_owning_type(const Element& holder) {
  const Element* redefinition = nullptr;
  if (holder.type_id() == Types::Redefinition) {
    redefinition = &holder;
  } else if (holder.type_id() == Types::FeatureChaining) {
    const Element* chained = holder.parent_element();
    const Element* owning = chained != nullptr ? chained->owning_relationship().get() : nullptr;
    if (owning != nullptr && owning->type_id() == Types::Redefinition) redefinition = owning;
  }
  if (redefinition == nullptr) return nullptr;
  const Element* feature = redefinition->parent_element();
  if (feature == nullptr || !feature->is(Types::Feature)) return nullptr;
  return static_cast<const Feature*>(feature)->owning_type();
}

}  // namespace

Linker::Linker(std::shared_ptr<const StaticIndex> index, std::shared_ptr<const stdlib::Cached> cache)
    : index_{std::move(index)}, cache_{std::move(cache)} {}

Linker::~Linker() = default;

bool Linker::holds_references(Types kind) noexcept {
  return is_valid_type_id(kind) && is_subtype_of(kind, Types::Relationship) && !is_abstract_metaclass(kind);
}

std::optional<ResolvedSegment> Linker::resolve_in_element_scope(TypedNode scope, const LinkContext& context) {
  const Reference& reference = reference_of(context);
  if ((reference.metadata.extra & 1) != 0) return resolve_global(context);
  const Element& holder = element_of(scope);
  const ReferenceScope reference_scope = linker_reference_scope(holder);
  const bool redefinition = holder.type_id() == Types::Redefinition;

  if (reference_scope.members_only) {
    const Namespace* ns = reference_scope.scope;
    // The scope comes from an earlier reference (the link before this one in a feature chain) that
    // failed and was reported: its placeholder has no members, and a report here would only repeat that
    // failure, once for every later link of the chain.
    if (ns != nullptr && is_placeholder(*ns)) return std::nullopt;
    if (ns == nullptr && cache_ != nullptr) ns = cache_->anything().get();
    if (ns == nullptr) {
      report_not_found(context);
      return std::nullopt;
    }
    return resolve_member(*ns, context, redefinition);
  }

  lookup_.start(context.segment->name);
  const Namespace* start = reference_scope.scope;
  if (const Type* owning_type = redefining_owning_type(holder)) {
    const auto& heritage = owning_type->heritage_container();
    const auto kinds = heritage.relationship_types();
    // A feature that a general type has already redefined is still found by its own name, when nothing
    // else is: a second pass keeps the members that the types on the way redefine.
    for (const bool keep_redefined : {false, true}) {
      if (keep_redefined) {
        lookup_.start(context.segment->name);
        lookup_.keep_redefined_members();
      }
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Element* general = heritage.related_elements()[i];
        if (!is_subtype_of(kinds[i], Types::Specialization) || general == nullptr ||
            is_placeholder(*general) || !general->is(Types::Type))
          continue;
        lookup_.clear_stack();
        lookup_.push(static_cast<const Type&>(*general), LookupOptions::inherited());
        if (Relationship* found = lookup_.next()) {
          lookup_.clear_stack();
          return accept(*found, context);
        }
      }
    }
    lookup_.start(context.segment->name);
    start = outer_reference_scope(*owning_type);
  }
  auto result = resolve_outward(holder, start, context);
  lookup_.clear_stack();
  return result;
}

std::optional<ResolvedSegment> Linker::resolve_outward(const Element& holder, const Namespace* start,
                                                       const LinkContext& context) {
  const Namespace* root = holder.document_ref().root();
  const Element* anchor = &holder;
  std::vector<const Namespace*> reached;
  const Namespace* current = start;
  while (true) {
    if (current != nullptr) {
      lookup_.push(*current, LookupOptions::lexical());
      if (Relationship* found = lookup_.next()) {
        lookup_.clear_stack();
        return accept(*found, context);
      }
      lookup_.clear_stack();
      if (const Namespace* outer = outer_reference_scope(*current)) {
        current = outer;
        continue;
      }
      if (current == root) return resolve_global(context);
      anchor = current;
    }
    // The owner chain ended early (inside syntax that failed to parse, for instance): the syntax tree
    // still knows the scopes around.
    current = syntax_scope(*anchor, reached);
    if (current == nullptr) return resolve_global(context);
    reached.push_back(current);
  }
}

const Namespace* Linker::syntax_scope(const Element& anchor, std::vector<const Namespace*>& reached) const {
  const auto node = anchor.cst_node();
  const BasicDocument* document = anchor.document();
  if (!node || document == nullptr || document->cst() == nullptr) return nullptr;
  for (auto ancestor = node->parent(); ancestor; ancestor = ancestor->parent()) {
    const auto link = document->find_ast_node(*ancestor);
    const BasicAstNode* model_node = link ? link->as_node() : nullptr;
    if (model_node == nullptr || model_node == &anchor) continue;
    const auto& element = static_cast<const Element&>(*model_node);
    const Namespace* ns = as_namespace(&element);
    if (ns == nullptr) ns = outer_reference_scope(element);
    if (ns != nullptr && std::find(reached.begin(), reached.end(), ns) == reached.end()) return ns;
  }
  return nullptr;
}

std::optional<ResolvedSegment> Linker::resolve_in_membership_scope(TypedNode scope,
                                                                   const LinkContext& context) {
  const Element& element = element_of(scope);
  const Namespace* ns = nullptr;
  Types shown = element.type_id();
  if (element.is(Types::Membership)) {
    const Element* member = element.cast<Membership>().member_element();
    if (member != nullptr) shown = member->type_id();
    ns = as_namespace(member);
  } else {
    ns = as_namespace(&element);
  }
  if (ns == nullptr) {
    report_reference_error(context, "Cannot resolve reference to '{}' in a non-namespace scope ({}).",
                           context.segment->name.view(), type_name(shown));
    return std::nullopt;
  }
  return resolve_member(*ns, context, false);
}

std::optional<ResolvedSegment> Linker::resolve_member(const Namespace& ns, const LinkContext& context,
                                                      bool skip_own) {
  lookup_.start(context.segment->name, skip_own);
  lookup_.push(ns, LookupOptions::qualified());
  Relationship* found = lookup_.next();
  lookup_.clear_stack();
  if (found == nullptr) {
    report_not_found(context);
    return std::nullopt;
  }
  return accept(*found, context);
}

std::optional<ResolvedSegment> Linker::resolve_global(const LinkContext& context) {
  if (index_ != nullptr) {
    if (auto found = index_->lookup(context.segment->name)) {
      BasicAstNode* node = found->symbol.node;
      if (found->document->model_type() == typeid(SysMLTraits) &&
          is_subtype_of(static_cast<Types>(node->raw_type_id()), Types::Membership))
        return accept(static_cast<Element&>(*node).cast<Relationship>(), context);
    }
  }
  report_not_found(context);
  return std::nullopt;
}

std::optional<ResolvedSegment> Linker::accept(Relationship& found, const LinkContext& context) {
  const Reference& reference = reference_of(context);
  auto& membership = found.cast<Membership>();
  if (!is_last_segment(reference, *context.segment)) {
    Element* member = membership.member_element();
    if (member == nullptr || !member->is(Types::Namespace)) {
      Element& shown = member != nullptr ? *member : static_cast<Element&>(membership);
      report_reference_error(context, "{}", UnexpectedElementType{Types::Namespace, shown});
      return std::nullopt;
    }
  }
  const bool by_name = membership.member_name() == context.segment->name;
  return ResolvedSegment{&membership, LookupAnnotation{1, static_cast<std::uint8_t>(by_name ? 1 : 0), 0}};
}

void Linker::report_not_found(const LinkContext& context) {
  const Reference& reference = reference_of(context);
  const Types expected =
      is_last_segment(reference, *context.segment) ? static_cast<Types>(reference.kind) : Types::Namespace;
  report_reference_error(context, "No {} named '{}' found.", type_name(expected),
                         context.segment->name.view());
}

std::optional<AppliedReference> Linker::apply_reference(const ReferenceTarget& target, const ApplyInfo& info,
                                                        const LinkContext& context) {
  NORVEX_PRECONDITION(context.document != nullptr && context.segment != nullptr);
  auto record = context.document->reference(info.reference);
  NORVEX_PRECONDITION(record.has_value(), "Index {} is out of bounds for size {}", info.reference.raw,
                      context.document->reference_count());
  const Reference& reference = **record;
  NORVEX_PRECONDITION(reference.first_segment < reference.end_segment,
                      "Applying a reference without segments");

  const auto kind = static_cast<Types>(target.scope.type);
  if (!holds_references(kind)) {
    report_reference_error(context,
                           "Internal error: applying reference to a type that cannot hold references: {}!",
                           type_name(kind));
    return std::nullopt;
  }
  auto& relationship = element_of(target.scope).cast<Relationship>();
  // An alias stands for its target. One whose own reference is not resolved (it names itself,
  // directly or through other aliases, or its name was not found) still holds the placeholder of
  // that reference, which must never become the target of another: the reference fails instead.
  // An import of the alias imports the membership itself and is applied.
  const Element& found = element_of(target.target);
  if (!relationship.is(Types::MembershipImport) && found.type_id() == Types::Membership) {
    const Element* aliased = found.cast<Membership>().member_element();
    if (aliased == nullptr || is_placeholder(*aliased)) {
      report_reference_error(context, "'{}' is an alias whose target could not be resolved.",
                             context.segment->name.view());
      return std::nullopt;
    }
  }
  // The end that receives the element is the builder's choice, kept in the reference's metadata.
  const ReferenceInfo reference_info{end_of(reference.metadata), name_of(reference.metadata),
                                     reference.application.reserved};
  const ReferenceResult result = apply_reference_to(
      relationship, TypedRef<Element>{static_cast<Types>(target.target.type), &element_of(target.target)},
      ReferenceContext{std::nullopt, reference_info}, false);
  return finish_application(result, context);
}

std::optional<AppliedReference> Linker::finish_application(const ReferenceResult& result,
                                                           const LinkContext& context) {
  if (result) {
    Element& element = *result->element;
    const auto short_name = element.short_name();
    const bool declared_name = !(short_name && *short_name == context.segment->name);
    return AppliedReference{&element,
                            ReferenceApplication{static_cast<std::uint8_t>(result->info.end),
                                                 static_cast<std::uint8_t>(declared_name ? 1 : 0), 0}};
  }
  if (const auto* mismatch = std::get_if<UnexpectedElementType>(&result.error()))
    report_reference_error(context, "{}", *mismatch);
  else
    report_reference_error(context, "Internal error: {}", std::get<ReferenceAlreadySet>(result.error()));
  return std::nullopt;
}

}  // namespace norvex::sysml
