// The element dispatch of the model printer: one row per metaclass identifier from Dependency to
// CrossSubsetting, each calling the printing step of its metaclass.

#include "sysml.model/types/literal_values.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

Cmd print_element(const Element& element, Ctx& ctx, const Element* previous) {
  switch (element.type_id()) {
    case Types::Dependency:
      return print_dependency(element, ctx);
    case Types::Membership:
      return print_membership(element, ctx);
    case Types::OwningMembership:
      return print_owning_membership(element, ctx, previous);
    case Types::Namespace:
      return print_namespace(element, ctx);
    case Types::Comment:
      return print_comment(element, ctx);
    case Types::Documentation:
      return print_documentation(element, ctx);
    case Types::Annotation:
      return print_annotation(element, ctx);
    case Types::TextualRepresentation:
      return print_textual_representation(element, ctx);
    case Types::NamespaceImport:
      return print_namespace_import(element, ctx);
    case Types::MembershipImport:
      return print_membership_import(element, ctx);
    case Types::Specialization:
    case Types::Subclassification:
    case Types::Subsetting:
    case Types::Redefinition:
    case Types::FeatureTyping:
    case Types::TypeFeaturing:
    case Types::FeatureInverting:
    case Types::Conjugation:
    case Types::Disjoining:
      return print_specialization_family(element, ctx);
    case Types::Type:
    case Types::Classifier:
    case Types::Class:
    case Types::Structure:
    case Types::DataType:
    case Types::Behavior:
    case Types::Function:
    case Types::Metaclass:
    case Types::Association:
    case Types::AssociationStructure:
    case Types::Interaction:
    case Types::Predicate:
      return print_kerml_type(element, ctx);
    case Types::FeatureMembership:
      return print_feature_membership(element, ctx, previous);
    case Types::Feature:
      return print_feature(element, ctx);
    case Types::Multiplicity:
      return print_multiplicity(element, ctx);
    case Types::Package:
      return print_package(std::nullopt, "package", element, ctx);
    case Types::LibraryPackage:
      return print_library_package(element, ctx);
    case Types::Step:
      return print_step(element, ctx);
    case Types::Expression:
      return print_expression(element, ctx);
    case Types::ElementFilterMembership:
      return print_element_filter_membership(element, ctx);
    case Types::LiteralString:
      return print_literal_string(element, ctx);
    case Types::LiteralRational:
      return print_literal_rational(element, ctx);
    case Types::FeatureReferenceExpression:
      return print_feature_reference_expression(element, ctx);
    case Types::LiteralInteger:
      return print_literal_integer(element, ctx);
    case Types::InvocationExpression:
      return print_invocation_expression(element, ctx);
    case Types::ConstructorExpression:
      return print_constructor_expression(element, ctx);
    case Types::OperatorExpression:
    case Types::SelectExpression:
    case Types::CollectExpression:
    case Types::FeatureChainExpression:
    case Types::IndexExpression:
      return print_operator_expression(element, ctx);
    case Types::LiteralBoolean:
      return static_cast<const LiteralBoolean&>(element).value() ? ctx.doc().true_text()
                                                                 : ctx.doc().false_text();
    case Types::NullExpression:
      return print_null_expression(element, ctx);
    case Types::LiteralInfinity:
      return ctx.doc().character('*');
    case Types::MetadataAccessExpression:
      return print_metadata_access_expression(element, ctx);
    case Types::MetadataFeature:
    case Types::MetadataUsage:
      return print_metadata(element, ctx);
    case Types::FeatureValue:
      return detail::print_feature_value(element, ctx);
    case Types::BooleanExpression:
      return print_boolean_expression(element, ctx);
    case Types::ResultExpressionMembership:
      return print_result_expression_membership(element, ctx, previous);
    case Types::Invariant:
      return print_invariant(element, ctx);
    case Types::ReturnParameterMembership:
      return print_return_parameter_membership(element, ctx, previous);
    case Types::Connector:
      return print_connector(element, ctx);
    case Types::Flow:
      return print_flow(element, ctx);
    case Types::FlowEnd:
      return print_flow_end(element, ctx);
    case Types::PayloadFeature:
      return print_payload_feature(element, ctx);
    case Types::Succession:
      return print_succession(element, ctx);
    case Types::SuccessionFlow:
      return print_succession_flow(element, ctx);
    case Types::BindingConnector:
      return print_binding_connector(element, ctx);
    case Types::MultiplicityRange:
      return print_multiplicity_range(element, ctx);
    case Types::VariantMembership:
      return print_variant_membership(element, ctx, previous);
    case Types::FeatureChaining:
    case Types::ReferenceSubsetting:
    case Types::Intersecting:
    case Types::Unioning:
    case Types::Differencing:
    case Types::EndFeatureMembership:
    case Types::ParameterMembership:
    case Types::ConjugatedPortDefinition:
    case Types::PortConjugation:
    case Types::ConjugatedPortTyping:
    case Types::TransitionFeatureMembership:
    case Types::CrossSubsetting:
      print_not_directly_printable(element.type_id());
    case Types::Element:
    case Types::Relationship:
    case Types::Import:
    case Types::AnnotatingElement:
    case Types::LiteralExpression:
    case Types::InstantiationExpression:
    case Types::ConnectorAsUsage:
    case Types::ControlNode:
    case Types::LoopActionUsage:
    case Types::Expose:
      // No element of an abstract metaclass exists.
      throw_print_error(&element, "{} cannot be printed directly", element.type_id());
    default:
      return print_sysml_element(element, ctx, previous);
  }
}

}  // namespace norvex::sysml::detail
