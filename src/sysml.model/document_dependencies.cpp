// The documents a model document depends on: those of the elements its relationships and expressions
// refer to, pool by pool, then the documents of the reference tables.

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"

namespace norvex {

namespace {

using sysml::Element;
using sysml::Relationship;
using sysml::Types;

// Reports documents until the visitor answers false; then every further report is skipped.
class Reporter {
 public:
  explicit Reporter(const std::function<bool(BasicDocument&)>& visitor) : visitor_{visitor} {}
  bool stopped() const noexcept { return stopped_; }
  void report(const Element* element) {
    if (!stopped_ && element != nullptr) stopped_ = !visitor_(*element->document());
  }

 private:
  const std::function<bool(BasicDocument&)>& visitor_;
  bool stopped_ = false;
};

bool placeholder(const Element* element) {
  return element != nullptr && sysml::in_placeholder_document(*element);
}

template <class F>
void each(const sysml::GeneratedDocument& document, Types type, Reporter& reporter, F&& f) {
  for (Element* element : document.elements_of_type(type)) {
    if (reporter.stopped()) return;
    f(static_cast<Relationship&>(*element));
  }
}

}  // namespace

bool Document<sysml::SysMLTraits>::visit_dependencies(const std::function<bool(BasicDocument&)>& visitor) {
  Reporter reporter{visitor};

  each(*this, Types::Dependency, reporter, [&](Relationship& r) {
    const auto& dependency = static_cast<const sysml::Dependency&>(r);
    for (Element* client : dependency.clients().elements()) reporter.report(client);
    for (Element* supplier : dependency.suppliers().elements()) reporter.report(supplier);
  });

  each(*this, Types::Annotation, reporter, [&](Relationship& r) {
    Element* annotated = static_cast<sysml::Annotation&>(r).annotated_element();
    if (annotated != r.parent_element() && !placeholder(annotated)) reporter.report(annotated);
  });

  // Ends that may be placeholders.
  for (Types type :
       {Types::Membership, Types::MembershipImport, Types::MembershipExpose, Types::FeatureChaining}) {
    each(*this, type, reporter, [&](Relationship& r) {
      Element* target = r.target_element();
      if (!placeholder(target)) reporter.report(target);
    });
  }
  each(*this, Types::ConjugatedPortTyping, reporter, [&](Relationship& r) {
    Element* target = r.target_element();
    if (target != nullptr && target->is(Types::ConjugatedPortDefinition) && !placeholder(target))
      reporter.report(target);
  });
  each(*this, Types::PortConjugation, reporter, [&](Relationship& r) {
    Element* target = r.target_element();
    if (target != nullptr && target->is(Types::PortDefinition) && !placeholder(target))
      reporter.report(target);
  });

  // Ends that the relationship may own.
  for (Types type : {Types::NamespaceImport, Types::NamespaceExpose, Types::ReferenceSubsetting,
                     Types::Unioning, Types::Intersecting, Types::Differencing}) {
    each(*this, type, reporter, [&](Relationship& r) {
      Element* target = r.target_element();
      if (target != nullptr && !placeholder(target) && target->parent_element() != &r)
        reporter.report(target);
    });
  }

  // Both ends of the type relationships; a source that owns the relationship is skipped.
  for (Types type : {Types::Specialization, Types::Subclassification, Types::Conjugation, Types::Disjoining,
                     Types::FeatureInverting, Types::TypeFeaturing, Types::FeatureTyping, Types::Subsetting,
                     Types::Redefinition}) {
    each(*this, type, reporter, [&](Relationship& r) {
      Element* source = r.source_element();
      if (source != nullptr && !placeholder(source) && source->parent_element() != &r &&
          source != r.parent_element())
        reporter.report(source);
      Element* target = r.target_element();
      if (target != nullptr && !placeholder(target) && target->parent_element() != &r)
        reporter.report(target);
    });
  }

  for (auto [type, element] : elements_with_subtypes(Types::Expression)) {
    if (reporter.stopped()) break;
    const auto& expression = element->cast<sysml::Expression>();
    switch (type) {
      case Types::OperatorExpression:
      case Types::SelectExpression:
      case Types::CollectExpression:
      case Types::FeatureChainExpression:
      case Types::IndexExpression:
        reporter.report(static_cast<const sysml::OperatorExpression&>(expression).stored_instantiated_type());
        break;
      case Types::TriggerInvocationExpression:
        reporter.report(
            static_cast<const sysml::TriggerInvocationExpression&>(expression).stored_instantiated_type());
        break;
      default:
        break;
    }
    reporter.report(expression.cached_result_type().type);
  }

  return BasicDocument::visit_dependencies(visitor);
}

}  // namespace norvex
