#include "sysml.sema/semantic_metadata.hpp"

#include <boost/container/small_vector.hpp>
#include <string>

#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/feature_access.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/implied_relationships.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::sema {

namespace {

bool is_metadata(const Element* element) {
  return element != nullptr &&
         (element->type_id() == Types::MetadataFeature || element->type_id() == Types::MetadataUsage);
}

// The metadata annotating the type: owned metadata members and prefix annotations, in order.
boost::container::small_vector<Feature*, 2> annotating_metadata(const Type& type) {
  boost::container::small_vector<Feature*, 2> out;
  for (const GenericRelatedElements* rows : {static_cast<const GenericRelatedElements*>(&type.prefixes()),
                                             static_cast<const GenericRelatedElements*>(&type.children())}) {
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const Types kind = rows->relationship_types()[i];
      if (kind != Types::OwningMembership && kind != Types::Annotation) continue;
      Element* element = rows->related_elements()[i];
      if (is_metadata(element)) out.push_back(&element->cast<Feature>());
    }
  }
  return out;
}

DiagnosticArgs args_at(const Element& element, std::string_view code) {
  DiagnosticArgs args;
  args.segment = NodeSegmentSource{&element};
  args.code = code;
  args.severity = DiagnosticSeverity::error;
  return args;
}

// Evaluation problems become diagnostics of the run with their evaluation trace.
struct TraceSink {
  const SemaContext* context;

  static void forward(void* data, std::span<const Element* const> elements, DiagnosticArgs& args,
                      fmt::string_view format, fmt::format_args arguments) {
    const auto& self = *static_cast<TraceSink*>(data);
    // Innermost first.
    boost::container::small_vector<Element*, 8> stack;
    for (std::size_t i = elements.size(); i-- > 0;) stack.push_back(const_cast<Element*>(elements[i]));
    report_with_evaluation_trace(self.context->reporter, self.context->document_index, stack, args, format,
                                 arguments);
  }
};

Types implied_kind(const Type& type, const Type& base) {
  if (type.is(Types::Feature)) return base.is(Types::Feature) ? Types::Subsetting : Types::FeatureTyping;
  if (type.is(Types::Classifier) && base.is(Types::Classifier)) return Types::Subclassification;
  return Types::Specialization;
}

}  // namespace

void add_supertypes_from_semantic_metadata(Type& type, const SemaContext& context) {
  if (context.cache == nullptr || context.compiler == nullptr) return;
  auto semantic_metadata = context.cache->semantic_metadata();
  auto base_type = context.cache->semantic_metadata_base_type();
  if (!semantic_metadata || !base_type) return;
  for (Feature* metadata : annotating_metadata(type)) {
    if (!metadata->specializes(*semantic_metadata)) continue;
    const Feature& giving = vm::find_feature_in_type(*base_type, metadata, false);
    const std::string path = element_path(giving);
    const Relationship* value = giving.feature_value_member();
    Element* expression = value != nullptr ? value->target_element() : nullptr;
    if (expression == nullptr || !expression->is(Types::Expression)) {
      DiagnosticArgs args = args_at(*metadata, "model-error");
      context.report(args, "Incomplete semantic metadata - baseType {} has no feature value.", path);
      continue;
    }
    if (expression->sema_state() != SemaState::cached) {
      DiagnosticArgs args = args_at(*metadata, "internal-error");
      context.report(args, "Incomplete semantic metadata - baseType {} has not been resolved yet.", path);
      continue;
    }
    vm::CompileOptions options;
    options.scope = metadata;
    options.stdlib = context.cache;
    options.report_anchor = metadata;
    TraceSink sink{&context};
    auto result =
        context.compiler->evaluate(*expression, options, vm::DiagnosticSink{&sink, &TraceSink::forward});
    if (!result) {
      DiagnosticArgs args = args_at(*metadata, "model-error");
      context.report(args, "Invalid semantic metadata - baseType {} does not return a type.", path);
      continue;
    }
    const Element* found = nullptr;
    if (auto bound = result->as_metaclass()) {
      found = bound->element.get();
    } else if (auto element = result->as_element()) {
      found = element->get();
    }
    if (found == nullptr || !found->is(Types::Type)) {
      DiagnosticArgs args = args_at(*metadata, "model-error");
      context.report(args, "Invalid semantic metadata - baseType does not return a type ({}).",
                     vm::format_value(*result));
      continue;
    }
    auto& base = const_cast<Type&>(found->cast<Type>());
    Relationship& relationship = append_heritage(type, base, implied_kind(type, base));
    relationship.set_implied(true);
    relationship.set_sema_state(SemaState::resolved);
  }
}

}  // namespace norvex::sysml::sema
