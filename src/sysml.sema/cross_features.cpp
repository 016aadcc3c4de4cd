#include "sysml.sema/cross_features.hpp"

#include <boost/container/small_vector.hpp>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/feature_members.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.sema/model_queries.hpp"

namespace norvex::sysml::sema {

namespace {

using TypeList = boost::container::small_vector<Type*, 4>;

// The types of a feature: the targets of the typings met on its heritage walk, each once.
TypeList types_of(const Feature& feature) {
  TypeList out;
  auto stream = feature.heritage_stream(true);
  while (auto entry = stream.pop()) {
    if (entry->general == nullptr || is_placeholder(*entry->general)) continue;
    if (!is_subtype_of(entry->relationship_type, Types::FeatureTyping)) continue;
    if (std::find(out.begin(), out.end(), entry->general) == out.end()) out.push_back(entry->general);
  }
  return out;
}

Feature* cross_feature_of(const Feature& end) {
  if (Feature* owned = find_owned_cross_feature(end)) return owned;
  return end.cross_feature();
}

// A new feature owned by `owner` through a new implied membership of `kind`; both complete.
Feature& new_owned_feature(Feature& owner, Types kind) {
  auto& feature = owner.document_ref().create<Feature>();
  auto result =
      RelatedElementsAdapter<Namespace::ChildrenContainer>{owner, owner.children(), detail::Ownership::owned}
          .push_back(feature, kind);
  mark_implied(*result.relationship);
  result.relationship->set_sema_state(SemaState::cached);
  feature.set_sema_state(SemaState::cached);
  return feature;
}

// The owning type's end features other than `end`: declared connector ends, then owned ends.
std::vector<Feature*> other_ends(const Feature& end, const Type& owner) {
  std::vector<Feature*> out = end_features(owner);
  std::erase(out, &end);
  return out;
}

void report_no_opposite(const Feature& cross, const SemaContext& context) {
  static const StringID code("feature-crossing-specialization");
  static const StringID source("norvex");
  DiagnosticArgs args;
  args.segment = NodeSegmentSource{&cross};
  args.code = code;
  args.source = source;
  args.severity = DiagnosticSeverity::error;
  context.report(args, "Invalid cross-feature - no opposite owned end feature found.");
}

}  // namespace

CrossCartesian resolve_cross_cartesian_feature(Feature& end, Type& owner) {
  const std::vector<Feature*> others = other_ends(end, owner);
  if (others.empty()) return {};
  if (others.size() == 1) return {others.front(), nullptr};
  if (end.owned_cross_subsetting() != nullptr) return {others.front(), nullptr};
  // The opposite end: a feature of the end featured by the owning type.
  Feature& opposite = new_owned_feature(end, Types::FeatureMembership);
  append_implied(opposite, owner, Types::TypeFeaturing);
  // The product: featured by the first other end and typed by the second, then for each further end a
  // feature owned by the same membership, featured by the previous one and typed by that end.
  Feature& product = new_owned_feature(end, Types::Membership);
  append_implied(product, *others[0], Types::TypeFeaturing);
  Feature* current = &product;
  for (std::size_t i = 1; i < others.size(); ++i) {
    if (i >= 2) {
      auto& next = end.document_ref().create<Feature>();
      RelatedElementsAdapter<Namespace::ChildrenContainer>{product, product.children(),
                                                           detail::Ownership::owned}
          .push_back(next, Types::FeatureMembership);
      mark_implied(next.owning_relationship()->cast<Relationship>());
      next.set_sema_state(SemaState::cached);
      append_implied(next, *current, Types::TypeFeaturing);
      current = &next;
    }
    Relationship& typing = append_implied(*current, *others[i], Types::FeatureTyping);
    if (auto* specialization = typing.try_cast<Specialization>()) specialization->set_is_ignored(true);
  }
  return {&opposite, &product};
}

void cross_feature_step(Feature& end, const SemaContext& context) {
  if (!end.is_end()) return;
  auto owner = end.owner();
  if (!owner || !owner->is(Types::Type)) return;
  Feature* cross = cross_feature_of(end);
  if (cross == nullptr || cross->document() != end.document()) return;

  for (Type* type : types_of(end)) append_implied(*cross, *type, Types::FeatureTyping);

  const bool owns_cross_subsetting = end.owned_cross_subsetting() != nullptr;
  CrossCartesian found;
  if (!owns_cross_subsetting || !has_type_featuring(*cross)) {
    if (Type* owning = end.owning_type()) {
      found = resolve_cross_cartesian_feature(end, *owning);
      if (found.opposite != nullptr) {
        if (!owns_cross_subsetting) {
          Feature* const chain[] = {found.opposite, cross};
          append_implied_chain(end, chain, Types::CrossSubsetting);
        }
        if (found.product != nullptr) {
          if (!owns_cross_subsetting) append_implied(*found.opposite, *found.product, Types::FeatureTyping);
          TypeList featuring;
          if (auto* featured = cross->try_cast<Feature>()) {
            auto stream = featuring_types_stream(*featured, {});
            while (auto next = stream.next())
              if (next->type != nullptr && next->type->is(Types::Feature))
                for (auto walk = featuring_types_stream(next->type->cast<Feature>(), {});
                     auto t = walk.next();)
                  if (t->type != nullptr && !is_placeholder(*t->type)) featuring.push_back(t->type);
          }
          for (Type* type : featuring) append_implied(*found.opposite, *type, Types::FeatureTyping);
          append_implied(*cross, *found.product, Types::TypeFeaturing);
        } else {
          for (Type* type : types_of(*found.opposite)) append_implied(*cross, *type, Types::TypeFeaturing);
        }
      } else {
        report_no_opposite(*cross, context);
      }
    }
  }

  const auto& heritage = end.heritage_container();
  boost::container::small_vector<Feature*, 2> redefined;
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (!is_subtype_of(heritage.relationship_types()[i], Types::Redefinition)) continue;
    Element* target = heritage.related_elements()[i];
    auto* feature = target != nullptr ? target->try_cast<Feature>() : nullptr;
    if (feature != nullptr && feature->is_end()) redefined.push_back(feature);
  }
  for (Feature* general : redefined) {
    Feature* general_cross = cross_feature_of(*general);
    if (general_cross == nullptr || general_cross == cross) continue;
    append_implied(*cross, *general_cross, Types::Subsetting);
    if (found.product != nullptr) {
      TypeList featuring;
      for (auto walk = featuring_types_stream(*general_cross, {}); auto t = walk.next();)
        if (t->type != nullptr && t->type->is(Types::Feature)) featuring.push_back(t->type);
      for (Type* type : featuring) append_implied(*found.product, *type, Types::Subsetting);
    }
  }
}

}  // namespace norvex::sysml::sema
