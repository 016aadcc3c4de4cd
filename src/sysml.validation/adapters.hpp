#pragma once
// The rule adapters: the class templates that turn a rule struct of the catalogue into a `ValidationRule`
// that a registry holds and runs, and `ModelValidationRegistry<SysMLTraits>::add_rule`, which makes one.
//
// Shape: ValidationRule <- ModelValidationRule<SysMLTraits> <- ModelValidationRuleFn<Node, Rule> (holds the
// rule object; walks the pools of every metaclass of its node mask) <- StaticModelValidationRuleFn<Node,
// Excluded, Rule> (walks the compile-time list of the concrete metaclasses of that mask, the one that
// registration makes). DocumentValidationRuleFn<SysMLTraits, Rule> runs a whole-document check once.
// `Node` is the type the check receives (`NodeRef<const T>` or `NodeRefs<const T...>`); the node mask and
// walk list of a (Node, Excluded) pair come from the catalogue (`NodeWalk`).
//
// A walk visits the live elements of each listed metaclass in pool order (released slots are skipped) and
// calls the check on each; between two elements it polls the run's stop request every
// `stop_poll_interval` elements and returns when a stop was requested. An adapter never changes after
// construction, so one adapter runs on several documents at once. A rule that declares a `walk_state` gets
// a fresh one for each walk, handed to the check of every element of that walk.

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "basic_parser/validation/validation_context.hpp"
#include "basic_parser/validation/validation_rule.hpp"
#include "sysml.model/document.hpp"
#include "sysml.validation/node_refs.hpp"
#include "sysml.validation/registries.hpp"
#include "sysml.validation/validation_context.hpp"

namespace norvex {

template <class Traits>
class ModelValidationRule;

// The base of every adapter whose rules check SysML model documents.
template <>
class ModelValidationRule<sysml::SysMLTraits> : public ValidationRule {
 public:
  using ValidationRule::ValidationRule;
};

namespace sysml::detail {

// Elements visited between two polls of the stop request (the first poll comes before the first element).
inline constexpr std::size_t stop_poll_interval = 16;

// The 175-character node mask as a set of identifier bits, character i standing for identifier 174 - i;
// std::invalid_argument for a character other than '0' and '1' or a text of another length.
ValidationRule::NodeFilter parse_node_mask(std::string_view mask);

// The document under validation, after asserting that it holds SysML models.
inline const GeneratedDocument& model_document(ValidationContext<SysMLTraits> context) {
  context.assert_document_type();
  return context.document();
}

template <class Node>
struct NodeOf;

template <class T>
struct NodeOf<NodeRef<const T>> {
  static NodeRef<const T> from(const Element& element) noexcept {
    return NodeRef<const T>(static_cast<const T&>(element));
  }
};

template <class... T>
struct NodeOf<NodeRefs<T...>> {
  static NodeRefs<T...> from(const Element& element) noexcept { return NodeRefs<T...>(element); }
};

// The state a rule keeps for one walk: its `walk_state`, or an empty record when it keeps none.
template <class Rule>
struct WalkStateOf {
  struct type {};
  static constexpr bool kept = false;
};

template <class Rule>
requires requires { typename Rule::walk_state; }
struct WalkStateOf<Rule> {
  using type = typename Rule::walk_state;
  static constexpr bool kept = true;
};

// Visits the live elements of the metaclasses in order, polling the stop request; returns false when a
// stop ended the walk. `visited` counts across calls of one walk.
template <class Check>
bool walk_pools(const GeneratedDocument& document, Types type, const BasicValidationContext& context,
                std::size_t& visited, Check& check) {
  for (Element* element : document.elements_of_type(type)) {
    if (visited++ % stop_poll_interval == 0 && context.stop_requested()) return false;
    check(*element);
  }
  return true;
}

}  // namespace sysml::detail

template <class Node, class Rule>
class ModelValidationRuleFn : public ModelValidationRule<sysml::SysMLTraits> {
 public:
  template <class... Option>
  ModelValidationRuleFn(ValidationRuleInfo info, std::string_view mask,
                        const DocumentationUrlFn* documentation_url_fn, Option&&... option)
      : ModelValidationRule(std::move(info), sysml::detail::parse_node_mask(mask), documentation_url_fn),
        rule_{std::forward<Option>(option)...} {}

  const void* target(const std::type_info& type) const noexcept final {
    return type == typeid(Rule) ? static_cast<const void*>(&rule_) : nullptr;
  }

 protected:
  using WalkState = typename sysml::detail::WalkStateOf<Rule>::type;

  // Runs the check on one element of the rule's node mask.
  void check(const sysml::Element& element, ValidationContext<sysml::SysMLTraits> context,
             WalkState& state) const {
    if constexpr (sysml::detail::WalkStateOf<Rule>::kept) {
      rule_(sysml::detail::NodeOf<Node>::from(element), context, state);
    } else {
      static_cast<void>(state);
      rule_(sysml::detail::NodeOf<Node>::from(element), context);
    }
  }

 private:
  // The walk by node mask: every identifier whose bit is set, ascending; abstract ones have no pool.
  void vvalidate(const BasicValidationContext& context) const override {
    const ValidationContext<sysml::SysMLTraits> typed(context);
    const sysml::GeneratedDocument& document = sysml::detail::model_document(typed);
    WalkState state;
    auto visit = [&](const sysml::Element& element) { check(element, typed, state); };
    std::size_t visited = 0;
    for (std::size_t id = 0; id < sysml::metaclass_count; ++id) {
      if (!node_filter().test(id)) continue;
      if (!sysml::detail::walk_pools(document, static_cast<sysml::Types>(id), context, visited, visit))
        return;
    }
  }

  Rule rule_;
};

template <class Node, class Excluded, class Rule>
class StaticModelValidationRuleFn : public ModelValidationRuleFn<Node, Rule> {
 public:
  using Walk = sysml::NodeWalk<Node, Excluded>;

  template <class... Option>
  StaticModelValidationRuleFn(ValidationRuleInfo info, const DocumentationUrlFn* documentation_url_fn,
                              Option&&... option)
      : ModelValidationRuleFn<Node, Rule>(std::move(info), Walk::mask, documentation_url_fn,
                                          std::forward<Option>(option)...) {}

 private:
  // The walk of the static list: only the pools of the concrete metaclasses of the mask.
  void vvalidate(const BasicValidationContext& context) const override {
    const ValidationContext<sysml::SysMLTraits> typed(context);
    const sysml::GeneratedDocument& document = sysml::detail::model_document(typed);
    typename ModelValidationRuleFn<Node, Rule>::WalkState state;
    auto visit = [&](const sysml::Element& element) { this->check(element, typed, state); };
    std::size_t visited = 0;
    for (sysml::Types type : Walk::types) {
      if (!sysml::detail::walk_pools(document, type, context, visited, visit)) return;
    }
  }
};

template <class Traits, class Rule>
class DocumentValidationRuleFn;

// Runs a whole-document check once per document; its node mask is empty.
template <class Rule>
class DocumentValidationRuleFn<sysml::SysMLTraits, Rule> : public ModelValidationRule<sysml::SysMLTraits> {
 public:
  DocumentValidationRuleFn(ValidationRuleInfo info, const DocumentationUrlFn* documentation_url_fn)
      : ModelValidationRule(std::move(info), NodeFilter{}, documentation_url_fn) {}

  const void* target(const std::type_info& type) const noexcept final {
    return type == typeid(Rule) ? static_cast<const void*>(&rule_) : nullptr;
  }

 private:
  void vvalidate(const BasicValidationContext& context) const override {
    const ValidationContext<sysml::SysMLTraits> typed(context);
    typed.assert_document_type();
    rule_(typed);
  }

  Rule rule_;
};

template <class Rule, class... Option>
std::shared_ptr<ValidationRule> ModelValidationRegistry<sysml::SysMLTraits>::add_rule(ValidationRuleInfo info,
                                                                                      Option&&... option) {
  const DocumentationUrlFn* url_fn = &documentation_url_fn();
  std::shared_ptr<ValidationRule> rule;
  if constexpr (std::is_void_v<typename Rule::node_type>) {
    static_assert(sizeof...(Option) == 0, "a document rule takes no option");
    rule = std::make_shared<DocumentValidationRuleFn<sysml::SysMLTraits, Rule>>(std::move(info), url_fn);
  } else {
    rule = std::make_shared<
        StaticModelValidationRuleFn<typename Rule::node_type, typename Rule::excluded_types, Rule>>(
        std::move(info), url_fn, std::forward<Option>(option)...);
  }
  return add(std::move(rule));
}

}  // namespace norvex
