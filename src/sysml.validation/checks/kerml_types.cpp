// The checks of the KerML rules on the structure of types: conjugation, the type operators (unioning,
// intersecting, differencing) and owned multiplicities.

#include <string>
#include <utility>
#include <vector>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/type_members.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/kerml_a_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::args_on;

// Reports `message` at every relationship of the range whose related type is the type itself.
template <class R>
void report_self(const Visitable<R, Type>& range, const Type& type, ValidationContext<SysMLTraits> context,
                 const Message<0>& message) {
  range.visit([&](const RelatedElement<R, Type>& row) {
    if (row.element == &type) context.report(args_on(*row.relationship), message);
  });
}

// Reports `message` at the one relationship of the range when there is exactly one.
template <class R>
void report_single(const Visitable<R, Type>& range, ValidationContext<SysMLTraits> context,
                   const Message<0>& message) {
  detail::NotOneRelationship state;
  range.visit([&](const RelatedElement<R, Type>& row) { state(*row.relationship); });
  detail::report_not_one(state, context, message);
}

constexpr detail::KindMask conjugations{Types::Conjugation, Types::PortConjugation};

}  // namespace

void SpecializationSpecificNotConjugated::operator()(node_type element,
                                                     ValidationContext<SysMLTraits> context) const {
  const Type* specific = element->specific();
  if (specific == nullptr || !specific->is_conjugated()) return;
  // A conjugated type read from a model file may lack its conjugator; there is nothing to point at then.
  const Relationship* conjugator = specific->owned_conjugator();
  if (conjugator == nullptr) return;
  DiagnosticArgs args;
  args.segment = NodeFieldSegmentSource{element.get(), "source", 0};
  args.related_information.push_back(
      detail::note_on(*conjugator, std::string(conjugator_declared_here.text())));
  context.report(std::move(args), conjugated_specific);
}

void TypeAtMostOneConjugator::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_at_most_one(element->heritage_container(), conjugations.c_str(),
                            {context, more_than_one, "conjugator"});
}

void TypeDifferencingTypesNotSelf::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  report_self(owned_differencings(*element), *element, context, differences_itself);
}

void TypeIntersectingTypesNotSelf::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  report_self(owned_intersectings(*element), *element, context, intersects_itself);
}

void TypeUnioningTypesNotSelf::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  report_self(owned_unionings(*element), *element, context, unions_itself);
}

void TypeOwnedDifferencingNotOne::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  report_single(owned_differencings(*element), context, only_one);
}

void TypeOwnedIntersectingNotOne::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  report_single(owned_intersectings(*element), context, only_one);
}

void TypeOwnedUnioningNotOne::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  report_single(owned_unionings(*element), context, only_one);
}

void TypeOwnedMultiplicity::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Element* first = declared_multiplicity(*element);
  const auto& children = element->children();
  const auto kinds = children.related_element_types();
  const auto members = children.related_elements();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (members[i] == nullptr || !is_subtype_of(kinds[i], Types::Multiplicity)) continue;
    if (members[i] == first) continue;
    if (first == nullptr) {
      first = members[i];
      continue;
    }
    DiagnosticArgs args = args_on(*members[i]);
    args.related_information.push_back(detail::note_on(*first, std::string(already_declared_here.text())));
    context.report(std::move(args), at_most_one);
  }
}

void ClassifierMultiplicityDomain::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  const Element* multiplicity = element->multiplicity();
  const auto* feature = multiplicity != nullptr ? multiplicity->try_cast<Feature>() : nullptr;
  if (feature == nullptr) return;
  auto featuring = featuring_types_stream(*feature, {});
  if (featuring.next().has_value()) context.report(args_on(*feature), featuring_type);
}

}  // namespace norvex::sysml
